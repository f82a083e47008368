/*
 * Checks HMAC-SHA-256 against known codes and checks that the context functions agree with the
 * one-shot call. Cases supplies keys shorter and longer than the hash's 64-byte block, and Range
 * builds the counting keys. The incremental test takes its expected code from HmacSha256, so it
 * relies on the vectors for correctness.
 */
#include "crypto/digest/hmac_sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/crypto/crypto_test_util.h"

namespace {

struct HmacCase {
    const char* name;
    std::vector<uint8_t> key;
    std::vector<uint8_t> data;
    std::string mac;  // leading bytes of the code (case 5 is truncated to 128 bits)
};

// Both ends are included: Range(0x01, 0x19) gives 25 bytes. The counter is an int because a
// uint8_t would wrap from 255 to 0 and never end the loop for last = 0xff.
std::vector<uint8_t> Range(uint8_t first, uint8_t last) {
    std::vector<uint8_t> v;
    for (int b = first; b <= last; ++b) v.push_back(static_cast<uint8_t>(b));
    return v;
}

std::vector<HmacCase> Cases() {
    return {
        {"rfc4231-1", std::vector<uint8_t>(20, 0x0b), Bytes("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"rfc4231-2", Bytes("Jefe"), Bytes("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"rfc4231-3", std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"rfc4231-4", Range(0x01, 0x19), std::vector<uint8_t>(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"rfc4231-5", std::vector<uint8_t>(20, 0x0c), Bytes("Test With Truncation"),
         "a3b6167473100ee06e0c796c2955552b"},
        {"rfc4231-6", std::vector<uint8_t>(131, 0xaa),
         Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        // The suite's own key size.
        {"key32-abc", Range(0x00, 0x1f), Bytes("abc"),
         "f0133729c4163dede81e21cd47839256da58171238c8a0d874397c73b14e1e47"},
        {"key32-empty", Range(0x00, 0x1f), {},
         "d38b42096d80f45f826b44a9d5607de72496a415d3f4a1a8c88e3bb9da8dc1cb"},
    };
}

TEST(HmacSha256, StandardVectors) {
    for (const auto& c : Cases()) {
        uint8_t mac[32];
        // The key32-empty case passes length 0 with a data pointer that may be null.
        HmacSha256(c.key.data(), static_cast<uint32_t>(c.key.size()), c.data.data(),
                   static_cast<uint32_t>(c.data.size()), mac);
        // Only as many digits as the case lists are compared, 32 for the truncated one and 64 for
        // the others.
        EXPECT_EQ(ToHex(mac, 32).substr(0, c.mac.size()), c.mac) << c.name;
    }
}

// The stream adds its blocks 16 bytes at a time; piecewise input must give the one-shot code.
TEST(HmacSha256, IncrementalMatchesOneShot) {
    const std::vector<uint8_t> key = Range(0x00, 0x1f);
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    uint8_t expected[32];
    HmacSha256(key.data(), 32, data.data(), 300, expected);

    HmacSha256Context ctx;
    HmacSha256Starts(&ctx, key.data(), 32);
    // 300 is 18 * 16 + 12, so the last piece is a short one of 12 bytes.
    for (size_t pos = 0; pos < data.size(); pos += 16)
        HmacSha256Update(&ctx, data.data() + pos, static_cast<uint32_t>(std::min<size_t>(16, data.size() - pos)));
    uint8_t mac[32];
    HmacSha256Finish(&ctx, mac);
    HmacSha256Clear(&ctx);
    EXPECT_EQ(ToHex(mac, 32), ToHex(expected, 32));
}

}  // namespace
