#pragma once

// What a stand-in does in a test folder. A folder holding "<name>.script" beside the stand-in is
// a test folder: each line there is
//
//   <whole command line> TAB <step> [<step>...]      ("*" in place of the command line: any)
//
// and the n-th run with that command line takes the n-th step (the last one repeats). A step is
// an exit code, or "wait": hold until "Global\KESTROVAN_STANDIN_<NAME>_RELEASE" is set (at most
// a minute), then exit with 0; a stand-in may know steps of its own (nalbo: "announce"). Every run in a test folder appends one line to "<name>.log":
//
//   <GetTickCount64 at start> TAB <process id> TAB <exit code or "wait"> TAB <command line, UTF-8>

#include <string>

struct ScriptedRun {
    bool scripted = false; // the folder holds a script line for this command line
    bool wait = false;
    int exitCode = 0;
    std::string step; // the step as the script gives it
};

// Looks the run up in the script beside the program and, when it is scripted, records it.
// `name` is the stand-in's name in lower case ("nalbo").
ScriptedRun BeginScriptedRun(const char* name);

// Holds a "wait" step, then gives its exit code.
int FinishScriptedRun(const char* name, const ScriptedRun& run);
