/*
 * Turns the 64-digit text of a password hash into seed words, a seed block, a key table and
 * finally a table per container. The digest chain supplies words for seeding a generator, and
 * FillKeySeedBlock draws from a generator that its caller has already seeded. DeriveKeyTableInto
 * then seeds a generator of its own from the finished block, while BuildPerFileKeyTable reseeds
 * the one it is given. Draws are consumed strictly in sequence, so one draw more or less changes
 * what is derived after it.
 */
#include "crypto/keys/key_material.h"

#include <cstring>

#include "crypto/digest/byte_order.h"
#include "crypto/keys/secure_zero.h"
#include "crypto/digest/sha1.h"
#include "crypto/digest/sha256.h"

namespace {

constexpr int kPasswordChainLength = 256;
constexpr int kSeedBlockDrawsPerDigest = 40;
constexpr int kKeyTableDrawsPerDigest = 128;
constexpr size_t kNoKeyPrefix = 10;  // leading zero bytes that mark the no-key state

// Gives 0 to 15, or -1 for any other character, so the parser can validate with a sign test before
// it combines pairs.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// SHA-1 of `count` generator bytes, each the low byte of one draw.
int DigestOfDraws(Sfmt19937& rng, int count, uint8_t digest[kSha1DigestSize]) {
    // Sized for the larger of the two draw counts; a count above 128 would overrun it.
    uint8_t bytes[kKeyTableDrawsPerDigest];
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(rng.SfmtGenRand32());
    int rc = Sha1(bytes, static_cast<uint32_t>(count), digest);
    SecureZero(bytes, sizeof bytes);
    return rc == kSha1Success ? 0 : -1;
}

}  // namespace

KeyMaterial::~KeyMaterial() { Clear(); }

// Returns the object to the no-key state, which DeriveKeyTableInto recognises by the leading zeros
// of the seed block.
void KeyMaterial::Clear() {
    SecureZero(KeySeedBlock.data(), KeySeedBlock.size());
    SecureZero(KeyTable.data(), KeyTable.size());
    SecureZero(KeyCheck.data(), KeyCheck.size());
    KeyTableIsV1 = false;
}

bool ParsePasswordHashText(const char* text, uint8_t digest[32]) {
    if (text == nullptr) return false;
    // The whole text is checked before anything is written, so a refused text leaves `digest`
    // untouched.
    for (size_t i = 0; i < kPasswordHashTextLength; ++i) {
        // A shorter text ends in its terminator, which is no hex digit.
        if (HexDigit(text[i]) < 0) return false;
    }
    if (text[kPasswordHashTextLength] != '\0') return false;
    // The first digit of a pair is the high half: "a7" gives 10 * 16 + 7 = 167.
    for (size_t i = 0; i < 32; ++i)
        digest[i] = static_cast<uint8_t>(HexDigit(text[2 * i]) * 16 + HexDigit(text[2 * i + 1]));
    return true;
}

std::vector<uint32_t> PasswordSeedWords(const uint8_t digest[32]) {
    // 256 links of 32 bytes make 8,192 bytes, or 2,048 words, eight per link.
    std::vector<uint32_t> words(kPasswordChainLength * kSha256DigestSize / 4);
    uint8_t link[kSha256DigestSize];
    std::memcpy(link, digest, sizeof link);
    for (int k = 0; k < kPasswordChainLength; ++k) {
        // Hashing comes before the words are stored, so the password digest itself never appears
        // among them.
        Sha256(link, sizeof link, link);
        for (int w = 0; w < 8; ++w) words[k * 8 + w] = LoadLe32(link + 4 * w);
    }
    SecureZero(link, sizeof link);
    return words;
}

int FillKeySeedBlock(Sfmt19937& rng, uint8_t seedBlock[kKeySeedBlockSize]) {
    uint8_t digest[kSha1DigestSize];
    for (size_t filled = 0; filled < kKeySeedBlockSize;) {
        if (DigestOfDraws(rng, kSeedBlockDrawsPerDigest, digest) != 0) return -1;
        // Replacing zero bytes keeps a built block distinct from the no-key state, which is told
        // by ten leading zeros.
        for (size_t k = 0; k < kSha1DigestSize && filled < kKeySeedBlockSize; ++k)
            seedBlock[filled++] = digest[k] != 0 ? digest[k] : 0xFF;
    }
    SecureZero(digest, sizeof digest);
    return 0;
}

int DeriveKeyTableInto(const uint8_t seedBlock[kKeySeedBlockSize], KeyTableForm form,
                       uint8_t keyTable[kKeyTableSize], uint8_t keyCheck[kKeyCheckSize]) {
    bool noKey = true;
    for (size_t i = 0; i < kNoKeyPrefix; ++i) noKey = noKey && seedBlock[i] == 0;
    if (noKey) {
        std::memset(keyTable, 0, kKeyTableSize);
        return -1;
    }

    std::vector<uint32_t> words(kKeySeedBlockSize / 4);
    for (size_t i = 0; i < words.size(); ++i) {
        const uint8_t* p = seedBlock + 4 * i;
        // Bytes 12 34 56 78 (hex) give 0x78563412 in the normal form and 0x12121212 in the
        // version-1 form.
        words[i] = form == KeyTableForm::Normal ? LoadLe32(p) : uint32_t{p[0]} * 0x01010101u;
    }
    Sfmt19937 rng;
    rng.SfmtInitByArray(words.data(), static_cast<uint32_t>(words.size()));
    SecureZero(words.data(), words.size() * sizeof(uint32_t));

    // The check takes the first 128 draws and the table the draws after them; exchanging the two
    // would change both.
    if (DigestOfDraws(rng, kKeyTableDrawsPerDigest, keyCheck) != 0) return -1;
    uint8_t digest[kSha1DigestSize];
    for (size_t filled = 0; filled < kKeyTableSize;) {
        if (DigestOfDraws(rng, kKeyTableDrawsPerDigest, digest) != 0) return -1;
        // 3,276 digests fill 65,520 bytes, so the last one gives only its first 16.
        size_t take = kKeyTableSize - filled < kSha1DigestSize ? kKeyTableSize - filled : kSha1DigestSize;
        std::memcpy(keyTable + filled, digest, take);
        filled += take;
    }
    SecureZero(digest, sizeof digest);
    return 0;
}

void ContainerSeedWords(const uint8_t salt[kContainerSaltSize], uint8_t headerVersion, uint32_t seedWord,
                        uint32_t words[5]) {
    // Salt bytes 01 02 03 04 give 0x01010101 for version 1 and 0x01020304 otherwise.
    for (int i = 0; i < 4; ++i)
        words[i] = headerVersion == 1 ? uint32_t{salt[4 * i]} * 0x01010101u : LoadBe32(salt + 4 * i);
    words[4] = seedWord;
}

void BuildPerFileKeyTable(const uint8_t keyTable[kKeyTableSize], const uint8_t salt[kContainerSaltSize],
                          uint8_t headerVersion, uint32_t seedWord, Sfmt19937& rng,
                          uint8_t perFileTable[kKeyTableSize]) {
    uint32_t words[5];
    ContainerSeedWords(salt, headerVersion, seedWord, words);
    // Seeding discards the earlier state, so whatever was drawn from `rng` before has no influence
    // on the table.
    rng.SfmtInitByArray(words, 5);
    std::memcpy(perFileTable, keyTable, kKeyTableSize);
    SfmtShuffle(rng, perFileTable, kKeyTableSize);
}

bool PasswordSeedWordsFromText(const char* hashText, std::vector<uint32_t>* words) {
    uint8_t digest[32];
    if (!ParsePasswordHashText(hashText, digest)) {
        words->clear();
        return false;
    }
    *words = PasswordSeedWords(digest);
    SecureZero(digest, sizeof digest);
    return true;
}
