/*
 * Decodes containers of header versions 0 to 4, which the test writer builds because the codec's
 * own encode produces the current form. Versions below 4 go through DecryptOldContainer, which
 * reports the stored extension; version 4 goes through DecryptContainer and brings back a name and
 * times. The remaining tests cover key isolation, refusals and the rules for writing output. Each
 * test builds its container with the codec's key first, then writes it to a temporary folder and
 * decodes it by path.
 */
#include <gtest/gtest.h>

#include "crypto/container/bitmap_image.h"
#include "crypto/container/container_header.h"
#include "crypto/io/system_file.h"
#include "tests/codec/codec_fixture.h"
#include "tests/codec/old_container_writer.h"

using namespace codec_test;

namespace {

// File times count 100-nanosecond units, so 600,000,000 of them make 60 seconds. This is the slack
// allowed between the file system's clock and CurrentFileTime.
constexpr FileTime kOneMinute = 600000000ULL;

}  // namespace

TEST(CodecOldForms, VersionsBelow4DecodeWithTheirStoredExtension) {
    TestFolder dir;
    auto codec = MakeCodec();
    struct Case {
        uint8_t version;
        size_t size;
        const char* extension;
    } cases[] = {
        {0, 1, ".txt"},   {0, 8193, ".bin"},       {1, 100, ".doc"},
        {1, 70000, ".xls"}, {2, 4096, ".pdf"},      {3, 1, ".jpeg"},
        {3, 123457, ".longextension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << int{c.version} << ", " << c.size << " bytes");
        OldContainerForm form;
        form.version = c.version;
        // The seed mixes version and size so the cases get different content: version 3 with
        // 123457 bytes uses seed 126457. Output left over from the previous case would then fail
        // the comparison, although all cases share the same two paths.
        form.content = Pattern(c.size, c.version * 1000 + static_cast<uint32_t>(c.size));
        form.extension = c.extension;
        const std::string container = dir.Path("old.wlk"), output = dir.Path("restored");
        ASSERT_TRUE(WriteFileBytes(container, BuildOldContainer(*codec, form)));
        // Kept to show at the end of the pass that decoding leaves the container's bytes
        // unchanged.
        const auto before = ReadFileBytes(container);

        std::string extension;
        // Must be taken before the decode, as it is the lower bound for the restored file's write
        // time.
        const FileTime start = CurrentFileTime();
        ASSERT_EQ(DecryptOldContainer(*codec, container, output, &extension), static_cast<int64_t>(c.size));
        EXPECT_EQ(extension, c.extension);
        // The old headers hold no times: the restored file carries the time of reading.
        FileTime created = 0, accessed = 0, written = 0;
        ASSERT_TRUE(GetTimes(output, &created, &accessed, &written));
        EXPECT_GE(written + kOneMinute, start);
        EXPECT_LE(written, CurrentFileTime() + kOneMinute);
        EXPECT_TRUE(ReadFileBytes(output) == form.content);
        EXPECT_TRUE(ReadFileBytes(container) == before);
    }
}

TEST(CodecOldForms, Version4XorStreamDecodesToFileWithNameAndTimes) {
    TestFolder dir;
    auto codec = MakeCodec();
    // 8192 and 8193 sit on and just past an 8 KiB edge; 1 is the smallest payload used and 200000
    // spans many such pieces.
    for (size_t size : {size_t{1}, size_t{8192}, size_t{8193}, size_t{200000}}) {
        SCOPED_TRACE(size);
        OldContainerForm form;
        form.version = 4;
        form.content = Pattern(size, static_cast<uint32_t>(size) + 17);
        form.name = "xor form.dat";
        // The three times lie 10 seconds apart (100,000,000 units), so a decoder that mixed up two
        // fields would be caught.
        form.creation = 131000000000000000ULL;
        form.lastAccess = 131000000100000000ULL;
        form.lastWrite = 131000000200000000ULL;
        const std::string container = dir.Path("xor.wlk"), output = dir.Path("out.dat");
        ASSERT_TRUE(WriteFileBytes(container, BuildOldContainer(*codec, form)));

        CTImage image;
        CBaseHeader header;
        ASSERT_TRUE(image.OpenEncrypted(container.c_str(), &header));
        EXPECT_STREQ(header.GetName(), "xor form.dat");
        EXPECT_FALSE(header.IsAesStream());
        image.Close();

        const DecryptResult r = DecryptContainer(*codec, container, output);
        // For the XOR form the result is the plain content size, unlike the AES form, where it is
        // the length of the stream.
        ASSERT_EQ(r.code, static_cast<int64_t>(size)) << r.text;
        FileTime c = 0, a = 0, w = 0;
        // Read before the content is compared, since reading the file could move its last-access
        // time. The creation time is fetched but not checked.
        ASSERT_TRUE(GetTimes(output, &c, &a, &w));
        EXPECT_EQ(w, form.lastWrite);
        EXPECT_EQ(a, form.lastAccess);
        EXPECT_TRUE(ReadFileBytes(output) == form.content);
    }
}

TEST(CodecOldForms, Version1DecodeNeverSwitchesTheSharedKey) {
    // A version-1 container is keyed with the variant table: the decode's own key copy takes
    // the variant, the codec's key stays as loaded.
    TestFolder dir;
    auto codec = MakeCodec();
    KeyMaterial before;
    // The snapshot has to precede the decode. Comparing table, check value and flag afterwards
    // would reveal a switch that was made and not undone.
    codec->CopyKeyMaterial(before);
    OldContainerForm form;
    form.version = 1;
    form.content = Pattern(5000, 1);
    ASSERT_TRUE(WriteFileBytes(dir.Path("v1.wlk"), BuildOldContainer(*codec, form)));
    ASSERT_EQ(DecryptOldContainer(*codec, dir.Path("v1.wlk"), dir.Path("v1.out")), 5000);
    KeyMaterial after;
    codec->CopyKeyMaterial(after);
    EXPECT_TRUE(after.KeyTable == before.KeyTable);
    EXPECT_TRUE(after.KeyCheck == before.KeyCheck);
    EXPECT_FALSE(after.KeyTableIsV1);
}

TEST(CodecOldForms, WrongPasswordAndDamageBelowVersion4) {
    TestFolder dir;
    TestHost host;
    auto codec = MakeCodec(&host);
    // Both codecs share one host, so a box raised by either counts in the exact list checked
    // further down.
    auto other = MakeCodec(&host, kOtherPassword);
    OldContainerForm form;
    form.version = 2;
    form.content = Pattern(3000, 2);
    const auto good = BuildOldContainer(*codec, form);
    const std::string container = dir.Path("old.wlk"), output = dir.Path("out.doc");

    ASSERT_TRUE(WriteFileBytes(container, good));
    // A wrong password has its own code, -4, distinct from the codes for damage below.
    EXPECT_EQ(DecryptOldContainer(*other, container, output), -4);
    EXPECT_FALSE(FileExists(output));

    // The masked side (header offset 17) no longer matches the width.
    auto damaged = good;
    damaged[kPixelStart + 17] ^= 0x01;
    ASSERT_TRUE(WriteFileBytes(container, damaged));
    EXPECT_EQ(DecryptOldContainer(*codec, container, output), -3);

    // A 32-bit image (with the pixel bytes such an image needs): a box for the user, and -1.
    damaged = good;
    damaged[28] = 32;
    // Going from 3 to 4 bytes per pixel adds a third: 3000 pixel bytes would grow by 1000 to 4000.
    // Without this the file would be too short for its declared depth, and the test could fail for
    // that reason instead.
    damaged.resize(damaged.size() + (damaged.size() - kPixelStart) / 3);
    ASSERT_TRUE(WriteFileBytes(container, damaged));
    EXPECT_EQ(DecryptOldContainer(*codec, container, output), -1);

    // A data length past the loaded pixels is refused before anything is allocated.
    damaged = good;
    // Offset 39 + 3 is the top byte of the little-endian length. Flipping 0x40 there changes bit
    // 30, which turns 3000 into 1,073,744,824.
    damaged[kPixelStart + 39 + 3] ^= 0x40;
    ASSERT_TRUE(WriteFileBytes(container, damaged));
    EXPECT_EQ(DecryptOldContainer(*codec, container, output), -2);
    // Exactly two boxes: one for the 32-bit image and one for the length. The wrong password (-4)
    // and the mismatched side (-3) raised none.
    EXPECT_EQ(host.Boxes(), std::vector<std::string>(2, "The file is not an encrypted file."));
    EXPECT_FALSE(FileExists(output));

    // The background instance has no user interface: the same refusal without a box.
    host.systemInstance = true;
    EXPECT_EQ(DecryptOldContainer(*codec, container, output), -2);
    // Still the two boxes from before, so the last call added nothing.
    EXPECT_EQ(host.Boxes().size(), 2u);
}

TEST(CodecOldForms, WriterHonoursOverwriteAndLeavesNothingOnFailure) {
    TestFolder dir;
    auto codec = MakeCodec();
    OldContainerForm form;
    form.version = 3;
    form.content = Pattern(100, 8);
    const std::string container = dir.Path("old.wlk"), output = dir.Path("out.doc");
    ASSERT_TRUE(WriteFileBytes(container, BuildOldContainer(*codec, form)));
    // The four bytes stand for a user's existing file; their survival shows that the refusal comes
    // before the output is opened for truncation.
    ASSERT_TRUE(WriteFileBytes(output, {'k', 'e', 'e', 'p'}));

    EXPECT_EQ(DecryptOldContainer(*codec, container, output, nullptr, /*allowOverwrite=*/false), -35);
    EXPECT_TRUE(ReadFileBytes(output) == std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
    EXPECT_EQ(DecryptOldContainer(*codec, container, output, nullptr, /*allowOverwrite=*/true), 100);
    EXPECT_TRUE(ReadFileBytes(output) == form.content);

    CBaseHeader header;
    const uint8_t byte = 1;
    // Called directly with an empty header to reach the path checks: a null or empty path gives
    // -1, a folder that does not exist gives -2.
    EXPECT_EQ(codec->WriteDecodedFile(nullptr, header, &byte, 1, true), -1);
    EXPECT_EQ(codec->WriteDecodedFile("", header, &byte, 1, true), -1);
    EXPECT_EQ(codec->WriteDecodedFile(dir.Path("no such folder/x.doc").c_str(), header, &byte, 1, true), -2);
}
