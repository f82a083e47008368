#pragma once

// Runs the real stub's extraction, in-process, on a self-extractor the coder wrote. Kept apart
// from the coder's fixture: the two test libraries read files into different types.

#include <map>
#include <string>
#include <vector>

struct StubUnpack {
    int extract = -1;                          // the dialog's result: 1 the program ends
    std::string texts;                         // every message the stub showed
    std::vector<std::string> names;            // what came out, sorted ("sub\" for folders)
    std::map<std::string, std::string> files;  // name -> bytes
};

// Into a folder of the test's own, or into `outFolder` when given (an existing folder).
StubUnpack UnpackWithStub(const std::string& program, const std::string& password, const std::string& outFolder = "");
