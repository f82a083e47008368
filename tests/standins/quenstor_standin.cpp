// Stand-in for quenstor, the companion program outside the suite that the session agent runs
// (with no command line at its first start, with "/restart" at each restart).
//
// Started in a test folder (one holding "quenstor.script", see standin_script.h) it records its
// command line and does what the script says: exits with a code, or waits until released.
// Anywhere else it exits with 0 at once.
#include "standin_script.h"

int main() {
    const ScriptedRun run = BeginScriptedRun("quenstor");
    return run.scripted ? FinishScriptedRun("quenstor", run) : 0;
}
