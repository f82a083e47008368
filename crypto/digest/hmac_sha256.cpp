/*
 * Runs the inner hash while the message arrives and the outer hash only at the end. Starts absorbs
 * the inner pad at once and keeps the outer pad in the context until Finish needs it. Call Starts,
 * then Update as often as needed, then Finish and Clear.
 */
#include "crypto/digest/hmac_sha256.h"

#include <cstring>

#include "crypto/keys/secure_zero.h"

void HmacSha256Starts(HmacSha256Context* ctx, const uint8_t* key, uint32_t keyLength) {
    // The zeros are the key padding: a 3-byte key leaves 61 of them, a hashed long key 32.
    uint8_t block[64] = {};
    if (keyLength > 64) {
        Sha256(key, keyLength, block);
    } else if (keyLength > 0) {
        std::memcpy(block, key, keyLength);
    }

    uint8_t innerPad[64];
    for (int i = 0; i < 64; ++i) {
        innerPad[i] = static_cast<uint8_t>(block[i] ^ 0x36);
        ctx->outerPad[i] = static_cast<uint8_t>(block[i] ^ 0x5C);
    }
    Sha256Starts(&ctx->inner);
    // The pad is exactly one block, so the message begins on a block boundary.
    Sha256Update(&ctx->inner, innerPad, 64);

    SecureZero(block, sizeof block);
    SecureZero(innerPad, sizeof innerPad);
}

void HmacSha256Update(HmacSha256Context* ctx, const uint8_t* input, uint32_t length) {
    Sha256Update(&ctx->inner, input, length);
}

void HmacSha256Finish(HmacSha256Context* ctx, uint8_t output[32]) {
    uint8_t innerDigest[32];
    Sha256Finish(&ctx->inner, innerDigest);

    Sha256Context outer;
    Sha256Starts(&outer);
    Sha256Update(&outer, ctx->outerPad, 64);
    Sha256Update(&outer, innerDigest, 32);
    Sha256Finish(&outer, output);

    SecureZero(innerDigest, sizeof innerDigest);
    SecureZero(&outer, sizeof outer);
}

void HmacSha256Clear(HmacSha256Context* ctx) { SecureZero(ctx, sizeof *ctx); }

void HmacSha256(const uint8_t* key, uint32_t keyLength, const uint8_t* input, uint32_t length,
                uint8_t output[32]) {
    HmacSha256Context ctx;
    HmacSha256Starts(&ctx, key, keyLength);
    HmacSha256Update(&ctx, input, length);
    HmacSha256Finish(&ctx, output);
    HmacSha256Clear(&ctx);
}
