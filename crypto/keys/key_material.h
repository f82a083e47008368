#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "crypto/random/sfmt.h"

// Key material of the password road and the per-file key table. Everything here is
// deterministic: stored containers open only if every byte below is reproduced exactly.
// These functions hold no state of their own; CImageCodec keeps the material of the loaded key.

inline constexpr size_t kKeySeedBlockSize = 4096;
inline constexpr size_t kKeyTableSize = 65536;
inline constexpr size_t kKeyCheckSize = 20;
inline constexpr size_t kPasswordHashTextLength = 64;  // hex digits of the password's SHA-256
inline constexpr size_t kContainerSaltSize = 16;

// The loaded key. All zero means no key. Wiped when destroyed: it is password-equivalent.
struct KeyMaterial {
    std::array<uint8_t, kKeySeedBlockSize> KeySeedBlock{};  // never holds 0 once built
    std::array<uint8_t, kKeyTableSize> KeyTable{};
    std::array<uint8_t, kKeyCheckSize> KeyCheck{};
    bool KeyTableIsV1 = false;  // KeyTable and KeyCheck hold the version-1 variant

    KeyMaterial() = default;
    KeyMaterial(const KeyMaterial&) = default;
    KeyMaterial& operator=(const KeyMaterial&) = default;
    ~KeyMaterial();
    void Clear();
};

// How the seed block becomes the generator's 1,024 seed words.
enum class KeyTableForm {
    Normal,    // the 4,096 bytes as little-endian words
    Version1,  // byte 4·i repeated in all four bytes of word i (containers of header version 1)
};

// Reads exactly 64 hexadecimal digits (either case) as 32 bytes, first pair first.
// Anything else (null, another length, a non-hex character) is refused with false.
bool ParsePasswordHashText(const char* text, uint8_t digest[32]);

// The 2,048 seed words of the password road: D1..D256 with Dk = SHA-256(Dk-1), D0 the password
// digest, concatenated and read as little-endian words.
std::vector<uint32_t> PasswordSeedWords(const uint8_t digest[32]);
// The same from the digest's 64 hexadecimal digits; false (and no words) for any other text.
bool PasswordSeedWordsFromText(const char* hashText, std::vector<uint32_t>* words);

// Fills a seed block from a seeded generator: SHA-1 of 40 low draw bytes at a time, zero bytes
// replaced by 0xFF, 205 digests of which the last gives its first 16 bytes. 0, or -1 when a
// digest fails.
int FillKeySeedBlock(Sfmt19937& rng, uint8_t seedBlock[kKeySeedBlockSize]);

// KeyCheck and KeyTable from a seed block. A block whose first ten bytes are zero (the no-key
// state) zeroes the table, leaves the check alone and gives -1; a failed digest gives -1.
int DeriveKeyTableInto(const uint8_t seedBlock[kKeySeedBlockSize], KeyTableForm form,
                       uint8_t keyTable[kKeyTableSize], uint8_t keyCheck[kKeyCheckSize]);

// Seed words of a container's generator runs: w0..w3 from the salt (version 1: salt byte 4·i
// repeated; other versions: big-endian salt words), w4 the header's SeedWord.
void ContainerSeedWords(const uint8_t salt[kContainerSaltSize], uint8_t headerVersion, uint32_t seedWord,
                        uint32_t words[5]);

// The per-file key table: seeds `rng` with the container's five words, copies `keyTable` to
// `perFileTable` and shuffles the copy. `rng` is left right after the 65,535 shuffle draws; the
// XOR decoders continue drawing from it.
void BuildPerFileKeyTable(const uint8_t keyTable[kKeyTableSize], const uint8_t salt[kContainerSaltSize],
                          uint8_t headerVersion, uint32_t seedWord, Sfmt19937& rng,
                          uint8_t perFileTable[kKeyTableSize]);
