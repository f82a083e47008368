#include "crypto/aes/aes.h"

#include <mutex>

#include "crypto/aes/aes_kernels.h"
#include "crypto/digest/byte_order.h"
#include "crypto/aes/cpu_features.h"

namespace {

// Process-wide tables, built once at the first AesSetKey and only read afterwards.
struct AesTables {
    uint8_t fsb[256];      // forward S-box
    uint8_t rsb[256];      // inverse S-box
    uint32_t ft[4][256];   // forward rounds: SubBytes + MixColumns, ft[n] = ft[0] rotated right 8n
    uint32_t rt[4][256];   // inverse rounds: InvSubBytes + InvMixColumns
    uint32_t kt[4][256];   // InvMixColumns of one round-key byte: kt[n][x] = rt[n][fsb[x]]
    uint32_t rcon[10];     // round constants in the high byte
};

AesTables g_tables;
std::once_flag g_tablesOnce;

uint8_t XTime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00)); }

void AesGenTables() {
    // Powers and logarithms of the generator 3 in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
    uint8_t pow[256];
    uint8_t log[256] = {};
    uint8_t x = 1;
    for (int i = 0; i < 256; ++i) {
        pow[i] = x;
        log[x] = static_cast<uint8_t>(i);
        x = static_cast<uint8_t>(x ^ XTime(x));
    }
    auto mul = [&](uint8_t a, uint8_t b) -> uint32_t {
        return (a && b) ? pow[(log[a] + log[b]) % 255] : 0;
    };

    AesTables& t = g_tables;
    x = 1;
    for (int i = 0; i < 10; ++i) {
        t.rcon[i] = uint32_t{x} << 24;
        x = XTime(x);
    }

    // S-box: multiplicative inverse followed by the affine transformation with 0x63.
    t.fsb[0] = 0x63;
    t.rsb[0x63] = 0;
    for (int i = 1; i < 256; ++i) {
        uint8_t inv = pow[255 - log[i]];
        uint8_t s = inv;
        for (int r = 1; r <= 4; ++r) s ^= static_cast<uint8_t>((inv << r) | (inv >> (8 - r)));
        s ^= 0x63;
        t.fsb[i] = s;
        t.rsb[s] = static_cast<uint8_t>(i);
    }

    for (int i = 0; i < 256; ++i) {
        const uint8_t s = t.fsb[i];
        const uint32_t f = (mul(2, s) << 24) | (uint32_t{s} << 16) | (uint32_t{s} << 8) | mul(3, s);
        const uint8_t r = t.rsb[i];
        const uint32_t v = (mul(14, r) << 24) | (mul(9, r) << 16) | (mul(13, r) << 8) | mul(11, r);
        t.ft[0][i] = f;
        t.rt[0][i] = v;
        for (int n = 1; n < 4; ++n) {
            t.ft[n][i] = Rotr32(f, 8 * n);
            t.rt[n][i] = Rotr32(v, 8 * n);
        }
    }
    for (int n = 0; n < 4; ++n)
        for (int i = 0; i < 256; ++i) t.kt[n][i] = t.rt[n][t.fsb[i]];
}

// Every thread waits here until the tables are complete; none reads a half-built table.
const AesTables& Tables() {
    std::call_once(g_tablesOnce, AesGenTables);
    return g_tables;
}

uint32_t SubWord(const AesTables& t, uint32_t w) {
    return (uint32_t{t.fsb[w >> 24]} << 24) | (uint32_t{t.fsb[(w >> 16) & 0xFF]} << 16) |
           (uint32_t{t.fsb[(w >> 8) & 0xFF]} << 8) | uint32_t{t.fsb[w & 0xFF]};
}

uint32_t InvMixColumnsWord(const AesTables& t, uint32_t w) {
    return t.kt[0][w >> 24] ^ t.kt[1][(w >> 16) & 0xFF] ^ t.kt[2][(w >> 8) & 0xFF] ^ t.kt[3][w & 0xFF];
}

} // namespace

int AesSetKey(AesContext* ctx, const uint8_t* key, int keyBits) {
    const AesTables& t = Tables();
    int nk;
    switch (keyBits) {
    case 128: nk = 4; break;
    case 192: nk = 6; break;
    case 256: nk = 8; break;
    default: return 1;
    }
    const int rounds = nk + 6;
    const int words = 4 * (rounds + 1);
    uint32_t* ek = ctx->encKeys;
    for (int i = 0; i < nk; ++i) ek[i] = LoadBe32(key + 4 * i);
    for (int i = nk; i < words; ++i) {
        uint32_t temp = ek[i - 1];
        if (i % nk == 0)
            temp = SubWord(t, Rotl32(temp, 8)) ^ t.rcon[i / nk - 1];
        else if (nk == 8 && i % nk == 4)
            temp = SubWord(t, temp);
        ek[i] = ek[i - nk] ^ temp;
    }

    // Equivalent inverse cipher: the encryption keys in reverse order, the inner ones passed
    // through InvMixColumns.
    uint32_t* dk = ctx->decKeys;
    for (int j = 0; j < 4; ++j) {
        dk[j] = ek[4 * rounds + j];
        dk[4 * rounds + j] = ek[j];
    }
    for (int r = 1; r < rounds; ++r)
        for (int j = 0; j < 4; ++j) dk[4 * r + j] = InvMixColumnsWord(t, ek[4 * (rounds - r) + j]);
    ctx->rounds = rounds;
    return 0;
}

namespace {

// The table-driven rounds, one body for both directions: output word j of a round takes its
// four bytes from words j, j + shift, j + 2 and j + 3·shift (ShiftRows is shift 1, its inverse
// shift 3).
template <int Shift>
void CipherBlock(const uint32_t (&table)[4][256], const uint8_t (&sbox)[256], const uint32_t* rk, int rounds,
                 const uint8_t input[16], uint8_t output[16]) {
    uint32_t x[4], y[4];
    for (int j = 0; j < 4; ++j) x[j] = LoadBe32(input + 4 * j) ^ rk[j];
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        for (int j = 0; j < 4; ++j)
            y[j] = table[0][x[j] >> 24] ^ table[1][(x[(j + Shift) & 3] >> 16) & 0xFF] ^
                   table[2][(x[(j + 2) & 3] >> 8) & 0xFF] ^ table[3][x[(j + 3 * Shift) & 3] & 0xFF] ^ rk[j];
        for (int j = 0; j < 4; ++j) x[j] = y[j];
    }
    rk += 4;
    for (int j = 0; j < 4; ++j) {
        y[j] = ((uint32_t{sbox[x[j] >> 24]} << 24) | (uint32_t{sbox[(x[(j + Shift) & 3] >> 16) & 0xFF]} << 16) |
                (uint32_t{sbox[(x[(j + 2) & 3] >> 8) & 0xFF]} << 8) | uint32_t{sbox[x[(j + 3 * Shift) & 3] & 0xFF]}) ^
               rk[j];
    }
    for (int j = 0; j < 4; ++j) StoreBe32(output + 4 * j, y[j]);
}

} // namespace

// A context only exists after AesSetKey, so the tables are built.
void AesEncryptBlockPortable(const AesContext* ctx, const uint8_t input[16], uint8_t output[16]) {
    CipherBlock<1>(g_tables.ft, g_tables.fsb, ctx->encKeys, ctx->rounds, input, output);
}

void AesDecryptBlockPortable(const AesContext* ctx, const uint8_t input[16], uint8_t output[16]) {
    CipherBlock<3>(g_tables.rt, g_tables.rsb, ctx->decKeys, ctx->rounds, input, output);
}

void AesEncryptBlock(const AesContext* ctx, const uint8_t input[16], uint8_t output[16]) {
    if (GetCpuFeatures().aes)
        AesEncryptBlockNi(ctx, input, output);
    else
        AesEncryptBlockPortable(ctx, input, output);
}

void AesDecryptBlock(const AesContext* ctx, const uint8_t input[16], uint8_t output[16]) {
    if (GetCpuFeatures().aes)
        AesDecryptBlockNi(ctx, input, output);
    else
        AesDecryptBlockPortable(ctx, input, output);
}
