/*
 * Builds the pipe request by putting a fixed prefix before the command line.
 */
#include "dispatcher/request/file_path_request.h"

namespace {
constexpr char kFilePathPrefix[] = "DISP/PUT/FILE_PATH/";
} // namespace

bool BuildFilePathRequest(const std::string& commandLine, std::string& request) {
    request.clear();
    // At the limit, 4076 + 19 prefix bytes + NUL make 4096.
    if (commandLine.size() > kMaxForwardedCommandLine) return false;
    request = kFilePathPrefix + commandLine;
    return true;
}
