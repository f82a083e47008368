#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "crypto/codec/progress.h"

class CBufferedFileReader;
class CBufferedFileWriter;
class CryptoRandom;
class CTImage;

// The AES stream: the payload of every container the suite writes. Layout (n data blocks):
//   0        5    'A' 'E' 'S' 0x02 0x00, each XORed with the salt byte at its position
//   5        48   data IV and data key, AES-256-CBC under the outer key, IV = salt
//   53       32   HMAC-SHA-256 under the outer key of those 48 bytes
//   85       16n  the source, AES-256-CBC under the data key and data IV
//   85+16n   1    plain bytes in the last block AND 0x0F (0 when it is full or absent)
//   86+16n   32   HMAC-SHA-256 under the data key of the 16n encrypted bytes
// The outer key is SHA-256 over the salt, 16 zero bytes and the container's per-file key table.
// Versions 0 and 1 are read as well; later versions are refused.

inline constexpr uint32_t kAesStreamKeyTableSize = 65536;

// Exact stream length for a source of `sourceSize` bytes: 16 * ceil(size / 16) + 118.
inline uint64_t AesStreamLength(uint64_t sourceSize) { return (sourceSize + 15) / 16 * 16 + 118; }

// What the stream reads: up to `length` bytes, fewer only at the end of the data; -1 when a read
// failed.
class AesStreamSource {
public:
    virtual ~AesStreamSource() = default;
    virtual int64_t Read(void* buffer, size_t length) = 0;
};

// Where the stream writes: stores `length` bytes behind those before and returns how many were
// stored. WriteLarge is for the data chunks; it may bypass the sink's own buffering.
class AesStreamSink {
public:
    virtual ~AesStreamSink() = default;
    virtual uint64_t Write(const void* bytes, size_t length) = 0;
    virtual uint64_t WriteLarge(const void* bytes, size_t length) { return Write(bytes, length); }
};

// Pieces of a window or more straight to the file, after what waits in the writer's window;
// smaller ones through the window.
uint64_t WriteStraight(CBufferedFileWriter& writer, const void* bytes, size_t length);
uint64_t WriteStraight(CTImage& image, const void* bytes, size_t length);

// Adapters over the buffered reader and writer and the bitmap image, whose running reads and
// writes take (buffer, size, count). Data chunks go to the file directly: one system write per
// chunk instead of one per 8,192 bytes.
template <class Reader>
class ReadVia final : public AesStreamSource {
public:
    explicit ReadVia(Reader& reader) : reader_(reader) {}
    int64_t Read(void* buffer, size_t length) override { return reader_.Read(buffer, 1, length); }

private:
    Reader& reader_;
};

template <class Writer>
class WriteVia final : public AesStreamSink {
public:
    explicit WriteVia(Writer& writer) : writer_(writer) {}
    uint64_t Write(const void* bytes, size_t length) override { return writer_.Write(bytes, 1, length); }
    uint64_t WriteLarge(const void* bytes, size_t length) override { return WriteStraight(writer_, bytes, length); }

private:
    Writer& writer_;
};

// Reads the whole source and writes the stream (version 2) with fresh random data key and IV from
// `random`; a null `random` means the system generator could not be acquired. `total` is the
// stream's length, for the progress display. Returns 0, or -1 with the failure in errorText.
int EncryptAesStream(AesStreamSource& source, AesStreamSink& sink, CryptoRandom* random, const uint8_t salt[16],
                     const uint8_t* keyTable, uint32_t keyTableLength, std::string& errorText,
                     IProgressSink* progress, uint64_t total);
// The same with the system's cryptographic generator, acquired for this call.
int EncryptAesStream(AesStreamSource& source, AesStreamSink& sink, const uint8_t salt[16], const uint8_t* keyTable,
                     uint32_t keyTableLength, std::string& errorText, IProgressSink* progress, uint64_t total);

// Reads a stream of version 0, 1 or 2 to the end of its source and writes the plain bytes.
// `total` is the data length the container header stores. Returns 0, or -1 with the failure in
// errorText; on failure the output holds a part of the plain bytes and must be discarded.
int DecryptAesStream(AesStreamSource& stream, AesStreamSink& output, const uint8_t salt[16], const uint8_t* keyTable,
                     uint32_t keyTableLength, std::string& errorText, IProgressSink* progress, uint64_t total);

struct AesStreamDecryptTexts;

// The same with another reader's failure texts, stepping `progress` for streams of more than
// `progressAbove` data bytes (the form above: the program's texts, above 5,000,000 bytes).
int DecryptAesStream(AesStreamSource& stream, AesStreamSink& output, const uint8_t salt[16], const uint8_t* keyTable,
                     uint32_t keyTableLength, std::string& errorText, IProgressSink* progress, uint64_t total,
                     const AesStreamDecryptTexts& texts, uint64_t progressAbove);

// The container's forms: the source file's reader into the created container's running write,
// and the opened container (positioned at the stream) into the output file's running write.
int EncryptAesStream(CBufferedFileReader* source, CTImage* image, const uint8_t salt[16], const uint8_t* keyTable,
                     uint32_t keyTableLength, std::string& errorText, IProgressSink* progress, uint64_t total);
int DecryptAesStream(CTImage* image, CBufferedFileWriter* output, const uint8_t salt[16], const uint8_t* keyTable,
                     uint32_t keyTableLength, std::string& errorText, IProgressSink* progress, uint64_t total);

// True when the five bytes at a stream's start, unmasked with the salt, are the head of a stream
// DecryptAesStream reads: 'A', 'E', 'S' and a version up to 2.
bool IsAesStreamHead(const uint8_t head[5], const uint8_t salt[16]);

// Advances the progress display when the stream is longer than 5,000,000 bytes and bytesDone is a
// multiple of step.
void StepCryptProgress(IProgressSink* progress, uint64_t total, uint64_t step, uint64_t bytesDone);
// The same with another size limit.
void StepCryptProgressAbove(IProgressSink* progress, uint64_t total, uint64_t step, uint64_t bytesDone,
                            uint64_t progressAbove);
