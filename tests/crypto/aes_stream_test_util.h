#pragma once

// Helpers of the AES stream tests: fixed generators, runs through the real buffered reader and
// writer over files in memory, an independent builder of streams of every version, and a
// literal model of the reading algorithm (16-byte reads through a ring of four slots) to which
// the chunked reader must give the same answers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/aes/aes.h"
#include "crypto/aes/aes_kernels.h"
#include "crypto/stream/aes_stream.h"
#include "crypto/stream/aes_stream_texts.h"
#include "crypto/io/buffered_file_reader.h"
#include "crypto/io/buffered_file_writer.h"
#include "crypto/random/crypto_random.h"
#include "crypto/digest/hmac_sha256.h"
#include "crypto/digest/sha256.h"
#include "tests/crypto/memory_stream.h"

namespace aes_stream_test {

// Counts up from a seed; fails on call number failAt (1-based) when set.
class FixedRandom final : public CryptoRandom {
public:
    explicit FixedRandom(uint8_t seed = 0x10, int failAt = 0) : next_(seed), failAt_(failAt) {}
    bool Generate(uint8_t* output, uint32_t length) override {
        if (++calls == failAt_) return false;
        for (uint32_t i = 0; i < length; ++i) output[i] = next_++;
        return true;
    }
    int calls = 0;

private:
    uint8_t next_;
    int failAt_;
};

// Fails the read that reaches past `limit` bytes of the stream.
class FailingSource final : public AesStreamSource {
public:
    FailingSource(const std::vector<uint8_t>& bytes, size_t limit) : bytes_(bytes), limit_(limit) {}
    int64_t Read(void* buffer, size_t length) override {
        const size_t n = std::min(length, bytes_.size() - pos_);
        if (pos_ + n > limit_) return -1;
        std::memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        return static_cast<int64_t>(n);
    }

private:
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
    size_t limit_;
};

// Fails the write call number failAt (1-based); counts and keeps what it was given.
class FailingSink final : public AesStreamSink {
public:
    explicit FailingSink(int failAt) : failAt_(failAt) {}
    uint64_t Write(const void* bytes, size_t length) override {
        if (++calls == failAt_) return length / 2;
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        written.insert(written.end(), p, p + length);
        return length;
    }
    int calls = 0;
    std::vector<uint8_t> written;

private:
    int failAt_;
};

inline std::vector<uint8_t> Salt() {
    std::vector<uint8_t> s(16);
    for (int i = 0; i < 16; ++i) s[i] = static_cast<uint8_t>(i);
    return s;
}

inline std::vector<uint8_t> KeyTable(uint32_t seed = 7) { return Pattern(kAesStreamKeyTableSize, seed); }

struct Result {
    int rc = 0;
    std::string error;
    std::vector<uint8_t> bytes; // the stream written, or the plain bytes restored
};

// Runs `step(source, sink, errorText)` with `input` behind a CBufferedFileReader and the output
// through a CBufferedFileWriter, both over files in memory.
template <class Step>
Result RunBuffered(const std::vector<uint8_t>& input, Step step) {
    auto in = std::make_shared<MemoryFile>();
    in->bytes = input;
    auto out = std::make_shared<MemoryFile>();
    Result r;
    {
        CBufferedFileReader reader(StreamOver(in));
        CBufferedFileWriter writer(StreamOver(out));
        ReadVia<CBufferedFileReader> src(reader);
        WriteVia<CBufferedFileWriter> dst(writer);
        r.rc = step(src, dst, r.error);
        EXPECT_TRUE(writer.Close());
    }
    r.bytes = out->bytes;
    return r;
}

inline Result Encrypt(const std::vector<uint8_t>& source, const std::vector<uint8_t>& salt,
                      const std::vector<uint8_t>& table, CryptoRandom* random, IProgressSink* progress = nullptr) {
    return RunBuffered(source, [&](AesStreamSource& src, AesStreamSink& dst, std::string& error) {
        return EncryptAesStream(src, dst, random, salt.data(), table.data(), static_cast<uint32_t>(table.size()), error,
                                progress, AesStreamLength(source.size()));
    });
}

inline Result Decrypt(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& salt,
                      const std::vector<uint8_t>& table, uint64_t total, IProgressSink* progress = nullptr) {
    return RunBuffered(stream, [&](AesStreamSource& src, AesStreamSink& dst, std::string& error) {
        return DecryptAesStream(src, dst, salt.data(), table.data(), static_cast<uint32_t>(table.size()), error,
                                progress, total);
    });
}

inline Result Decrypt(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& salt,
                      const std::vector<uint8_t>& table) {
    return Decrypt(stream, salt, table, stream.size());
}

// Encrypts `size` bytes and decrypts them again: the stream has its exact length and gives the
// source back.
inline void ExpectRoundTrip(size_t size, const std::vector<uint8_t>& salt, const std::vector<uint8_t>& table,
                            CryptoRandom* random) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> source = Pattern(size, static_cast<uint32_t>(size));
    const Result e = Encrypt(source, salt, table, random);
    ASSERT_EQ(e.rc, 0) << e.error;
    ASSERT_EQ(e.bytes.size(), AesStreamLength(size));
    const Result d = Decrypt(e.bytes, salt, table);
    ASSERT_EQ(d.rc, 0) << d.error;
    EXPECT_EQ(d.bytes, source);
}

inline std::vector<uint8_t> OuterKey(const std::vector<uint8_t>& salt, const std::vector<uint8_t>& table) {
    std::vector<uint8_t> input(salt);
    input.resize(32, 0);
    input.insert(input.end(), table.begin(), table.end());
    std::vector<uint8_t> key(32);
    Sha256(input.data(), static_cast<uint32_t>(input.size()), key.data());
    return key;
}

inline std::vector<uint8_t> Hmac(const std::vector<uint8_t>& key, const uint8_t* data, size_t length) {
    std::vector<uint8_t> mac(32);
    HmacSha256(key.data(), 32, data, static_cast<uint32_t>(length), mac.data());
    return mac;
}

// CBC with the portable cipher, independent of the code under test.
inline std::vector<uint8_t> CbcEncrypt(const std::vector<uint8_t>& key, std::vector<uint8_t> iv,
                                       const std::vector<uint8_t>& plain) {
    AesContext ctx;
    AesSetKey(&ctx, key.data(), 256);
    std::vector<uint8_t> out(plain.size());
    AesCbcEncryptPortable(&ctx, iv.data(), plain.data(), out.data(), plain.size() / 16);
    return out;
}

inline void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// A stream of the given version built from the layout alone. Versions 1 and 2 carry dataIv and
// dataKey in their key block; version 0 enciphers the data under the outer key with the salt as
// IV and keeps the count in head byte 4.
inline std::vector<uint8_t> BuildStream(int version, const std::vector<uint8_t>& plain, const std::vector<uint8_t>& salt,
                                        const std::vector<uint8_t>& table, const std::vector<uint8_t>& dataIv,
                                        const std::vector<uint8_t>& dataKey) {
    const std::vector<uint8_t> outer = OuterKey(salt, table);
    const uint8_t count = static_cast<uint8_t>(plain.size() & 0x0F);
    std::vector<uint8_t> padded(plain);
    padded.resize((plain.size() + 15) / 16 * 16, 0);

    std::vector<uint8_t> s = {'A', 'E', 'S', static_cast<uint8_t>(version), version == 0 ? count : uint8_t{0}};
    for (int i = 0; i < 5; ++i) s[i] ^= salt[i];
    if (version == 0) {
        const std::vector<uint8_t> data = CbcEncrypt(outer, salt, padded);
        Append(s, data);
        Append(s, Hmac(outer, data.data(), data.size()));
        return s;
    }
    std::vector<uint8_t> ivKey(dataIv);
    Append(ivKey, dataKey);
    const std::vector<uint8_t> keyBlock = CbcEncrypt(outer, salt, ivKey);
    Append(s, keyBlock);
    Append(s, Hmac(outer, keyBlock.data(), keyBlock.size()));
    const std::vector<uint8_t> data = CbcEncrypt(dataKey, dataIv, padded);
    Append(s, data);
    s.push_back(count);
    Append(s, Hmac(dataKey, data.data(), data.size()));
    return s;
}

// The reading algorithm as the format describes it, over bytes in memory: 16-byte reads through
// a ring of four slots that holds back the count byte and the HMAC.
inline Result ModelDecrypt(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& salt,
                           const std::vector<uint8_t>& table, uint64_t total) {
    namespace text = aes_stream_text;
    Result r;
    size_t pos = 0;
    auto read = [&](uint8_t* to, size_t n) {
        const size_t got = std::min(n, stream.size() - pos);
        if (got > 0) std::memcpy(to, stream.data() + pos, got);
        pos += got;
        return got;
    };
    auto fail = [&](const std::string& t) {
        r.rc = -1;
        r.error = t;
        return r;
    };
    char buf[512];
    uint8_t head[5];
    if (read(head, 5) < 5) return fail(text::kDecTooSmall);
    for (int i = 0; i < 5; ++i) head[i] ^= salt[i];
    if (head[0] != 'A' || head[1] != 'E' || head[2] != 'S') {
        std::snprintf(buf, sizeof buf, text::kDecBadHeadFormat, static_cast<unsigned>(static_cast<int8_t>(head[0])),
                      static_cast<unsigned>(static_cast<int8_t>(head[1])), static_cast<unsigned>(static_cast<int8_t>(head[2])));
        return fail(buf);
    }
    const int version = head[3];
    int count = version == 0 ? head[4] & 0x0F : 0;
    if (version > 2) {
        std::snprintf(buf, sizeof buf, text::kDecBadVersionFormat, version);
        return fail(buf);
    }
    std::vector<uint8_t> key = OuterKey(salt, table);
    AesContext aes;
    AesSetKey(&aes, key.data(), 256);
    HmacSha256Context hmac;
    HmacSha256Starts(&hmac, key.data(), 32);
    uint8_t iv[16];
    std::memcpy(iv, salt.data(), 16);
    auto decryptBlock = [&](const uint8_t* c, uint8_t* p) {
        AesDecryptBlockPortable(&aes, c, p);
        for (int i = 0; i < 16; ++i) p[i] ^= iv[i];
        std::memcpy(iv, c, 16);
    };
    if (version >= 1) {
        uint8_t ivKey[48], c[16], mac[32], stored[32];
        for (int part = 0; part < 3; ++part) {
            if (read(c, 16) < 16) return fail(text::kDecTooSmall);
            HmacSha256Update(&hmac, c, 16);
            decryptBlock(c, ivKey + 16 * part);
        }
        HmacSha256Finish(&hmac, mac);
        if (read(stored, 32) < 32) return fail(text::kDecTooSmall);
        if (std::memcmp(mac, stored, 32) != 0) return fail(text::kDecAlteredOrWrongKey);
        std::memcpy(iv, ivKey, 16);
        AesSetKey(&aes, ivKey + 16, 256);
        HmacSha256Starts(&hmac, ivKey + 16, 32);
    }
    uint8_t ring[64];
    int headSlot = 3, tail = 0;
    const size_t first = read(ring, 48);
    bool noData = false;
    if (first < 48) {
        if (first != (version == 0 ? 32u : 33u)) {
            std::snprintf(buf, sizeof buf, text::kDecCorrupt1Format, static_cast<int>(first));
            return fail(buf);
        }
        if (version != 0) count = ring[0] & 0x0F;
        if (count != 0) return fail(text::kDecCorrupt2);
        noData = true;
    }
    while (!noData) {
        const size_t got = read(ring + 16 * headSlot, 16);
        const bool end = got < 16;
        if (end) {
            if (got != (version == 0 ? 0u : 1u)) {
                std::snprintf(buf, sizeof buf, text::kDecCorrupt3Format, static_cast<int>(got));
                return fail(buf);
            }
            if (version != 0) count = ring[(16 * tail + 16) % 64] & 0x0F;
        }
        if (got > 0) headSlot = (headSlot + 1) % 4;
        uint8_t plain[16];
        HmacSha256Update(&hmac, ring + 16 * tail, 16);
        decryptBlock(ring + 16 * tail, plain);
        const size_t keep = end && count != 0 ? static_cast<size_t>(count) : 16;
        const bool extra = end && count == 1 && plain[0] == 0 && stream.size() == total + 16;
        if (!extra) r.bytes.insert(r.bytes.end(), plain, plain + keep);
        tail = (tail + 1) % 4;
        if (end) break;
    }
    uint8_t mac[32], stored[32];
    HmacSha256Finish(&hmac, mac);
    const size_t from = 16 * tail + (version == 0 ? 0 : 1);
    for (int i = 0; i < 32; ++i) stored[i] = ring[(from + i) % 64];
    if (std::memcmp(mac, stored, 32) != 0) return fail(version == 0 ? text::kDecAlteredOrWrongKey : text::kDecAltered);
    return r;
}

} // namespace aes_stream_test
