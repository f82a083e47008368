/*
 * Holds the key set-up, MAC comparison, progress and bulk-write helpers of the AES stream. The
 * EncryptAesStream and DecryptAesStream defined here wrap a reader or writer and an image in
 * adapters, then hand over to the overloads that take such adapters.
 */
#include "crypto/stream/aes_stream.h"

#include "crypto/stream/aes_stream_internal.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/io/buffered_file_reader.h"
#include "crypto/io/buffered_file_writer.h"
#include "crypto/keys/secure_zero.h"
#include "crypto/digest/sha256.h"

namespace aes_stream {

// Wipes the object byte by byte, the cipher and HMAC state included. A member that owns memory
// would lose its pointer here before its own destructor ran.
Secrets::~Secrets() { SecureZero(this, sizeof *this); }

// The key is SHA-256 over the salt, 16 zero bytes and the key table, in that order; a 65,536-byte
// table makes 65,568 hashed bytes.
void ComputeOuterKey(const uint8_t salt[16], const uint8_t* keyTable, uint32_t keyTableLength, uint8_t key[32]) {
    static const uint8_t kZeros[16] = {};
    Sha256Context ctx;
    Sha256Starts(&ctx);
    Sha256Update(&ctx, salt, 16);
    Sha256Update(&ctx, kZeros, 16);
    Sha256Update(&ctx, keyTable, keyTableLength);
    Sha256Finish(&ctx, key);
    SecureZero(&ctx, sizeof ctx);
}

// One 32-byte key serves both the cipher and the HMAC; the cipher takes its length in bits, the
// HMAC in bytes.
void UseKey(Secrets& s, const uint8_t key[32]) {
    AesSetKey(&s.aes, key, 256);
    HmacSha256Starts(&s.hmac, key, 32);
}

void StepProgressRange(IProgressSink* progress, uint64_t total, uint64_t step, uint64_t before, uint64_t after,
                       uint64_t progressAbove) {
    if (progress == nullptr || step == 0) return;
    // Visits the multiples of `step` above `before` and up to `after`. With step 100, the range
    // 250 to 500 reports 300, 400 and 500; a following range from 500 starts at 600, so no step is
    // counted twice.
    for (uint64_t done = (before / step + 1) * step; done <= after; done += step)
        StepCryptProgressAbove(progress, total, step, done, progressAbove);
}

bool SameMac(const uint8_t* a, const uint8_t* b) {
    uint8_t diff = 0;
    // The differences are gathered over the whole MAC without an early exit, so the running time
    // does not tell where the first one lies.
    for (size_t i = 0; i < kMacSize; ++i) diff = static_cast<uint8_t>(diff | (a[i] ^ b[i]));
    return diff == 0;
}

} // namespace aes_stream

void StepCryptProgress(IProgressSink* progress, uint64_t total, uint64_t step, uint64_t bytesDone) {
    StepCryptProgressAbove(progress, total, step, bytesDone, aes_stream::kProgressAbove);
}

void StepCryptProgressAbove(IProgressSink* progress, uint64_t total, uint64_t step, uint64_t bytesDone,
                            uint64_t progressAbove) {
    // The size test comes first: below 1,600 bytes the step is 0.
    if (total <= progressAbove || progress == nullptr || step == 0) return;
    // Only exact multiples count: a caller whose position jumps over one gets no step for it,
    // which is why StepProgressRange walks through them.
    if (bytesDone % step == 0) progress->StepIt();
}

namespace {

template <class Direct>
uint64_t WriteInPieces(const void* bytes, size_t length, Direct direct) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint64_t done = 0;
    while (done < length) {
        const size_t left = length - static_cast<size_t>(done);
        // The callback takes a 32-bit count, so pieces are capped at 1 GiB: 2.5 GiB go out as 1, 1
        // and 0.5.
        const uint32_t piece = left > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(left);
        const uint32_t written = direct(p + done, piece);
        done += written;
        // A short write ends the loop, and the bytes it did write are already in the returned
        // total.
        if (written != piece) break;
    }
    return done;
}

} // namespace

// Pieces smaller than the writer's window are cheaper through it.
uint64_t WriteStraight(CBufferedFileWriter& writer, const void* bytes, size_t length) {
    if (length < CBufferedFileWriter::kWindowSize) return writer.Write(bytes, 1, length);
    return WriteInPieces(bytes, length, [&](const void* b, uint32_t n) { return writer.WriteDirect(b, n); });
}

uint64_t WriteStraight(CTImage& image, const void* bytes, size_t length) {
    if (length < CBufferedFileWriter::kWindowSize) return image.Write(bytes, 1, length);
    return WriteInPieces(bytes, length, [&](const void* b, uint32_t n) { return image.WriteRaw(b, n); });
}

int EncryptAesStream(CBufferedFileReader* source, CTImage* image, const uint8_t salt[16], const uint8_t* keyTable,
                     uint32_t keyTableLength, std::string& errorText, IProgressSink* progress, uint64_t total) {
    ReadVia<CBufferedFileReader> in(*source);
    WriteVia<CTImage> out(*image);
    // Picks the overload that takes adapters, not this function again, because the first two
    // arguments are objects rather than pointers.
    return EncryptAesStream(in, out, salt, keyTable, keyTableLength, errorText, progress, total);
}

int DecryptAesStream(CTImage* image, CBufferedFileWriter* output, const uint8_t salt[16], const uint8_t* keyTable,
                     uint32_t keyTableLength, std::string& errorText, IProgressSink* progress, uint64_t total) {
    // Both pointers are dereferenced at once, so neither may be null.
    ReadVia<CTImage> in(*image);
    WriteVia<CBufferedFileWriter> out(*output);
    return DecryptAesStream(in, out, salt, keyTable, keyTableLength, errorText, progress, total);
}
