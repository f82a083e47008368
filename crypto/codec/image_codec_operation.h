#pragma once

#include <cstdint>

#include "crypto/keys/key_material.h"
#include "crypto/stream/aes_stream.h"
#include "crypto/keys/secure_zero.h"
#include "crypto/random/sfmt.h"

class CBaseHeader;
class CImageCodec;
class IProgressSink;

// A stream source that fails its next read once the codec's stop is raised: the stream then ends
// as a failed read, and its operation with it.
class StopAwareSource final : public AesStreamSource {
public:
    StopAwareSource(AesStreamSource& source, const CImageCodec& codec);
    int64_t Read(void* buffer, size_t length) override;

private:
    AesStreamSource& source_;
    const CImageCodec& codec_;
};

// True when the container file at `path` ends in an AES stream of the header's data length: its
// last L bytes begin with the head of a stream the reader takes. An XOR decode of such a file is
// refused as damaged (the header's version or records were changed); a file that cannot be read
// again gives false and the decode goes on as before.
bool EndsInAesStream(const char* path, const CBaseHeader& header);

// The key of one encode or decode: a copy of the loaded key with the table of the container's
// header version in force, the container's shuffled per-file table, and the generator run that
// shuffled it (the XOR decoders keep drawing from it). Nothing in it is shared with another
// operation; it is wiped when the operation ends.
struct OperationKey {
    KeyMaterial key;
    uint8_t perFileTable[kKeyTableSize];
    Sfmt19937 rng;

    OperationKey() = default;
    OperationKey(const OperationKey&) = delete;
    OperationKey& operator=(const OperationKey&) = delete;
    ~OperationKey() { SecureZero(perFileTable, sizeof perFileTable); }

    void BuildPerFileTable(const uint8_t salt[kContainerSaltSize], uint8_t headerVersion, uint32_t seedWord) {
        BuildPerFileKeyTable(key.KeyTable.data(), salt, headerVersion, seedWord, rng, perFileTable);
    }
};

// Steps a progress dialog about a hundred times over an XOR payload of `length` bytes: at every
// byte index above 100 that is a multiple of length / 100. Only for payloads above the progress
// threshold and outside the background instance (the caller passes no dialog there).
class XorProgress {
public:
    XorProgress(IProgressSink* dialog, uint64_t length);
    // Steps for the byte indexes [done, done + count).
    void Advance(uint64_t done, uint64_t count);

private:
    IProgressSink* dialog_;
    uint64_t step_ = 0;
    uint64_t next_ = 0;  // the next byte index that steps
};
