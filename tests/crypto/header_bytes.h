#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "crypto/container/container_header.h"
#include "crypto/container/header_mask.h"
#include "crypto/digest/byte_order.h"

// The masked fixed part of a container header of any version (69 bytes below version 4, 97 from
// it on, no name or records) with the fields a reader of the salt and seed word needs: for tests
// that want a parsed header of a chosen version, salt and seed word.
inline std::vector<uint8_t> MaskedHeaderBytes(uint8_t version, const uint8_t salt[16], uint32_t seedWord,
                                              uint16_t side = 64) {
    const uint32_t fixed = version >= 4 ? kHeaderFixedSize : kHeaderFixedSizeOld;
    std::vector<uint8_t> h(fixed, 0);
    h[0] = version;
    std::memcpy(&h[1], salt, 16);
    StoreLe16(&h[17], side);
    StoreLe32(&h[63], seedWord);
    std::memcpy(&h[67], "no", 2);
    HeaderMaskKeys mask;
    if (!DeriveHeaderMask(salt, &mask)) return {};
    ApplyFixedMask(mask, &h[17], fixed - 17);
    return h;
}
