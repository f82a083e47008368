// Fuzz target over the requests of the user instance's own pipe: the request text taken from a
// pipe message of any bytes, then what it asks for, for every NUL-separated request in turn.
//
// The first byte of each request picks one of the request prefixes to put in front of the rest,
// so that mutated inputs keep reaching the file-path branch.

#include <cstdint>
#include <string>

#include "app/pipe/user_pipe_request.h"
#include "tests/fuzz/pipe_requests.h"

namespace {
const char* const kPrefixes[] = {"", "DISP/PUT/FILE_PATH/", "APP/PUT/RESTORE", "DISP/PUT/FILE_PATH"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ForEachPrefixedRequest(data, size, kPrefixes, [](const std::string& request, int) {
        const UserPipeRequest parsed = ParseUserPipeRequest(request);
        const bool isFilePath = request.compare(0, 19, "DISP/PUT/FILE_PATH/") == 0;
        if ((parsed.action == UserPipeAction::OpenFile) != isFilePath) __builtin_trap();
        if ((parsed.action == UserPipeAction::Restore) != (request == "APP/PUT/RESTORE")) __builtin_trap();
        if (parsed.action != UserPipeAction::OpenFile && !parsed.path.empty()) __builtin_trap();
        if (isFilePath) {
            // The path is the tail of the request after the prefix, past every "/" of it.
            if (parsed.path.size() > request.size() - 19) __builtin_trap();
            if (request.compare(request.size() - parsed.path.size(), parsed.path.size(), parsed.path) != 0) {
                __builtin_trap();
            }
            if (parsed.path.find('/') != std::string::npos) __builtin_trap();
        }
    });
    return 0;
}
