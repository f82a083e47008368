/*
 * Hashes a byte stream in 64-byte blocks, holding back an incomplete block in the context until
 * more input or the padding completes it. Sha256Update passes full blocks to Sha256Process, which
 * picks the compression for the CPU; Sha256Finish sends the padding and the bit length through
 * Sha256Update as if they were message bytes. Sha256Starts must come first, because the other
 * calls rely on its initial state and zero count.
 */
#include "crypto/digest/sha256.h"

#include <cstring>

#include "crypto/digest/byte_order.h"
#include "crypto/aes/cpu_features.h"
#include "crypto/digest/sha256_kernels.h"

// Portable compression, rounds written out; the message schedule is computed as rounds need it
// (a 16-word window), so key derivation's long digest chains stay cheap.
void Sha256CompressPortable(uint32_t state[8], const uint8_t block[64]) {
    uint32_t W[16];
    for (int t = 0; t < 16; ++t) W[t] = LoadBe32(block + 4 * t);

#define S0(x) (Rotr32(x, 2) ^ Rotr32(x, 13) ^ Rotr32(x, 22))
#define S1(x) (Rotr32(x, 6) ^ Rotr32(x, 11) ^ Rotr32(x, 25))
#define s0(x) (Rotr32(x, 7) ^ Rotr32(x, 18) ^ ((x) >> 3))
#define s1(x) (Rotr32(x, 17) ^ Rotr32(x, 19) ^ ((x) >> 10))
// Takes the bit of y where x is 1 and the bit of z where x is 0, with one operation fewer than the
// textbook form.
#define CH(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MAJ(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
// Slot t mod 16 still holds word t-16, so += supplies that term of the schedule. SCHED(16) updates
// W[0] from W[14], W[9] and W[1]. Each word overwrites one that later rounds no longer need, so
// the calls must run in rising order of t.
#define SCHED(t) \
    (W[(t) & 15] += s1(W[((t) - 2) & 15]) + W[((t) - 7) & 15] + s0(W[((t) - 15) & 15]))
// Changes only d and h, which become the new e and a. The argument w must appear exactly once in
// the body, since SCHED modifies W each time it is evaluated.
#define ROUND(a, b, c, d, e, f, g, h, k, w)                 \
    do {                                                    \
        uint32_t t1 = (h) + S1(e) + CH(e, f, g) + (k) + (w); \
        uint32_t t2 = S0(a) + MAJ(a, b, c);                 \
        (d) += t1;                                          \
        (h) = t1 + t2;                                      \
    } while (0)

    uint32_t A = state[0], B = state[1], C = state[2], D = state[3];
    uint32_t E = state[4], F = state[5], G = state[6], H = state[7];

    // Instead of moving eight variables after each round, the next call shifts the names by one
    // place. After round 0 the new a sits in H and the new e in D, just where the second call
    // expects them. Every eight rounds the names are back in their starting order.
    ROUND(A, B, C, D, E, F, G, H, 0x428A2F98u, W[0]);
    ROUND(H, A, B, C, D, E, F, G, 0x71374491u, W[1]);
    ROUND(G, H, A, B, C, D, E, F, 0xB5C0FBCFu, W[2]);
    ROUND(F, G, H, A, B, C, D, E, 0xE9B5DBA5u, W[3]);
    ROUND(E, F, G, H, A, B, C, D, 0x3956C25Bu, W[4]);
    ROUND(D, E, F, G, H, A, B, C, 0x59F111F1u, W[5]);
    ROUND(C, D, E, F, G, H, A, B, 0x923F82A4u, W[6]);
    ROUND(B, C, D, E, F, G, H, A, 0xAB1C5ED5u, W[7]);
    ROUND(A, B, C, D, E, F, G, H, 0xD807AA98u, W[8]);
    ROUND(H, A, B, C, D, E, F, G, 0x12835B01u, W[9]);
    ROUND(G, H, A, B, C, D, E, F, 0x243185BEu, W[10]);
    ROUND(F, G, H, A, B, C, D, E, 0x550C7DC3u, W[11]);
    ROUND(E, F, G, H, A, B, C, D, 0x72BE5D74u, W[12]);
    ROUND(D, E, F, G, H, A, B, C, 0x80DEB1FEu, W[13]);
    ROUND(C, D, E, F, G, H, A, B, 0x9BDC06A7u, W[14]);
    ROUND(B, C, D, E, F, G, H, A, 0xC19BF174u, W[15]);
    // From here on, the schedule word is computed inside the round that uses it, replacing the
    // block's own words one at a time.
    ROUND(A, B, C, D, E, F, G, H, 0xE49B69C1u, SCHED(16));
    ROUND(H, A, B, C, D, E, F, G, 0xEFBE4786u, SCHED(17));
    ROUND(G, H, A, B, C, D, E, F, 0x0FC19DC6u, SCHED(18));
    ROUND(F, G, H, A, B, C, D, E, 0x240CA1CCu, SCHED(19));
    ROUND(E, F, G, H, A, B, C, D, 0x2DE92C6Fu, SCHED(20));
    ROUND(D, E, F, G, H, A, B, C, 0x4A7484AAu, SCHED(21));
    ROUND(C, D, E, F, G, H, A, B, 0x5CB0A9DCu, SCHED(22));
    ROUND(B, C, D, E, F, G, H, A, 0x76F988DAu, SCHED(23));
    ROUND(A, B, C, D, E, F, G, H, 0x983E5152u, SCHED(24));
    ROUND(H, A, B, C, D, E, F, G, 0xA831C66Du, SCHED(25));
    ROUND(G, H, A, B, C, D, E, F, 0xB00327C8u, SCHED(26));
    ROUND(F, G, H, A, B, C, D, E, 0xBF597FC7u, SCHED(27));
    ROUND(E, F, G, H, A, B, C, D, 0xC6E00BF3u, SCHED(28));
    ROUND(D, E, F, G, H, A, B, C, 0xD5A79147u, SCHED(29));
    ROUND(C, D, E, F, G, H, A, B, 0x06CA6351u, SCHED(30));
    ROUND(B, C, D, E, F, G, H, A, 0x14292967u, SCHED(31));
    ROUND(A, B, C, D, E, F, G, H, 0x27B70A85u, SCHED(32));
    ROUND(H, A, B, C, D, E, F, G, 0x2E1B2138u, SCHED(33));
    ROUND(G, H, A, B, C, D, E, F, 0x4D2C6DFCu, SCHED(34));
    ROUND(F, G, H, A, B, C, D, E, 0x53380D13u, SCHED(35));
    ROUND(E, F, G, H, A, B, C, D, 0x650A7354u, SCHED(36));
    ROUND(D, E, F, G, H, A, B, C, 0x766A0ABBu, SCHED(37));
    ROUND(C, D, E, F, G, H, A, B, 0x81C2C92Eu, SCHED(38));
    ROUND(B, C, D, E, F, G, H, A, 0x92722C85u, SCHED(39));
    ROUND(A, B, C, D, E, F, G, H, 0xA2BFE8A1u, SCHED(40));
    ROUND(H, A, B, C, D, E, F, G, 0xA81A664Bu, SCHED(41));
    ROUND(G, H, A, B, C, D, E, F, 0xC24B8B70u, SCHED(42));
    ROUND(F, G, H, A, B, C, D, E, 0xC76C51A3u, SCHED(43));
    ROUND(E, F, G, H, A, B, C, D, 0xD192E819u, SCHED(44));
    ROUND(D, E, F, G, H, A, B, C, 0xD6990624u, SCHED(45));
    ROUND(C, D, E, F, G, H, A, B, 0xF40E3585u, SCHED(46));
    ROUND(B, C, D, E, F, G, H, A, 0x106AA070u, SCHED(47));
    ROUND(A, B, C, D, E, F, G, H, 0x19A4C116u, SCHED(48));
    ROUND(H, A, B, C, D, E, F, G, 0x1E376C08u, SCHED(49));
    ROUND(G, H, A, B, C, D, E, F, 0x2748774Cu, SCHED(50));
    ROUND(F, G, H, A, B, C, D, E, 0x34B0BCB5u, SCHED(51));
    ROUND(E, F, G, H, A, B, C, D, 0x391C0CB3u, SCHED(52));
    ROUND(D, E, F, G, H, A, B, C, 0x4ED8AA4Au, SCHED(53));
    ROUND(C, D, E, F, G, H, A, B, 0x5B9CCA4Fu, SCHED(54));
    ROUND(B, C, D, E, F, G, H, A, 0x682E6FF3u, SCHED(55));
    ROUND(A, B, C, D, E, F, G, H, 0x748F82EEu, SCHED(56));
    ROUND(H, A, B, C, D, E, F, G, 0x78A5636Fu, SCHED(57));
    ROUND(G, H, A, B, C, D, E, F, 0x84C87814u, SCHED(58));
    ROUND(F, G, H, A, B, C, D, E, 0x8CC70208u, SCHED(59));
    ROUND(E, F, G, H, A, B, C, D, 0x90BEFFFAu, SCHED(60));
    ROUND(D, E, F, G, H, A, B, C, 0xA4506CEBu, SCHED(61));
    ROUND(C, D, E, F, G, H, A, B, 0xBEF9A3F7u, SCHED(62));
    ROUND(B, C, D, E, F, G, H, A, 0xC67178F2u, SCHED(63));

#undef ROUND
#undef SCHED
#undef MAJ
#undef CH
#undef s1
#undef s0
#undef S1
#undef S0

    // 64 rounds are eight full turns of the names, so A to H match state[0] to state[7] again.
    // Adding the old state keeps the compression from being run backwards.
    state[0] += A; state[1] += B; state[2] += C; state[3] += D;
    state[4] += E; state[5] += F; state[6] += G; state[7] += H;
}

void Sha256Starts(Sha256Context* ctx) {
    ctx->count[0] = 0;
    ctx->count[1] = 0;
    ctx->state[0] = 0x6A09E667u;
    ctx->state[1] = 0xBB67AE85u;
    ctx->state[2] = 0x3C6EF372u;
    ctx->state[3] = 0xA54FF53Au;
    ctx->state[4] = 0x510E527Fu;
    ctx->state[5] = 0x9B05688Cu;
    ctx->state[6] = 0x1F83D9ABu;
    ctx->state[7] = 0x5BE0CD19u;
}

// Every block of every caller passes through here, so a faster compression for CPUs that
// have one needs to be chosen in this function only.
void Sha256Process(Sha256Context* ctx, const uint8_t block[64]) {
    // Both versions take and leave the state in the same H0 to H7 order. Where the build is not
    // for x86, Sha256CompressNi aborts, so the flag must be false there.
    if (GetCpuFeatures().sha)
        Sha256CompressNi(ctx->state, block, 1);
    else
        Sha256CompressPortable(ctx->state, block);
}

void Sha256Update(Sha256Context* ctx, const uint8_t* input, uint32_t length) {
    // Also keeps a null input with length 0 away from memcpy.
    if (length == 0) return;

    uint32_t left = ctx->count[0] & 0x3F;
    uint32_t fill = 64 - left;

    ctx->count[0] += length;
    // A sum smaller than what was added has wrapped: 0xFFFFFFF0 + 0x20 gives 0x10, so the high
    // word takes a carry.
    if (ctx->count[0] < length) ++ctx->count[1];

    // Completes a block begun by an earlier call. With 60 bytes held and 10 arriving, 4 fill the
    // buffer, it is compressed, and the other 6 go to its front below. If the input is too short
    // to fill it, left stays as it is and the bytes are appended.
    if (left != 0 && length >= fill) {
        std::memcpy(ctx->buffer + left, input, fill);
        Sha256Process(ctx, ctx->buffer);
        input += fill;
        length -= fill;
        left = 0;
    }
    // Whole blocks are compressed straight from the input, without a copy through the buffer.
    while (length >= 64) {
        Sha256Process(ctx, input);
        input += 64;
        length -= 64;
    }
    if (length > 0) std::memcpy(ctx->buffer + left, input, length);
}

void Sha256Finish(Sha256Context* ctx, uint8_t output[32]) {
    static const uint8_t kPadding[64] = {0x80};

    // Bit length = count * 8, taken before the padding changes the count.
    uint32_t high = (ctx->count[0] >> 29) | (ctx->count[1] << 3);
    // The three bits shifted out here are the ones high picks up: 2^29 bytes give high 1 and low
    // 0.
    uint32_t low = ctx->count[0] << 3;
    uint8_t lengthBytes[8];
    StoreBe32(lengthBytes, high);
    StoreBe32(lengthBytes + 4, low);

    uint32_t last = ctx->count[0] & 0x3F;
    // Pads to 56 mod 64, leaving 8 bytes for the length. With 3 bytes pending padn is 53; with 56
    // pending it is 64, which spills into another block. It is never 0, so the 0x80 marker is
    // always written, and never more than kPadding holds.
    uint32_t padn = (last < 56) ? (56 - last) : (120 - last);
    Sha256Update(ctx, kPadding, padn);
    // These 8 bytes end exactly on a block boundary, so the last block is compressed here and the
    // state is final.
    Sha256Update(ctx, lengthBytes, 8);

    for (int i = 0; i < 8; ++i) StoreBe32(output + 4 * i, ctx->state[i]);
}

void Sha256(const uint8_t* input, uint32_t length, uint8_t output[32]) {
    Sha256Context ctx;
    Sha256Starts(&ctx);
    Sha256Update(&ctx, input, length);
    Sha256Finish(&ctx, output);
}
