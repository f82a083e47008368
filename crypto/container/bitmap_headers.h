#pragma once

#include <cstdint>

// The two headers at the start of a bitmap file, as plain values. Files hold them little-endian
// without padding: 14 bytes of file header, then the 40-byte info header.
inline constexpr uint32_t kBitmapFileHeaderSize = 14;
inline constexpr uint32_t kBitmapInfoHeaderSize = 40;
// The info header is read together with the 4 bytes behind it, which are kept and not used.
inline constexpr uint32_t kBitmapInfoReadSize = 44;
inline constexpr uint32_t kBitmapHeadersSize = kBitmapFileHeaderSize + kBitmapInfoHeaderSize;
inline constexpr uint16_t kBitmapType = 0x4D42; // "BM"
inline constexpr int32_t kBitmapPixelsPerMeter = 3780;

struct BitmapFileHeader {
    uint16_t bfType = 0;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;
};

struct BitmapInfoHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
    uint8_t trailing[4] = {0, 0, 0, 0}; // the 4 file bytes behind the info header
};

void ParseBitmapFileHeader(const uint8_t bytes[kBitmapFileHeaderSize], BitmapFileHeader* header);
void SerializeBitmapFileHeader(const BitmapFileHeader& header, uint8_t bytes[kBitmapFileHeaderSize]);
// Reads the 44 bytes of the info header and the 4 behind it.
void ParseBitmapInfoHeader(const uint8_t bytes[kBitmapInfoReadSize], BitmapInfoHeader* header);
// Writes the 40 bytes of the info header.
void SerializeBitmapInfoHeader(const BitmapInfoHeader& header, uint8_t bytes[kBitmapInfoHeaderSize]);
