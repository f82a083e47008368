#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/random/sfmt.h"

// The search-word substitution written out again from its description, apart from the program's
// encoder, for tests and for the test-only writer of text indexes: seed words from the salt
// (byte 4·i repeated for header version 1, big-endian words otherwise) and the header's seed
// word, then 256 draws of the (separately verified) generator, each picking the key-table byte
// at the draw's low 16 bits. Byte value c (1 to 255) becomes entry c - 1.
struct SearchWordModel {
    uint8_t table[256];

    SearchWordModel(const uint8_t* keyTable, uint8_t version, const uint8_t salt[16], uint32_t seedWord) {
        uint32_t seed[5];
        for (int i = 0; i < 4; ++i) {
            const uint8_t* s = salt + 4 * i;
            seed[i] = version == 1 ? s[0] * 0x01010101u
                                   : (uint32_t{s[0]} << 24) | (uint32_t{s[1]} << 16) | (uint32_t{s[2]} << 8) | s[3];
        }
        seed[4] = seedWord;
        Sfmt19937 rng;
        rng.SfmtInitByArray(seed, 5);
        for (int j = 0; j < 256; ++j) table[j] = keyTable[rng.SfmtGenRand32() % 65536];
    }

    // The substituted bytes alone (an index's text).
    std::vector<uint8_t> Substitute(const std::string& text) const {
        std::vector<uint8_t> out;
        for (unsigned char c : text) out.push_back(c == 0 ? 0 : table[c - 1]);
        return out;
    }

    // Length (4 bytes, little-endian), 0xFF, then the substituted word.
    std::vector<uint8_t> Encode(const std::string& word) const {
        const uint32_t m = static_cast<uint32_t>(word.size());
        std::vector<uint8_t> out = {uint8_t(m), uint8_t(m >> 8), uint8_t(m >> 16), uint8_t(m >> 24), 0xFF};
        const std::vector<uint8_t> body = Substitute(word);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};
