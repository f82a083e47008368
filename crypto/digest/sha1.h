#pragma once

#include <cstdint>

// SHA-1 as RFC 3174 defines it, with that RFC's interface and status codes, over a context
// record the caller owns. No allocation and no global state.

inline constexpr uint32_t kSha1DigestSize = 20;

enum Sha1Status : int {
    kSha1Success = 0,
    kSha1Null = 1,          // null context or argument; also a message over 2^64 - 1 bits
    kSha1InputTooLong = 2,  // listed by the RFC, never returned (overflow reports kSha1Null)
    kSha1StateError = 3,    // input after the digest was computed
};

struct Sha1Context {
    uint32_t intermediateHash[5];  // H0..H4
    uint32_t lengthLow;            // message length in bits
    uint32_t lengthHigh;
    int16_t messageBlockIndex;     // bytes in messageBlock, 0..63 between calls
    uint8_t messageBlock[64];
    int computed;                  // the digest has been computed; no more input
    int corrupted;                 // 0, or the status code every later call returns
};

int Sha1Reset(Sha1Context* ctx);
int Sha1Input(Sha1Context* ctx, const uint8_t* message, uint32_t length);
int Sha1Result(Sha1Context* ctx, uint8_t digest[20]);

// One-shot convenience; returns the status of the calls above.
int Sha1(const uint8_t* message, uint32_t length, uint8_t digest[20]);
