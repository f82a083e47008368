/*
 * Generates the SFMT-19937 sequence in blocks of 624 words and shuffles byte tables with it.
 * Seeding mixes the caller's words into the state, corrects its parity if needed and marks the
 * block as used up, so the first draw runs the recursion before a word is handed out. Later draws
 * read the block in index order and regenerate it in place after the last word. The scalar and
 * SSE2 recursions have to agree bit for bit, since the build decides which one runs.
 */
#include "crypto/random/sfmt.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

#include "crypto/keys/secure_zero.h"

namespace {

constexpr int kN = Sfmt19937::kWords / 4;  // 156 128-bit words
// Counted in 128-bit words: word i is combined with word i + 122, modulo 156.
constexpr int kPos1 = 122;
constexpr int kSl1 = 18;
constexpr int kSl2 = 1;  // bytes
constexpr int kSr1 = 11;
constexpr int kSr2 = 1;  // bytes
constexpr uint32_t kMask[4] = {0xdfffffefu, 0xddfecb7fu, 0xbffaffffu, 0xbffffff6u};
constexpr uint32_t kParity[4] = {0x00000001u, 0x00000000u, 0x00000000u, 0x13c9e684u};

// 128-bit shifts by whole bytes of a little-endian word held as four 32-bit words.
void LeftShift128(uint32_t out[4], const uint32_t in[4], int bytes) {
    uint64_t th = (uint64_t{in[3]} << 32) | in[2];
    uint64_t tl = (uint64_t{in[1]} << 32) | in[0];
    // The top bytes of the low half carry into the high half. `bytes` must be 1 to 7, because 0 or
    // 8 would make a 64-bit shift count reach 64, which is undefined.
    uint64_t oh = (th << (bytes * 8)) | (tl >> (64 - bytes * 8));
    uint64_t ol = tl << (bytes * 8);
    out[0] = static_cast<uint32_t>(ol);
    out[1] = static_cast<uint32_t>(ol >> 32);
    out[2] = static_cast<uint32_t>(oh);
    out[3] = static_cast<uint32_t>(oh >> 32);
}

void RightShift128(uint32_t out[4], const uint32_t in[4], int bytes) {
    uint64_t th = (uint64_t{in[3]} << 32) | in[2];
    uint64_t tl = (uint64_t{in[1]} << 32) | in[0];
    uint64_t oh = th >> (bytes * 8);
    uint64_t ol = (tl >> (bytes * 8)) | (th << (64 - bytes * 8));
    out[0] = static_cast<uint32_t>(ol);
    out[1] = static_cast<uint32_t>(ol >> 32);
    out[2] = static_cast<uint32_t>(oh);
    out[3] = static_cast<uint32_t>(oh >> 32);
}

// r = a ^ (a << 8·SL2) ^ ((b >> SR1) & MSK) ^ (c >> 8·SR2) ^ (d << SL1), per the parameter set.
void Recursion(uint32_t r[4], const uint32_t a[4], const uint32_t b[4], const uint32_t c[4],
               const uint32_t d[4]) {
    // Both byte shifts are taken before r is written, because the regeneration passes the same
    // word as r and a.
    uint32_t x[4], y[4];
    LeftShift128(x, a, kSl2);
    RightShift128(y, c, kSr2);
    for (int k = 0; k < 4; ++k) r[k] = a[k] ^ x[k] ^ ((b[k] >> kSr1) & kMask[k]) ^ y[k] ^ (d[k] << kSl1);
}

// Mix1 serves the additive first pass of the seeding and Mix2 the XOR second pass; the products
// wrap modulo 2^32.
inline uint32_t Mix1(uint32_t x) { return (x ^ (x >> 27)) * 1664525u; }
inline uint32_t Mix2(uint32_t x) { return (x ^ (x >> 27)) * 1566083941u; }

}  // namespace

Sfmt19937::~Sfmt19937() { SecureZero(state_, sizeof state_); }

void SfmtRegenerateScalar(uint32_t state[Sfmt19937::kWords]) {
    uint32_t* w = state;
    // r1 and r2 start as the last two words of the old block and then follow the two newest
    // results.
    const uint32_t* r1 = w + 4 * (kN - 2);
    const uint32_t* r2 = w + 4 * (kN - 1);
    int i = 0;
    // For the first 34 words (156 - 122) the partner i + 122 still holds the old block.
    for (; i < kN - kPos1; ++i) {
        Recursion(w + 4 * i, w + 4 * i, w + 4 * (i + kPos1), r1, r2);
        r1 = r2;
        r2 = w + 4 * i;
    }
    // From i = 34 on, the partner i - 34 was already rewritten in this pass, so the words must be
    // computed in ascending order.
    for (; i < kN; ++i) {
        Recursion(w + 4 * i, w + 4 * i, w + 4 * (i + kPos1 - kN), r1, r2);
        r1 = r2;
        r2 = w + 4 * i;
    }
}

#if defined(__SSE2__)
namespace {

// The recursion on whole 128-bit words: byte shifts of the word, bit shifts of its 32-bit lanes.
inline __m128i VectorRecursion(__m128i a, __m128i b, __m128i c, __m128i d, __m128i mask) {
    const __m128i x = _mm_slli_si128(a, kSl2);
    const __m128i y = _mm_srli_si128(c, kSr2);
    const __m128i z = _mm_and_si128(_mm_srli_epi32(b, kSr1), mask);
    const __m128i v = _mm_slli_epi32(d, kSl1);
    return _mm_xor_si128(_mm_xor_si128(_mm_xor_si128(a, x), _mm_xor_si128(z, y)), v);
}

}  // namespace

void SfmtRegenerate(uint32_t state[Sfmt19937::kWords]) {
    __m128i* w = reinterpret_cast<__m128i*>(state);
    const __m128i mask = _mm_set_epi32(static_cast<int>(kMask[3]), static_cast<int>(kMask[2]),
                                       static_cast<int>(kMask[1]), static_cast<int>(kMask[0]));
    // Unaligned loads and stores, because an array of uint32_t promises only 4-byte alignment.
    __m128i r1 = _mm_loadu_si128(w + kN - 2);
    __m128i r2 = _mm_loadu_si128(w + kN - 1);
    int i = 0;
    for (; i < kN - kPos1; ++i) {
        const __m128i r = VectorRecursion(_mm_loadu_si128(w + i), _mm_loadu_si128(w + i + kPos1), r1, r2, mask);
        _mm_storeu_si128(w + i, r);
        r1 = r2;
        r2 = r;
    }
    for (; i < kN; ++i) {
        const __m128i r = VectorRecursion(_mm_loadu_si128(w + i), _mm_loadu_si128(w + i + kPos1 - kN), r1, r2, mask);
        _mm_storeu_si128(w + i, r);
        r1 = r2;
        r2 = r;
    }
}
#else
void SfmtRegenerate(uint32_t state[Sfmt19937::kWords]) { SfmtRegenerateScalar(state); }
#endif

void Sfmt19937::SfmtGenRandAll() { SfmtRegenerate(state_); }

// Makes the parity of the state bits chosen by kParity odd, the condition that guarantees the
// generator's full period.
void Sfmt19937::PeriodCertification() {
    uint32_t inner = 0;
    for (int i = 0; i < 4; ++i) inner ^= state_[i] & kParity[i];
    // Folding by 16, 8, 4, 2 and 1 gathers the parity of all 32 bits in bit 0.
    for (int shift = 16; shift > 0; shift >>= 1) inner ^= inner >> shift;
    if (inner & 1) return;
    // Even parity: flip the lowest set parity bit, in the first word that has one.
    for (int i = 0; i < 4; ++i) {
        // kParity[0] is 1, so the first test already matches and only bit 0 of state_[0] flips.
        for (uint32_t bit = 1; bit != 0; bit <<= 1) {
            if (bit & kParity[i]) {
                state_[i] ^= bit;
                return;
            }
        }
    }
}

void Sfmt19937::SfmtInitByArray(const uint32_t* words, uint32_t count) {
    constexpr uint32_t kSize = kWords;
    constexpr uint32_t kLag = 11;
    constexpr uint32_t kMid = (kSize - kLag) / 2;  // 306
    uint32_t* s = state_;

    std::memset(s, 0x8b, sizeof state_);
    // 64-bit so a count near 2^32 cannot wrap.
    const uint64_t total = (uint64_t{count} + 1 > kSize) ? uint64_t{count} + 1 : kSize;

    uint32_t r = Mix1(s[0] ^ s[kMid] ^ s[kSize - 1]);
    s[kMid] += r;
    // Mixing in the count separates arrays that differ only in trailing zeros: {1} and {1, 0}
    // would otherwise give the same state.
    r += count;
    s[kMid + kLag] += r;
    s[0] = r;

    uint32_t i = 1;
    uint64_t j = 0;
    const uint64_t rest = total - 1;
    for (; j < rest; ++j) {
        r = Mix1(s[i] ^ s[(i + kMid) % kSize] ^ s[(i + kSize - 1) % kSize]);
        s[(i + kMid) % kSize] += r;
        // With five seed words, the first five of the 623 rounds add a word and the other 618 add
        // only i. With 1,024 words there are 1,024 rounds and i wraps, so no word is left out.
        r += (j < count ? words[j] : 0u) + i;
        s[(i + kMid + kLag) % kSize] += r;
        s[i] = r;
        i = (i + 1) % kSize;
    }
    // i carries on from the first pass: 0 after 623 rounds, 401 after 1,024.
    for (uint32_t k = 0; k < kSize; ++k) {
        r = Mix2(s[i] + s[(i + kMid) % kSize] + s[(i + kSize - 1) % kSize]);
        s[(i + kMid) % kSize] ^= r;
        r -= i;
        s[(i + kMid + kLag) % kSize] ^= r;
        s[i] = r;
        i = (i + 1) % kSize;
    }

    // Marks the block as used up, so the raw seeded state is never handed out as output.
    index_ = kWords;
    PeriodCertification();
    seeded_ = true;
}

uint32_t Sfmt19937::SfmtGenRand32() {
    if (index_ >= kWords) {
        SfmtGenRandAll();
        index_ = 0;
    }
    return state_[index_++];
}

uint32_t Sfmt19937::SfmtShuffleRng(uint32_t /*ignored*/) { return SfmtGenRand32() & 0xFFFFu; }

void SfmtShuffle(Sfmt19937& rng, uint8_t* table, size_t n) {
    for (size_t i = 1; i < n; ++i) {
        // j runs from 0 to i, so an entry may stay in place: a draw of 5 at i = 2 gives j = 2. The
        // 16-bit source reaches every index of a table of up to 65,536 bytes.
        size_t j = rng.SfmtShuffleRng(static_cast<uint32_t>(i + 1)) % (i + 1);
        std::swap(table[i], table[j]);
    }
}
