/*
 * Checks the AES block and CBC functions against published vectors and against one another. Most
 * tests set a key once with AesSetKey and run the same context through a list of implementations
 * held as function pointers, leaving out those the processor cannot run. The CBC functions
 * overwrite the chaining value they are given, so the tests load it afresh before each independent
 * run. Two further tests cover refused key sizes and two threads setting the first keys of the
 * process together.
 */
#include "crypto/aes/aes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "crypto/aes/aes_cbc.h"
#include "crypto/aes/aes_kernels.h"
#include "crypto/aes/cpu_features.h"
#include "tests/crypto/crypto_test_util.h"

namespace {

using BlockFn = void (*)(const AesContext*, const uint8_t*, uint8_t*);
using CbcFn = void (*)(const AesContext*, uint8_t*, const uint8_t*, uint8_t*, size_t);

// Each implementation is checked on its own, plus the dispatcher the rest of the suite calls.
struct Impl {
    const char* name;
    BlockFn encrypt;
    BlockFn decrypt;
    CbcFn cbcEncrypt;
    CbcFn cbcDecrypt;
    // False where the processor lacks the instructions. The tests must skip such an entry, because
    // calling it would stop the process with an illegal instruction.
    bool available;
};

std::vector<Impl> Implementations() {
    return {
        {"portable", AesEncryptBlockPortable, AesDecryptBlockPortable, AesCbcEncryptPortable,
         AesCbcDecryptPortable, true},
        {"aes-ni", AesEncryptBlockNi, AesDecryptBlockNi, AesCbcEncryptNi, AesCbcDecryptNi,
         GetCpuFeatures().aes},
        {"dispatch", AesEncryptBlock, AesDecryptBlock, AesCbcEncrypt, AesCbcDecrypt, true},
    };
}

// One known answer in hex digits. The key's length selects the variant: 32 digits are AES-128, 48
// are AES-192 and 64 are AES-256.
struct BlockVector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS-197 appendix C.1 to C.3 and appendix B.
const BlockVector kFips197[] = {
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
     "8ea2b7ca516745bfeafc49904b496089"},
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
};

TEST(Aes, Fips197VectorsEveryImplementation) {
    for (const Impl& impl : Implementations()) {
        if (!impl.available) continue;
        for (const BlockVector& v : kFips197) {
            const std::vector<uint8_t> key = FromHex(v.key);
            AesContext ctx;
            ASSERT_EQ(AesSetKey(&ctx, key.data(), static_cast<int>(key.size() * 8)), 0);
            // The round count is the key length in 32-bit words plus six: 16 bytes give 4 + 6 =
            // 10, 24 give 12 and 32 give 14.
            EXPECT_EQ(ctx.rounds, static_cast<int>(key.size() / 4 + 6));

            std::vector<uint8_t> in = FromHex(v.plain);
            uint8_t out[16];
            impl.encrypt(&ctx, in.data(), out);
            EXPECT_EQ(ToHex(out, 16), v.cipher) << impl.name << " " << v.key;
            // Input and output are the same buffer here too, so a decryption that wrote output
            // before it had read the whole block would fail.
            impl.decrypt(&ctx, out, out + 0);
            EXPECT_EQ(ToHex(out, 16), v.plain) << impl.name << " " << v.key;

            // In place: one buffer for input and output.
            impl.encrypt(&ctx, in.data(), in.data());
            EXPECT_EQ(ToHex(in.data(), 16), v.cipher) << impl.name << " in place";
            impl.decrypt(&ctx, in.data(), in.data());
            EXPECT_EQ(ToHex(in.data(), 16), v.plain) << impl.name << " in place";
        }
    }
}

// A refused size returns 1 and must not touch the context, whether that context already holds a
// key or not.
TEST(Aes, RefusedKeySizeLeavesContextUsable) {
    const std::vector<uint8_t> key = FromHex(kFips197[2].key);
    AesContext ctx;
    ASSERT_EQ(AesSetKey(&ctx, key.data(), 256), 0);
    AesContext before = ctx;
    // 127 and 129 enclose a valid size, so a check that rounded to whole bytes or words would be
    // noticed.
    for (int bits : {0, 100, 127, 129, 512}) EXPECT_EQ(AesSetKey(&ctx, key.data(), bits), 1) << bits;
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);

    // Here the refusal is the very first call on the context; a valid key set afterwards must
    // still work.
    AesContext fresh;
    EXPECT_EQ(AesSetKey(&fresh, key.data(), 100), 1);
    ASSERT_EQ(AesSetKey(&fresh, key.data(), 256), 0);
    uint8_t out[16];
    AesEncryptBlock(&fresh, FromHex(kFips197[2].plain).data(), out);
    EXPECT_EQ(ToHex(out, 16), kFips197[2].cipher);
}

// SP 800-38A F.2.5 and F.2.6: CBC-AES256, four blocks.
const char kCbcKey[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char kCbcIv[] = "000102030405060708090a0b0c0d0e0f";
const char kCbcPlain[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
// Four blocks are 128 hex digits, so the last block starts at digit 96. The tests use that offset
// to get the expected chaining value.
const char kCbcCipher[] =
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
    "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";

TEST(Aes, Sp80038aCbcAes256EveryImplementation) {
    const std::vector<uint8_t> key = FromHex(kCbcKey);
    AesContext ctx;
    ASSERT_EQ(AesSetKey(&ctx, key.data(), 256), 0);
    for (const Impl& impl : Implementations()) {
        if (!impl.available) continue;
        // In one run and block by block (the chaining value carries over), out of place and in place.
        std::vector<uint8_t> iv = FromHex(kCbcIv), buf = FromHex(kCbcPlain), out(64);
        impl.cbcEncrypt(&ctx, iv.data(), buf.data(), out.data(), 4);
        EXPECT_EQ(ToHex(out.data(), 64), kCbcCipher) << impl.name;
        // Encryption leaves the last ciphertext block in iv, which is what the next call needs to
        // continue the chain.
        EXPECT_EQ(ToHex(iv.data(), 16), std::string(kCbcCipher + 96)) << impl.name;

        iv = FromHex(kCbcIv);
        // Each call reads the iv the previous one left, so four single-block calls must give the
        // same bytes as one call with four blocks.
        for (int b = 0; b < 4; ++b) impl.cbcEncrypt(&ctx, iv.data(), buf.data() + 16 * b, buf.data() + 16 * b, 1);
        EXPECT_EQ(ToHex(buf.data(), 64), kCbcCipher) << impl.name << " in place";

        iv = FromHex(kCbcIv);
        // In place, each ciphertext block has to be kept before it is overwritten, as it is still
        // needed to decrypt the block after it.
        impl.cbcDecrypt(&ctx, iv.data(), out.data(), out.data(), 4);
        EXPECT_EQ(ToHex(out.data(), 64), kCbcPlain) << impl.name;
        // Decryption must leave the last ciphertext block as well, not plaintext. It is compared
        // with the constant because out no longer holds the ciphertext.
        EXPECT_EQ(ToHex(iv.data(), 16), std::string(kCbcCipher + 96)) << impl.name;
    }
}

// Long runs exercise the pipelined decryption (several blocks in flight) and its tail; every
// implementation must agree with the portable one for every run length.
TEST(Aes, CbcRunsAgreeAcrossImplementations) {
    // The buffer is sized for the longest run below, 37 blocks. Fixed formulas fill it, so a
    // failure repeats with the same data.
    std::vector<uint8_t> key(32), ivStart(16), plain(16 * 37);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 29 + 1);
    for (size_t i = 0; i < ivStart.size(); ++i) ivStart[i] = static_cast<uint8_t>(0xA0 + i);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 131 + 7);
    AesContext ctx;
    ASSERT_EQ(AesSetKey(&ctx, key.data(), 256), 0);

    // The lengths sit on and around multiples of eight: 7, 8 and 9, then 16 and 17, while 37 = 4 *
    // 8 + 5 leaves a longer remainder. With 0 blocks the output stays empty and the chaining
    // values must still agree.
    for (size_t blocks : {0u, 1u, 7u, 8u, 9u, 16u, 17u, 37u}) {
        std::vector<uint8_t> refIv = ivStart, ref(16 * blocks);
        AesCbcEncryptPortable(&ctx, refIv.data(), plain.data(), ref.data(), blocks);
        for (const Impl& impl : Implementations()) {
            if (!impl.available) continue;
            std::vector<uint8_t> iv = ivStart, buf(plain.begin(), plain.begin() + 16 * blocks);
            impl.cbcEncrypt(&ctx, iv.data(), buf.data(), buf.data(), blocks);
            EXPECT_EQ(buf, ref) << impl.name << " " << blocks;
            EXPECT_EQ(iv, refIv) << impl.name << " " << blocks;
            iv = ivStart;
            impl.cbcDecrypt(&ctx, iv.data(), buf.data(), buf.data(), blocks);
            EXPECT_TRUE(std::equal(buf.begin(), buf.end(), plain.begin())) << impl.name << " " << blocks;
            // Both directions end with the last ciphertext block in iv, so the reference from the
            // encryption serves for the decryption too.
            EXPECT_EQ(iv, refIv) << impl.name << " " << blocks;
        }
    }
}

// The tables are built by the first AesSetKey of the process. Every test case runs in a process
// of its own under ctest, so here the two threads are the first users; both must see complete
// tables.
TEST(Aes, TwoThreadsSetKeysAsFirstUsers) {
    // Each thread adds one and spins until both have arrived, so that their first AesSetKey calls
    // overlap as closely as possible.
    std::atomic<int> ready{0};
    std::string results[2][3];
    auto work = [&](int t) {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        for (int v = 0; v < 3; ++v) {
            const std::vector<uint8_t> key = FromHex(kFips197[v].key);
            AesContext ctx;
            AesSetKey(&ctx, key.data(), static_cast<int>(key.size() * 8));
            uint8_t out[16];
            AesEncryptBlockPortable(&ctx, FromHex(kFips197[v].plain).data(), out);
            AesDecryptBlockPortable(&ctx, out, out);
            // Each thread writes only its own row, so no lock is needed; the main thread reads the
            // rows after both joins.
            results[t][v] = ToHex(out, 16);
            AesEncryptBlock(&ctx, FromHex(kFips197[v].plain).data(), out);
            // The entry becomes the recovered plaintext followed by the ciphertext, 64 hex digits
            // in all, matching plain + cipher below. The first half needs the tables for both
            // directions.
            results[t][v] += ToHex(out, 16);
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    for (int t = 0; t < 2; ++t)
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(results[t][v], std::string(kFips197[v].plain) + kFips197[v].cipher) << t << " " << v;
}

} // namespace
