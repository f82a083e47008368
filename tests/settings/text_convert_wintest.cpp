#include "settings/text/text_convert.h"

#include <gtest/gtest.h>

#include <windows.h>

// Runs in the default Western code page (1252) of the test prefix.
TEST(TextConvertWestern, AnsiAndUtf8RoundTrip) {
    ASSERT_EQ(GetACP(), 1252u);
    const std::string ansi = "Caf\xE9 d'\xE9t\xE9";       // "Café d'été" in code page 1252
    const std::string utf8 = "Caf\xC3\xA9 d'\xC3\xA9t\xC3\xA9";
    EXPECT_EQ(AnsiToUtf8(ansi), utf8);
    EXPECT_EQ(Utf8ToAnsi(utf8), ansi);

    size_t length = 0;
    EXPECT_TRUE(AnsiToUtf8(ansi.c_str(), nullptr, 0, &length));
    EXPECT_EQ(length, utf8.size());
}
