// AES-NI paths; compiled for the AES and SSSE3 instructions and called only when the CPU has them.
#include "crypto/aes/aes_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include "crypto/aes/aes_ni_rounds.h"

using namespace aesni;

namespace {

// ByRounds picks R from the context's round count (10, 12 or 14). The round keys are loaded and
// byte-swapped again on each call, so one call over many blocks costs less than many calls over
// one.
template <int R>
struct EncryptBlockOp {
    static void Run(const AesContext* ctx, const uint8_t* input, uint8_t* output) {
        const RoundKeys<R> rk(ctx->encKeys);
        Store(output, Encrypt(rk, Load(input)));
    }
};

template <int R>
struct DecryptBlockOp {
    static void Run(const AesContext* ctx, const uint8_t* input, uint8_t* output) {
        // The aesdec instructions work with the equivalent inverse cipher: the last encryption
        // round key comes first and the middle ones have gone through InvMixColumns. decKeys must
        // hold that form; encKeys cannot stand in for it.
        const RoundKeys<R> rk(ctx->decKeys);
        Store(output, Decrypt(rk, Load(input)));
    }
};

template <int R>
struct CbcEncryptOp {
    static void Run(const AesContext* ctx, uint8_t* iv, const uint8_t* input, uint8_t* output, size_t blocks) {
        const RoundKeys<R> rk(ctx->encKeys);
        __m128i chain = Load(iv);
        for (size_t b = 0; b < blocks; ++b, input += 16, output += 16) {
            // Each block needs the ciphertext before it, so encryption cannot use parallel lanes.
            // The input is loaded before the store, which keeps in-place runs correct.
            chain = Encrypt(rk, _mm_xor_si128(Load(input), chain));
            Store(output, chain);
        }
        // The last ciphertext block becomes the caller's iv, so a following call continues the
        // chain. With zero blocks the iv goes back unchanged.
        Store(iv, chain);
    }
};

template <int R>
struct CbcDecryptOp {
    static void Run(const AesContext* ctx, uint8_t* iv, const uint8_t* input, uint8_t* output, size_t blocks) {
        const RoundKeys<R> rk(ctx->decKeys);
        __m128i chain = Load(iv);
        constexpr int kLanes = 8; // independent blocks in flight: CBC decryption has no chain
        // Whole batches of eight go first and the single-block loop takes the rest: 19 blocks make
        // two batches and three single blocks.
        for (; blocks >= kLanes; blocks -= kLanes, input += 16 * kLanes, output += 16 * kLanes) {
            __m128i x[kLanes];
#pragma GCC unroll 8
            for (int i = 0; i < kLanes; ++i) x[i] = _mm_xor_si128(Load(input + 16 * i), rk.k[0]);
#pragma GCC unroll 14
            // Round r goes over all eight lanes before round r + 1, so the CPU can start one lane
            // while the previous ones are still in its pipeline.
            for (int r = 1; r < R; ++r) {
#pragma GCC unroll 8
                for (int i = 0; i < kLanes; ++i) x[i] = _mm_aesdec_si128(x[i], rk.k[r]);
            }
#pragma GCC unroll 8
            for (int i = 0; i < kLanes; ++i) x[i] = _mm_aesdeclast_si128(x[i], rk.k[R]);
            // Chain with the ciphertext, all of it read before the first store (input may be output).
            __m128i c[kLanes];
            // c[i] is the ciphertext in front of block i. For lane 0 that is the iv or the last
            // block of the previous batch.
            c[0] = chain;
#pragma GCC unroll 8
            for (int i = 1; i < kLanes; ++i) c[i] = Load(input + 16 * (i - 1));
            chain = Load(input + 16 * (kLanes - 1));
#pragma GCC unroll 8
            for (int i = 0; i < kLanes; ++i) Store(output + 16 * i, _mm_xor_si128(x[i], c[i]));
        }
        for (; blocks > 0; --blocks, input += 16, output += 16) {
            // Kept in a register because the store may overwrite it, and the next block still
            // needs it as its chain.
            const __m128i c = Load(input);
            Store(output, _mm_xor_si128(Decrypt(rk, c), chain));
            chain = c;
        }
        Store(iv, chain);
    }
};

} // namespace

void AesEncryptBlockNi(const AesContext* ctx, const uint8_t input[16], uint8_t output[16]) {
    ByRounds<EncryptBlockOp>(ctx->rounds, ctx, input, output);
}

void AesDecryptBlockNi(const AesContext* ctx, const uint8_t input[16], uint8_t output[16]) {
    ByRounds<DecryptBlockOp>(ctx->rounds, ctx, input, output);
}

void AesCbcEncryptNi(const AesContext* ctx, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                     size_t blocks) {
    ByRounds<CbcEncryptOp>(ctx->rounds, ctx, iv, input, output, blocks);
}

void AesCbcDecryptNi(const AesContext* ctx, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                     size_t blocks) {
    ByRounds<CbcDecryptOp>(ctx->rounds, ctx, iv, input, output, blocks);
}

#else // no x86: the dispatchers never call these

#include <cstdlib>

// Aborting keeps a wrong dispatch from returning with the output untouched.
void AesEncryptBlockNi(const AesContext*, const uint8_t*, uint8_t*) { std::abort(); }
void AesDecryptBlockNi(const AesContext*, const uint8_t*, uint8_t*) { std::abort(); }
void AesCbcEncryptNi(const AesContext*, uint8_t*, const uint8_t*, uint8_t*, size_t) { std::abort(); }
void AesCbcDecryptNi(const AesContext*, uint8_t*, const uint8_t*, uint8_t*, size_t) { std::abort(); }

#endif
