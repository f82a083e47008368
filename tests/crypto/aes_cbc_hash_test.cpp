#include "crypto/aes/aes_cbc_hash.h"

#include <gtest/gtest.h>

#include <vector>

#include "crypto/aes/aes_cbc.h"
#include "crypto/aes/aes_kernels.h"
#include "crypto/digest/sha256.h"
#include "tests/crypto/crypto_test_util.h"

namespace {

std::vector<uint8_t> Data(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 73 + seed + (i >> 7));
    return v;
}

struct Digest {
    std::vector<uint8_t> bytes;
    bool operator==(const Digest& o) const { return bytes == o.bytes; }
};

Digest Finish(Sha256Context ctx) {
    Digest d{std::vector<uint8_t>(32)};
    Sha256Finish(&ctx, d.bytes.data());
    return d;
}

// The fused runs must equal "cipher, then hash the ciphertext" for every run length (whole
// 64-byte groups and leftover blocks) and whatever the hash context already holds (a partial
// block forces the plain path), for all key sizes, in place and across several calls.
TEST(AesCbcHash, EqualsSeparateCipherAndHash) {
    for (int keyBits : {128, 192, 256}) {
        AesContext aes;
        ASSERT_EQ(AesSetKey(&aes, Data(32, 5).data(), keyBits), 0);
        for (size_t prefix : {0u, 16u, 64u, 100u}) {
            for (size_t blocks : {0u, 1u, 3u, 4u, 5u, 8u, 63u, 64u, 65u, 259u}) {
                SCOPED_TRACE(testing::Message() << keyBits << " " << prefix << " " << blocks);
                const std::vector<uint8_t> pre = Data(prefix, 9), plain = Data(16 * blocks, 1);
                const std::vector<uint8_t> ivStart = Data(16, 77);

                // Reference: the portable cipher, then Sha256Update.
                Sha256Context refHash;
                Sha256Starts(&refHash);
                Sha256Update(&refHash, pre.data(), static_cast<uint32_t>(pre.size()));
                std::vector<uint8_t> refIv = ivStart, cipher(plain.size());
                AesCbcEncryptPortable(&aes, refIv.data(), plain.data(), cipher.data(), blocks);
                Sha256Update(&refHash, cipher.data(), static_cast<uint32_t>(cipher.size()));

                // Encrypt in two calls, the second in place.
                Sha256Context hash;
                Sha256Starts(&hash);
                Sha256Update(&hash, pre.data(), static_cast<uint32_t>(pre.size()));
                std::vector<uint8_t> iv = ivStart, buf = plain;
                const size_t split = blocks / 2;
                std::vector<uint8_t> firstOut(16 * split);
                AesCbcEncryptHash(&aes, iv.data(), buf.data(), firstOut.data(), split, &hash);
                std::copy(firstOut.begin(), firstOut.end(), buf.begin());
                AesCbcEncryptHash(&aes, iv.data(), buf.data() + 16 * split, buf.data() + 16 * split, blocks - split, &hash);
                EXPECT_EQ(buf, cipher);
                EXPECT_EQ(iv, refIv);
                EXPECT_EQ(Finish(hash), Finish(refHash));
                EXPECT_EQ(hash.count[0], refHash.count[0]);

                // Decrypt the same ciphertext: the hash is again over the ciphertext.
                Sha256Starts(&hash);
                Sha256Update(&hash, pre.data(), static_cast<uint32_t>(pre.size()));
                iv = ivStart;
                buf = cipher;
                AesCbcHashDecrypt(&aes, iv.data(), buf.data(), buf.data(), split, &hash);
                std::vector<uint8_t> tail(16 * (blocks - split));
                AesCbcHashDecrypt(&aes, iv.data(), buf.data() + 16 * split, tail.data(), blocks - split, &hash);
                std::copy(tail.begin(), tail.end(), buf.begin() + 16 * split);
                EXPECT_EQ(buf, plain);
                EXPECT_EQ(iv, refIv);
                EXPECT_EQ(Finish(hash), Finish(refHash));
            }
        }
    }
}

} // namespace
