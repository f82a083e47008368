/*
 * Takes files through the codec's current form, from source to container and back, and compares
 * content, header fields and file times. EncryptToContainer returns 1 on success and passes on a
 * negative code from the source, such as -8 for an empty file; DecryptContainer returns a code and
 * a text, with negative codes meaning failure. Several tests open the container with CTImage
 * instead, to read the header without decoding the payload. One test runs an old-form decode
 * first, to show that it does not affect later encodes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "crypto/stream/aes_stream.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/io/buffered_file_reader.h"
#include "crypto/container/container_header.h"
#include "tests/codec/codec_fixture.h"
#include "tests/codec/old_container_writer.h"

using namespace codec_test;

namespace {

// 2021-03-04 05:06:07 UTC and two later moments, as file times.
constexpr FileTime kCreation = 132593643670000000ULL;
// Last access is later than last write, and all three values differ, so exchanged fields cannot
// pass unnoticed.
constexpr FileTime kLastAccess = 132600000000000000ULL;
constexpr FileTime kLastWrite = 132595000000000000ULL;

}  // namespace

TEST(CodecRoundTrip, SizesAroundBlockAndWindowEdges) {
    TestFolder dir;
    auto codec = MakeCodec();
    // 15, 16 and 17 surround one AES block, 8191 to 8193 surround the 8 KiB window, and 10 << 20
    // is 10 MiB, which needs many windows.
    for (size_t size : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{8191}, size_t{8192}, size_t{8193},
                        size_t{10} << 20}) {
        SCOPED_TRACE(size);
        const auto content = Pattern(size, static_cast<uint32_t>(size));
        const std::string source = dir.Path("data.bin"), container = dir.Path("data.wlk"), output = dir.Path("out.bin");
        ASSERT_TRUE(WriteFileBytes(source, content));
        ASSERT_EQ(EncryptToContainer(*codec, source, container), 1);

        // The layout: bitmap headers, header (name and the stream record), filler, stream.
        const uint64_t length = AesStreamLength(size);
        // The 8 is the length of "data.bin", which leaves 5 bytes for the stream record. Renaming
        // the source file means changing this number.
        const uint32_t headerSize = kHeaderFixedSize + 8 + 5;
        const ContainerLayout layout = ContainerLayoutOf(headerSize, static_cast<uint32_t>(length));
        EXPECT_EQ(ReadFileBytes(container).size(), layout.fileSize);

        const DecryptResult r = DecryptContainer(*codec, container, output);
        // The code is the length of the encrypted stream, not of the restored content, so it is
        // compared with AesStreamLength(size).
        ASSERT_EQ(r.code, static_cast<int64_t>(length)) << r.text;
        EXPECT_TRUE(ReadFileBytes(output) == content);
    }
}

TEST(CodecRoundTrip, HeaderCarriesNameTimesMarkerAndMachineId) {
    TestFolder dir;
    TestHost host;
    // Every byte is different, counting up from 0xC0, so an id stored shifted or reordered would
    // fail the comparison.
    for (size_t i = 0; i < kMachineFingerprintSize; ++i) host.fingerprint[i] = static_cast<uint8_t>(0xC0 + i);
    auto codec = MakeCodec(&host);
    const std::string source = dir.Path("my report 2024.docx");
    const auto content = Pattern(3000, 5);
    ASSERT_TRUE(WriteFileBytes(source, content));
    ASSERT_TRUE(SetTimes(source, kCreation, kLastAccess, kLastWrite));
    FileTime reportedCreation = 0, a = 0, w = 0;
    // Read back because the system may not keep the creation time it was given. The header is
    // later compared with this reported value, but with the constants for the other two times.
    ASSERT_TRUE(GetTimes(source, &reportedCreation, &a, &w));

    const std::string container = dir.Path("my report 2024.xnk");
    ASSERT_EQ(EncryptToContainer(*codec, source, container, /*shareable=*/true, /*compressed=*/true), 1);
    CTImage image;
    CBaseHeader header;
    ASSERT_TRUE(image.OpenEncrypted(container.c_str(), &header));
    EXPECT_STREQ(header.GetName(), "my report 2024.docx");
    EXPECT_TRUE(header.IsShareable());
    EXPECT_TRUE(header.IsAesStream());
    EXPECT_TRUE(header.IsCompressed());
    EXPECT_EQ(header.GetSeedWord(), 0x12345678u);
    EXPECT_EQ(0, std::memcmp(header.GetMachineId(), host.fingerprint, kMachineFingerprintSize));
    EXPECT_EQ(header.GetLastWriteTime(), kLastWrite);
    EXPECT_EQ(header.GetLastAccessTime(), kLastAccess);
    EXPECT_EQ(header.GetCreationTime(), reportedCreation);
    // A successful encode must not write anything to the host's log.
    EXPECT_TRUE(host.Logs().empty());
}

TEST(CodecRoundTrip, BackgroundInstanceWritesZeroMachineId) {
    TestFolder dir;
    TestHost host;
    host.systemInstance = true;
    // A non-zero fingerprint is needed here: with zeros, the test could not tell an id left blank
    // from one copied from the host.
    std::memset(host.fingerprint, 0x77, sizeof host.fingerprint);
    auto codec = MakeCodec(&host);
    const std::string source = dir.Path("a.txt"), container = dir.Path("a.wlk");
    ASSERT_TRUE(WriteFileBytes(source, Pattern(100, 1)));
    ASSERT_EQ(EncryptToContainer(*codec, source, container), 1);
    CTImage image;
    CBaseHeader header;
    ASSERT_TRUE(image.OpenEncrypted(container.c_str(), &header));
    const uint8_t zeros[kMachineFingerprintSize] = {};
    EXPECT_EQ(0, std::memcmp(header.GetMachineId(), zeros, sizeof zeros));
    // Neither option was passed to EncryptToContainer, so this also pins both defaults to off.
    EXPECT_FALSE(header.IsShareable());
    EXPECT_FALSE(header.IsCompressed());
}

TEST(CodecRoundTrip, RestoresTheThreeFileTimes) {
    TestFolder dir;
    auto codec = MakeCodec();
    const std::string source = dir.Path("timed.dat"), container = dir.Path("timed.wlk"), output = dir.Path("back.dat");
    ASSERT_TRUE(WriteFileBytes(source, Pattern(20000, 3)));
    ASSERT_TRUE(SetTimes(source, kCreation, kLastAccess, kLastWrite));
    // The creation time as the system keeps it (Wine reports the last-write time for it; the
    // native build, the inode change time).
    FileTime sourceCreation = 0, a0 = 0, w0 = 0;
    // Taken before the encode, so it is the same creation time the codec finds on the source.
    ASSERT_TRUE(GetTimes(source, &sourceCreation, &a0, &w0));
    ASSERT_EQ(EncryptToContainer(*codec, source, container), 1);
    const DecryptResult r = DecryptContainer(*codec, container, output);
    ASSERT_GE(r.code, 0) << r.text;

    // Times first: reading the content could move the last-access time.
    FileTime c = 0, a = 0, w = 0;
    ASSERT_TRUE(GetTimes(output, &c, &a, &w));
    EXPECT_EQ(w, kLastWrite);
    EXPECT_EQ(a, kLastAccess);
#ifdef _WIN32
    // Compared on Windows only, because an inode change time cannot be set to a chosen value.
    EXPECT_EQ(c, sourceCreation);
#endif
    EXPECT_TRUE(ReadFileBytes(output) == Pattern(20000, 3));
}

TEST(CodecRoundTrip, EncodingTwiceGivesDifferentContainersOfTheSameFile) {
    TestFolder dir;
    auto codec = MakeCodec();
    const std::string source = dir.Path("twice.bin");
    const auto content = Pattern(5000, 9);
    ASSERT_TRUE(WriteFileBytes(source, content));
    ASSERT_EQ(EncryptToContainer(*codec, source, dir.Path("one.wlk")), 1);
    ASSERT_EQ(EncryptToContainer(*codec, source, dir.Path("two.wlk")), 1);
    // Compares whole files, so a difference anywhere is enough. It does not show which part of the
    // container varies.
    EXPECT_NE(ReadFileBytes(dir.Path("one.wlk")), ReadFileBytes(dir.Path("two.wlk")));
    // Both must decode to the same content, which shows that whatever differs between them can be
    // recovered from the container itself.
    for (const char* name : {"one.wlk", "two.wlk"}) {
        const DecryptResult r = DecryptContainer(*codec, dir.Path(name), dir.Path("out.bin"));
        ASSERT_GE(r.code, 0) << name << ": " << r.text;
        EXPECT_TRUE(ReadFileBytes(dir.Path("out.bin")) == content) << name;
    }
}

TEST(CodecRoundTrip, OpenSourceResults) {
    TestFolder dir;
    auto codec = MakeCodec();
    // The reader starts null and the successful open comes last. The null checks therefore show
    // that a failure does not fill it, not that a failure would clear an earlier reader.
    std::unique_ptr<CBufferedFileReader> reader;
    EXPECT_EQ(codec->OpenSource(nullptr, reader), -1);
    EXPECT_EQ(codec->OpenSource("", reader), -1);
    EXPECT_EQ(codec->OpenSource(dir.Path("missing.txt").c_str(), reader), -2);
    EXPECT_EQ(reader, nullptr);

    ASSERT_TRUE(WriteFileBytes(dir.Path("empty.txt"), {}));
    EXPECT_EQ(codec->OpenSource(dir.Path("empty.txt").c_str(), reader), -8);
    EXPECT_EQ(reader, nullptr);

    ASSERT_TRUE(WriteFileBytes(dir.Path("three.txt"), {1, 2, 3}));
    // On success the result is the file size, here 3, which is why an empty file needs a code of
    // its own.
    EXPECT_EQ(codec->OpenSource(dir.Path("three.txt").c_str(), reader), 3);
    ASSERT_NE(reader, nullptr);
}

TEST(CodecRoundTrip, EmptySourceGivesMinus8AndNoContainer) {
    TestFolder dir;
    auto codec = MakeCodec();
    ASSERT_TRUE(WriteFileBytes(dir.Path("empty.txt"), {}));
    // The same -8 that OpenSource gives, and no container file may be left behind.
    EXPECT_EQ(EncryptToContainer(*codec, dir.Path("empty.txt"), dir.Path("empty.wlk")), -8);
    EXPECT_FALSE(FileExists(dir.Path("empty.wlk")));
}

TEST(CodecRoundTrip, NormalTableIsBackAfterAVersion1Decode) {
    TestFolder dir;
    auto codec = MakeCodec();
    OldContainerForm form;
    form.version = 1;
    form.content = Pattern(777, 4);
    ASSERT_TRUE(WriteFileBytes(dir.Path("old.wlk"), BuildOldContainer(*codec, form)));
    // The version-1 decode must run before the encode below, since its variant table is what could
    // leak into the codec's key.
    ASSERT_EQ(DecryptOldContainer(*codec, dir.Path("old.wlk"), dir.Path("old.doc")), 777);

    ASSERT_TRUE(WriteFileBytes(dir.Path("new.txt"), Pattern(300, 6)));
    ASSERT_EQ(EncryptToContainer(*codec, dir.Path("new.txt"), dir.Path("new.wlk")), 1);
    // A fresh codec with the same password holds only the normal table.
    auto fresh = MakeCodec();
    // Decoding with the first codec could hide the mistake: if it had stayed on the variant table,
    // it would read its own container back without complaint.
    const DecryptResult r = DecryptContainer(*fresh, dir.Path("new.wlk"), dir.Path("back.txt"));
    ASSERT_GE(r.code, 0) << r.text;
    EXPECT_TRUE(ReadFileBytes(dir.Path("back.txt")) == Pattern(300, 6));
}
