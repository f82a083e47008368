#include <cstring>
#include <utility>

#include "crypto/codec/image_codec.h"
#include "crypto/digest/sha256.h"
#include "crypto/keys/secure_zero.h"

namespace {

// Wipes a key-derived word array before its memory is released.
void WipeWords(std::vector<uint32_t>& words) {
    SecureZero(words.data(), words.size() * sizeof(uint32_t));
    words.clear();
    words.shrink_to_fit();
}

}  // namespace

int CImageCodec::SetKeyFromPassword(const char* hashText) {
    std::lock_guard<std::mutex> lock(keyLock_);
    std::vector<uint32_t> words;
    if (!PasswordSeedWordsFromText(hashText, &words)) {
        key_.Clear();
        keySourceValid_ = false;
        return -1;
    }
    // Deriving the key costs many milliseconds; the same text gives the same key. The seed words
    // follow the digits, not their case, so the text is compared by its words.
    std::array<uint8_t, 32> source;
    Sha256(reinterpret_cast<const uint8_t*>(words.data()), static_cast<uint32_t>(words.size() * sizeof(uint32_t)),
           source.data());
    if (keySourceValid_ && source == keySource_ && !key_.KeyTableIsV1) {
        WipeWords(words);
        SecureZero(source.data(), source.size());
        return 0;
    }
    const int result = BuildKeySeedBlockLocked(words);
    keySourceValid_ = result == 0;
    keySource_ = source;
    SecureZero(source.data(), source.size());
    return result;
}

int CImageCodec::BuildKeySeedBlock(std::vector<uint32_t> words) {
    std::lock_guard<std::mutex> lock(keyLock_);
    keySourceValid_ = false;
    return BuildKeySeedBlockLocked(words);
}

int CImageCodec::BuildKeySeedBlockLocked(std::vector<uint32_t>& words) {
    Sfmt19937 rng;
    rng.SfmtInitByArray(words.data(), static_cast<uint32_t>(words.size()));
    WipeWords(words);
    if (FillKeySeedBlock(rng, key_.KeySeedBlock.data()) != 0) return -1;
    DeriveKeyTableLocked(key_.KeySeedBlock.data(), KeyTableForm::Normal);
    key_.KeyTableIsV1 = false;
    return 0;
}

// The flag follows the table: with the variant in force, RestoreKeyTable and the per-operation
// copies rebuild the normal table, so nothing is ever encrypted under the variant.
int CImageCodec::DeriveKeyTable(const uint8_t* seedBlock) {
    std::lock_guard<std::mutex> lock(keyLock_);
    if (seedBlock == nullptr) return -1;
    if (seedBlock != key_.KeySeedBlock.data()) keySourceValid_ = false;
    key_.KeyTableIsV1 = false;
    return DeriveKeyTableLocked(seedBlock, KeyTableForm::Normal);
}

int CImageCodec::DeriveKeyTableV1(const uint8_t* seedBlock) {
    std::lock_guard<std::mutex> lock(keyLock_);
    if (seedBlock == nullptr) return -1;
    if (seedBlock != key_.KeySeedBlock.data()) keySourceValid_ = false;
    key_.KeyTableIsV1 = true;
    return DeriveKeyTableLocked(seedBlock, KeyTableForm::Version1);
}

int CImageCodec::DeriveKeyTableLocked(const uint8_t* seedBlock, KeyTableForm form) {
    if (seedBlock == nullptr) return -1;
    // The seed block may be the codec's own KeySeedBlock; the derivation writes only the table
    // and the check, so reading it in place is safe.
    return DeriveKeyTableInto(seedBlock, form, key_.KeyTable.data(), key_.KeyCheck.data());
}

int CImageCodec::ClearKey() {
    std::lock_guard<std::mutex> lock(keyLock_);
    key_.Clear();
    keySourceValid_ = false;
    return -1;
}

bool CImageCodec::IsKeyEmpty() const {
    std::lock_guard<std::mutex> lock(keyLock_);
    const auto& t = key_.KeyTable;
    for (size_t i = 0; i < 10; ++i) {
        if (t[i] != 0 || t[t.size() - 1 - i] != 0) return false;
    }
    return true;
}

void CImageCodec::CopyKeyMaterial(KeyMaterial& out) const {
    std::lock_guard<std::mutex> lock(keyLock_);
    out = key_;
}
