#include "crypto/stream/aes_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/crypto/aes_stream_test_util.h"
#include "tests/crypto/crypto_test_util.h"

namespace {

using namespace aes_stream_test;
namespace text = aes_stream_text;

// The data IV and key the writer derives from FixedRandom: each 16-byte part is the first half
// of SHA-256 over 256 successive 32-byte outputs.
std::vector<uint8_t> ExpectedKeyBlock(uint8_t seed) {
    FixedRandom random(seed);
    std::vector<uint8_t> block;
    for (int part = 0; part < 3; ++part) {
        std::vector<uint8_t> samples(256 * 32);
        random.Generate(samples.data(), static_cast<uint32_t>(samples.size()));
        uint8_t d[32];
        Sha256(samples.data(), static_cast<uint32_t>(samples.size()), d);
        block.insert(block.end(), d, d + 16);
    }
    return block;
}

TEST(AesStream, LayoutOfAOneByteSource) {
    const std::vector<uint8_t> salt = Salt(), table = KeyTable();
    FixedRandom random(0x10);
    const Result r = Encrypt({0xAB}, salt, table, &random);
    ASSERT_EQ(r.rc, 0) << r.error;
    ASSERT_EQ(r.bytes.size(), 134u); // head 5, key block 48, HMAC 32, one block, count, HMAC 32
    EXPECT_EQ(ToHex(r.bytes.data(), 5), "4144510104"); // "AES", 2, 0 under salt 00..04
    EXPECT_EQ(r.bytes[101], 1);
    EXPECT_EQ(random.calls, 3); // one draw of 256 outputs per part

    // Everything else from the layout alone: the stream is exactly the independent build.
    const std::vector<uint8_t> ivKey = ExpectedKeyBlock(0x10);
    const std::vector<uint8_t> iv(ivKey.begin(), ivKey.begin() + 16), key(ivKey.begin() + 16, ivKey.end());
    EXPECT_EQ(ToHex(r.bytes.data(), r.bytes.size()),
              ToHex(BuildStream(2, {0xAB}, salt, table, iv, key).data(), 134));
}

TEST(AesStream, SizesAndCountBytes) {
    const std::vector<uint8_t> salt = Salt(), table = KeyTable();
    struct Case {
        size_t size;
        size_t streamSize;
        uint8_t count;
    };
    const Case cases[] = {{0, 118, 0}, {1, 134, 1}, {15, 134, 15}, {16, 134, 0}, {17, 150, 1}, {32, 150, 0},
                          {8192, 8310, 0}, {8193, 8326, 1}};
    for (const Case& c : cases) {
        FixedRandom random;
        const Result r = Encrypt(Pattern(c.size), salt, table, &random);
        ASSERT_EQ(r.rc, 0) << r.error;
        EXPECT_EQ(r.bytes.size(), c.streamSize) << c.size;
        EXPECT_EQ(AesStreamLength(c.size), c.streamSize);
        EXPECT_EQ(r.bytes[r.bytes.size() - 33], c.count) << c.size;
    }
}

// Sizes around the 16-byte blocks, the reader's 8,192-byte blocks and the stream's own chunks.
TEST(AesStream, RoundTrips) {
    const std::vector<uint8_t> salt = Pattern(16, 3), table = KeyTable(11);
    for (size_t size : {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 8191, 8192, 8193, 32767, 32768,
                        32769, 32768 + 48, 65536, 65536 + 33, 3 * 32768 + 47, 200000}) {
        ExpectRoundTrip(size, salt, table, AcquireSystemRandom().get());
    }
}

// Each stream draws a new data key and IV: the same source never gives the same stream twice.
TEST(AesStream, FreshDataKeyEveryTime) {
    const std::vector<uint8_t> salt = Salt(), table = KeyTable();
    const Result a = Encrypt(Pattern(100), salt, table, AcquireSystemRandom().get());
    const Result b = Encrypt(Pattern(100), salt, table, AcquireSystemRandom().get());
    ASSERT_EQ(a.rc, 0);
    ASSERT_EQ(b.rc, 0);
    EXPECT_EQ(std::vector<uint8_t>(a.bytes.begin(), a.bytes.begin() + 5), std::vector<uint8_t>(b.bytes.begin(), b.bytes.begin() + 5));
    EXPECT_NE(std::vector<uint8_t>(a.bytes.begin() + 5, a.bytes.begin() + 53),
              std::vector<uint8_t>(b.bytes.begin() + 5, b.bytes.begin() + 53));
}

TEST(AesStream, ReadsVersionsZeroOneAndTwo) {
    const std::vector<uint8_t> salt = Pattern(16, 5), table = KeyTable(3);
    const std::vector<uint8_t> iv = Pattern(16, 8), key = Pattern(32, 9);
    for (int version : {0, 1, 2}) {
        for (size_t size : {0, 1, 16, 17, 100, 8193}) {
            const std::vector<uint8_t> plain = Pattern(size, 77);
            const std::vector<uint8_t> stream = BuildStream(version, plain, salt, table, iv, key);
            const Result d = Decrypt(stream, salt, table);
            ASSERT_EQ(d.rc, 0) << version << " " << size << " " << d.error;
            EXPECT_EQ(d.bytes, plain) << version << " " << size;
        }
    }
}

std::string Formatted(const char* format, int value) {
    char b[512];
    std::snprintf(b, sizeof b, format, value);
    return b;
}

TEST(AesStream, RefusedHeads) {
    const std::vector<uint8_t> salt = Salt(), table = KeyTable();
    std::vector<uint8_t> stream = BuildStream(2, Pattern(20), salt, table, Pattern(16, 1), Pattern(32, 2));

    std::vector<uint8_t> v3 = stream;
    v3[3] = static_cast<uint8_t>(3 ^ salt[3]);
    Result d = Decrypt(v3, salt, table);
    EXPECT_EQ(d.rc, -1);
    EXPECT_EQ(d.error, Formatted(text::kDecBadVersionFormat, 3));
    EXPECT_TRUE(d.bytes.empty());

    // The head bytes are shown sign-extended to 32 bits.
    std::vector<uint8_t> bad = stream;
    bad[2] = static_cast<uint8_t>(0x80 ^ salt[2]);
    d = Decrypt(bad, salt, table);
    char expected[512];
    std::snprintf(expected, sizeof expected, text::kDecBadHeadFormat, 0x41u, 0x45u, 0xFFFFFF80u);
    EXPECT_EQ(d.error, expected);
    EXPECT_NE(d.error.find("[41, 45, ffffff80])"), std::string::npos);

    // A salt other than the container's unmasks garbage.
    d = Decrypt(stream, Pattern(16, 99), table);
    EXPECT_EQ(d.rc, -1);
    EXPECT_NE(d.error.find("])"), std::string::npos);
}

TEST(AesStream, ShortStreams) {
    const std::vector<uint8_t> salt = Salt(), table = KeyTable();
    const std::vector<uint8_t> stream = BuildStream(2, Pattern(16), salt, table, Pattern(16, 1), Pattern(32, 2));
    ASSERT_EQ(stream.size(), 134u);

    // One data block whose count byte is missing: it ends with the data HMAC.
    std::vector<uint8_t> noCount(stream.begin(), stream.begin() + 101);
    noCount.insert(noCount.end(), stream.begin() + 102, stream.end());
    Result d = Decrypt(noCount, salt, table);
    EXPECT_EQ(d.error, Formatted(text::kDecCorrupt3Format, 0));

    // A data part of only 20 bytes.
    std::vector<uint8_t> twenty(stream.begin(), stream.begin() + 85 + 20);
    d = Decrypt(twenty, salt, table);
    EXPECT_EQ(d.error, Formatted(text::kDecCorrupt1Format, 20));

    for (size_t cut : {0, 4, 5, 20, 52, 53, 60, 84}) {
        d = Decrypt(std::vector<uint8_t>(stream.begin(), stream.begin() + cut), salt, table);
        EXPECT_EQ(d.rc, -1);
        EXPECT_EQ(d.error, text::kDecTooSmall) << cut;
    }

    // No data at all: only the count byte (which must be 0) and the HMAC of nothing.
    std::vector<uint8_t> empty = BuildStream(2, {}, salt, table, Pattern(16, 1), Pattern(32, 2));
    ASSERT_EQ(empty.size(), 118u);
    EXPECT_EQ(Decrypt(empty, salt, table).rc, 0);
    empty[85] = 3;
    EXPECT_EQ(Decrypt(empty, salt, table).error, text::kDecCorrupt2);
}

TEST(AesStream, WrongKeyTableFailsAtTheFirstHmac) {
    const std::vector<uint8_t> salt = Salt(), table = KeyTable();
    FixedRandom random;
    const Result e = Encrypt(Pattern(5000), salt, table, &random);
    ASSERT_EQ(e.rc, 0);
    for (size_t at : {0, 1, 4096, 65535}) {
        std::vector<uint8_t> other = table;
        other[at] ^= 0x01;
        const Result d = Decrypt(e.bytes, salt, other);
        EXPECT_EQ(d.rc, -1);
        EXPECT_EQ(d.error, text::kDecAlteredOrWrongKey) << at;
        EXPECT_TRUE(d.bytes.empty()) << "nothing is written before the key is known good";
    }
    // Version 0 has no key block: a wrong key shows only at the end, with the same text.
    const std::vector<uint8_t> v0 = BuildStream(0, Pattern(100), salt, table, {}, {});
    std::vector<uint8_t> other = table;
    other[7] ^= 0x40;
    const Result d = Decrypt(v0, salt, other);
    EXPECT_EQ(d.rc, -1);
    EXPECT_EQ(d.error, text::kDecAlteredOrWrongKey);
    EXPECT_EQ(d.bytes.size(), 100u);
}

// A stream may hold one block more than the container header counts, with count 1 and a zero
// byte: that byte is not part of the file.
TEST(AesStream, ExtraDataBlockHoldingOneZeroByte) {
    const std::vector<uint8_t> salt = Salt(), table = KeyTable();
    std::vector<uint8_t> file = Pattern(32);
    std::vector<uint8_t> withZero = file;
    withZero.push_back(0);
    const std::vector<uint8_t> stream = BuildStream(2, withZero, salt, table, Pattern(16, 1), Pattern(32, 2));
    ASSERT_EQ(stream.size(), AesStreamLength(32) + 16);

    Result d = Decrypt(stream, salt, table, AesStreamLength(32));
    ASSERT_EQ(d.rc, 0) << d.error;
    EXPECT_EQ(d.bytes, file);
    // Where the header counts the block, the byte is the file's.
    d = Decrypt(stream, salt, table, AesStreamLength(33));
    EXPECT_EQ(d.bytes, withZero);
    // A non-zero byte is always the file's.
    std::vector<uint8_t> withOne = file;
    withOne.push_back(1);
    d = Decrypt(BuildStream(2, withOne, salt, table, Pattern(16, 1), Pattern(32, 2)), salt, table, AesStreamLength(32));
    EXPECT_EQ(d.bytes, withOne);
}

TEST(AesStream, DecryptReadFailures) {
    const std::vector<uint8_t> salt = Salt(), table = KeyTable();
    const std::vector<uint8_t> stream = BuildStream(2, Pattern(100000), salt, table, Pattern(16, 1), Pattern(32, 2));
    struct Case {
        size_t limit;
        const char* text;
    };
    const Case cases[] = {{0, text::kDecReadHead},       {4, text::kDecReadHead},     {5, text::kDecReadKeyBlock},
                          {52, text::kDecReadKeyBlock},  {53, text::kDecReadKeyHmac}, {84, text::kDecReadKeyHmac},
                          {85, text::kDecReadRing},      {132, text::kDecReadRing},   {133, text::kDecReadData},
                          {60000, text::kDecReadData}, {stream.size() - 1, text::kDecReadData}};
    for (const Case& c : cases) {
        FailingSource source(stream, c.limit);
        FailingSink sink(0);
        std::string error;
        EXPECT_EQ(DecryptAesStream(source, sink, salt.data(), table.data(), 65536, error, nullptr, stream.size()), -1);
        EXPECT_EQ(error, c.text) << c.limit;
    }
}

TEST(AesStream, DecryptWriteFailures) {
    const std::vector<uint8_t> salt = Salt(), table = KeyTable();
    // 100,000 bytes: several chunks written, then the last block alone.
    const std::vector<uint8_t> stream = BuildStream(2, Pattern(100001), salt, table, Pattern(16, 1), Pattern(32, 2));
    for (int failAt = 1; failAt <= 5; ++failAt) {
        FailingSource source(stream, stream.size());
        FailingSink sink(failAt);
        std::string error;
        const int rc = DecryptAesStream(source, sink, salt.data(), table.data(), 65536, error, nullptr, stream.size());
        if (failAt > sink.calls) {
            EXPECT_EQ(rc, 0); // fewer writes than failAt: all went through
            EXPECT_EQ(sink.written, Pattern(100001));
            continue;
        }
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(error, text::kDecWriteData) << failAt;
    }
}

TEST(AesStream, EncryptFailures) {
    const std::vector<uint8_t> salt = Salt(), table = KeyTable();
    const std::vector<uint8_t> source = Pattern(40);
    // Writes in order: head, three key-block parts, key HMAC, data, count, data HMAC.
    const char* byCall[] = {text::kEncWriteHead,    text::kEncWriteKeyBlock, text::kEncWriteKeyBlock,
                            text::kEncWriteKeyBlock, text::kEncWriteKeyHmac, text::kEncWriteData,
                            text::kEncWriteCount,   text::kEncWriteDataHmac};
    for (int call = 1; call <= 8; ++call) {
        FailingSource in(source, source.size());
        FailingSink out(call);
        FixedRandom random;
        std::string error;
        EXPECT_EQ(EncryptAesStream(in, out, &random, salt.data(), table.data(), 65536, error, nullptr, 0), -1);
        EXPECT_EQ(error, byCall[call - 1]) << call;
        EXPECT_EQ(out.calls, call) << "stops at the failing write";
    }

    auto run = [&](AesStreamSource& in, CryptoRandom* random, FailingSink& out) {
        std::string error;
        EXPECT_EQ(EncryptAesStream(in, out, random, salt.data(), table.data(), 65536, error, nullptr, 0), -1);
        return error;
    };
    {
        FailingSource in(source, 20);
        FixedRandom random;
        FailingSink out(0);
        EXPECT_EQ(run(in, &random, out), text::kEncReadSource);
    }
    {
        FailingSource in(source, source.size());
        FailingSink out(0);
        EXPECT_EQ(run(in, nullptr, out), text::kEncNoCryptContext);
        EXPECT_EQ(out.calls, 0);
    }
    for (int failAt : {1, 2, 3}) {
        FailingSource in(source, source.size());
        FixedRandom random(0, failAt);
        FailingSink out(0);
        EXPECT_EQ(run(in, &random, out), text::kEncRandomFailed);
        EXPECT_EQ(out.calls, 0);
    }
}

class CountingProgress final : public IProgressSink {
public:
    int SetRange(int, int) override { return 0; }
    int SetPos(int) override { return 0; }
    int SetStep(int) override { return 0; }
    int StepIt() override { return ++steps; }
    void PumpMessages() override {}
    int steps = 0;
};

TEST(AesStream, ProgressStepsAboutAHundredTimesAboveFiveMillionBytes) {
    CountingProgress p;
    StepCryptProgress(&p, 5000000, 16, 32);
    StepCryptProgress(nullptr, 6000000, 16, 32);
    EXPECT_EQ(p.steps, 0);
    StepCryptProgress(&p, 5000001, 49984, 49984);
    StepCryptProgress(&p, 5000001, 49984, 49985);
    StepCryptProgress(&p, 5000001, 0, 0); // a zero step never divides
    EXPECT_EQ(p.steps, 1);

    const std::vector<uint8_t> salt = Salt(), table = KeyTable();
    const std::vector<uint8_t> source = Pattern(6000000);
    // total 6,000,118: step 60,000. The writer counts 16 bytes a block up to 6,000,000; the
    // reader counts the bytes behind the first 48 of the data part, 5,999,985.
    CountingProgress enc, dec;
    FixedRandom random;
    const Result e = Encrypt(source, salt, table, &random, &enc);
    ASSERT_EQ(e.rc, 0);
    EXPECT_EQ(enc.steps, 100);
    const Result d = Decrypt(e.bytes, salt, table, e.bytes.size(), &dec);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(dec.steps, 99);

    CountingProgress small;
    const Result s = Decrypt(Encrypt(Pattern(4000000), salt, table, &random).bytes, salt, table, 4000118, &small);
    ASSERT_EQ(s.rc, 0);
    EXPECT_EQ(small.steps, 0);
}

} // namespace
