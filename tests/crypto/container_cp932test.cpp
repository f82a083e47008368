// Runs in code page 932: narrow literals here are Shift-JIS bytes, u8 literals stay UTF-8.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "crypto/container/bitmap_image.h"
#include "crypto/digest/byte_order.h"
#include "crypto/container/container_header.h"
#include "crypto/container/header_mask.h"
#include "tests/crypto/bitmap_fixture.h"

namespace {

// A version-4 header around `name` and `records`, masked with a zero salt.
std::vector<uint8_t> MaskedHeader(const std::string& name, const std::vector<uint8_t>& records) {
    std::vector<uint8_t> b(97 + name.size() + records.size(), 0);
    b[0] = 4;
    StoreLe16(&b[17], 12);
    b[67] = 'n';
    b[68] = 'o';
    StoreLe16(&b[93], static_cast<uint16_t>(name.size()));
    StoreLe16(&b[95], static_cast<uint16_t>(records.size()));
    std::copy(name.begin(), name.end(), b.begin() + 97);
    std::copy(records.begin(), records.end(), b.begin() + 97 + static_cast<std::ptrdiff_t>(name.size()));
    HeaderMaskKeys keys;
    EXPECT_TRUE(DeriveHeaderMask(&b[1], &keys));
    ApplyFixedMask(keys, &b[17], 80);
    EXPECT_TRUE(ApplyNameMask(keys, &b[97], static_cast<uint32_t>(b.size() - 97)));
    return b;
}

TEST(ContainerJapanese, Utf8NameRecordGivesTheAnsiName) {
    ASSERT_EQ(GetACP(), 932u);
    const std::vector<uint8_t> b = MaskedHeader(u8"暗号ファイル.txt", {5, 0, 1, 0, 1});
    CBaseHeader h;
    ASSERT_EQ(h.Parse(b.data(), static_cast<uint32_t>(b.size())), 12);
    EXPECT_STREQ(h.GetName(), "暗号ファイル.txt");
    // Without the record the stored bytes are taken as they are.
    const std::vector<uint8_t> plain = MaskedHeader("暗号.txt", {});
    CBaseHeader g;
    ASSERT_EQ(g.Parse(plain.data(), static_cast<uint32_t>(plain.size())), 12);
    EXPECT_STREQ(g.GetName(), "暗号.txt");
}

// "ソ" and "表" end in the byte 0x5C, the backslash: only the whole characters count.
TEST(ContainerJapanese, ExtensionTestStepsOverDoubleByteCharacters) {
    ASSERT_EQ(GetACP(), 932u);
    const std::string dir = "img_cp932_ソ.jpg";
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::vector<uint8_t> bmp = BitmapBytes(BitmapShape(), std::vector<uint8_t>(48, 1));
    const std::string inside = dir + "\\表.WLK";
    ASSERT_TRUE(WriteFileBytes(inside, bmp));
    CTImage image;
    EXPECT_TRUE(image.Load(inside.c_str())) << image.GetErrorText();
    EXPECT_EQ(image.GetDataSize(), 48u);

    // The name's own extension decides, whole characters counted: "a.jpg表.wlk" is a container
    // and "a.wlk表.jpg" a JPEG file (no scan data here), whatever the trail bytes 0x5C look like.
    const std::string container = dir + "\\a.jpg表.wlk";
    ASSERT_TRUE(WriteFileBytes(container, bmp));
    CTImage bitmap;
    EXPECT_TRUE(bitmap.Load(container.c_str())) << bitmap.GetErrorText();
    EXPECT_EQ(bitmap.GetDataSize(), 48u);
    const std::string picture = dir + "\\a.wlk表.jpg";
    ASSERT_TRUE(WriteFileBytes(picture, bmp));
    CTImage jpeg;
    EXPECT_FALSE(jpeg.Load(picture.c_str()));
    EXPECT_EQ(jpeg.GetWidth(), 0u);

    // Failure texts are cut at a character boundary.
    const std::string longName = dir + "\\" + std::string(150, 'x') + [] {
        std::string s;
        for (int i = 0; i < 200; ++i) s += "表";
        return s;
    }() + ".txt";
    CTImage cut;
    EXPECT_FALSE(cut.Load(longName.c_str()));
    const char* text = cut.GetErrorText();
    size_t i = 0;
    while (text[i] != '\0') i += IsDBCSLeadByte(static_cast<BYTE>(text[i])) ? 2 : 1;
    EXPECT_EQ(i, std::strlen(text)); // no lead byte left without its trail byte
    DeleteFileA(inside.c_str());
    DeleteFileA(container.c_str());
    DeleteFileA(picture.c_str());
    EXPECT_TRUE(RemoveDirectoryA(dir.c_str()));
}

} // namespace
