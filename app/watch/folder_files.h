#pragma once

#include <string>
#include <vector>

// Appends the path of every file below `folder` (ANSI), subfolders included: each subfolder's
// files come where the subfolder is met, in the order the file system lists entries. False when
// the folder itself cannot be listed.
bool CollectFilesBelow(const std::string& folder, std::vector<std::string>& files);
