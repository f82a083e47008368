/*
 * Hashes a message byte by byte through a 64-byte block held in the context. Sha1Input fills the
 * block and compresses it whenever it is full; Sha1Result pads what is left, compresses again and
 * writes the hash words out big-endian. The context must go through Sha1Reset first, and an error
 * stored in it sticks until the next reset.
 */
#include "crypto/digest/sha1.h"

#include <cstring>

#include "crypto/digest/byte_order.h"

namespace {

// Expects all 64 bytes of messageBlock to be filled. Setting the index back to 0 at the end is
// what lets the input loop and the padding start the next block.
void Sha1ProcessMessageBlock(Sha1Context* ctx) {
    static const uint32_t K[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
    uint32_t W[80];

    for (int t = 0; t < 16; ++t) W[t] = LoadBe32(ctx->messageBlock + 4 * t);
    // Word 16, for example, mixes words 13, 8, 2 and 0.
    for (int t = 16; t < 80; ++t) W[t] = Rotl32(W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16], 1);

    uint32_t A = ctx->intermediateHash[0];
    uint32_t B = ctx->intermediateHash[1];
    uint32_t C = ctx->intermediateHash[2];
    uint32_t D = ctx->intermediateHash[3];
    uint32_t E = ctx->intermediateHash[4];

    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20) {
            f = (B & C) | (~B & D);
        } else if (t < 40) {
            f = B ^ C ^ D;
        } else if (t < 60) {
            f = (B & C) | (B & D) | (C & D);
        } else {
            f = B ^ C ^ D;
        }
        // The constant changes every 20 rounds along with f: round 45 uses K[2].
        uint32_t temp = Rotl32(A, 5) + f + E + W[t] + K[t / 20];
        E = D;
        D = C;
        C = Rotl32(B, 30);
        B = A;
        A = temp;
    }

    ctx->intermediateHash[0] += A;
    ctx->intermediateHash[1] += B;
    ctx->intermediateHash[2] += C;
    ctx->intermediateHash[3] += D;
    ctx->intermediateHash[4] += E;
    ctx->messageBlockIndex = 0;
}

// With 55 bytes pending, the 0x80 lands at index 55 and the length fits right behind it, so one
// block is enough. With 56 pending, the marker and zeros fill this block and a second one carries
// 56 zeros and the length.
void Sha1PadMessage(Sha1Context* ctx) {
    // When the block has no room for the 8 length bytes, pad it out and start another.
    if (ctx->messageBlockIndex > 55) {
        ctx->messageBlock[ctx->messageBlockIndex++] = 0x80;
        while (ctx->messageBlockIndex < 64) ctx->messageBlock[ctx->messageBlockIndex++] = 0;
        Sha1ProcessMessageBlock(ctx);
        while (ctx->messageBlockIndex < 56) ctx->messageBlock[ctx->messageBlockIndex++] = 0;
    } else {
        ctx->messageBlock[ctx->messageBlockIndex++] = 0x80;
        while (ctx->messageBlockIndex < 56) ctx->messageBlock[ctx->messageBlockIndex++] = 0;
    }
    StoreBe32(ctx->messageBlock + 56, ctx->lengthHigh);
    StoreBe32(ctx->messageBlock + 60, ctx->lengthLow);
    Sha1ProcessMessageBlock(ctx);
}

}  // namespace

int Sha1Reset(Sha1Context* ctx) {
    if (ctx == nullptr) return kSha1Null;
    ctx->lengthLow = 0;
    ctx->lengthHigh = 0;
    ctx->messageBlockIndex = 0;
    ctx->intermediateHash[0] = 0x67452301u;
    ctx->intermediateHash[1] = 0xEFCDAB89u;
    ctx->intermediateHash[2] = 0x98BADCFEu;
    ctx->intermediateHash[3] = 0x10325476u;
    ctx->intermediateHash[4] = 0xC3D2E1F0u;
    ctx->computed = 0;
    ctx->corrupted = 0;
    return kSha1Success;
}

int Sha1Input(Sha1Context* ctx, const uint8_t* message, uint32_t length) {
    // Tested before the pointers, so an empty message may come with a null pointer.
    if (length == 0) return kSha1Success;
    if (ctx == nullptr || message == nullptr) return kSha1Null;
    if (ctx->computed) {
        ctx->corrupted = kSha1StateError;
        return kSha1StateError;
    }
    if (ctx->corrupted) return ctx->corrupted;

    while (length-- > 0 && !ctx->corrupted) {
        ctx->messageBlock[ctx->messageBlockIndex++] = *message++;
        ctx->lengthLow += 8;
        // The count is in bits and grows by 8, so it wraps to exactly 0 after 2^29 bytes; that is
        // the carry into the high word.
        if (ctx->lengthLow == 0) {
            ++ctx->lengthHigh;
            if (ctx->lengthHigh == 0) ctx->corrupted = kSha1Null;  // message too long
        }
        if (ctx->messageBlockIndex == 64) Sha1ProcessMessageBlock(ctx);
    }
    return kSha1Success;
}

int Sha1Result(Sha1Context* ctx, uint8_t digest[20]) {
    if (ctx == nullptr || digest == nullptr) return kSha1Null;
    if (ctx->corrupted) return ctx->corrupted;

    // Padding alters the hash, so it runs once; a repeated call just writes the same digest again.
    if (!ctx->computed) {
        Sha1PadMessage(ctx);
        std::memset(ctx->messageBlock, 0, sizeof ctx->messageBlock);  // the message may be secret
        ctx->lengthLow = 0;
        ctx->lengthHigh = 0;
        ctx->computed = 1;
    }
    for (int i = 0; i < 5; ++i) StoreBe32(digest + 4 * i, ctx->intermediateHash[i]);
    return kSha1Success;
}

// The digest is written only after the whole message has been read, so both may be the same
// buffer.
int Sha1(const uint8_t* message, uint32_t length, uint8_t digest[20]) {
    Sha1Context ctx;
    int rc = Sha1Reset(&ctx);
    if (rc == kSha1Success) rc = Sha1Input(&ctx, message, length);
    if (rc == kSha1Success) rc = Sha1Result(&ctx, digest);
    return rc;
}
