#pragma once

#include <string>

#include "common/pipe/user_pipe_replies.h"

// The requests of the user instance's own pipe: what a request text asks for. Platform-neutral;
// the server thread acts on the result. Every request, whatever it asks, is answered with
// kUserPipeReply, but for those an ending instance does not take (kUserPipeEndingReply).

inline constexpr char kFilePathPrefix[] = "DISP/PUT/FILE_PATH/"; // 19 bytes, compared exactly
inline constexpr char kRestoreRequest[] = "APP/PUT/RESTORE";     // the whole text, exactly

enum class UserPipeAction {
    None,     // any other text
    OpenFile, // open `path` (the Dispatcher's request)
    Restore,  // bring the window to the front (a second start of the program)
};

struct UserPipeRequest {
    UserPipeAction action = UserPipeAction::None;
    // For OpenFile: the text after the request's last "/" (double-byte characters stepped over),
    // exactly as received: quotes and blanks are kept.
    std::string path;
};

UserPipeRequest ParseUserPipeRequest(const std::string& request);
