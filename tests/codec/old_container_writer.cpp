/*
 * Turns a form into the bytes of a bitmap whose pixels carry a masked header followed by a payload
 * XORed with a key stream. The payload is completed first, since its length goes into the header
 * and decides the side of the square image. One generator serves the per-file table and then the
 * key stream's ranges, so those two steps must keep their order and share it.
 */
#include "tests/codec/old_container_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "crypto/digest/byte_order.h"
#include "crypto/container/container_header.h"
#include "crypto/container/header_mask.h"
#include "crypto/keys/key_material.h"
#include "crypto/random/sfmt.h"
#include "tests/crypto/bitmap_fixture.h"

namespace codec_test {

namespace {

// The key stream written out plainly, apart from the program's walk: all of range 0, then
// ranges 0, 1, ..., 511 over and over.
std::vector<uint8_t> KeyStream(Sfmt19937& rng, const uint8_t* table, size_t length) {
    // Ranges are half-open: draws of 9 and 5 become (5, 9) and give table[5] to table[8]. Equal
    // draws would give an empty range, so they become (1, 2); every range then yields at least one
    // byte and the loop below ends.
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (int i = 0; i < 512; ++i) {
        const uint32_t a = rng.SfmtGenRand32() & 0xFFFF;
        const uint32_t b = rng.SfmtGenRand32() & 0xFFFF;
        ranges.push_back(a == b ? std::make_pair(1u, 2u) : std::make_pair(std::min(a, b), std::max(a, b)));
    }
    std::vector<uint8_t> out;
    out.reserve(length);
    auto emit = [&](const std::pair<uint32_t, uint32_t>& r) {
        for (uint32_t k = r.first; k < r.second && out.size() < length; ++k) out.push_back(table[k]);
    };
    // Range 0 comes twice at the start, here and in the loop's first round: ranges (5, 7) and (1,
    // 2) open the stream with table bytes 5, 6, 5, 6, 1.
    emit(ranges[0]);
    for (size_t r = 0; out.size() < length; r = (r + 1) % ranges.size()) emit(ranges[r]);
    return out;
}

}  // namespace

std::vector<uint8_t> BuildOldContainer(const CImageCodec& codec, const OldContainerForm& form) {
    auto key = std::make_unique<KeyMaterial>();
    codec.CopyKeyMaterial(*key);
    // Must precede the header and the per-file table, which take KeyCheck and KeyTable from this
    // copy; the codec's own key stays as it is.
    if (form.version == 1) {
        DeriveKeyTableInto(key->KeySeedBlock.data(), KeyTableForm::Version1, key->KeyTable.data(),
                           key->KeyCheck.data());
    }

    std::vector<uint8_t> payload = form.content;
    if (form.version < 4) {
        // A longer extension is cut to the field. In version 3, 11 bytes of content make a payload
        // of 11 + 20 = 31 bytes, and the header stores that sum.
        const size_t field = form.version == 3 ? 20 : 10;
        std::vector<uint8_t> ext(field, 0);
        std::memcpy(ext.data(), form.extension.data(), std::min(field, form.extension.size()));
        payload.insert(payload.end(), ext.begin(), ext.end());
    }
    const uint32_t length = static_cast<uint32_t>(payload.size());

    // Header.
    const bool v4 = form.version >= 4;
    const uint32_t fixed = v4 ? kHeaderFixedSize : kHeaderFixedSizeOld;
    const uint32_t nameLength = v4 ? static_cast<uint32_t>(form.name.size()) : 0;
    const uint32_t recordsLength = v4 ? static_cast<uint32_t>(form.records.size()) : 0;
    const uint32_t total = fixed + nameLength + recordsLength;
    const uint16_t side = CBaseHeader::ComputeSide(total, length);
    std::vector<uint8_t> h(total, 0);
    h[0] = form.version;
    std::memcpy(&h[1], form.salt, 16);
    StoreLe16(&h[17], side);
    std::memcpy(&h[19], key->KeyCheck.data(), 20);
    StoreLe32(&h[39], length);
    std::memset(&h[43], 0xA5, 20);  // machine id: no reader uses it
    StoreLe32(&h[63], form.seedWord);
    std::memcpy(&h[67], form.shareable ? "se" : "no", 2);
    if (v4) {
        StoreLe64(&h[69], form.creation);
        StoreLe64(&h[77], form.lastAccess);
        StoreLe64(&h[85], form.lastWrite);
        StoreLe16(&h[93], static_cast<uint16_t>(nameLength));
        StoreLe16(&h[95], static_cast<uint16_t>(recordsLength));
        if (nameLength != 0) std::memcpy(h.data() + 97, form.name.data(), nameLength);
        if (recordsLength != 0) std::memcpy(h.data() + 97 + nameLength, form.records.data(), recordsLength);
    }
    HeaderMaskKeys mask;
    EXPECT_TRUE(DeriveHeaderMask(form.salt, &mask));
    // Bytes 0 to 16, the version and the salt, stay unmasked: the mask is derived from the salt.
    ApplyFixedMask(mask, &h[17], fixed - 17);
    if (v4) {
        EXPECT_TRUE(ApplyNameMask(mask, h.data() + 97, nameLength + recordsLength));
    }

    // Payload under the key stream of the container's generator run.
    Sfmt19937 rng;
    auto perFile = std::make_unique<uint8_t[]>(kKeyTableSize);
    BuildPerFileKeyTable(key->KeyTable.data(), form.salt, form.version, form.seedWord, rng, perFile.get());
    const std::vector<uint8_t> stream = KeyStream(rng, perFile.get(), payload.size());
    for (size_t i = 0; i < payload.size(); ++i) payload[i] ^= stream[i];

    // Pixels: header, payload, filler up to the declared square.
    std::vector<uint8_t> pixels(3 * size_t{side} * side, 0x3C);
    std::memcpy(pixels.data(), h.data(), h.size());
    std::memcpy(pixels.data() + h.size(), payload.data(), payload.size());
    BitmapShape bitmap;
    bitmap.width = side;
    bitmap.height = side;
    return BitmapBytes(bitmap, pixels);
}

}  // namespace codec_test
