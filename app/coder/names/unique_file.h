#pragma once

#include <windows.h>

#include <string>

#include "app/coder/names/output_name.h"
#include "common/handles/unique_handle.h"

// Creates the first free name of `parts` as a new empty file (the plain name, then "$" and two
// random letters before the suffix) and hands back the open file and its path. Creating the file
// is what reserves the name: two writers, in one process or two, never get the same one.
// Null when no name could be created for another reason than that it was taken.
UniqueHandle CreateUniqueFile(const OutputNameParts& parts, DWORD access, DWORD attributes, std::string& path);

// True when a file of this name exists (it opens with no access rights and no sharing).
bool FileNameTaken(const std::string& path);
