/*
 * Checks the conversion, cutting, quoting and searching helpers with inputs whose results do not
 * hang on the code page, as the ANSI text converted here is all 7-bit. The conversions report the
 * full length without the terminator, whatever fits into the buffer.
 */
#include "settings/text/sql_text.h"
#include "settings/text/text_convert.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(TextConvert, TwoCallFormReportsLengthThenFillsBuffer) {
    const char* text = "C:\\Users\\bob\\file.txt";
    // Starts at a wrong value, so a call that leaves it unset is noticed.
    size_t length = 99;
    EXPECT_TRUE(AnsiToUtf8(text, nullptr, 0, &length));
    ASSERT_EQ(length, std::strlen(text));
    // One byte more than the reported length, for the terminator: 21 characters need 22 bytes.
    std::string buffer(length + 1, 'x');
    size_t second = 0;
    EXPECT_TRUE(AnsiToUtf8(text, &buffer[0], buffer.size(), &second));
    EXPECT_EQ(second, length);
    EXPECT_STREQ(buffer.c_str(), text);

    EXPECT_TRUE(Utf8ToAnsi(buffer.c_str(), nullptr, 0, &length));
    EXPECT_EQ(length, std::strlen(text));
}

TEST(TextConvert, NullAndEmptySourcesGiveEmptyText) {
    for (const char* source : {static_cast<const char*>(nullptr), ""}) {
        size_t length = 7;
        char buffer[4] = "abc";
        // Null counts as empty text and succeeds, unlike in EscapeSqlQuotes, which returns false
        // for both.
        EXPECT_TRUE(Utf8ToAnsi(source, buffer, sizeof buffer, &length));
        EXPECT_EQ(length, 0u);
        EXPECT_STREQ(buffer, "");
        length = 7;
        EXPECT_TRUE(AnsiToUtf8(source, nullptr, 0, &length));
        EXPECT_EQ(length, 0u);
    }
    EXPECT_EQ(AnsiToUtf8(std::string()), "");
}

TEST(TextConvert, ShortBufferIsCutAndTerminatedNeverOverrun) {
    char buffer[8];
    std::memset(buffer, 'Z', sizeof buffer);
    size_t length = 0;
    EXPECT_TRUE(AnsiToUtf8("0123456789", buffer, 5, &length));
    EXPECT_EQ(length, 10u);          // the full length is still reported
    EXPECT_STREQ(buffer, "0123");
    EXPECT_EQ(buffer[5], 'Z');       // nothing written past the given size

    // A UTF-8 target is never cut inside a multibyte character: "a" + U+00E9 needs 3 bytes.
    CopyUtf8Cut("a\xC3\xA9", buffer, 3);
    // Size 3 leaves two bytes before the terminator. "a" and 0xC3 would fit, but 0xC3 alone is
    // half a character, so it is dropped too.
    EXPECT_STREQ(buffer, "a");
    CopyUtf8Cut("a\xC3\xA9", buffer, 4);
    EXPECT_STREQ(buffer, "a\xC3\xA9");
}

TEST(EscapeSqlQuotes, DoublesEveryQuoteAndRefusesEmptyText) {
    std::string out = "stale";
    EXPECT_TRUE(EscapeSqlQuotes("O'Neill", out));
    EXPECT_EQ(out, "O''Neill");
    EXPECT_EQ(out.size(), 8u);
    EXPECT_TRUE(EscapeSqlQuotes("''", out));
    EXPECT_EQ(out, "''''");

    out = "stale";
    // A refusal also clears the output, so the stale text cannot end up in a statement.
    EXPECT_FALSE(EscapeSqlQuotes("", out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(EscapeSqlQuotes(nullptr, out));
    EXPECT_EQ(DoubleSqlQuotes("it's"), "it''s");
}

TEST(FindLastCharDbcs, FindsLastSevenBitCharacter) {
    const char* path = "C:\\dir\\name.ext.wlk";
    EXPECT_EQ(FindLastCharDbcs(path, '\\'), path + 6);
    EXPECT_EQ(FindLastCharDbcs(path, '.'), path + 15);
    EXPECT_EQ(FindLastChar(path, '.'), path + 15);
    EXPECT_EQ(FindLastCharDbcs("name", '\\'), nullptr);
    EXPECT_EQ(FindLastCharDbcs(static_cast<const char*>(nullptr), '\\'), nullptr);
    EXPECT_EQ(FindLastCharDbcs(path, '\xE9'), nullptr); // only 7-bit characters are searched

    char writable[] = "a\\b";
    // The result points into the caller's own array, which lets the text be cut in place.
    char* found = FindLastCharDbcs(writable, '\\');
    ASSERT_NE(found, nullptr);
    *found = '\0';
    EXPECT_STREQ(writable, "a");
}
