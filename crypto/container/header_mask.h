#pragma once

#include <cstdint>

// The masking of a container header: an XOR key stream made of SHA-1 chains that start from the
// container's salt. It depends on the salt alone, so a wrong password still unmasks the header
// (and then shows as a key check that differs).
//
// These values are part of the container format. The program and the self-extractor read and
// write headers with them; containers written with them can only be read with them.
inline constexpr uint32_t kHeaderMaskChain1 = 7; // SHA-1 applications from the start block to K1
inline constexpr uint32_t kHeaderMaskChain2 = 5; // from K1 to K2
inline constexpr uint32_t kHeaderMaskChain3 = 3; // from K2 to K4
inline constexpr uint32_t kHeaderMaskChain4 = 2; // from K4 to V1, and from each V block to the next
inline constexpr uint8_t kHeaderMaskFill = 0x9B; // the 4 bytes behind the salt in the start block

inline constexpr uint32_t kHeaderMaskFixedStart = 17; // header offset of the first masked byte
inline constexpr uint32_t kHeaderMaskFixedBytes = 80; // K1..K4, 20 bytes each

struct HeaderMaskKeys {
    uint8_t fixed[kHeaderMaskFixedBytes]; // K1 | K2 | K3 | K4
};

// Derives the key stream of the fixed part from the salt; false when a digest step failed.
bool DeriveHeaderMask(const uint8_t salt[16], HeaderMaskKeys* keys);
// XORs `count` bytes (at most 80) that start at header offset 17. Masking and unmasking are one.
void ApplyFixedMask(const HeaderMaskKeys& keys, uint8_t* bytes, uint32_t count);
// XORs the name and the extension records (header offset 97 on, `length` bytes) with their key
// stream; false when a digest step failed.
bool ApplyNameMask(const HeaderMaskKeys& keys, uint8_t* bytes, uint32_t length);
