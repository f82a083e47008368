#pragma once

#include <windows.h>

#include <string>

#include "common/handles/unique_handle.h"

// A new file opened for reading and writing, not shared: at `path` when nothing is there, else
// under a new name in the same folder ("~1" to "~99" appended), so that nothing in place is
// touched before what replaces it is complete. `created` names the file made. None when no name
// is free, the path would reach `limit` bytes, or the folder refuses.
UniqueHandle CreateNewFile(const std::string& path, DWORD attributes, size_t limit, std::string* created);
