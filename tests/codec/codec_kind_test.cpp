/*
 * Builds seven bitmap byte strings, writes each in turn to one probe file and asks the codec about
 * the loaded head. The damaged cases start from a real container and change a single property, so
 * a wrong answer points at that check.
 */
#include <gtest/gtest.h>

#include "crypto/container/bitmap_image.h"
#include "tests/codec/codec_fixture.h"
#include "tests/codec/old_container_writer.h"

using namespace codec_test;

// The container test on the first 97 pixel bytes: containers of every form are recognised, other
// bitmaps and damaged heads are not.
TEST(CodecKind, IsEncryptedImageOnTheHeadOfABitmap) {
    TestFolder dir;
    auto codec = MakeCodec();
    ASSERT_TRUE(WriteFileBytes(dir.Path("src.txt"), Pattern(500, 1)));
    // The return value 1 is success here. This container is the base for the three altered copies
    // below.
    ASSERT_EQ(EncryptToContainer(*codec, dir.Path("src.txt"), dir.Path("new.wlk")), 1);
    const auto current = ReadFileBytes(dir.Path("new.wlk"));
    OldContainerForm old;
    old.version = 3;
    old.content = Pattern(500, 2);
    const auto version3 = BuildOldContainer(*codec, old);

    BitmapShape plain;
    plain.width = 8;
    plain.height = 8;
    auto wider = current;
    wider[18] ^= 0x04;  // biWidth no longer the header's side
    auto shallow = current;
    // Offset 28 is the low byte of biBitCount: 14 bytes of file header plus 14 into the info
    // header.
    shallow[28] = 16;
    BitmapShape tiny;
    // One row of 4 pixels at 3 bytes is 12 bytes and needs no padding.
    tiny.width = 4;
    tiny.height = 1;

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool container;
    } cases[] = {
        {"current form", current, true},
        {"version 3", version3, true},
        {"ordinary bitmap", BitmapBytes(plain, Pattern(192, 3)), false},
        {"width differs from the side", wider, false},
        {"16 bits per pixel", shallow, false},
        {"pixel area of 12 bytes", BitmapBytes(tiny, Pattern(12, 4)), false},
        {"pixel area of 40 bytes", std::vector<uint8_t>(current.begin(), current.begin() + 54 + 40), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileBytes(dir.Path("probe.bmp"), c.bytes));
        CTImage image;
        image.LoadHead(dir.Path("probe.bmp").c_str(), 97);
        EXPECT_EQ(codec->IsEncryptedImage(image), c.container);
    }
    // An image with nothing loaded must also give false.
    EXPECT_FALSE(codec->IsEncryptedImage(CTImage()));
}
