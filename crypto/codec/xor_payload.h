#pragma once

#include <algorithm>
#include <cstdint>

#include "crypto/codec/xor_key_stream.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/io/buffered_file_writer.h"

enum class XorPayloadResult { Done, CutShort, WriteFailed };

// Reads `length` payload bytes from the container's read position in 8 KiB chunks, applies the
// key stream and writes them to `output`; `advance(done, count)` after each chunk. A payload cut
// short (or a failed read) ends the decode: the rest of the output would be key stream bytes.
template <class Advance>
XorPayloadResult DecodeXorPayload(CTImage& container, XorKeyStream& keys, uint64_t length, CBufferedFileWriter& output,
                                  Advance&& advance) {
    constexpr uint32_t kChunkSize = 8192;
    uint8_t chunk[kChunkSize];
    for (uint64_t done = 0; done < length;) {
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kChunkSize, length - done));
        if (container.Read(chunk, 1, want) != want) return XorPayloadResult::CutShort;
        keys.Apply(chunk, want);
        if (output.Write(chunk, 1, want) != want) return XorPayloadResult::WriteFailed;
        advance(done, want);
        done += want;
    }
    return XorPayloadResult::Done;
}
