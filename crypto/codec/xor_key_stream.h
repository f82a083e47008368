#pragma once

#include <array>
#include <cstdint>

#include "crypto/keys/key_material.h"
#include "crypto/random/sfmt.h"

// The key stream of the older container payloads (read only): bytes of the per-file key table
// taken along 512 index ranges that the container's generator run draws after its key shuffle.

inline constexpr int kXorKeyRangeCount = 512;

// Indexes [Low, High) into the per-file key table; Low < High.
struct XorKeyRange {
    uint16_t Low;
    uint16_t High;
};

// One range from two draws, each taken as its low 16 bits; an equal pair becomes (1, 2).
XorKeyRange MakeXorKeyRange(uint32_t firstDraw, uint32_t secondDraw);

class XorKeyStream {
public:
    // Draws the 512 ranges from `rng`, which stands right after the per-file table's shuffle.
    // `perFileTable` must outlive the stream.
    XorKeyStream(Sfmt19937& rng, const uint8_t* perFileTable);
    // For tests and the fixtures: a stream over given ranges.
    XorKeyStream(const std::array<XorKeyRange, kXorKeyRangeCount>& ranges, const uint8_t* perFileTable);

    // The key byte of the next payload byte. The ranges are walked in the order 0, 0, 1, 2, ...,
    // 511, 0, 1, ...: range 0 is in force at the start and is loaded again when it runs out.
    uint8_t Next() {
        if (current_ == end_) LoadNextRange();
        return table_[current_++];
    }
    // XORs `count` bytes in place with the next key bytes.
    void Apply(uint8_t* bytes, size_t count);

private:
    void LoadNextRange();

    std::array<XorKeyRange, kXorKeyRangeCount> ranges_;
    const uint8_t* table_;
    uint32_t current_;
    uint32_t end_;
    uint32_t nextRange_ = 0;
};
