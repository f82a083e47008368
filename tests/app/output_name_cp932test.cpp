// Output names of Japanese file names in the Japanese code page: the trail byte of 表 (0x95 0x5C)
// is the backslash's byte and must not be taken for a separator.
#include "app/coder/names/output_name.h"

#include <gtest/gtest.h>

TEST(OutputNameCp932, ATrailByteIsNoSeparator) {
    ASSERT_EQ(std::string("表"), "\x95\x5C");
    struct Case {
        const char* source;
        bool keep;
        const char* expected;
    } cases[] = {
        {"C:\\d\\表.txt", false, "C:\\d\\表.xnk"},
        {"C:\\d\\表.txt", true, "C:\\d\\表.txt.xnk"},
        {"C:\\d\\表", true, "C:\\d\\表.xnk"},
        {"C:\\表.d\\表", false, "C:\\表.d\\表.xnk"},
    };
    for (const Case& c : cases) {
        const OutputNameParts parts = SplitOutputName(c.source, ".xnk", c.keep);
        EXPECT_EQ(parts.base + parts.suffix, c.expected) << c.source;
    }
    EXPECT_EQ(LastPathComponent("C:\\d\\表"), "表");
    EXPECT_EQ(LastPathComponent("C:\\表\\a.txt"), "a.txt");
}
