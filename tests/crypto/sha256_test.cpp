/*
 * Checks the SHA-256 digest through its one-shot call and through the start, update and finish
 * sequence. Known digests anchor both ways, and the one-shot result then serves as the reference
 * for messages fed in uneven pieces. The last tests fix the edges of the context's life: an update
 * with no bytes, and what a finished context does with and without a new start.
 */
#include "crypto/digest/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/crypto/crypto_test_util.h"

namespace {

std::string Sha256Hex(const std::vector<uint8_t>& m) {
    uint8_t d[32];
    // The length parameter is 32 bits wide, hence the cast.
    Sha256(m.data(), static_cast<uint32_t>(m.size()), d);
    return ToHex(d, 32);
}

struct Vector {
    std::string message;
    const char* digest;
};

TEST(Sha256, StandardVectors) {
    const Vector cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // 55 bytes finish in one block, 56 need a second one for the length.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    };
    // Sha256Hex returns a std::string, so the comparison is by text and not by pointer. The
    // message length is printed to tell the rows apart.
    for (const auto& c : cases) EXPECT_EQ(Sha256Hex(Bytes(c.message)), c.digest) << c.message.size();
}

TEST(Sha256, MillionA) {
    const std::vector<uint8_t> chunk(1000, 'a');
    Sha256Context ctx;
    Sha256Starts(&ctx);
    // 1000 = 15 · 64 + 40, so the updates begin at changing offsets within a block: the first
    // leaves 40 bytes waiting, the second 80 - 64 = 16.
    for (int i = 0; i < 1000; ++i) Sha256Update(&ctx, chunk.data(), 1000);
    uint8_t d[32];
    Sha256Finish(&ctx, d);
    EXPECT_EQ(ToHex(d, 32), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Any split into pieces, including empty pieces and pieces that straddle block edges, must give
// the one-shot digest.
TEST(Sha256, IncrementalMatchesOneShot) {
    std::vector<uint8_t> message(1000);
    for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i * 7 + 3);
    uint8_t expected[32];
    Sha256(message.data(), static_cast<uint32_t>(message.size()), expected);

    // The first row reaches a block edge exactly with 0 + 1 + 63, passes one whole block, then
    // runs one byte over with 65. The pieces of a row add up to less than 1000, 577 in the first,
    // so the comparison also needs FeedInPieces to hand over the rest of the message.
    const std::vector<std::vector<uint32_t>> splits = {
        {0, 1, 63, 64, 65, 0, 127, 128, 129},
        {55, 1, 8, 56},
        {63, 2, 62, 130, 0, 0, 1},
        {64, 64, 64},
        {1, 1, 1, 1, 200, 300},
    };
    for (const auto& pieces : splits) {
        Sha256Context ctx;
        Sha256Starts(&ctx);
        FeedInPieces(message, pieces, [&](const uint8_t* p, uint32_t n) { Sha256Update(&ctx, p, n); });
        uint8_t d[32];
        Sha256Finish(&ctx, d);
        EXPECT_EQ(ToHex(d, 32), ToHex(expected, 32)) << "first piece " << pieces[0];
    }
}

TEST(Sha256, ZeroLengthUpdateIgnoresPointer) {
    Sha256Context ctx;
    Sha256Starts(&ctx);
    // A null pointer is allowed with length 0, and the digest stays that of the empty message.
    Sha256Update(&ctx, nullptr, 0);
    uint8_t d[32];
    Sha256Finish(&ctx, d);
    EXPECT_EQ(ToHex(d, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Finish leaves the state behind; a context that is not started again hashes on from it.
TEST(Sha256, FinishDoesNotRestart) {
    const auto abc = Bytes("abc");
    Sha256Context ctx;
    Sha256Starts(&ctx);
    Sha256Update(&ctx, abc.data(), 3);
    uint8_t first[32], second[32];
    Sha256Finish(&ctx, first);
    Sha256Update(&ctx, abc.data(), 3);
    Sha256Finish(&ctx, second);
    EXPECT_NE(ToHex(first, 32), ToHex(second, 32));

    // A new start drops what the two finishes left, so the same context gives the first digest
    // again.
    Sha256Starts(&ctx);
    Sha256Update(&ctx, abc.data(), 3);
    Sha256Finish(&ctx, second);
    EXPECT_EQ(ToHex(first, 32), ToHex(second, 32));
}

}  // namespace
