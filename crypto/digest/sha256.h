#pragma once

#include <cstdint>

// SHA-256 as FIPS 180-2 defines it, over a context record the caller owns.
// No allocation and no global state: any number of threads may hash at once.

inline constexpr uint32_t kSha256DigestSize = 32;
inline constexpr uint32_t kSha256BlockSize = 64;

struct Sha256Context {
    uint32_t count[2];  // bytes hashed so far: low word, high word
    uint32_t state[8];  // H0..H7
    uint8_t buffer[64]; // the incomplete block (count mod 64 bytes)
};

void Sha256Starts(Sha256Context* ctx);
void Sha256Update(Sha256Context* ctx, const uint8_t* input, uint32_t length);
// Writes the digest; the context must be started again before it is reused.
void Sha256Finish(Sha256Context* ctx, uint8_t output[32]);
// Compression of one 64-byte block: the single place every block goes through.
void Sha256Process(Sha256Context* ctx, const uint8_t block[64]);

// One-shot convenience over the three calls above.
void Sha256(const uint8_t* input, uint32_t length, uint8_t output[32]);
