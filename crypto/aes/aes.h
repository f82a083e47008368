#pragma once

#include <cstdint>

// The AES block cipher of FIPS-197 for 128-, 192- and 256-bit keys, on single 16-byte blocks.
// Modes of operation belong to the callers (see aes_cbc.h for the CBC runs of the stream).
// Contexts belong to their callers; the process-wide tables are built once and then only read,
// so any number of threads encrypt and decrypt at once.

struct AesContext {
    uint32_t encKeys[64]; // expanded key, words big-endian; 4 * (rounds + 1) are used
    uint32_t decKeys[64]; // round keys of the equivalent inverse cipher
    int rounds;           // 10, 12 or 14
};

// 0, or 1 for a key size other than 128, 192 or 256 bits (the context is then left as it was).
int AesSetKey(AesContext* ctx, const uint8_t* key, int keyBits);

// Input and output may be the same buffer: the whole input is read before the output is written.
void AesEncryptBlock(const AesContext* ctx, const uint8_t input[16], uint8_t output[16]);
void AesDecryptBlock(const AesContext* ctx, const uint8_t input[16], uint8_t output[16]);
