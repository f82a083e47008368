#pragma once

#include <cstdint>

#include "crypto/digest/sha256.h"

// HMAC-SHA-256 as RFC 2104 defines it: block 64 bytes, inner pad 0x36, outer pad 0x5C.
// Keys up to 64 bytes are zero-padded (the suite uses 32-byte keys); longer keys are first
// hashed, as the RFC says. The context holds key-derived pads: wipe it with HmacSha256Clear.

struct HmacSha256Context {
    Sha256Context inner;
    uint8_t outerPad[64];
};

void HmacSha256Starts(HmacSha256Context* ctx, const uint8_t* key, uint32_t keyLength);
void HmacSha256Update(HmacSha256Context* ctx, const uint8_t* input, uint32_t length);
// Writes the 32-byte code; the context must be started again before it is reused.
void HmacSha256Finish(HmacSha256Context* ctx, uint8_t output[32]);
void HmacSha256Clear(HmacSha256Context* ctx);

void HmacSha256(const uint8_t* key, uint32_t keyLength, const uint8_t* input, uint32_t length,
                uint8_t output[32]);
