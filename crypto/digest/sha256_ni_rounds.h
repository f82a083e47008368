#pragma once

// SHA-256 compression with the SHA extensions, cut into its sixteen four-round steps so that a
// caller can slot independent work (AES rounds) between them and keep both units busy.
// Include only from sources compiled for the instructions (*_ni.cpp).

#include <immintrin.h>

#include <cstdint>
#include <utility>

namespace sha256ni {

alignas(16) inline const uint32_t kRoundConstants[64] = {
    0x428A2F98u, 0x71374491u, 0xB5C0FBCFu, 0xE9B5DBA5u, 0x3956C25Bu, 0x59F111F1u, 0x923F82A4u, 0xAB1C5ED5u,
    0xD807AA98u, 0x12835B01u, 0x243185BEu, 0x550C7DC3u, 0x72BE5D74u, 0x80DEB1FEu, 0x9BDC06A7u, 0xC19BF174u,
    0xE49B69C1u, 0xEFBE4786u, 0x0FC19DC6u, 0x240CA1CCu, 0x2DE92C6Fu, 0x4A7484AAu, 0x5CB0A9DCu, 0x76F988DAu,
    0x983E5152u, 0xA831C66Du, 0xB00327C8u, 0xBF597FC7u, 0xC6E00BF3u, 0xD5A79147u, 0x06CA6351u, 0x14292967u,
    0x27B70A85u, 0x2E1B2138u, 0x4D2C6DFCu, 0x53380D13u, 0x650A7354u, 0x766A0ABBu, 0x81C2C92Eu, 0x92722C85u,
    0xA2BFE8A1u, 0xA81A664Bu, 0xC24B8B70u, 0xC76C51A3u, 0xD192E819u, 0xD6990624u, 0xF40E3585u, 0x106AA070u,
    0x19A4C116u, 0x1E376C08u, 0x2748774Cu, 0x34B0BCB5u, 0x391C0CB3u, 0x4ED8AA4Au, 0x5B9CCA4Fu, 0x682E6FF3u,
    0x748F82EEu, 0x78A5636Fu, 0x84C87814u, 0x8CC70208u, 0x90BEFFFAu, 0xA4506CEBu, 0xBEF9A3F7u, 0xC67178F2u,
};

// The instructions keep the hash value as (A, B, E, F) and (C, D, G, H).
struct State {
    __m128i abef;
    __m128i cdgh;
};

inline State Load(const uint32_t h[8]) {
    const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
    return {_mm_alignr_epi8(dcba, efgh, 8), _mm_blend_epi16(efgh, dcba, 0xF0)};
}

inline void Store(const State& s, uint32_t h[8]) {
    const __m128i feba = _mm_shuffle_epi32(s.abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(s.cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// Rounds 4g to 4g+3 of one block; m is the message schedule in a ring of four registers.
template <int G>
inline void Step(State& s, __m128i (&m)[4], const uint8_t* block) {
    __m128i& cur = m[G & 3];
    if constexpr (G < 4) {
        const __m128i byteSwap = _mm_set_epi64x(0x0C0D0E0F08090A0BLL, 0x0405060700010203LL);
        cur = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * G)), byteSwap);
    }
    __m128i msg = _mm_add_epi32(cur, _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants) + G));
    s.cdgh = _mm_sha256rnds2_epu32(s.cdgh, s.abef, msg);
    if constexpr (G >= 3 && G < 15) {
        // Words 4(G+1).. finish the partial sum that sha256msg1 began two steps ago.
        __m128i& next = m[(G + 1) & 3];
        next = _mm_add_epi32(next, _mm_alignr_epi8(cur, m[(G + 3) & 3], 4));
        next = _mm_sha256msg2_epu32(next, cur);
    }
    msg = _mm_shuffle_epi32(msg, 0x0E);
    s.abef = _mm_sha256rnds2_epu32(s.abef, s.cdgh, msg);
    if constexpr (G >= 1 && G < 13) m[(G + 3) & 3] = _mm_sha256msg1_epu32(m[(G + 3) & 3], cur);
}

template <class Between, int... G>
inline void Steps(State& s, __m128i (&m)[4], const uint8_t* block, Between& between,
                  std::integer_sequence<int, G...>) {
    ((Step<G>(s, m, block), between(std::integral_constant<int, G>{})), ...);
}

// Compresses one 64-byte block; between(step) runs after each of the sixteen steps.
template <class Between>
inline void CompressBlock(State& s, const uint8_t* block, Between&& between) {
    const State saved = s;
    __m128i m[4];
    Steps(s, m, block, between, std::make_integer_sequence<int, 16>{});
    s.abef = _mm_add_epi32(s.abef, saved.abef);
    s.cdgh = _mm_add_epi32(s.cdgh, saved.cdgh);
}

} // namespace sha256ni
