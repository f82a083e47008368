/*
 * Serves the benchmark through the shell and the POSIX file calls; paths need no translation here.
 */
#include "tests/bench/bench_platform.h"

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

bool RunCommand(const std::string& commandLine) {
    const int status = std::system(commandLine.c_str());
    // A command ended by a signal has no exit status, so WIFEXITED must be tested first.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ToolPath(const std::string& path) { return path; }

std::string DefaultOpenssl() { return "openssl"; }

std::string TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }
