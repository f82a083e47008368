/*
 * Draws a substitution table for one container from the key table and encodes search words through
 * it. Encode works only once the table is built, and it returns a pointer into a buffer that the
 * next call reuses.
 */
#include "crypto/search/search_word_encoder.h"

#include <cstring>

#include "crypto/container/container_header.h"
#include "crypto/digest/byte_order.h"
#include "crypto/keys/secure_zero.h"
#include "crypto/random/sfmt.h"

CSearchWordEncoder::CSearchWordEncoder(const uint8_t* keyTable, const CBaseHeader& header) {
    BuildTable(keyTable, header);
}

CSearchWordEncoder::~CSearchWordEncoder() {
    SecureZero(table_, sizeof table_);
    if (!encoded_.empty()) SecureZero(encoded_.data(), encoded_.size());
}

void CSearchWordEncoder::BuildTable(const uint8_t* keyTable, const CBaseHeader& header) {
    if (keyTable == nullptr) return;
    uint32_t words[5];
    ContainerSeedWords(header.GetSalt(), header.GetVersion(), header.GetSeedWord(), words);
    Sfmt19937 rng;
    rng.SfmtInitByArray(words, 5);
    // The mask equals a modulo because 65,536 is a power of two. Draws may repeat, so different
    // byte values can share a substitute.
    for (uint8_t& entry : table_) entry = keyTable[rng.SfmtGenRand32() & (kKeyTableSize - 1)];
    SecureZero(words, sizeof words);
    tableBuilt_ = true;
}

const uint8_t* CSearchWordEncoder::Encode(const char* word) {
    if (!tableBuilt_ || word == nullptr) return nullptr;
    const size_t length = std::strlen(word);
    // Keeps m + 5 within 32 bits.
    if (length > UINT32_MAX - kHeadSize) return nullptr;
    const uint32_t m = static_cast<uint32_t>(length);
    // Wiped before assign, which may free the old buffer when the new word is longer.
    if (!encoded_.empty()) SecureZero(encoded_.data(), encoded_.size());
    encoded_.assign(size_t{m} + kHeadSize, 0);
    StoreLe32(encoded_.data(), m);
    encoded_[4] = kMarker;
    for (uint32_t i = 0; i < m; ++i) {
        // Byte values run from 1 (entry 0) to 255 (entry 254): the terminator ends the word.
        const uint8_t c = static_cast<uint8_t>(word[i]);
        // 'A' (0x41) is replaced by table_[64].
        encoded_[kHeadSize + i] = table_[c - 1];
    }
    wordLength_ = m;
    encodedLength_ = m + kHeadSize;
    return encoded_.data();
}
