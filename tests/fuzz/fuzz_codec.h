#pragma once

// The image codec's decoders under fuzzed payloads. An input whose first byte is one of the tags
// below is a payload: the rest of it goes behind a valid container head (a header under the fuzz
// key and a fixed salt, so that the key check passes) and is decoded on the tag's road. The
// header's data length is the payload's, so a shorter input is a truncated stream.

#include <cstddef>
#include <cstdint>
#include <vector>

enum PayloadTag : uint8_t {
    kAesPayload = 0xA0,    // the AES stream road (DecodeAesToFile)
    kXorPayload = 0xA1,    // the version-4 XOR road (DecodeXorToFile)
    kOldXorPayload = 0xA2, // the road of containers below version 4 (DecodeXorToMemory)
};

// True when the input is a tagged payload; it has then been decoded.
bool DecodeIfPayload(const uint8_t* data, size_t size);

// The payloads are the target's second corpus (fuzz_corpora.h): AES streams that decode, whose
// mutations get past the stream's first HMAC into the ring and chunk arithmetic and the count
// byte, and XOR payloads of sizes across the decoders' chunks.
