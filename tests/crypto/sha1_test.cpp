/*
 * Tests the SHA-1 code through its reset, input and result calls and through the one-shot
 * function. Known digests fix the output, and split input must agree with the one-shot result. The
 * remaining tests cover the context's error state: which calls are refused, which refusals stay in
 * the context and what a reset clears.
 */
#include "crypto/digest/sha1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/crypto/crypto_test_util.h"

namespace {

// Feeding the text repeatedly through one context lets the million-byte vector run without
// building that message in memory.
std::string Sha1Repeated(const std::string& text, int repeat) {
    Sha1Context ctx;
    EXPECT_EQ(Sha1Reset(&ctx), kSha1Success);
    for (int i = 0; i < repeat; ++i)
        EXPECT_EQ(Sha1Input(&ctx, reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<uint32_t>(text.size())),
                  kSha1Success);
    uint8_t d[20];
    EXPECT_EQ(Sha1Result(&ctx, d), kSha1Success);
    return ToHex(d, 20);
}

// RFC 3174 TEST1 to TEST4, plus the one-block/two-block edge at 55 and 56 bytes.
TEST(Sha1, StandardVectors) {
    struct {
        std::string text;
        int repeat;
        const char* digest;
    } cases[] = {
        {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"0123456701234567012345670123456701234567012345670123456701234567", 10,
         "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
        {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {std::string(55, 'a'), 1, "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), 1, "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
    };
    // Padding adds one marker byte and an eight-byte length: 55 + 9 = 64 just fills a block, while
    // 56 + 9 = 65 needs a second one.
    for (const auto& c : cases) EXPECT_EQ(Sha1Repeated(c.text, c.repeat), c.digest) << c.text.size();
}

TEST(Sha1, IncrementalMatchesOneShot) {
    std::vector<uint8_t> message(700);
    for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i * 13 + 1);
    uint8_t expected[20];
    ASSERT_EQ(Sha1(message.data(), static_cast<uint32_t>(message.size()), expected), kSha1Success);

    // The sizes meet the 64-byte block edge in different ways: 1 + 63 fills a block exactly, 65
    // runs one byte past it, 55 + 1 + 8 stops at the padding edge first, and a zero length must
    // change nothing.
    const std::vector<std::vector<uint32_t>> splits = {{0, 1, 63, 64, 65, 0, 127}, {55, 1, 8}, {64, 64}};
    for (const auto& pieces : splits) {
        Sha1Context ctx;
        Sha1Reset(&ctx);
        // A failed ASSERT inside the lambda leaves only the lambda, so the test body goes on to
        // the result check.
        FeedInPieces(message, pieces,
                     [&](const uint8_t* p, uint32_t n) { ASSERT_EQ(Sha1Input(&ctx, p, n), kSha1Success); });
        uint8_t d[20];
        ASSERT_EQ(Sha1Result(&ctx, d), kSha1Success);
        EXPECT_EQ(ToHex(d, 20), ToHex(expected, 20)) << "first piece " << pieces[0];
    }
}

TEST(Sha1, NullArguments) {
    const uint8_t byte = 'x';
    uint8_t d[20];
    Sha1Context ctx;
    EXPECT_EQ(Sha1Input(nullptr, nullptr, 0), kSha1Success);  // length 0 is tested first
    EXPECT_EQ(Sha1Reset(nullptr), kSha1Null);
    EXPECT_EQ(Sha1Input(nullptr, &byte, 1), kSha1Null);
    ASSERT_EQ(Sha1Reset(&ctx), kSha1Success);
    // A refused null pointer must not mark the context, unlike input after a result; the empty
    // message's digest at the end proves it.
    EXPECT_EQ(Sha1Input(&ctx, nullptr, 1), kSha1Null);
    EXPECT_EQ(Sha1Result(nullptr, d), kSha1Null);
    EXPECT_EQ(Sha1Result(&ctx, nullptr), kSha1Null);
    // None of the refusals disturbed the context.
    EXPECT_EQ(Sha1Result(&ctx, d), kSha1Success);
    EXPECT_EQ(ToHex(d, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Sha1, ResultTwiceGivesSameDigest) {
    const auto abc = Bytes("abc");
    Sha1Context ctx;
    Sha1Reset(&ctx);
    Sha1Input(&ctx, abc.data(), 3);
    uint8_t first[20], second[20];
    ASSERT_EQ(Sha1Result(&ctx, first), kSha1Success);
    // The second call must not pad and hash again, as that would change the digest.
    ASSERT_EQ(Sha1Result(&ctx, second), kSha1Success);
    EXPECT_EQ(ToHex(second, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(0, std::memcmp(first, second, 20));
}

TEST(Sha1, InputAfterResultCorruptsContext) {
    const auto abc = Bytes("abc");
    Sha1Context ctx;
    Sha1Reset(&ctx);
    Sha1Input(&ctx, abc.data(), 3);
    uint8_t d[20];
    ASSERT_EQ(Sha1Result(&ctx, d), kSha1Success);
    // The refused input also marks the context, so the next Sha1Result returns the same error.
    EXPECT_EQ(Sha1Input(&ctx, abc.data(), 3), kSha1StateError);

    uint8_t untouched[20];
    // The fill value shows that a failing Sha1Result leaves the caller's buffer alone.
    std::memset(untouched, 0xEE, sizeof untouched);
    EXPECT_EQ(Sha1Result(&ctx, untouched), kSha1StateError);
    for (uint8_t b : untouched) EXPECT_EQ(b, 0xEE);
    // Reset clears the corruption.
    EXPECT_EQ(Sha1Reset(&ctx), kSha1Success);
    EXPECT_EQ(Sha1Input(&ctx, abc.data(), 3), kSha1Success);
}

// A carry out of the 64-bit bit length marks the context with code 1 and stops the input,
// while the input call itself still reports 0.
TEST(Sha1, LengthOverflowMarksContext) {
    const auto data = Bytes("abcdef");
    Sha1Context ctx;
    Sha1Reset(&ctx);
    ctx.lengthHigh = 0xFFFFFFFFu;
    ctx.lengthLow = 0xFFFFFFF0u;  // room for two more bytes
    // Each byte adds 8 to the bit length: the first takes the low word to 0xFFFFFFF8, the second
    // wraps it to 0 and carries out of the high word, so the last four bytes are not taken in.
    EXPECT_EQ(Sha1Input(&ctx, data.data(), 6), kSha1Success);
    EXPECT_EQ(ctx.corrupted, kSha1Null);
    EXPECT_EQ(ctx.messageBlockIndex, 2);  // the input stopped at the overflowing byte
    // The pointers are valid here, so kSha1Null comes from the mark in the context; the overflow
    // shares its code with null arguments.
    EXPECT_EQ(Sha1Input(&ctx, data.data(), 1), kSha1Null);
    uint8_t d[20];
    EXPECT_EQ(Sha1Result(&ctx, d), kSha1Null);
}

}  // namespace
