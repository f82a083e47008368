#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/crypto/aes_stream_test_util.h"

namespace {

using namespace aes_stream_test;
namespace text = aes_stream_text;

// A version-2 stream of a 40-byte source: head 0-4, key block 5-52, key HMAC 53-84,
// data 85-132, count byte 133 (8), data HMAC 134-165.
struct Fixture {
    std::vector<uint8_t> salt = Salt(), table = KeyTable(), source = Pattern(40, 4), stream;
    Fixture() {
        FixedRandom random;
        const Result e = Encrypt(source, salt, table, &random);
        EXPECT_EQ(e.rc, 0);
        stream = e.bytes;
    }
};

std::string HeadText(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& salt) {
    char b[512];
    auto at = [&](int i) { return static_cast<unsigned>(static_cast<int8_t>(stream[i] ^ salt[i])); };
    std::snprintf(b, sizeof b, text::kDecBadHeadFormat, at(0), at(1), at(2));
    return b;
}

// Every authenticated byte, changed in any way, makes the reader fail with the text of the part
// it belongs to. The reader's answer also equals the format's own 16-byte ring reader.
TEST(AesStreamTamper, EveryAuthenticatedByteChangedFails) {
    const Fixture f;
    ASSERT_EQ(f.stream.size(), 166u);
    struct Region {
        const char* name;
        size_t from, to;
        const char* text; // null: the head's formatted texts
    };
    const Region regions[] = {
        {"magic", 0, 3, nullptr},
        {"key block", 5, 53, text::kDecAlteredOrWrongKey},
        {"key HMAC", 53, 85, text::kDecAlteredOrWrongKey},
        {"data", 85, 133, text::kDecAltered},
        {"data HMAC", 134, 166, text::kDecAltered},
    };
    for (const Region& region : regions) {
        for (size_t at = region.from; at < region.to; ++at) {
            for (uint8_t flip : {0x01, 0x80, 0xFF}) {
                std::vector<uint8_t> s = f.stream;
                s[at] ^= flip;
                const Result d = Decrypt(s, f.salt, f.table);
                SCOPED_TRACE(testing::Message() << region.name << " byte " << at << " ^ " << int{flip});
                EXPECT_EQ(d.rc, -1);
                EXPECT_EQ(d.error, region.text ? std::string(region.text) : HeadText(s, f.salt));
                const Result m = ModelDecrypt(s, f.salt, f.table, s.size());
                EXPECT_EQ(d.error, m.error);
                EXPECT_EQ(d.bytes, m.bytes);
            }
        }
    }
}

// The version byte: anything above 2 is refused; 0 reads the rest as a version-0 stream, which
// fails; 1 reads exactly like 2.
TEST(AesStreamTamper, VersionByte) {
    const Fixture f;
    for (int version = 0; version < 256; ++version) {
        std::vector<uint8_t> s = f.stream;
        s[3] = static_cast<uint8_t>(version ^ f.salt[3]);
        const Result d = Decrypt(s, f.salt, f.table);
        const Result m = ModelDecrypt(s, f.salt, f.table, s.size());
        EXPECT_EQ(d.error, m.error) << version;
        if (version == 1 || version == 2) {
            EXPECT_EQ(d.rc, 0);
            EXPECT_EQ(d.bytes, f.source);
        } else {
            EXPECT_EQ(d.rc, -1) << version;
        }
    }
}

// Two bytes lie outside both HMACs. Head byte 4 is reserved in versions 1 and 2 and never read:
// a change leaves the result as it was. The count byte's high four bits are ignored; its low
// four bits say how many bytes of the last block are the file's, so a change there shortens or
// lengthens the restored file by up to 15 bytes at its end and is not detected: the format has
// no way to tell (the padding of older writers is arbitrary).
TEST(AesStreamTamper, BytesOutsideTheHmacs) {
    const Fixture f;
    for (int value = 0; value < 256; ++value) {
        std::vector<uint8_t> s = f.stream;
        s[4] = static_cast<uint8_t>(value);
        const Result d = Decrypt(s, f.salt, f.table);
        EXPECT_EQ(d.rc, 0);
        EXPECT_EQ(d.bytes, f.source);
    }
    for (int value = 0; value < 256; ++value) {
        std::vector<uint8_t> s = f.stream;
        s[133] = static_cast<uint8_t>(value);
        const Result d = Decrypt(s, f.salt, f.table);
        const size_t count = value & 0x0F;
        EXPECT_EQ(d.rc, 0);
        ASSERT_EQ(d.bytes.size(), 32 + (count == 0 ? 16 : count)) << value;
        EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.begin() + 32, f.source.begin()));
    }
}

// A stream cut anywhere, or with bytes added at the end, fails; the texts are those of the
// format's ring reader.
TEST(AesStreamTamper, TruncatedOrExtendedFails) {
    const Fixture f;
    const std::set<std::string> allowed = {
        text::kDecTooSmall, text::kDecAltered, text::kDecAlteredOrWrongKey,
    };
    for (size_t length = 0; length < f.stream.size(); ++length) {
        const std::vector<uint8_t> s(f.stream.begin(), f.stream.begin() + length);
        const Result d = Decrypt(s, f.salt, f.table);
        const Result m = ModelDecrypt(s, f.salt, f.table, s.size());
        EXPECT_EQ(d.rc, -1) << length;
        EXPECT_EQ(d.error, m.error) << length;
        EXPECT_EQ(d.bytes, m.bytes) << length;
        const bool corruptText = d.error.find("corrupt (") != std::string::npos;
        EXPECT_TRUE(allowed.count(d.error) || corruptText) << length << " " << d.error;
    }
    for (size_t extra = 1; extra <= 64; ++extra) {
        for (uint8_t fill : {0x00, 0x5A}) {
            std::vector<uint8_t> s = f.stream;
            s.insert(s.end(), extra, fill);
            const Result d = Decrypt(s, f.salt, f.table);
            const Result m = ModelDecrypt(s, f.salt, f.table, f.stream.size());
            EXPECT_EQ(d.rc, -1) << extra;
            EXPECT_EQ(d.error, m.error) << extra;
        }
    }
}

// The chunked reader against the ring reader over long streams: every length near the end of
// the data and around the reader's chunks, for all three versions.
TEST(AesStreamTamper, ChunkedReaderEqualsRingReader) {
    const std::vector<uint8_t> salt = Salt(), table = KeyTable();
    for (int version : {0, 1, 2}) {
        const std::vector<uint8_t> full =
            BuildStream(version, Pattern(70000, 2), salt, table, Pattern(16, 5), Pattern(32, 6));
        std::vector<size_t> lengths;
        for (size_t back = 0; back < 80; ++back) lengths.push_back(full.size() - back);
        for (size_t near : {size_t{32768}, size_t{65536}}) {
            for (size_t d = 0; d < 70; ++d) lengths.push_back(near + d);
        }
        for (size_t length : lengths) {
            const std::vector<uint8_t> s(full.begin(), full.begin() + length);
            const Result d = Decrypt(s, salt, table, full.size());
            const Result m = ModelDecrypt(s, salt, table, full.size());
            ASSERT_EQ(d.rc, m.rc) << version << " " << length << " " << d.error;
            ASSERT_EQ(d.error, m.error) << version << " " << length;
            ASSERT_EQ(d.bytes, m.bytes) << version << " " << length;
        }
    }
}

} // namespace
