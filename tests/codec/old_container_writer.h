#pragma once

// A writer of the container forms the suite only reads, for test fixtures: header versions 0 to
// 3 (69-byte header, payload with the stored extension behind the content) and version 4 with an
// XOR key stream payload. Nothing in the program writes these forms.

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/io/file_stream.h"
#include "crypto/codec/image_codec.h"

namespace codec_test {

struct OldContainerForm {
    uint8_t version = 3;            // 0 to 3, or 4 for the version-4 XOR form
    std::vector<uint8_t> content;   // the protected file's bytes
    std::string extension = ".doc"; // below version 4: stored behind the content, zero-padded
    std::string name = "old.doc";   // version 4: the stored name
    FileTime creation = 0, lastAccess = 0, lastWrite = 0;  // version 4
    uint32_t seedWord = 0x0BADF00D;
    uint8_t salt[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                        0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
    bool shareable = false;
    std::vector<uint8_t> records;   // version 4: the extension records (none: an XOR payload)
};

// The whole container file, keyed with the key loaded in `codec` (the version-1 variant for
// version 1).
std::vector<uint8_t> BuildOldContainer(const CImageCodec& codec, const OldContainerForm& form);

// Offsets into such a file.
inline constexpr uint32_t kPixelStart = 54;

}  // namespace codec_test
