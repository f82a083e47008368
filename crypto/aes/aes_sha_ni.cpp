// CBC encryption or decryption fused with SHA-256 of the ciphertext. CBC encryption is one
// serial chain of AES rounds and SHA-256 another; interleaving the two instruction streams
// lets the CPU run both at once instead of one after the other.
#include "crypto/aes/aes_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include "crypto/aes/aes_ni_rounds.h"
#include "crypto/digest/sha256_ni_rounds.h"

using namespace aesni;

namespace {

// Applies the AES rounds [From, To) of one block.
template <int From, int To, int R>
inline __m128i EncRounds(const RoundKeys<R>& rk, __m128i x) {
#pragma GCC unroll 14
    for (int r = From; r < To; ++r) x = _mm_aesenc_si128(x, rk.k[r]);
    return x;
}

template <int R>
struct EncryptHashOp {
    // Hashes group j - 1 while group j is encrypted: step g of the hash carries a quarter of the
    // rounds of block g / 4 of the group.
    static void Run(const AesContext* ctx, uint8_t* iv, const uint8_t* input, uint8_t* output, size_t groups,
                    uint32_t* h) {
        if (groups == 0) return;
        const RoundKeys<R> rk(ctx->encKeys);
        __m128i chain = Load(iv);
        sha256ni::State s = sha256ni::Load(h);
        for (int b = 0; b < 4; ++b) {
            chain = Encrypt(rk, _mm_xor_si128(Load(input + 16 * b), chain));
            Store(output + 16 * b, chain);
        }
        for (size_t j = 1; j < groups; ++j) {
            const uint8_t* src = input + 64 * j;
            uint8_t* dst = output + 64 * j;
            __m128i x = chain;
            sha256ni::CompressBlock(s, dst - 64, [&](auto step) {
                constexpr int g = decltype(step)::value;
                constexpr int block = g / 4, quarter = g % 4;
                constexpr int from = 1 + quarter * (R - 1) / 4, to = 1 + (quarter + 1) * (R - 1) / 4;
                if constexpr (quarter == 0) x = _mm_xor_si128(_mm_xor_si128(Load(src + 16 * block), chain), rk.k[0]);
                x = EncRounds<from, to>(rk, x);
                if constexpr (quarter == 3) {
                    chain = _mm_aesenclast_si128(x, rk.k[R]);
                    Store(dst + 16 * block, chain);
                }
            });
        }
        sha256ni::CompressBlock(s, output + 64 * (groups - 1), [](auto) {});
        sha256ni::Store(s, h);
        Store(iv, chain);
    }
};

template <int R>
struct HashDecryptOp {
    // Hashes each group of ciphertext while its four blocks are decrypted side by side: step g
    // of the hash carries round g + 1 of the four blocks, the last step their final round.
    static void Run(const AesContext* ctx, uint8_t* iv, const uint8_t* input, uint8_t* output, size_t groups,
                    uint32_t* h) {
        const RoundKeys<R> rk(ctx->decKeys);
        __m128i chain = Load(iv);
        sha256ni::State s = sha256ni::Load(h);
        for (size_t j = 0; j < groups; ++j) {
            const uint8_t* src = input + 64 * j;
            uint8_t* dst = output + 64 * j;
            __m128i x[4];
            sha256ni::CompressBlock(s, src, [&](auto step) {
                constexpr int g = decltype(step)::value;
                if constexpr (g == 0) {
#pragma GCC unroll 4
                    for (int i = 0; i < 4; ++i) x[i] = _mm_xor_si128(Load(src + 16 * i), rk.k[0]);
                }
                if constexpr (g < R - 1) {
#pragma GCC unroll 4
                    for (int i = 0; i < 4; ++i) x[i] = _mm_aesdec_si128(x[i], rk.k[g + 1]);
                } else if constexpr (g == R - 1) {
                    // All ciphertext is read before the first store: input may be output.
                    const __m128i c0 = Load(src), c1 = Load(src + 16), c2 = Load(src + 32), c3 = Load(src + 48);
                    Store(dst, _mm_xor_si128(_mm_aesdeclast_si128(x[0], rk.k[R]), chain));
                    Store(dst + 16, _mm_xor_si128(_mm_aesdeclast_si128(x[1], rk.k[R]), c0));
                    Store(dst + 32, _mm_xor_si128(_mm_aesdeclast_si128(x[2], rk.k[R]), c1));
                    Store(dst + 48, _mm_xor_si128(_mm_aesdeclast_si128(x[3], rk.k[R]), c2));
                    chain = c3;
                }
            });
        }
        sha256ni::Store(s, h);
        Store(iv, chain);
    }
};

} // namespace

void AesCbcEncryptHashNi(const AesContext* ctx, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                         size_t groups, uint32_t state[8]) {
    ByRounds<EncryptHashOp>(ctx->rounds, ctx, iv, input, output, groups, state);
}

void AesCbcHashDecryptNi(const AesContext* ctx, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                         size_t groups, uint32_t state[8]) {
    ByRounds<HashDecryptOp>(ctx->rounds, ctx, iv, input, output, groups, state);
}

#else

#include <cstdlib>

void AesCbcEncryptHashNi(const AesContext*, uint8_t*, const uint8_t*, uint8_t*, size_t, uint32_t*) { std::abort(); }
void AesCbcHashDecryptNi(const AesContext*, uint8_t*, const uint8_t*, uint8_t*, size_t, uint32_t*) { std::abort(); }

#endif
