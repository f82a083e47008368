/*
 * Chains 16-byte blocks in CBC mode, choosing on each call between the processor's AES
 * instructions and the portable loops. The portable loops keep the chaining value in the caller's
 * iv after every block, so 5 blocks in one call equal 2 and then 3 with the same iv.
 */
#include "crypto/aes/aes_cbc.h"

#include <cstring>

#include "crypto/aes/aes_kernels.h"
#include "crypto/aes/cpu_features.h"

void AesCbcEncryptPortable(const AesContext* ctx, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                           size_t blocks) {
    for (size_t b = 0; b < blocks; ++b, input += 16, output += 16) {
        uint8_t block[16];
        for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(input[i] ^ iv[i]);
        // The cipher writes straight into iv, which makes it both this block's ciphertext and the
        // value the next plaintext block is XORed with.
        AesEncryptBlockPortable(ctx, block, iv);
        std::memcpy(output, iv, 16);
    }
}

void AesCbcDecryptPortable(const AesContext* ctx, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                           size_t blocks) {
    for (size_t b = 0; b < blocks; ++b, input += 16, output += 16) {
        uint8_t cipher[16], plain[16];
        std::memcpy(cipher, input, 16); // input may be the output buffer
        AesDecryptBlockPortable(ctx, cipher, plain);
        for (int i = 0; i < 16; ++i) output[i] = static_cast<uint8_t>(plain[i] ^ iv[i]);
        // The chaining value moves on only after the XOR above has used the previous one.
        std::memcpy(iv, cipher, 16);
    }
}

void AesCbcEncrypt(const AesContext* ctx, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                   size_t blocks) {
    if (GetCpuFeatures().aes)
        AesCbcEncryptNi(ctx, iv, input, output, blocks);
    else
        AesCbcEncryptPortable(ctx, iv, input, output, blocks);
}

void AesCbcDecrypt(const AesContext* ctx, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                   size_t blocks) {
    if (GetCpuFeatures().aes)
        AesCbcDecryptNi(ctx, iv, input, output, blocks);
    else
        AesCbcDecryptPortable(ctx, iv, input, output, blocks);
}
