// The folder and file-name halves of a path that the text search shows and opens.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/text_search/path_parts.h"

namespace {

// The folder runs up to and including the last backslash, slash or drive colon, and is empty when
// the path has none of them, as for c.wlk.
struct Case {
    const char* path;
    const char* folder;
    const char* name;
};

TEST(PathParts, SplitLikeTheLibrarySplitting) {
    const Case cases[] = {
        {"C:\\a\\b\\c.wlk", "C:\\a\\b\\", "c.wlk"},
        {"C:\\c.wlk", "C:\\", "c.wlk"},
        {"C:c.wlk", "C:", "c.wlk"},
        {"c.wlk", "", "c.wlk"},
        {"C:\\a\\", "C:\\a\\", ""},
        {"\\\\server\\share\\x.xnk", "\\\\server\\share\\", "x.xnk"},
        {"C:/a/b.wlk", "C:/a/", "b.wlk"},
        {"C:\\a/b\\c.d.wlk", "C:\\a/b\\", "c.d.wlk"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFolderOfPath(c.path), c.folder) << c.path;
        EXPECT_EQ(GetFileNameOfPath(c.path), c.name) << c.path;
        // Joining the halves must give back the input, so no separator may be dropped: "C:" plus
        // "c.wlk" is "C:c.wlk".
        EXPECT_EQ(GetFolderOfPath(c.path) + GetFileNameOfPath(c.path), c.path);
    }
}

} // namespace
