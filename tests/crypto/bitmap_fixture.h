#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "crypto/container/bitmap_headers.h"

// Bitmap files for the image tests and the fuzz seeds: both headers as the fields say, then the
// pixel bytes (the offset field may point anywhere).
struct BitmapShape {
    int32_t width = 4;
    int32_t height = 4;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
    uint32_t offBits = kBitmapHeadersSize;
};

inline std::vector<uint8_t> BitmapBytes(const BitmapShape& s, const std::vector<uint8_t>& pixels) {
    BitmapFileHeader fh;
    fh.bfType = kBitmapType;
    fh.bfSize = static_cast<uint32_t>(kBitmapHeadersSize + pixels.size());
    fh.bfOffBits = s.offBits;
    BitmapInfoHeader ih;
    ih.biSize = kBitmapInfoHeaderSize;
    ih.biWidth = s.width;
    ih.biHeight = s.height;
    ih.biPlanes = 1;
    ih.biBitCount = s.bits;
    ih.biCompression = s.compression;
    ih.biClrUsed = s.colorsUsed;
    ih.biClrImportant = s.colorsImportant;
    std::vector<uint8_t> out(kBitmapHeadersSize);
    SerializeBitmapFileHeader(fh, out.data());
    SerializeBitmapInfoHeader(ih, out.data() + kBitmapFileHeaderSize);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

inline bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Internal linkage: the reg.db fixture has a ReadFileBytes of its own that returns a string, and
// two external definitions of one name would leave the linker to pick either.
static inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}
