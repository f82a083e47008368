#include "app/pipe/user_pipe_request.h"

#include <cstring>

#include "settings/text/text_convert.h"

UserPipeRequest ParseUserPipeRequest(const std::string& request) {
    UserPipeRequest parsed;
    constexpr size_t kPrefixLength = sizeof(kFilePathPrefix) - 1;
    if (request.compare(0, kPrefixLength, kFilePathPrefix) == 0) {
        // The request text holds no NUL (it ends at the message's first one), so the search sees
        // all of it; the prefix's own "/" guarantees a find.
        const char* slash = FindLastCharDbcs(request.c_str(), '/');
        parsed.action = UserPipeAction::OpenFile;
        parsed.path = slash != nullptr ? std::string(slash + 1) : request.substr(kPrefixLength);
        return parsed;
    }
    if (request == kRestoreRequest) parsed.action = UserPipeAction::Restore;
    return parsed;
}
