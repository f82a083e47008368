/*
 * Breaks valid containers in one way at a time and checks how decoding refuses them: by the code,
 * by the text, and by leaving no output file behind. AES containers come from a real encode and
 * XOR ones from BuildOldContainer; the damage is done to the bytes in memory, which are then
 * written out and decoded. Masked header fields can only be changed by flipping bits, while plain
 * ones may also be assigned. The tests of failing reads and writes hand the codec a MemoryFile
 * instead of a file on disk, so that a chosen fault can be set.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "app/coder/coder_result.h"
#include "crypto/stream/aes_stream_texts.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/io/buffered_file_writer.h"
#include "crypto/digest/byte_order.h"
#include "crypto/container/container_header.h"
#include "tests/codec/codec_fixture.h"
#include "tests/codec/old_container_writer.h"
#include "tests/crypto/memory_stream.h"

namespace ct = codec_test;

namespace {

// Expected texts taken from here follow a change of wording in the coder; the tests further down
// that spell a text out pin the wording itself.
std::string Text(int code) { return CoderResultMessage(code, std::string()); }

// Header fields, as offsets into the container file.
constexpr size_t kHeaderAt = ct::kPixelStart;
constexpr size_t kSideAt = kHeaderAt + 17;
constexpr size_t kKeyCheckAt = kHeaderAt + 19;
constexpr size_t kDataLengthAt = kHeaderAt + 39;
// Four bytes lead up to the name: its length here and the length of the records two bytes on. The
// name therefore starts at header offset 97, and the records come right behind it.
constexpr size_t kNameLengthAt = kHeaderAt + 93;
// Unlike the header fields above, these count from the start of the file. They belong to the
// standard BMP header, whose info part begins at byte 14, so the width is at 14 + 4 = 18.
constexpr size_t kBitCountAt = 28;
constexpr size_t kCompressionAt = 30;
constexpr size_t kWidthAt = 18;
constexpr size_t kHeightAt = 22;

// One way of breaking a container and the refusal it must give. An empty text is checked only when
// the code is -22, so a row with another code needs its text filled in.
struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
    int64_t code;
    std::string text;            // empty: the stream's own text, whatever the codec set
    bool nothingWritten = true;  // the decoder refused before writing any output byte
};

}  // namespace

// Every refusal gives its code and text, leaves no output behind and never touches the container.
TEST(CodecDamage, Version4AesContainer) {
    ct::TestFolder dir;
    auto codec = ct::MakeCodec();
    const std::string source = dir.Path("doc.txt"), good = dir.Path("good.wlk");
    ASSERT_TRUE(WriteFileBytes(source, ct::Pattern(20000, 1)));
    ASSERT_EQ(ct::EncryptToContainer(*codec, source, good), 1);
    const auto original = ReadFileBytes(good);
    const size_t streamLength = 20000 + 118;  // 16 · 1,250 + 118
    // The stream comes last in the container, so its start is counted back from the end, whatever
    // the filler before it takes. The cuts below rest on this: streamAt + 3 keeps three bytes of
    // the stream, streamAt - 5 loses all of it and five bytes of filler.
    const size_t streamAt = original.size() - streamLength;

    // The data length is little-endian, so flipping 0x70 in its byte 3 adds 1,879,048,192 to a
    // length of about 20,000, whose high bits are clear.
    const Damage damages[] = {
        {"side", [](auto& b) { b[kSideAt] ^= 0x04; }, -19, Text(-19)},
        {"key check", [](auto& b) { b[kKeyCheckAt + 7] ^= 0x80; }, -20, Text(-20)},
        {"data length beyond the image",
         [](auto& b) { b[kDataLengthAt + 3] ^= 0x70; }, -21, Text(-21)},
        {"data length off by a block", [](auto& b) {
             // Bit 0x10 of the lowest byte is worth 16, one AES block. Such a length passes the
             // check against the image, which would give -21, and is left for the stream to
             // refuse, still before any output.
             uint8_t* p = b.data() + kDataLengthAt;
             p[0] ^= 0x10;  // masked: flipping a bit flips the same bit of the plain value
         }, -22, ""},
        {"bitmap width", [](auto& b) { b[kWidthAt] ^= 0x04; }, -19, Text(-19)},
        {"32 bits per pixel", [](auto& b) { b[kBitCountAt] = 32; }, -17, Text(-17)},
        {"image smaller than the header",
         [](auto& b) {
             // Three rows of three pixels hold at most 36 bytes, fewer than the 97 header bytes in
             // front of the name. Both fields are unmasked four-byte values, so they can be stored
             // outright.
             StoreLe32(b.data() + kWidthAt, 3);
             StoreLe32(b.data() + kHeightAt, 3);
         }, -18, Text(-18)},
        {"stream cut short", [](auto& b) { b.resize(b.size() - 40); }, -22, "", false},
        {"stream cut to its head", [streamAt](auto& b) { b.resize(streamAt + 3); }, -22,
         aes_stream_text::kDecTooSmall},
        {"cut inside the filler", [streamAt](auto& b) { b.resize(streamAt - 5); }, -21, Text(-21)},
        {"stream byte changed", [](auto& b) { b[b.size() - 100] ^= 0x01; }, -22,
         aes_stream_text::kDecAltered, false},
        {"compressed bitmap", [](auto& b) { b[kCompressionAt] = 1; }, -37, Text(-37)},
        {"name length past the end", [](auto& b) { b[kNameLengthAt + 1] ^= 0xFF; }, -37, Text(-37)},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        // Each row starts from the unbroken bytes, so damages do not add up and the order of the
        // rows does not matter.
        auto bytes = original;
        d.apply(bytes);
        const std::string container = dir.Path("damaged.wlk"), output = dir.Path("out.txt");
        ASSERT_TRUE(WriteFileBytes(container, bytes));
        const ct::DecryptResult r = ct::DecryptContainer(*codec, container, output);
        EXPECT_EQ(r.code, d.code);
        if (!d.text.empty()) {
            EXPECT_EQ(r.text, d.text);
        }
        if (d.code == -22) {
            EXPECT_FALSE(r.text.empty());
            // One codec serves all rows, so its last error is compared here, before the next
            // decode can replace it.
            EXPECT_EQ(r.text, codec->GetLastErrorText());
        }
        if (d.nothingWritten) {
            EXPECT_EQ(r.outputBytesAtFailure, 0u);
        }
        // This holds also for the rows with nothingWritten off, where output may have been started
        // before the stream failed: a partly restored file must not stay.
        EXPECT_FALSE(ct::FileExists(output));
        EXPECT_TRUE(ReadFileBytes(container) == bytes);
    }

    // The stream's failure text for a changed data byte, exactly.
    auto bytes = original;
    bytes[bytes.size() - 100] ^= 0x01;
    ASSERT_TRUE(WriteFileBytes(dir.Path("changed.wlk"), bytes));
    EXPECT_EQ(ct::DecryptContainer(*codec, dir.Path("changed.wlk"), dir.Path("out.txt")).text,
              aes_stream_text::kDecAltered);
}

// Neither the header's version nor its records carry an integrity code. A changed byte there
// that would send an AES container down the XOR road is refused as a damaged header, never
// decoded into wrong bytes reported as a success.
TEST(CodecDamage, ChangedVersionOrRecordsNeverDecodeAnAesContainerAsXor) {
    ct::TestFolder dir;
    ct::TestHost host;
    auto codec = ct::MakeCodec(&host);
    const std::string source = dir.Path("report.txt");  // a 10-character name: N = 10
    ASSERT_TRUE(WriteFileBytes(source, ct::Pattern(20000, 4)));
    constexpr size_t kRecordsAt = kNameLengthAt + 4 + 10;  // behind the name: length, type, value
    const char* box = "The file is not an encrypted file.";

    // The coder's road: below version 4 a whole load decoded in memory, else the stream roads.
    const auto decode = [&](const std::string& container, const std::string& output) -> int64_t {
        // Only the version is wanted from this first open. The inner block ends the image's life
        // before a decode opens the same file again.
        CBaseHeader header;
        {
            CTImage opened;
            if (!opened.OpenEncrypted(container.c_str(), &header)) return -37;
        }
        // The version byte alone picks the road, so versions 0 to 3 reach the old decoder although
        // the content is an AES stream. A changed name length or record keeps version 4 and goes
        // through DecryptContainer.
        if (header.GetVersion() < 4) return ct::DecryptOldContainer(*codec, container, output);
        return ct::DecryptContainer(*codec, container, output).code;
    };

    for (bool compressed : {false, true}) {
        const std::string good = dir.Path(compressed ? "compressed.wlk" : "plain.wlk");
        ASSERT_EQ(ct::EncryptToContainer(*codec, source, good, false, compressed), 1);
        // The masked fields flip as their plain values do: a value becomes `to` by flipping the
        // bits in which they differ.
        const uint8_t records = compressed ? 10 : 5;  // the AES record, and the compressed one
        // To reach length 4, the plain form flips 5 ^ 4 = 1 and the compressed one 10 ^ 4 = 14.
        const auto setRecords = [records](uint8_t to) {
            return [records, to](std::vector<uint8_t>& b) { b[kNameLengthAt + 2] ^= records ^ to; };
        };
        // The flips start from these plain values: name length 10 ^ 1 = 11 and 10 ^ 2 = 8, record
        // length 5 ^ 5 = 0, type 3 ^ 4 = 7, value 1 ^ 1 = 0. A record is a two-byte length that
        // counts itself, a two-byte type and a one-byte value, five bytes together. A wrong name
        // length shifts the place where the records are expected.
        const struct {
            const char* name;
            std::function<void(std::vector<uint8_t>&)> apply;
            int64_t code;
            bool showsBox;
        } mutations[] = {
            {"version 0", [](auto& b) { b[kHeaderAt] = 0; }, -2, true},
            {"version 2", [](auto& b) { b[kHeaderAt] = 2; }, -2, true},
            {"version 3", [](auto& b) { b[kHeaderAt] = 3; }, -2, true},
            {"version 1 (its own key table)", [](auto& b) { b[kHeaderAt] = 1; }, -4, false},
            {"name length 11", [](auto& b) { b[kNameLengthAt] ^= 0x01; }, -18, false},
            {"name length 8", [](auto& b) { b[kNameLengthAt] ^= 0x02; }, -18, false},
            {"records length 4", setRecords(4), -18, false},
            {"records length 0", setRecords(0), -18, false},
            {"record length 0", [](auto& b) { b[kRecordsAt] ^= 0x05; }, -18, false},
            {"record type 7", [](auto& b) { b[kRecordsAt + 2] ^= 0x04; }, -18, false},
            {"record value 0", [](auto& b) { b[kRecordsAt + 4] ^= 0x01; }, -18, false},
        };
        const auto original = ReadFileBytes(good);
        for (const auto& m : mutations) {
            SCOPED_TRACE(testing::Message() << m.name << (compressed ? ", compressed" : ""));
            auto bytes = original;
            m.apply(bytes);
            const std::string container = dir.Path("damaged.wlk"), output = dir.Path("out.txt");
            ASSERT_TRUE(WriteFileBytes(container, bytes));
            // The host keeps the boxes of earlier rows and of both forms, so only the growth
            // during this decode counts.
            const size_t boxesBefore = host.Boxes().size();
            EXPECT_EQ(decode(container, output), m.code);
            EXPECT_FALSE(ct::FileExists(output));
            const auto boxes = host.Boxes();
            EXPECT_EQ(boxes.size(), boxesBefore + (m.showsBox ? 1 : 0));
            // A failed EXPECT does not end the test, so the size is tested again: back() on an
            // empty list is undefined behaviour.
            if (m.showsBox && boxes.size() > boxesBefore) {
                EXPECT_EQ(boxes.back(), box);
            }
        }
        // Unchanged, it decodes.
        EXPECT_GE(decode(good, dir.Path("out.txt")), 0);
        EXPECT_TRUE(ReadFileBytes(dir.Path("out.txt")) == ReadFileBytes(source));
        // The second form uses the same output name; a file left here would fail its checks that
        // no output exists.
        std::remove(dir.Path("out.txt").c_str());
    }
}

TEST(CodecDamage, WrongPasswordIsRefusedBeforeAnyOutput) {
    ct::TestFolder dir;
    auto codec = ct::MakeCodec();
    auto other = ct::MakeCodec(nullptr, ct::kOtherPassword);
    ASSERT_TRUE(WriteFileBytes(dir.Path("doc.txt"), ct::Pattern(70000, 2)));
    ASSERT_EQ(ct::EncryptToContainer(*codec, dir.Path("doc.txt"), dir.Path("doc.wlk")), 1);
    const auto before = ReadFileBytes(dir.Path("doc.wlk"));

    const ct::DecryptResult r = ct::DecryptContainer(*other, dir.Path("doc.wlk"), dir.Path("out.txt"));
    // The same code as for a damaged key check field in the first test: a wrong password and a
    // changed check look alike to the decoder.
    EXPECT_EQ(r.code, -20);
    EXPECT_EQ(r.text, "The password is unmatched.  The decryption failed.");
    EXPECT_EQ(r.outputBytesAtFailure, 0u);
    EXPECT_FALSE(ct::FileExists(dir.Path("out.txt")));
    EXPECT_TRUE(ReadFileBytes(dir.Path("doc.wlk")) == before);
}

TEST(CodecDamage, MissingContainerAndExistingOutput) {
    ct::TestFolder dir;
    auto codec = ct::MakeCodec();
    const ct::DecryptResult missing = ct::DecryptContainer(*codec, dir.Path("none.wlk"), dir.Path("out.txt"));
    EXPECT_EQ(missing.code, -37);
    EXPECT_EQ(missing.text, "The password is not found.  The decryption failed.");
    EXPECT_FALSE(ct::FileExists(dir.Path("out.txt")));

    ASSERT_TRUE(WriteFileBytes(dir.Path("doc.txt"), ct::Pattern(10, 2)));
    ASSERT_EQ(ct::EncryptToContainer(*codec, dir.Path("doc.txt"), dir.Path("doc.wlk")), 1);
    // One byte against the ten of the restored content, so an overwrite would show in the
    // comparison at the end.
    ASSERT_TRUE(WriteFileBytes(dir.Path("out.txt"), {'x'}));
    const ct::DecryptResult exists =
        ct::DecryptContainer(*codec, dir.Path("doc.wlk"), dir.Path("out.txt"), /*allowOverwrite=*/false);
    // Here the output name exists after the refusal, but as the caller's own file, which has to
    // keep its content.
    EXPECT_EQ(exists.code, -35);
    EXPECT_EQ(exists.text, "There is an identically named file.  The operation stops without renaming the file.");
    EXPECT_TRUE(ReadFileBytes(dir.Path("out.txt")) == std::vector<uint8_t>{'x'});
}

TEST(CodecDamage, XorStreamCutShortIsARefusalNotKeyBytes) {
    ct::TestFolder dir;
    auto codec = ct::MakeCodec();
    ct::OldContainerForm form;
    // Version 4 with XOR content takes the stream road to a file, not the in-memory one of the
    // versions below 4.
    form.version = 4;
    form.content = ct::Pattern(30000, 3);
    auto bytes = ct::BuildOldContainer(*codec, form);
    // Cut inside the payload: what is missing would otherwise come out as key table bytes.
    bytes.resize(ct::kPixelStart + 97 + form.name.size() + 20000);
    // The file now ends 20,000 bytes past the name while the content has 30,000, so about a third
    // of it is missing.
    ASSERT_TRUE(WriteFileBytes(dir.Path("xor.wlk"), bytes));
    const ct::DecryptResult r = ct::DecryptContainer(*codec, dir.Path("xor.wlk"), dir.Path("out.doc"));
    EXPECT_EQ(r.code, -34);
    EXPECT_EQ(r.text, "The decryption failed.  The system could not read the file, there is an error in the file system.");
    EXPECT_FALSE(ct::FileExists(dir.Path("out.doc")));
    EXPECT_TRUE(ReadFileBytes(dir.Path("xor.wlk")) == bytes);

    auto other = ct::MakeCodec(nullptr, ct::kOtherPassword);
    // The same form, uncut: the XOR road refuses another password with the same code as the AES
    // road.
    ASSERT_TRUE(WriteFileBytes(dir.Path("whole.wlk"), ct::BuildOldContainer(*codec, form)));
    EXPECT_EQ(ct::DecryptContainer(*other, dir.Path("whole.wlk"), dir.Path("out.doc")).code, -20);
}

TEST(CodecDamage, EmptyImageGivesMinus34) {
    auto codec = ct::MakeCodec();
    // Neither opened nor created, so there is no container behind it for the decoders to read.
    CTImage empty;
    CBaseHeader header;
    auto file = std::make_shared<MemoryFile>();
    CBufferedFileWriter writer(StreamOver(file));
    EXPECT_EQ(codec->DecodeAesToFile(empty, header, writer), -34);
    EXPECT_EQ(codec->DecodeXorToFile(empty, header, writer), -34);
    std::vector<uint8_t> data;
    // The decoder to memory has a code of its own for this case; a caller cannot compare with -34
    // on every road.
    EXPECT_EQ(codec->DecodeXorToMemory(empty, header, data), -1);
}

// A failed write of the restored file, the last one included, fails the decode with the
// stream's write text instead of reporting a short file as restored.
TEST(CodecDamage, FailedOutputWritesFailTheDecode) {
    ct::TestFolder dir;
    auto codec = ct::MakeCodec();
    ASSERT_TRUE(WriteFileBytes(dir.Path("doc.txt"), ct::Pattern(20000, 4)));
    ASSERT_EQ(ct::EncryptToContainer(*codec, dir.Path("doc.txt"), dir.Path("doc.wlk")), 1);
    ct::OldContainerForm form;
    form.version = 4;
    form.content = ct::Pattern(20000, 5);
    ASSERT_TRUE(WriteFileBytes(dir.Path("xor.wlk"), ct::BuildOldContainer(*codec, form)));

    // Each case sets one of the two faults and leaves the other at zero, so a failed write and a
    // short one are tried apart on both kinds of stream.
    struct Case {
        const char* container;
        int failWrite, shortWrite;
    } cases[] = {{"doc.wlk", 1, 0}, {"doc.wlk", 0, 2}, {"xor.wlk", 2, 0}, {"xor.wlk", 0, 3}};
    // The last write of each: the AES stream's final piece, and the XOR form's last window.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.container << " " << c.failWrite << "/" << c.shortWrite);
        CTImage image;
        CBaseHeader header;
        ASSERT_TRUE(image.OpenEncrypted(dir.Path(c.container).c_str(), &header));
        // The fault settings are the reason for calling the decoders directly instead of
        // DecryptContainer. A new file for each case keeps the settings and bytes of one out of
        // the next.
        auto file = std::make_shared<MemoryFile>();
        file->failWrite = c.failWrite;
        file->shortWrite = c.shortWrite;
        CBufferedFileWriter writer(StreamOver(file));
        // Both containers are version 4, so the version cannot tell the roads apart; IsAesStream
        // does.
        const int64_t rc = header.IsAesStream() ? codec->DecodeAesToFile(image, header, writer)
                                                : codec->DecodeXorToFile(image, header, writer);
        EXPECT_EQ(rc, -22);
        EXPECT_STREQ(codec->GetLastErrorText().c_str(), aes_stream_text::kDecWriteData);
    }
}

// A failed source read during an encode is logged with the source path; the container is then
// incomplete and the coder removes it.
TEST(CodecDamage, FailedSourceReadIsLoggedWithThePath) {
    ct::TestFolder dir;
    ct::TestHost host;
    auto codec = ct::MakeCodec(&host);
    auto file = std::make_shared<MemoryFile>();
    // As many bytes as the length given to EncodeAes below, so the failure comes from the read and
    // not from a source shorter than announced.
    file->bytes = ct::Pattern(50000, 6);
    file->failRead = 3;
    CBufferedFileReader reader(StreamOver(file));
    CTImage container;
    ASSERT_TRUE(container.Create(dir.Path("out.wlk").c_str()));
    // The data comes from the reader, so no file needs to exist under this path; it must turn up
    // unchanged in the log, blank included.
    EXPECT_EQ(codec->EncodeAes(container, reader, 50000, "C:\\data\\big file.bin", 1, false, false), -1);
    const auto logs = host.Logs();
    // ASSERT, because the next lines index the first entry. Exactly one entry also means the
    // failure is not logged twice.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].message, aes_stream_text::kEncReadSource);
    EXPECT_EQ(logs[0].path, "C:\\data\\big file.bin");
}
