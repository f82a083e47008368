#pragma once

// The replies of the user instance's own pipe, shared by the instance and the Dispatcher.

// Every request an instance takes (or does not understand) gets this reply.
inline constexpr char kUserPipeReply[] = "APP/PUT/DEFAULT_MSG";
// An instance that is ending takes no request: whoever asked goes to the next instance.
inline constexpr char kUserPipeEndingReply[] = "APP/PUT/ENDING";
