// Counting in the Japanese code page, where a trail byte can equal the backslash.
#include <gtest/gtest.h>

#include "settings/paths/file_path_utils.h"

TEST(FileHelpersCp932, TrailBytesEqualToTheBackslashAreNotCounted) {
    ASSERT_EQ(GetACP(), 932u);
    // 表 is 0x95 0x5C in Shift-JIS.
    EXPECT_EQ(CFilePathUtils::CountCharDbcs("C:\\表\\ソ", '\\'), 2);
    char* last = nullptr;
    CFilePathUtils::GetLastPathComponent("C:\\フォルダ\\表.txt", &last);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last, "表.txt");
    CoTaskMemFree(last);
}
