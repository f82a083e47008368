/*
 * Converts the two bitmap headers between file bytes and plain structs, field by field at fixed
 * offsets, so neither struct padding nor the machine's byte order reaches the file. Values pass
 * through as they stand, with no check of type, size or sign.
 */
#include "crypto/container/bitmap_headers.h"

#include <cstring>

#include "crypto/digest/byte_order.h"

namespace {

// Keeps the sign of a field: the bytes FE FF FF FF load as -2. A negative biHeight marks rows
// stored top-down.
int32_t LoadLeS32(const uint8_t* p) { return static_cast<int32_t>(LoadLe32(p)); }
void StoreLeS32(uint8_t* p, int32_t v) { StoreLe32(p, static_cast<uint32_t>(v)); }

} // namespace

void ParseBitmapFileHeader(const uint8_t bytes[kBitmapFileHeaderSize], BitmapFileHeader* h) {
    h->bfType = LoadLe16(bytes);
    // Starts at byte 2, unaligned, where a plain struct copy would normally expect padding first.
    h->bfSize = LoadLe32(bytes + 2);
    h->bfReserved1 = LoadLe16(bytes + 6);
    h->bfReserved2 = LoadLe16(bytes + 8);
    h->bfOffBits = LoadLe32(bytes + 10);
}

void SerializeBitmapFileHeader(const BitmapFileHeader& h, uint8_t bytes[kBitmapFileHeaderSize]) {
    StoreLe16(bytes, h.bfType);
    StoreLe32(bytes + 2, h.bfSize);
    StoreLe16(bytes + 6, h.bfReserved1);
    StoreLe16(bytes + 8, h.bfReserved2);
    StoreLe32(bytes + 10, h.bfOffBits);
}

void ParseBitmapInfoHeader(const uint8_t bytes[kBitmapInfoReadSize], BitmapInfoHeader* h) {
    h->biSize = LoadLe32(bytes);
    h->biWidth = LoadLeS32(bytes + 4);
    h->biHeight = LoadLeS32(bytes + 8);
    h->biPlanes = LoadLe16(bytes + 12);
    h->biBitCount = LoadLe16(bytes + 14);
    h->biCompression = LoadLe32(bytes + 16);
    h->biSizeImage = LoadLe32(bytes + 20);
    h->biXPelsPerMeter = LoadLeS32(bytes + 24);
    h->biYPelsPerMeter = LoadLeS32(bytes + 28);
    h->biClrUsed = LoadLe32(bytes + 32);
    h->biClrImportant = LoadLe32(bytes + 36);
    // Copied raw, so the caller's buffer must hold 44 bytes, not 40.
    std::memcpy(h->trailing, bytes + 40, 4);
}

// Leaves out trailing, so parsing and writing back drops those four bytes.
void SerializeBitmapInfoHeader(const BitmapInfoHeader& h, uint8_t bytes[kBitmapInfoHeaderSize]) {
    StoreLe32(bytes, h.biSize);
    StoreLeS32(bytes + 4, h.biWidth);
    StoreLeS32(bytes + 8, h.biHeight);
    StoreLe16(bytes + 12, h.biPlanes);
    StoreLe16(bytes + 14, h.biBitCount);
    StoreLe32(bytes + 16, h.biCompression);
    StoreLe32(bytes + 20, h.biSizeImage);
    StoreLeS32(bytes + 24, h.biXPelsPerMeter);
    StoreLeS32(bytes + 28, h.biYPelsPerMeter);
    StoreLe32(bytes + 32, h.biClrUsed);
    StoreLe32(bytes + 36, h.biClrImportant);
}
