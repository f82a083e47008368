#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/aes/aes.h"
#include "crypto/digest/sha256.h"

// CBC runs whose ciphertext also goes into a SHA-256 context (the running HMAC of a stream).
// The results equal AesCbcEncrypt then Sha256Update over the output, or Sha256Update over the
// input then AesCbcDecrypt; with AES-NI and SHA extensions the two run interleaved.
// iv carries the chaining value across calls. Input and output may be the same buffer.
void AesCbcEncryptHash(const AesContext* aes, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                       size_t blocks, Sha256Context* sha);
void AesCbcHashDecrypt(const AesContext* aes, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                       size_t blocks, Sha256Context* sha);
