/*
 * Hashes the password bytes with SHA-256 and writes the digest as hexadecimal text that
 * ParsePasswordHashText accepts, then wipes the digest and the hash context.
 */
#include "crypto/keys/password_hash.h"

#include "crypto/digest/sha256.h"
#include "crypto/keys/secure_zero.h"

void HashPassword(const char* password, size_t length, char output[kPasswordHashTextLength + 1]) {
    static const char kDigits[] = "0123456789abcdef";
    uint8_t digest[32];
    Sha256Context ctx;
    Sha256Starts(&ctx);
    Sha256Update(&ctx, reinterpret_cast<const uint8_t*>(password), static_cast<uint32_t>(length));
    Sha256Finish(&ctx, digest);
    for (size_t i = 0; i < sizeof digest; ++i) {
        // The high half goes first: 0x3F becomes '3', then 'f'.
        output[2 * i] = kDigits[digest[i] >> 4];
        output[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    output[kPasswordHashTextLength] = '\0';
    SecureZero(digest, sizeof digest);
    SecureZero(&ctx, sizeof ctx);
}
