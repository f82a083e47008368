#pragma once

#include <cstdint>

// The C runtime's rand/srand sequence of the Windows toolchain (a 32-bit linear congruential
// generator giving 15-bit values), held per object so that concurrent container writers never
// share a generator and every platform draws the same filler.
class CrtRand {
public:
    explicit CrtRand(uint32_t seed = 1) : state_(seed) {}
    void Seed(uint32_t seed) { state_ = seed; }
    // 0 to 0x7FFF.
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    uint32_t state_;
};
