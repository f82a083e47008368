#pragma once

// Pieces shared by the AES stream's writer and reader.

#include <cstddef>
#include <cstdint>

#include "crypto/aes/aes.h"
#include "crypto/digest/hmac_sha256.h"
#include "crypto/codec/progress.h"

namespace aes_stream {

inline constexpr uint8_t kMagic[3] = {'A', 'E', 'S'};
inline constexpr uint8_t kVersion = 2;
inline constexpr size_t kHeadSize = 5;
inline constexpr size_t kKeyBlockSize = 48; // data IV (16) and data key (32)
inline constexpr size_t kMacSize = 32;
// The program steps its progress display only for streams above this many bytes.
inline constexpr uint64_t kProgressAbove = 5000000;

// The keys and running codes of one stream; wiped when it goes.
struct Secrets {
    AesContext aes;
    HmacSha256Context hmac;
    uint8_t outerKey[32];
    uint8_t keyBlock[kKeyBlockSize];
    uint8_t mac[kMacSize];
    Secrets() = default;
    Secrets(const Secrets&) = delete;
    Secrets& operator=(const Secrets&) = delete;
    ~Secrets();
};

// K = SHA-256(salt, 16 zero bytes, per-file key table).
void ComputeOuterKey(const uint8_t salt[16], const uint8_t* keyTable, uint32_t keyTableLength, uint8_t key[32]);

// Sets the cipher key and starts the HMAC under the same 32 bytes.
void UseKey(Secrets& s, const uint8_t key[32]);

// step = floor(floor(total / 100) / 16) * 16: the progress display moves about a hundred times.
inline uint64_t ProgressStep(uint64_t total) { return total / 100 / 16 * 16; }

// Steps the display for every multiple of step in (before, after], as block-by-block calls of
// StepCryptProgress would.
void StepProgressRange(IProgressSink* progress, uint64_t total, uint64_t step, uint64_t before, uint64_t after,
                       uint64_t progressAbove = kProgressAbove);

// Compares two codes in time independent of where they differ.
bool SameMac(const uint8_t* a, const uint8_t* b);

} // namespace aes_stream
