/*
 * Turns secret settings into hexadecimal text and back, one 16-byte block at a time. The
 * one-argument calls fetch the installation secret, pass it to the two-argument calls and wipe it
 * afterwards; those expand it into a key object that lives for one call. Encoding and decoding
 * must agree on block size, digit order and key derivation, or values already stored no longer
 * read back.
 */
#include "settings/secrets/value_cipher.h"

#include <cstdint>
#include <cstring>

#include "crypto/aes/aes.h"
#include "crypto/digest/sha256.h"
#include "crypto/keys/secure_zero.h"

namespace {

constexpr size_t kBlockSize = 16;
constexpr size_t kDigitsPerBlock = 2 * kBlockSize;
constexpr char kHexDigits[] = "0123456789abcdef";

// The value key expanded for AES-256; wiped when it goes.
class ValueKey {
public:
    // The 32-byte digest serves directly as the 256-bit key; the raw bytes are wiped once ctx_
    // holds the expanded form.
    explicit ValueKey(const InstallationSecret& secret) {
        uint8_t key[kSha256DigestSize];
        Sha256(secret.data(), static_cast<uint32_t>(secret.size()), key);
        AesSetKey(&ctx_, key, 256);
        SecureZero(key, sizeof key);
    }
    ~ValueKey() { SecureZero(&ctx_, sizeof ctx_); }
    ValueKey(const ValueKey&) = delete;
    ValueKey& operator=(const ValueKey&) = delete;
    const AesContext* get() const { return &ctx_; }

private:
    AesContext ctx_{};
};

// A digit outside 0-9, a-f and A-F counts as 0: such a form decodes to whatever it gives.
uint8_t Nibble(char digit) {
    if (digit >= '0' && digit <= '9') return static_cast<uint8_t>(digit - '0');
    if (digit >= 'a' && digit <= 'f') return static_cast<uint8_t>(digit - 'a' + 10);
    if (digit >= 'A' && digit <= 'F') return static_cast<uint8_t>(digit - 'A' + 10);
    return 0;
}

} // namespace

std::string EncodeSettingValue(const InstallationSecret& secret, const std::string& plain) {
    const size_t length = std::strlen(plain.c_str());
    if (length == 0) return std::string();
    // Rounds up: 16 characters take one block and 32 digits, 17 take two blocks and 64 digits.
    const size_t blocks = (length + kBlockSize - 1) / kBlockSize;
    const ValueKey key(secret);
    std::string stored;
    stored.reserve(blocks * kDigitsPerBlock);
    for (size_t i = 0; i < blocks; ++i) {
        uint8_t block[kBlockSize] = {};
        const size_t offset = i * kBlockSize;
        const size_t count = length - offset < kBlockSize ? length - offset : kBlockSize;
        std::memcpy(block, plain.data() + offset, count);
        AesEncryptBlock(key.get(), block, block);
        for (uint8_t byte : block) {
            stored.push_back(kHexDigits[byte >> 4]);
            stored.push_back(kHexDigits[byte & 0x0f]);
        }
    }
    return stored;
}

std::string DecodeSettingValue(const InstallationSecret& secret, const std::string& stored) {
    // Division drops a short tail: 70 digits give two blocks, and the last 6 are ignored.
    const size_t blocks = std::strlen(stored.c_str()) / kDigitsPerBlock;
    if (blocks == 0) return std::string();
    const ValueKey key(secret);
    std::string plain;
    // Room for the whole text up front keeps append from moving it, which would leave unwiped
    // plain text in freed memory.
    plain.reserve(blocks * kBlockSize);
    for (size_t i = 0; i < blocks; ++i) {
        const char* digits = stored.data() + i * kDigitsPerBlock;
        uint8_t block[kBlockSize];
        for (size_t j = 0; j < kBlockSize; ++j) {
            block[j] = static_cast<uint8_t>(Nibble(digits[2 * j]) << 4 | Nibble(digits[2 * j + 1]));
        }
        AesDecryptBlock(key.get(), block, block);
        plain.append(reinterpret_cast<const char*>(block), kBlockSize);
        SecureZero(block, sizeof block);
    }
    // The padding starts at the first zero byte. Bytes from there on are wiped before resize,
    // which shortens the string without clearing them. A text of exactly 16 characters has no
    // padding: strlen then stops at the string's own terminator and nothing is left to wipe.
    const size_t end = std::strlen(plain.c_str());
    SecureZero(&plain[end], plain.size() - end);
    plain.resize(end);
    return plain;
}

std::string EncodeSettingValue(const std::string& plain) {
    InstallationSecret secret = CurrentInstallationSecret();
    std::string stored = EncodeSettingValue(secret, plain);
    SecureZero(secret.data(), secret.size());
    return stored;
}

std::string DecodeSettingValue(const std::string& stored) {
    InstallationSecret secret = CurrentInstallationSecret();
    std::string plain = DecodeSettingValue(secret, stored);
    SecureZero(secret.data(), secret.size());
    return plain;
}
