#include "common/zip/bare_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lead bytes of Shift-JIS (code page 932), so the double-byte cases run in every build.
bool ShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool NoLead(unsigned char) { return false; }

using Parts = std::vector<std::string>;

struct SplitCase {
    const char* path;
    Parts expected; // empty: refused
};

TEST(SplitRelativePath, KeepsEveryComponentInsideTheFolder) {
    const SplitCase cases[] = {
        {"a.txt", {"a.txt"}},
        {"sub\\a.txt", {"sub", "a.txt"}},
        {"sub/deeper/a.txt", {"sub", "deeper", "a.txt"}},
        {"..\\x", {"x"}},
        {"../../x", {"x"}},
        {"C:\\x", {"x"}},
        {"c:x", {"x"}},
        {"\\x", {"x"}},
        {"/x", {"x"}},
        {"\\\\server\\share\\x", {"server", "share", "x"}},
        {"a\\..\\..\\b", {"a", "b"}},
        {"a\\.\\b\\", {"a", "b"}},
        {"x\\...\\ . \\y", {"x", "y"}},
        {"COM0", {"COM0"}},
        {"CONSOLE.txt", {"CONSOLE.txt"}},
        {"nul\\", {}},
        {"", {}},
        {"..", {}},
        {"\\", {}},
        {"C:", {}},
        {"C:\\..", {}},
        {"a:b", {"b"}}, // drive A:, relative
        {"ab:c", {}},
        {"sub\\a:stream", {}},
        {"a?b", {}},
        {"a*b", {}},
        {"a\"b", {}},
        {"a<b", {}},
        {"a>b", {}},
        {"a|b", {}},
        {"a\x01" "b", {}},
        {"ok\\CON", {}},
        {"nul.txt", {}},
        {"Com1", {}},
        {"lpt9.log", {}},
        {"AUX .x", {}},
        {"CONOUT$", {}},
    };
    for (const SplitCase& c : cases) {
        Parts parts = {"stale"};
        const bool ok = SplitRelativePath(c.path, &parts, NoLead);
        EXPECT_EQ(ok, !c.expected.empty()) << c.path;
        EXPECT_EQ(parts, c.expected) << c.path;
    }
}

TEST(SplitRelativePath, TrailBytesAreNotSeparators) {
    // 0x95 0x5C is one Shift-JIS character whose second byte looks like a backslash.
    const std::string name = "\x95\x5C.txt";
    Parts parts;
    ASSERT_TRUE(SplitRelativePath("sub\\" + name, &parts, ShiftJisLead));
    EXPECT_EQ(parts, (Parts{"sub", name}));
    // Without the code page's lead bytes the same name is a folder and a file.
    ASSERT_TRUE(SplitRelativePath(name, &parts, NoLead));
    EXPECT_EQ(parts, (Parts{"\x95", ".txt"}));
    // A trail byte equal to "|" is no forbidden character either, but a lone lead byte at the
    // end is no character at all.
    EXPECT_TRUE(SplitRelativePath("\x83\x7C", &parts, ShiftJisLead));
    EXPECT_FALSE(SplitRelativePath("a\x83", &parts, ShiftJisLead));
    // A lead byte before no trail byte hides nothing: not a colon, not a separator.
    EXPECT_FALSE(SplitRelativePath("\xF5:\\y", &parts, ShiftJisLead));
    EXPECT_FALSE(SplitRelativePath("x\x95/y", &parts, ShiftJisLead));
    EXPECT_EQ(ReduceToBareName("\x95/y", ShiftJisLead), "y");
}

TEST(ReduceToBareName, LeavesTheLastUsableComponent) {
    const std::pair<const char*, const char*> cases[] = {
        {"Holiday.qpz.xnk", "Holiday.qpz.xnk"},
        {"C:\\Users\\a\\Holiday.qpz.xnk", "Holiday.qpz.xnk"},
        {"..\\..\\evil.exe", "evil.exe"},
        {"a/b", "b"},
        {"bad<name\\ok.txt", "ok.txt"},
        {"dir\\", "dir"},
        {"", ""},
        {"..", ""},
        {"C:", ""},
        {"\\\\", ""},
        {"x\\NUL", ""},
        {"x\\ab:c", ""},
    };
    for (const auto& [path, bare] : cases) EXPECT_EQ(ReduceToBareName(path, NoLead), bare) << path;
    EXPECT_EQ(ReduceToBareName("C:\\d\\\x95\x5C", ShiftJisLead), "\x95\x5C");
}

} // namespace
