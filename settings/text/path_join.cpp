/*
 * Joins and trims narrow paths; both operations rest on one test of whether the path already ends
 * in a real backslash.
 */
#include "settings/text/path_join.h"

#include "settings/text/text_convert.h"

bool EndsWithSeparator(const std::string& path) {
    const char* last = FindLastCharDbcs(path.c_str(), '\\');
    // The last backslash ends the path exactly when the terminator follows it; an empty path has
    // none and gives false.
    return last != nullptr && last[1] == '\0';
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return EndsWithSeparator(folder) ? folder + name : folder + "\\" + name;
}

std::string WithoutTrailingSeparator(const std::string& path) {
    return EndsWithSeparator(path) ? path.substr(0, path.size() - 1) : path;
}
