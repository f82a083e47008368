#pragma once

#include <cstdint>
#include <vector>

#include "crypto/keys/key_material.h"

class CBaseHeader;

// Encodes a search word the way a container's text index holds its words, so that a search
// compares bytes and never decrypts: a byte-for-byte substitution through a 256-entry table drawn
// from the key table with the container's own generator run. The same word encodes differently
// in every container and under every key.
//
// Encoded word (the head of a text index has the same layout):
//   0  4  m, the word's length in bytes, unsigned little-endian
//   4  1  0xFF
//   5  m  each byte c of the word replaced by table entry c - 1
//
// One encoder per container and word. The table is built with a generator of the encoder's own,
// so encoders on different threads never share a generator run; the caller passes a key table
// that cannot change while the encoder is built (a per-operation copy of the loaded key).
class CSearchWordEncoder {
public:
    static constexpr uint32_t kHeadSize = 5;
    static constexpr uint8_t kMarker = 0xFF;

    // Builds the table at once; a null key table leaves it unbuilt.
    CSearchWordEncoder(const uint8_t* keyTable, const CBaseHeader& header);
    ~CSearchWordEncoder();
    CSearchWordEncoder(const CSearchWordEncoder&) = delete;
    CSearchWordEncoder& operator=(const CSearchWordEncoder&) = delete;

    // Entry j := keyTable[r mod 65,536] for the j-th of 256 draws of the generator seeded with
    // the header's five seed words (those of the per-file key table).
    void BuildTable(const uint8_t* keyTable, const CBaseHeader& header);

    // Encodes a zero-terminated word in the ANSI code page, byte by byte (a double-byte
    // character is two bytes like any others; no case folding). The encoded word is owned by
    // the encoder and stays until the next Encode or the encoder's end; null when the table has
    // not been built or the word is null.
    const uint8_t* Encode(const char* word);

    bool IsTableBuilt() const { return tableBuilt_; }
    // Word length + 5, and the word length, of the last Encode.
    uint32_t GetEncodedLength() const { return encodedLength_; }
    uint32_t GetWordLength() const { return wordLength_; }

private:
    bool tableBuilt_ = false;
    uint8_t table_[256] = {};  // entry j replaces byte value j + 1; key-derived, wiped at the end
    std::vector<uint8_t> encoded_;
    uint32_t encodedLength_ = 0;
    uint32_t wordLength_ = 0;
};
