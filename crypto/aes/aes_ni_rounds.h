#pragma once

// AES-NI building blocks shared by the CPU-instruction kernels. Include only from sources
// compiled for the instructions (*_ni.cpp).

#include <immintrin.h>

#include <cstdint>

#include "crypto/aes/aes.h"

namespace aesni {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The context keeps round keys as big-endian words; the instructions want the key bytes in
// order, so every 32-bit lane is byte-swapped once when the keys are loaded.
template <int Rounds>
struct RoundKeys {
    __m128i k[Rounds + 1];
    explicit RoundKeys(const uint32_t* words) {
        const __m128i swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
#pragma GCC unroll 15
        for (int i = 0; i <= Rounds; ++i)
            k[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * i)), swap);
    }
};

template <int Rounds>
inline __m128i Encrypt(const RoundKeys<Rounds>& rk, __m128i b) {
    b = _mm_xor_si128(b, rk.k[0]);
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; ++r) b = _mm_aesenc_si128(b, rk.k[r]);
    return _mm_aesenclast_si128(b, rk.k[Rounds]);
}

template <int Rounds>
inline __m128i Decrypt(const RoundKeys<Rounds>& rk, __m128i b) {
    b = _mm_xor_si128(b, rk.k[0]);
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; ++r) b = _mm_aesdec_si128(b, rk.k[r]);
    return _mm_aesdeclast_si128(b, rk.k[Rounds]);
}

// Calls Op<rounds>::Run(args...) so that every kernel is compiled fully unrolled for its key
// size; AesSetKey only ever sets 10, 12 or 14 rounds.
template <template <int> class Op, class... Args>
inline void ByRounds(int rounds, Args... args) {
    switch (rounds) {
    case 10: Op<10>::Run(args...); break;
    case 12: Op<12>::Run(args...); break;
    default: Op<14>::Run(args...); break;
    }
}

} // namespace aesni
