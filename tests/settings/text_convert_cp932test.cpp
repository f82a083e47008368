#include "settings/text/path_join.h"
#include "settings/text/sql_text.h"
#include "settings/text/text_convert.h"

#include <gtest/gtest.h>

#include <windows.h>

// Compiled to Shift-JIS and run in code page 932: narrow literals here are Shift-JIS bytes,
// u8 literals stay UTF-8.

TEST(TextConvertJapanese, ShiftJisRoundTripsThroughUtf8) {
    ASSERT_EQ(GetACP(), 932u);
    const std::string sjis = "暗号化ソフト 'テスト' 表示";
    const std::string utf8 = u8"暗号化ソフト 'テスト' 表示";
    EXPECT_EQ(AnsiToUtf8(sjis), utf8);
    EXPECT_EQ(Utf8ToAnsi(utf8), sjis);

    std::string escaped;
    EXPECT_TRUE(EscapeSqlQuotes(sjis.c_str(), escaped));
    EXPECT_EQ(escaped, u8"暗号化ソフト ''テスト'' 表示");
}

TEST(TextConvertJapanese, LastBackslashIsNeverATrailByte) {
    // "ソ" is 0x83 0x5C and "表" is 0x95 0x5C: their trail bytes equal the backslash.
    const char* path = "C:\\ソ";
    ASSERT_EQ(static_cast<unsigned char>(path[4]), 0x5C);
    EXPECT_EQ(FindLastCharDbcs(path, '\\'), path + 2);

    const char* deeper = "C:\\表示\\ソ表";
    EXPECT_EQ(FindLastCharDbcs(deeper, '\\'), deeper + 7);
    EXPECT_EQ(FindLastCharDbcs("ソ表", '\\'), nullptr);
}

TEST(TextConvertJapanese, PathsJoinAtRealSeparatorsOnly) {
    struct Case {
        const char* folder;
        bool endsWithSeparator;
        const char* joined;  // with "a.txt"
        const char* trimmed; // without one trailing separator
    };
    const Case cases[] = {
        {"C:\\予定表", false, "C:\\予定表\\a.txt", "C:\\予定表"},
        {"C:\\ソ", false, "C:\\ソ\\a.txt", "C:\\ソ"},
        {"能", false, "能\\a.txt", "能"},
        {"C:\\十\\", true, "C:\\十\\a.txt", "C:\\十"},
        {"C:\\", true, "C:\\a.txt", "C:"},
        {"", false, "\\a.txt", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EndsWithSeparator(c.folder), c.endsWithSeparator) << c.folder;
        EXPECT_EQ(JoinPath(c.folder, "a.txt"), c.joined) << c.folder;
        EXPECT_EQ(WithoutTrailingSeparator(c.folder), c.trimmed) << c.folder;
    }
}

TEST(TextConvertJapanese, ShortBuffersAreCutOnCharacterBoundaries) {
    char buffer[8];
    size_t length = 0;
    // Three bytes of room for a text of two double-byte characters: only the first fits.
    EXPECT_TRUE(Utf8ToAnsi(u8"ソソ", buffer, 4, &length));
    EXPECT_EQ(length, 4u);
    EXPECT_STREQ(buffer, "ソ");
    // A UTF-8 character of three bytes does not fit into two.
    EXPECT_TRUE(AnsiToUtf8("ソ", buffer, 3, &length));
    EXPECT_EQ(length, 3u);
    EXPECT_STREQ(buffer, "");
}
