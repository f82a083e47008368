/*
 * Wraps a tagged fuzz input in a complete container file and sends it through the real codec, and
 * builds the starting payloads for that. DecodeIfPayload makes a header for the payload's length,
 * lays both out as a bitmap, writes it to a scratch file and opens that as a container before
 * decoding. Both directions share one keyed codec, one salt and one seed word, so a stream
 * encrypted for a seed matches the header later put in front of it.
 */
#include "fuzz_codec.h"

#include "fuzz_corpora.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "crypto/codec/image_codec.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/container/container_header.h"
#include "crypto/container/header_mask.h"
#include "crypto/io/buffered_file_writer.h"
#include "crypto/keys/key_material.h"
#include "crypto/random/sfmt.h"
#include "crypto/stream/aes_stream.h"
#include "tests/crypto/bitmap_fixture.h"
#include "tests/crypto/memory_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kPassword[] = "9f8f60264a92a01d2fe69c38d4d41e0760795e47a187fcc9762d21e1f6ef75f2";
// HeaderFor and AesPayloadSeed must both use this salt and kSeedWord. If only one of them changed,
// the seeds' key table would no longer fit their header.
constexpr uint8_t kSalt[kSaltSize] = {0x3C, 0x91, 0x07, 0xE5, 0x5A, 0x12, 0xC4, 0x4B,
                                      0x8E, 0x20, 0x6D, 0xF1, 0x09, 0xB7, 0x33, 0xA8};
constexpr uint32_t kSeedWord = 0x5EED;

CImageCodec& Codec() {
    static CImageCodec codec;
    // A static initializer, so the key is set once per process, on the first call, and not for
    // every input.
    static const bool keyed = codec.SetKeyFromPassword(kPassword) == 0;
    (void)keyed;
    return codec;
}

// The codec's own header for a payload of `length` bytes, re-masked under the fixed salt.
Bytes HeaderFor(uint32_t length, bool aesStream) {
    KeyMaterial key;
    Codec().CopyKeyMaterial(key);
    const uint8_t machine[kMachineIdSize] = {};
    CBaseHeader built;
    built.SetAesStream(aesStream);
    const uint8_t* bytes = built.Build(key.KeyCheck.data(), length, kSeedWord, "f.bin", 1, 2, 3, machine, false);
    if (bytes == nullptr) return Bytes();
    Bytes h(bytes, bytes + built.GetTotalSize());
    // The first pass derives its keys from the header's own salt before the memcpy overwrites it;
    // the second derives them from kSalt. Masking starts at byte 17, after the version byte and
    // the 16-byte salt, which both stay readable.
    const uint8_t* const salts[] = {h.data() + 1, kSalt};  // unmask under its own salt, mask under ours
    for (const uint8_t* salt : salts) {
        HeaderMaskKeys keys;
        if (!DeriveHeaderMask(salt, &keys)) return Bytes();
        ApplyFixedMask(keys, &h[17], kHeaderFixedSize - 17);
        ApplyNameMask(keys, &h[kHeaderFixedSize], static_cast<uint32_t>(h.size() - kHeaderFixedSize));
        std::memcpy(&h[1], kSalt, kSaltSize);
    }
    return h;
}

// Bitmap headers, the header and the payload with filler as the form lays them out: the AES
// stream at the end of the file, an XOR payload right behind the header.
Bytes ContainerFile(const Bytes& header, const uint8_t* payload, uint32_t length, bool streamAtEnd) {
    // The side depends on the header's size too, so it is computed anew for the shorter old
    // header.
    const uint16_t side = CBaseHeader::ComputeSide(static_cast<uint32_t>(header.size()), length);
    const int64_t filler = ContainerFillerBytes(side, length);
    if (filler < 0) return Bytes();
    Bytes pixels(header);
    if (streamAtEnd) pixels.resize(pixels.size() + static_cast<size_t>(filler), 0x5A);
    pixels.insert(pixels.end(), payload, payload + length);
    // Three bytes per pixel: for side 10 the area is filled up to 300 bytes, whatever header and
    // payload have used.
    if (!streamAtEnd) pixels.resize(3 * size_t{side} * side, 0x5A);
    BitmapShape shape;
    shape.width = shape.height = side;
    return BitmapBytes(shape, pixels);
}

// The process id keeps fuzzers running side by side in one directory off each other's files.
std::string ScratchPath() { return "codec_fuzz_" + std::to_string(getpid()) + ".wlk"; }

void DecodeStreamRoad(const Bytes& file) {
    const std::string path = ScratchPath();
    if (!WriteFileBytes(path, file)) return;
    CTImage image;
    CBaseHeader header;
    if (image.OpenEncrypted(path.c_str(), &header)) {
        auto out = std::make_shared<MemoryFile>();
        CBufferedFileWriter writer(StreamOver(out));
        // The opened header picks the decoder, not the input's tag; the two agree because
        // HeaderFor set the flag from the tag.
        if (header.IsAesStream()) {
            Codec().DecodeAesToFile(image, header, writer);
        } else {
            Codec().DecodeXorToFile(image, header, writer);
        }
    }
    std::remove(path.c_str());
}

void DecodeMemoryRoad(const Bytes& file) {
    const std::string path = ScratchPath();
    if (!WriteFileBytes(path, file)) return;
    CTImage image;
    CBaseHeader header;
    {
        // `opened` serves only to read the header; the decoder works on `image`, which loads the
        // file separately. The inner scope ends `opened` before the file is removed.
        CTImage opened;
        if (opened.OpenEncrypted(path.c_str(), &header) && image.Load(path.c_str())) {
            std::vector<uint8_t> data;
            Codec().DecodeXorToMemory(image, header, data);
        }
    }
    std::remove(path.c_str());
}

} // namespace

bool DecodeIfPayload(const uint8_t* data, size_t size) {
    // The tags are consecutive, so a range check covers them. A lone tag byte counts as a payload
    // of length 0.
    if (size == 0 || data[0] < kAesPayload || data[0] > kOldXorPayload) return false;
    const uint8_t* payload = data + 1;
    const uint32_t length = static_cast<uint32_t>(size - 1);
    const Bytes header = HeaderFor(length, data[0] == kAesPayload);
    // Still true: the input is tagged, so the caller must not go on to parse it as a container.
    if (header.empty()) return true;
    switch (data[0]) {
    case kAesPayload: DecodeStreamRoad(ContainerFile(header, payload, length, true)); break;
    case kXorPayload: DecodeStreamRoad(ContainerFile(header, payload, length, false)); break;
    default: {
        // Below version 4 the header is the first 69 bytes: the fixed part is masked alike.
        Bytes old(header.begin(), header.begin() + kHeaderFixedSizeOld);
        // The version byte lies outside the mask, so it can be changed without masking again.
        old[0] = 3;
        DecodeMemoryRoad(ContainerFile(old, payload, length, false));
    }
    }
    return true;
}

namespace {

// A tagged AES stream of `content` under the fixed salt and the fuzz key.
Bytes AesPayloadSeed(const Bytes& content) {
    KeyMaterial key;
    Codec().CopyKeyMaterial(key);
    Sfmt19937 rng;
    auto table = std::make_unique<uint8_t[]>(kKeyTableSize);
    // Built from the same key, salt, version and seed word as the header, which is what lets the
    // decoder arrive at the same table.
    BuildPerFileKeyTable(key.KeyTable.data(), kSalt, kHeaderVersion, kSeedWord, rng, table.get());
    auto in = std::make_shared<MemoryFile>();
    in->bytes = content;
    auto out = std::make_shared<MemoryFile>();
    CBufferedFileReader reader(StreamOver(in));
    CBufferedFileWriter writer(StreamOver(out));
    ReadVia<CBufferedFileReader> source(reader);
    WriteVia<CBufferedFileWriter> sink(writer);
    std::string text;
    if (EncryptAesStream(source, sink, kSalt, table.get(), kKeyTableSize, text, nullptr, 0) != 0) return Bytes();
    // Finish comes before out->bytes is read, since the writer is buffered and may still hold the
    // end of the stream.
    writer.Finish();
    Bytes tagged{kAesPayload};
    tagged.insert(tagged.end(), out->bytes.begin(), out->bytes.end());
    return tagged;
}

} // namespace

std::vector<Bytes> FuzzPayloadSeeds() {
    std::vector<Bytes> seeds;
    // 15, 16 and 17 lie around the AES block size. The driver runs each seed whole first, but cuts
    // mutated inputs to 65536 bytes, so the 70000 size is reached in full only unmutated.
    for (size_t size : {0, 1, 15, 16, 17, 100, 3000, 70000}) {
        Bytes content(size);
        for (size_t i = 0; i < size; ++i) content[i] = static_cast<uint8_t>(i * 7 + 1);
        seeds.push_back(AesPayloadSeed(content));
    }
    for (uint8_t tag : {kXorPayload, kOldXorPayload}) {
        for (size_t size : {0, 1, 8193, 70000}) {
            // One byte more than `size`, for the tag; the rest repeats the low byte of the size,
            // so 8193 (0x2001) gives bytes of 1.
            Bytes payload(size + 1, static_cast<uint8_t>(size));
            payload[0] = tag;
            seeds.push_back(payload);
        }
    }
    return seeds;
}

// Must accept the same tags as DecodeIfPayload: the driver uses this to sort given files into the
// corpus with the matching run count.
bool FuzzIsPayload(const uint8_t* data, size_t size) {
    return size != 0 && data[0] >= kAesPayload && data[0] <= kOldXorPayload;
}
