/*
 * Encrypts files with the program's codec, or builds old containers by hand, and decodes them with
 * the stub's decoder. Decode does the stub's part: it sets the key from the password's digest,
 * opens the container, picks the AES or XOR road by the header and writes the plain file. The
 * tests then compare result code, error text, progress steps, content and file times, for good
 * containers as well as damaged ones.
 */
#include "sfxstub/decoder/stub_decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/container/bitmap_image.h"
#include "crypto/container/container_header.h"
#include "crypto/io/buffered_file_writer.h"
#include "crypto/io/system_file.h"
#include "crypto/keys/password_hash.h"
#include "sfxstub/decoder/stub_texts.h"
#include "tests/codec/codec_fixture.h"
#include "tests/codec/old_container_writer.h"

using namespace codec_test;
using Bytes = std::vector<uint8_t>;

namespace {

std::string Hash(const std::string& password) {
    char hash[65];
    HashPassword(password.data(), password.size(), hash);
    return hash;
}

// Three different values, so a last write time taken from one of the other two would fail the
// comparison.
constexpr FileTime kCreation = 132593643670000000ULL;
constexpr FileTime kLastAccess = 132600000000000000ULL;
constexpr FileTime kLastWrite = 132595000000000000ULL;

// `result` is what the decoder returned, or 1 when the container did not open; `error` stays empty
// in that case. `steps` counts the movements of the progress bar.
struct Decoded {
    int64_t result = 0;
    std::string error;
    int steps = 0;
};

// Opens `container` as the stub does and decodes it with the key of `password` into `output`.
Decoded Decode(const std::string& container, const std::string& output, const std::string& password) {
    ProgressLog log;
    CountingProgress bar(&log);
    bar.SetRange(0, 100000);
    CDecoder decoder;
    decoder.SetProgressBar(&bar);
    EXPECT_EQ(decoder.SetKeyFromPassword(Hash(password).c_str()), 0);
    CTImage image;
    CBaseHeader header;
    Decoded d;
    // Returns before the writer exists, so a container that does not open creates no output file.
    if (!image.OpenEncrypted(container.c_str(), &header)) {
        d.result = 1;
        return d;
    }
    CBufferedFileWriter writer(SystemFile::Create(output.c_str()));
    // The header decides the road: one decoder call for AES streams, another for the XOR payloads
    // of older containers.
    d.result = header.IsAesStream() ? decoder.DecodeAesToFile(image, header, writer)
                                    : decoder.DecodeXorToFile(image, header, writer);
    // Closed here so that buffered bytes are in the file before a caller reads it back.
    writer.Close();
    d.error = decoder.GetLastErrorText();
    d.steps = log.steps;
    return d;
}

TEST(StubDecoder, DecodesWhatTheProgramEncryptsWithTheSamePassword) {
    TestFolder dir;
    auto codec = MakeCodec(nullptr, Hash("Pass word 1").c_str());
    const auto content = Pattern(300000, 9);
    const std::string source = dir.Path("Holiday.qpz"), container = dir.Path("Holiday.qpz.xnk");
    ASSERT_TRUE(WriteFileBytes(source, content));
    // Set before the encryption, because the decoded file is expected to show the source's times
    // again.
    ASSERT_TRUE(SetTimes(source, kCreation, kLastAccess, kLastWrite));
    // What the file system kept (Wine on Linux keeps no separate creation time).
    FileTime created = 0, accessed = 0, written = 0;
    ASSERT_TRUE(GetTimes(source, &created, &accessed, &written));
    ASSERT_EQ(EncryptToContainer(*codec, source, container, /*shareable=*/true), 1);

    const std::string output = dir.Path("out.qpz");
    const Decoded d = Decode(container, output, "Pass word 1");
    // On the AES road the result is larger than the 300000 bytes of content; on the XOR road it
    // equals the content size. The exact content is checked separately.
    EXPECT_GT(d.result, 300000);
    EXPECT_TRUE(ReadFileBytes(output) == content);
    FileTime c = 0, a = 0, w = 0;
    // The access time is fetched but not compared: reading the output just before may have changed
    // it.
    ASSERT_TRUE(GetTimes(output, &c, &a, &w));
#ifdef _WIN32
    EXPECT_EQ(c, created); // elsewhere the creation time reads as the last status change
#endif
    EXPECT_EQ(w, kLastWrite);
    // The stub steps its bar for every stream, about a hundred times.
    EXPECT_GE(d.steps, 95);
    // A range and not a fixed number, unlike the XOR test, which expects exactly 100 steps.
    EXPECT_LE(d.steps, 101);

    // Differs in the case of one letter. The key check has to notice it, with a result of its own
    // and not as a damaged stream.
    const Decoded wrong = Decode(container, dir.Path("wrong.qpz"), "pass word 1");
    EXPECT_EQ(wrong.result, CDecoder::kKeyCheckMismatch);
}

TEST(StubDecoder, StreamFailuresCarryTheStubsEnglishTexts) {
    TestFolder dir;
    auto codec = MakeCodec(nullptr, Hash("pw").c_str());
    const std::string source = dir.Path("a.qpz"), container = dir.Path("a.xnk");
    ASSERT_TRUE(WriteFileBytes(source, Pattern(5000, 1)));
    ASSERT_EQ(EncryptToContainer(*codec, source, container, true), 1);
    Bytes bytes = ReadFileBytes(container);

    struct Case {
        const char* what;
        Bytes file;
        int64_t result;
        std::string text;
    };
    // One flipped bit 100 bytes before the end keeps the length and must be reported as altered
    // data. Cutting 40 bytes off leaves the remaining bytes intact but gives the text for a
    // corrupt input file.
    Bytes changedData = bytes;
    changedData[changedData.size() - 100] ^= 1;
    Bytes cut = bytes;
    cut.resize(cut.size() - 40);
    const Case cases[] = {
        {"a data byte changed", changedData, CDecoder::kStreamFailed, kStubDecryptTexts.altered},
        {"the end cut off", cut, CDecoder::kStreamFailed,
         "The decryption failed.  The encrypted file is corrupted. Error: Input file is corrupt (3:"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Path("damaged.xnk");
        ASSERT_TRUE(WriteFileBytes(path, c.file));
        const Decoded d = Decode(path, dir.Path("damaged.out"), "pw");
        EXPECT_EQ(d.result, c.result) << c.what;
        // Compared up to the length of the expected text, since the second message goes on with
        // details after "(3:".
        EXPECT_EQ(d.error.substr(0, c.text.size()), c.text) << c.what;
    }
}

TEST(StubDecoder, XorPayloadsOfVersionFour) {
    TestFolder dir;
    auto codec = MakeCodec(nullptr, Hash("xor").c_str());
    OldContainerForm form;
    form.version = 4;
    form.content = Pattern(20000, 4);
    form.name = "x.bin";
    form.shareable = true;
    form.creation = kCreation;
    form.lastAccess = kLastAccess;
    form.lastWrite = kLastWrite;
    const std::string container = dir.Path("x.xnk");
    ASSERT_TRUE(WriteFileBytes(container, BuildOldContainer(*codec, form)));
    const Decoded d = Decode(container, dir.Path("x.bin"), "xor");
    EXPECT_EQ(d.result, 20000);
    EXPECT_TRUE(ReadFileBytes(dir.Path("x.bin")) == form.content);
    EXPECT_EQ(d.steps, 100);

    // A payload cut short is reported as an image that holds nothing.
    Bytes cut = ReadFileBytes(container);
    // The container holds 20000 bytes of content, so taking away 15000 still leaves the header and
    // part of the payload. The failure therefore comes from the decoding call and not from
    // opening.
    cut.resize(cut.size() - 15000);
    ASSERT_TRUE(WriteFileBytes(dir.Path("cut.xnk"), cut));
    EXPECT_EQ(Decode(dir.Path("cut.xnk"), dir.Path("cut.bin"), "xor").result, CDecoder::kNoImage);
}

// The header's version and records carry no integrity code: a changed record byte that sends an
// AES container down the XOR road is refused as a wrong header, never decoded into wrong bytes.
TEST(StubDecoder, ChangedRecordsNeverDecodeAnAesContainerAsXor) {
    TestFolder dir;
    auto codec = MakeCodec(nullptr, Hash("rec").c_str());
    const std::string source = dir.Path("report.txt"), good = dir.Path("report.txt.xnk");  // name length 10
    ASSERT_TRUE(WriteFileBytes(source, Pattern(20000, 3)));
    ASSERT_EQ(EncryptToContainer(*codec, source, good, /*shareable=*/true), 1);
    // Two u16 lengths stand here, the name's and then the records', followed by the 10 bytes of
    // the name and the records themselves.
    constexpr size_t kNameLengthAt = kPixelStart + 93;
    constexpr size_t kRecordsAt = kNameLengthAt + 4 + 10;
    // XOR with the plain value gives 0: the records length 5, the record's own length 5 (4 for its
    // head, 1 for its value) and its value 1. The type is 3, and 3 ^ 4 = 7 makes it one that is
    // not expected.
    const struct {
        const char* name;
        size_t at;
        uint8_t flip;  // the masked bytes flip as their plain values do
    } mutations[] = {
        {"records length 0", kNameLengthAt + 2, 5},
        {"record length 0", kRecordsAt, 5},
        {"record type 7", kRecordsAt + 2, 4},
        {"record value 0", kRecordsAt + 4, 1},
    };
    const Bytes original = ReadFileBytes(good);
    for (const auto& m : mutations) {
        SCOPED_TRACE(m.name);
        Bytes bytes = original;
        bytes[m.at] ^= m.flip;
        ASSERT_TRUE(WriteFileBytes(dir.Path("damaged.xnk"), bytes));
        const Decoded d = Decode(dir.Path("damaged.xnk"), dir.Path("out.txt"), "rec");
        EXPECT_EQ(d.result, CDecoder::kSmallerThanHeader);
        // Decode creates the output before it decodes, so the file may exist, but no byte may have
        // been written to it.
        EXPECT_TRUE(ReadFileBytes(dir.Path("out.txt")).empty());
    }
}

TEST(StubDecoder, KeysFollowThePasswordDigest) {
    CDecoder a;
    EXPECT_EQ(a.SetKeyFromPassword("not a digest"), -1);
    // The digest of an empty password is a valid key here. Refusing an empty password is left to
    // the extraction, which answers it with a message.
    EXPECT_EQ(a.SetKeyFromPassword(Hash("").c_str()), 0);
    // The password's digest text: lowercase, 64 digits.
    EXPECT_EQ(Hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
