/*
 * Turns generator draws into index ranges and XORs payload bytes with the table bytes those ranges
 * select. The position carries over from one Apply call to the next, so slices must come in
 * payload order.
 */
#include "crypto/codec/xor_key_stream.h"

XorKeyRange MakeXorKeyRange(uint32_t firstDraw, uint32_t secondDraw) {
    const uint16_t a = static_cast<uint16_t>(firstDraw);
    const uint16_t b = static_cast<uint16_t>(secondDraw);
    // Next reads right after loading a range without testing it again, so an empty range would run
    // past its end.
    if (a == b) return XorKeyRange{1, 2};
    return a < b ? XorKeyRange{a, b} : XorKeyRange{b, a};
}

XorKeyStream::XorKeyStream(Sfmt19937& rng, const uint8_t* perFileTable) : table_(perFileTable) {
    for (auto& range : ranges_) {
        const uint32_t first = rng.SfmtGenRand32();
        const uint32_t second = rng.SfmtGenRand32();
        range = MakeXorKeyRange(first, second);
    }
    current_ = ranges_[0].Low;
    end_ = ranges_[0].High;
}

XorKeyStream::XorKeyStream(const std::array<XorKeyRange, kXorKeyRangeCount>& ranges,
                           const uint8_t* perFileTable)
    : ranges_(ranges), table_(perFileTable), current_(ranges[0].Low), end_(ranges[0].High) {}

void XorKeyStream::LoadNextRange() {
    // Wraps after range 511, so a long payload reuses the ranges.
    if (nextRange_ == kXorKeyRangeCount) nextRange_ = 0;
    current_ = ranges_[nextRange_].Low;
    end_ = ranges_[nextRange_].High;
    ++nextRange_;
}

void XorKeyStream::Apply(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) bytes[i] ^= Next();
}
