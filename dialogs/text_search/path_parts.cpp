#include "dialogs/text_search/path_parts.h"

#include <algorithm>

#include "settings/text/text_convert.h"

namespace {

// Where the file name begins: after the last separator, else after a drive letter's colon.
size_t NameStart(const std::string& path) {
    size_t start = 0;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        start = 2;
    }
    for (char separator : {'\\', '/'}) {
        const char* found = FindLastCharDbcs(path.c_str(), separator);
        if (found != nullptr) start = std::max(start, static_cast<size_t>(found - path.c_str()) + 1);
    }
    return start;
}

} // namespace

std::string GetFolderOfPath(const std::string& path) { return path.substr(0, NameStart(path)); }

std::string GetFileNameOfPath(const std::string& path) { return path.substr(NameStart(path)); }
