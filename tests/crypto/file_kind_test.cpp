/*
 * Checks that GetFileKind tells containers and shareable files from others by extension, ignoring
 * case, and that it lowers the caller's path in place. A dot in a folder name must not count as an
 * extension.
 */
#include "crypto/codec/file_kind.h"

#include <gtest/gtest.h>

TEST(FileKind, ByExtensionOfFourCharacters) {
    struct Case {
        const char* path;
        int kind;
        const char* lowered;
    } cases[] = {
        {"C:\\Docs\\A.WLK", kFileKindContainer, "c:\\docs\\a.wlk"},
        {"C:\\Docs\\report.xnk", kFileKindShareable, "c:\\docs\\report.xnk"},
        {"C:\\Docs\\report.Xnk", kFileKindShareable, "c:\\docs\\report.xnk"},
        {"C:\\Docs\\report.wlkx", kFileKindOther, "c:\\docs\\report.wlkx"},
        {"C:\\Docs\\report.wl", kFileKindOther, "c:\\docs\\report.wl"},
        {"C:\\Docs\\report", kFileKindOther, "c:\\docs\\report"},
        {"C:\\Docs.wlk\\report", kFileKindOther, "c:\\docs.wlk\\report"},
        {"C:\\a.b\\c", kFileKindOther, "c:\\a.b\\c"},
        {"report.txt", kFileKindOther, "report.txt"},
        {"", kFileKindOther, ""},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, because the call changes its argument and the lowered text
        // is checked too.
        std::string path = c.path;
        EXPECT_EQ(GetFileKind(path), c.kind) << c.path;
        EXPECT_EQ(path, c.lowered) << c.path;
    }
}

TEST(FileKind, OnlyTheFirst519CharactersCount) {
    // The examined copy is cut, so a long path's extension is never seen.
    std::string path = "C:\\" + std::string(600, 'x') + ".wlk";
    EXPECT_EQ(GetFileKind(path), kFileKindOther);
    // 3 + 512 + 4 = 519, the longest path whose extension still lies wholly within the examined
    // part.
    std::string fits = "C:\\" + std::string(512, 'x') + ".wlk";
    ASSERT_EQ(fits.size(), 519u);
    EXPECT_EQ(GetFileKind(fits), kFileKindContainer);
}
