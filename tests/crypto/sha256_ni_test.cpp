/*
 * Compares two ways to run the SHA-256 block step, portable code and the CPU's SHA extensions, by
 * feeding both the same blocks from the same starting state. The blocks go to the compressions
 * directly, so the data is already padded or cut to whole 64-byte blocks. The portable result is
 * first held against a known digest and then serves as the reference for the other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/aes/cpu_features.h"
#include "crypto/digest/sha256.h"
#include "crypto/digest/sha256_kernels.h"
#include "tests/crypto/crypto_test_util.h"

namespace {

// The compressions change the state they are given in place, so a run starts from a fresh copy of
// these words.
const uint32_t kInitialState[8] = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
                                   0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u};

// "abc" padded into one block, FIPS 180-2's first example.
std::vector<uint8_t> AbcBlock() {
    std::vector<uint8_t> b(64, 0);
    // 0x80 is the padding bit right after the message, and the last eight bytes hold its length in
    // bits, big-endian: 3 · 8 = 24 fits in byte 63.
    b[0] = 'a'; b[1] = 'b'; b[2] = 'c'; b[3] = 0x80; b[63] = 24;
    return b;
}

std::string StateHex(const uint32_t s[8]) {
    std::string out;
    for (int i = 0; i < 8; ++i) {
        // Digest order is the high byte first: the word 0xBA7816BF gives "ba7816bf" whatever the
        // byte order of the machine.
        uint8_t w[4] = {static_cast<uint8_t>(s[i] >> 24), static_cast<uint8_t>(s[i] >> 16),
                        static_cast<uint8_t>(s[i] >> 8), static_cast<uint8_t>(s[i])};
        out += ToHex(w, 4);
    }
    return out;
}

TEST(Sha256Kernels, BothCompressionsGiveTheStandardDigest) {
    const std::vector<uint8_t> block = AbcBlock();
    uint32_t portable[8], ni[8];
    std::copy(kInitialState, kInitialState + 8, portable);
    Sha256CompressPortable(portable, block.data());
    EXPECT_EQ(StateHex(portable), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The skip comes after the portable check, which therefore runs on CPUs without the extensions
    // too.
    if (!GetCpuFeatures().sha) GTEST_SKIP() << "no SHA extensions on this CPU";
    std::copy(kInitialState, kInitialState + 8, ni);
    Sha256CompressNi(ni, block.data(), 1);
    EXPECT_EQ(StateHex(ni), StateHex(portable));
}

// Multi-block runs chain the state across blocks exactly as block-by-block portable calls do.
TEST(Sha256Kernels, MultiBlockRunsMatchPortable) {
    if (!GetCpuFeatures().sha) GTEST_SKIP() << "no SHA extensions on this CPU";
    std::vector<uint8_t> data(64 * 33);
    // i * 151 alone repeats every 256 bytes, which is four blocks; adding i >> 8 makes those
    // stretches differ, so a block read from the wrong place shows.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 151 + (i >> 8));
    for (size_t blocks : {1u, 2u, 5u, 33u}) {
        uint32_t portable[8], ni[8];
        std::copy(kInitialState, kInitialState + 8, portable);
        std::copy(kInitialState, kInitialState + 8, ni);
        for (size_t b = 0; b < blocks; ++b) Sha256CompressPortable(portable, data.data() + 64 * b);
        Sha256CompressNi(ni, data.data(), blocks);
        EXPECT_EQ(StateHex(ni), StateHex(portable)) << blocks;
    }
}

} // namespace
