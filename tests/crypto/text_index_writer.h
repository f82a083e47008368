#pragma once

// A writer of containers that carry a text index, for tests only: nothing in the suite writes
// one. The image is w wide and h high (taller than wide for a real index); its pixel bytes hold
// a container header at the start and, right after the w × w square, the index block: the count
// n (signed, little-endian), 0xFF, then the indexed text substituted with the container's table.
// Every field can be set to a wrong value for the damaged forms.

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/crypto/bitmap_fixture.h"
#include "tests/crypto/header_bytes.h"
#include "tests/crypto/search_word_model.h"

struct TextIndexForm {
    int32_t width = 16;
    int32_t height = 20;
    uint16_t bits = 24;
    uint8_t version = 4;
    uint8_t salt[16] = {0x51, 0x07, 0xe2, 0x9a, 0x33, 0xc8, 0x6d, 0x14, 0xaf, 0x02, 0x7b, 0xd5, 0x48, 0x99, 0x1e, 0x60};
    uint32_t seedWord = 0x7E570001;
    std::string text;               // the indexed text
    bool countSet = false;          // write `count` instead of the text's length
    int32_t count = 0;
    uint8_t marker = 0xFF;
    std::vector<uint8_t> rawIndex;  // written as the index instead of the substituted text
    uint32_t pixelBytes = 0;        // the pixel area's size; 0: w · h · bits/8
};

// The file's bytes, the text substituted with the table of `keyTable` for this container.
inline std::vector<uint8_t> TextIndexFile(const uint8_t* keyTable, const TextIndexForm& f) {
    const uint64_t bytesPerPixel = f.bits / 8u;
    const uint64_t size = f.pixelBytes != 0 ? f.pixelBytes : uint64_t(f.width) * uint64_t(f.height) * bytesPerPixel;
    std::vector<uint8_t> pixels(static_cast<size_t>(size), 0x3C);
    const std::vector<uint8_t> header = MaskedHeaderBytes(f.version, f.salt, f.seedWord);
    std::memcpy(pixels.data(), header.data(), std::min(header.size(), pixels.size()));

    std::vector<uint8_t> index = f.rawIndex;
    if (index.empty()) index = SearchWordModel(keyTable, f.version, f.salt, f.seedWord).Substitute(f.text);
    const int32_t n = f.countSet ? f.count : static_cast<int32_t>(index.size());
    std::vector<uint8_t> block = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(uint32_t(n) >> 24), f.marker};
    block.insert(block.end(), index.begin(), index.end());
    const uint64_t at = uint64_t(f.width) * uint64_t(f.width) * bytesPerPixel;
    for (size_t i = 0; i < block.size() && at + i < pixels.size(); ++i) pixels[static_cast<size_t>(at + i)] = block[i];

    BitmapShape shape;
    shape.width = f.width;
    shape.height = f.height;
    shape.bits = f.bits;
    return BitmapBytes(shape, pixels);
}
