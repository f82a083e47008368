#pragma once

#include <string>

// What the benchmark needs of the system beyond files.

// Runs a command line and waits for it; false when it could not start or did not exit with 0.
bool RunCommand(const std::string& commandLine);
// A path as a command-line tool of the host sees it (under Wine: the Unix path).
std::string ToolPath(const std::string& path);
// The openssl command line program: "openssl", or the host's own under Wine.
std::string DefaultOpenssl();
// A folder for the benchmark's files, with a trailing separator.
std::string TempFolder();
// Removes a file; errors are of no interest here.
void RemoveFile(const std::string& path);
