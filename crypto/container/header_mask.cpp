/*
 * Turns the salt into four chained 20-byte mask blocks, XORs these over the fixed header bytes,
 * and carries the chain on from the fourth block over the name. DeriveHeaderMask must have
 * succeeded before either Apply function uses the keys. Both Apply functions change the bytes in
 * place.
 */
#include "crypto/container/header_mask.h"

#include <cstring>

#include "crypto/digest/sha1.h"

namespace {

constexpr uint32_t kBlock = kSha1DigestSize;

// `times` successive SHA-1 applications, each over the previous 20-byte result.
bool Sha1Chain(const uint8_t start[kBlock], uint32_t times, uint8_t out[kBlock]) {
    uint8_t current[kBlock];
    std::memcpy(current, start, kBlock);
    for (uint32_t i = 0; i < times; ++i) {
        if (Sha1(current, kBlock, current) != kSha1Success) return false;
    }
    std::memcpy(out, current, kBlock);
    return true;
}

} // namespace

bool DeriveHeaderMask(const uint8_t salt[16], HeaderMaskKeys* keys) {
    uint8_t start[kBlock];
    std::memcpy(start, salt, 16);
    std::memset(start + 16, kHeaderMaskFill, 4);
    uint8_t* k1 = keys->fixed;
    uint8_t* k2 = k1 + kBlock;
    uint8_t* k3 = k2 + kBlock;
    uint8_t* k4 = k3 + kBlock;
    // The && order matters: K2 needs K1, and K3 and K4 both start from K2.
    return Sha1Chain(start, kHeaderMaskChain1, k1) && Sha1Chain(k1, kHeaderMaskChain2, k2) &&
           Sha1Chain(k2, 1, k3) && Sha1Chain(k2, kHeaderMaskChain3, k4);
}

void ApplyFixedMask(const HeaderMaskKeys& keys, uint8_t* bytes, uint32_t count) {
    if (count > kHeaderMaskFixedBytes) count = kHeaderMaskFixedBytes;
    for (uint32_t i = 0; i < count; ++i) bytes[i] ^= keys.fixed[i];
}

bool ApplyNameMask(const HeaderMaskKeys& keys, uint8_t* bytes, uint32_t length) {
    uint8_t block[kBlock];
    const uint8_t* previous = keys.fixed + 3 * kBlock; // K4
    for (uint32_t at = 0; at < length; at += kBlock) {
        if (!Sha1Chain(previous, kHeaderMaskChain4, block)) return false;
        // The last block may be cut short: length 50 takes 20, 20 and 10 bytes.
        const uint32_t n = length - at < kBlock ? length - at : kBlock;
        for (uint32_t j = 0; j < n; ++j) bytes[at + j] ^= block[j];
        // Sha1Chain copies its start before writing out, so block can serve as both.
        previous = block;
    }
    return true;
}
