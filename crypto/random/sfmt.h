#pragma once

#include <cstddef>
#include <cstdint>

// SIMD-oriented Fast Mersenne Twister, 19937-bit parameter set.
// Stored containers depend on its exact output, its init-by-array seeding and the shuffle below.
//
// One object per run: each user seeds its own generator immediately before the draws that
// depend on the seed, so runs on different threads can never interleave. An object is used by
// one thread at a time.

inline constexpr char kSfmtIdString[] = "SFMT-19937:122-18-1-11-1:dfffffef-ddfecb7f-bffaffff-bffffff6";

class Sfmt19937 {
public:
    static constexpr int kWords = 624;  // 156 words of 128 bits, as 32-bit words in index order

    Sfmt19937() = default;
    Sfmt19937(const Sfmt19937&) = delete;
    Sfmt19937& operator=(const Sfmt19937&) = delete;
    // Generator state is key-derived: wiped when the object goes.
    ~Sfmt19937();

    // The only seeding: discards the whole previous state. count may be 0 (words may then be null).
    void SfmtInitByArray(const uint32_t* words, uint32_t count);
    // Next 32-bit output; the first draw after seeding regenerates the block. Drawing from an
    // unseeded object is a caller fault; it yields the output of an all-zero state.
    uint32_t SfmtGenRand32();
    // Random source of the key shuffle: the low 16 bits of one draw; the argument is ignored.
    uint32_t SfmtShuffleRng(uint32_t ignored);

    bool IsSeeded() const { return seeded_; }

private:
    void SfmtGenRandAll();
    void PeriodCertification();

    uint32_t state_[kWords] = {};
    int index_ = kWords;
    bool seeded_ = false;
};

// Computes the next block of 624 outputs from the previous one, in place: with 128-bit vector
// instructions where the build has them, else as the plain form does. Both give the same words.
void SfmtRegenerate(uint32_t state[Sfmt19937::kWords]);
// The plain form, the reference the vector form is held to.
void SfmtRegenerateScalar(uint32_t state[Sfmt19937::kWords]);

// Shuffles table[0..n) in place: for i = 1..n-1, j = SfmtShuffleRng() mod (i + 1), swap.
// Exactly n - 1 draws (one also when j == i); a table of 0 or 1 bytes makes none. This is the
// order stored containers depend on: a library shuffle gives another permutation.
void SfmtShuffle(Sfmt19937& rng, uint8_t* table, size_t n);
