#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/crypto/aes_stream_test_util.h"

// Streams of a megabyte and more move their data through reader and writer threads in chunks of
// 256 KiB; these tests hold that path to the same results and failure texts as the plain one.

namespace {

using namespace aes_stream_test;
namespace text = aes_stream_text;

constexpr size_t kMiB = 1 << 20;
constexpr size_t kChunk = 256 * 1024;

TEST(AesStreamPipeline, RoundTripsAroundChunkEdges) {
    const std::vector<uint8_t> salt = Pattern(16, 21), table = KeyTable(22);
    // Data part lengths (16n + 33 behind the key block) on and around multiples of the chunk.
    for (size_t size : {kMiB - 118, kMiB, kMiB + 1, 4 * kChunk - 48, 4 * kChunk - 33, 4 * kChunk + 15,
                        5 * kChunk + 64, 3 * kMiB + 17}) {
        FixedRandom random;
        ExpectRoundTrip(size, salt, table, &random);
    }
}

// The stream's system writes: a short stream leaves in one write, large data in large writes,
// not one per 8,192-byte window.
TEST(AesStreamPipeline, FewSystemWrites) {
    const std::vector<uint8_t> salt = Salt(), table = KeyTable();
    for (size_t size : {size_t{1}, 4 * kMiB}) {
        const std::vector<uint8_t> source = Pattern(size);
        auto in = std::make_shared<MemoryFile>(), out = std::make_shared<MemoryFile>();
        in->bytes = source;
        {
            CBufferedFileReader reader(StreamOver(in));
            CBufferedFileWriter writer(StreamOver(out));
            ReadVia<CBufferedFileReader> src(reader);
            WriteVia<CBufferedFileWriter> dst(writer);
            FixedRandom random;
            std::string error;
            ASSERT_EQ(EncryptAesStream(src, dst, &random, salt.data(), table.data(), 65536, error, nullptr,
                                       AesStreamLength(size)),
                      0);
            ASSERT_TRUE(writer.Close());
        }
        if (size == 1) {
            EXPECT_EQ(out->writes, std::vector<uint32_t>{134});
        }
        EXPECT_LT(out->writes.size(), size / kChunk + 4);
        EXPECT_EQ(Decrypt(out->bytes, salt, table).bytes, source);
    }
}

// The ring reader's answers for long streams cut near their end or near a chunk edge.
TEST(AesStreamPipeline, ChunkedReaderEqualsRingReader) {
    const std::vector<uint8_t> salt = Salt(), table = KeyTable();
    for (int version : {0, 2}) {
        const std::vector<uint8_t> full =
            BuildStream(version, Pattern(kMiB + 300, 3), salt, table, Pattern(16, 5), Pattern(32, 6));
        std::vector<size_t> lengths = {full.size(), full.size() + 1, full.size() + 16};
        for (size_t back = 1; back < 40; back += 3) lengths.push_back(full.size() - back);
        for (size_t d : {0, 1, 32, 47, 48, 49, 64, 133}) lengths.push_back(4 * kChunk + d);
        for (size_t length : lengths) {
            std::vector<uint8_t> s(full.begin(), full.begin() + std::min(length, full.size()));
            s.resize(length, 0x77);
            const Result d = Decrypt(s, salt, table, full.size());
            const Result m = ModelDecrypt(s, salt, table, full.size());
            ASSERT_EQ(d.rc, m.rc) << version << " " << length << " " << d.error;
            ASSERT_EQ(d.error, m.error) << version << " " << length;
            ASSERT_EQ(d.bytes, m.bytes) << version << " " << length;
        }
    }
}

TEST(AesStreamPipeline, ReadAndWriteFailures) {
    const std::vector<uint8_t> salt = Salt(), table = KeyTable();
    const std::vector<uint8_t> source = Pattern(3 * kMiB + 5);
    FixedRandom random;
    const std::vector<uint8_t> stream = Encrypt(source, salt, table, &random).bytes;
    auto decrypt = [&](size_t readLimit, int failWrite) {
        FailingSource in(stream, readLimit);
        FailingSink out(failWrite);
        std::string error;
        EXPECT_EQ(DecryptAesStream(in, out, salt.data(), table.data(), 65536, error, nullptr, stream.size()), -1);
        return error;
    };
    auto encrypt = [&](size_t readLimit, int failWrite) {
        FailingSource in(source, readLimit);
        FailingSink out(failWrite);
        FixedRandom r;
        std::string error;
        EXPECT_EQ(EncryptAesStream(in, out, &r, salt.data(), table.data(), 65536, error, nullptr,
                                   AesStreamLength(source.size())),
                  -1);
        return error;
    };
    for (size_t limit : {size_t{200}, kChunk, 2 * kMiB + 7, stream.size() - 1}) EXPECT_EQ(decrypt(limit, 0), text::kDecReadData) << limit;
    for (int call : {1, 2, 5, 13}) EXPECT_EQ(decrypt(stream.size(), call), text::kDecWriteData) << call;
    for (size_t limit : {size_t{0}, kChunk + 1, 3 * kMiB}) EXPECT_EQ(encrypt(limit, 0), text::kEncReadSource) << limit;
    // Writes 1 to 5 are the head and key block; 6 on are data chunks.
    for (int call : {6, 7, 12}) EXPECT_EQ(encrypt(source.size(), call), text::kEncWriteData) << call;
    // A write that failed comes before a read that failed later in the stream.
    EXPECT_EQ(encrypt(2 * kMiB, 6), text::kEncWriteData);
    EXPECT_EQ(decrypt(2 * kMiB, 1), text::kDecWriteData);
}

} // namespace
