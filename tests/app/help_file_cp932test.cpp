// The help file beside a program whose folder has Japanese names: the trail byte of 表 (0x95 0x5C)
// is the backslash's byte and must not be taken for the last separator.
#include "app/commands/help_file.h"

#include <gtest/gtest.h>

TEST(HelpFileCp932, CutAfterTheProgramsFolder) {
    struct Case {
        const char* program;
        const char* expected;
    } cases[] = {
        {"C:\\Program Files\\Sentravo\\sevrik.exe", "C:\\Program Files\\Sentravo\\help.chm"},
        {"C:\\表\\sevrik.exe", "C:\\表\\help.chm"},
        {"C:\\dir\\表", "C:\\dir\\help.chm"},
        {"sevrik.exe", "help.chm"},
    };
    for (const Case& c : cases) EXPECT_EQ(HelpFilePathBeside(c.program), c.expected) << c.program;
}
