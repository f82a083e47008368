#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/aes/aes.h"

// CBC runs over whole 16-byte blocks with the fastest implementation the CPU allows.
// iv holds the chaining value on entry and the last ciphertext block on return, so a long
// stream may be processed in pieces. Input and output may be the same buffer.
void AesCbcEncrypt(const AesContext* ctx, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                   size_t blocks);
void AesCbcDecrypt(const AesContext* ctx, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                   size_t blocks);
