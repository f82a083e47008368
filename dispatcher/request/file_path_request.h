#pragma once

#include <string>

// The Dispatcher's one request on the user instance's pipe: "DISP/PUT/FILE_PATH/" followed by the
// Dispatcher's whole command line, as it stands. Platform-neutral.

// The longest command line that fits one pipe message with the prefix and its NUL.
constexpr size_t kMaxForwardedCommandLine = 4076;

// The request for `commandLine`; false (and `request` left empty) when the command line is
// longer than kMaxForwardedCommandLine bytes: a cut path would name another file.
bool BuildFilePathRequest(const std::string& commandLine, std::string& request);
