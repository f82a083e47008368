#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/aes/aes.h"

// The two implementations behind the AES entry points: the table-driven rounds (always there)
// and the AES-NI instructions (call only when GetCpuFeatures().aes). Both give identical
// results; the dispatchers in aes.cpp and aes_cbc.cpp choose. Tests call each one directly.

void AesEncryptBlockPortable(const AesContext* ctx, const uint8_t input[16], uint8_t output[16]);
void AesDecryptBlockPortable(const AesContext* ctx, const uint8_t input[16], uint8_t output[16]);
void AesCbcEncryptPortable(const AesContext* ctx, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                           size_t blocks);
void AesCbcDecryptPortable(const AesContext* ctx, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                           size_t blocks);

void AesEncryptBlockNi(const AesContext* ctx, const uint8_t input[16], uint8_t output[16]);
void AesDecryptBlockNi(const AesContext* ctx, const uint8_t input[16], uint8_t output[16]);
void AesCbcEncryptNi(const AesContext* ctx, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                     size_t blocks);
void AesCbcDecryptNi(const AesContext* ctx, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                     size_t blocks);

// CBC with SHA-256 over the ciphertext, run interleaved (AES-NI and SHA extensions both needed).
// They work in groups of four blocks (64 bytes, one SHA-256 block) and update the hash value
// `state` only; the caller keeps the byte count. Input and output may be the same buffer.
void AesCbcEncryptHashNi(const AesContext* ctx, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                         size_t groups, uint32_t state[8]);
void AesCbcHashDecryptNi(const AesContext* ctx, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                         size_t groups, uint32_t state[8]);
