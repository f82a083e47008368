#include <cstdio>
#include <cstring>

#include "crypto/aes/aes_cbc.h"
#include "crypto/aes/aes_cbc_hash.h"
#include "crypto/stream/aes_stream.h"
#include "crypto/stream/aes_stream_internal.h"
#include "crypto/stream/aes_stream_texts.h"
#include "crypto/stream/chunk_pipeline.h"
#include "crypto/keys/secure_zero.h"

using namespace aes_stream;

namespace {

// A text with one or three printf arguments.
template <class... Args>
std::string Format(const char* format, Args... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// The head bytes as the failure text shows them: sign-extended to 32 bits.
unsigned SignExtended(uint8_t b) { return static_cast<unsigned>(static_cast<int32_t>(static_cast<int8_t>(b))); }

} // namespace

// The data part is read in chunks. The count byte and the data HMAC (33 bytes, 32 for version 0)
// follow the last block, and where the data ends is only known at the end of the source, so at
// least 64 bytes are always held back undeciphered until then. Failures and their texts are those
// of a reader that takes the first 48 bytes and then 16 at a time.
int DecryptAesStream(AesStreamSource& stream, AesStreamSink& output, const uint8_t salt[16], const uint8_t* keyTable,
                     uint32_t keyTableLength, std::string& errorText, IProgressSink* progress, uint64_t total) {
    return DecryptAesStream(stream, output, salt, keyTable, keyTableLength, errorText, progress, total,
                            kProgramDecryptTexts, kProgressAbove);
}

int DecryptAesStream(AesStreamSource& stream, AesStreamSink& output, const uint8_t salt[16], const uint8_t* keyTable,
                     uint32_t keyTableLength, std::string& errorText, IProgressSink* progress, uint64_t total,
                     const AesStreamDecryptTexts& text, uint64_t progressAbove) {
    auto fail = [&errorText](std::string message) {
        errorText = std::move(message);
        return -1;
    };
    uint64_t consumed = 0; // stream bytes read so far
    // One piece of the fixed front part; a short piece is the too-small failure at the end of the
    // source and `readFailure` otherwise.
    auto readPiece = [&](uint8_t* buffer, size_t length, const char* readFailure) {
        const int64_t got = stream.Read(buffer, length);
        if (got > 0) consumed += static_cast<uint64_t>(got);
        if (got == static_cast<int64_t>(length)) return true;
        errorText = got < 0 ? readFailure : text.tooSmall;
        return false;
    };

    uint8_t head[kHeadSize];
    if (!readPiece(head, kHeadSize, text.readHead)) return -1;
    for (size_t i = 0; i < kHeadSize; ++i) head[i] ^= salt[i];
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0)
        return fail(Format(text.badHeadFormat, SignExtended(head[0]), SignExtended(head[1]), SignExtended(head[2])));
    const int version = head[3];
    if (version > kVersion) return fail(Format(text.badVersionFormat, version));
    // Version 0 keeps the count in the head, versions 1 and 2 in the byte behind the data.
    uint8_t lastCount = version == 0 ? static_cast<uint8_t>(head[4] & 0x0F) : 0;
    const size_t trailer = version == 0 ? kMacSize : kMacSize + 1;

    Secrets s;
    uint8_t iv[16];
    std::memcpy(iv, salt, 16);
    ComputeOuterKey(salt, keyTable, keyTableLength, s.outerKey);
    UseKey(s, s.outerKey);
    if (version >= 1) {
        for (size_t part = 0; part < kKeyBlockSize / 16; ++part) {
            if (!readPiece(s.keyBlock + 16 * part, 16, text.readKeyBlock)) return -1;
            HmacSha256Update(&s.hmac, s.keyBlock + 16 * part, 16);
        }
        AesCbcDecrypt(&s.aes, iv, s.keyBlock, s.keyBlock, kKeyBlockSize / 16);
        HmacSha256Finish(&s.hmac, s.mac);
        uint8_t stored[kMacSize];
        if (!readPiece(stored, kMacSize, text.readKeyHmac)) return -1;
        // A wrong key table shows here, before anything is written.
        if (!SameMac(s.mac, stored)) return fail(text.alteredOrWrongKey);
        std::memcpy(iv, s.keyBlock, 16);
        UseKey(s, s.keyBlock + 16);
        SecureZero(s.keyBlock, sizeof s.keyBlock);
    }

    // Bytes read and not yet deciphered, from a block edge: the first 48, then what each chunk
    // holds back for the next.
    uint8_t held[ChunkPipeline::kHeadroom];
    const int64_t first = stream.Read(held, 48);
    if (first < 0) return fail(text.readRing);
    consumed += static_cast<uint64_t>(first);
    size_t pending = static_cast<size_t>(first);
    const uint8_t* stored = nullptr; // the data HMAC as the stream holds it
    if (first < 48) {
        // No data block: exactly the trailer must be there, with a count of 0.
        if (pending != trailer) return fail(Format(text.corrupt1Format, static_cast<int>(first)));
        if (version != 0) lastCount = held[0] & 0x0F;
        if (lastCount != 0) return fail(text.corrupt2);
        stored = held + trailer - kMacSize;
    }

    const uint64_t step = ProgressStep(total);
    uint64_t done = 0; // data bytes read behind the first 48, for the progress display
    ChunkPipeline pipe(stream, output, total);
    while (stored == nullptr) {
        if (pipe.WriteFailed()) return fail(text.writeData);
        ChunkPipeline::Chunk* chunk = pipe.TakeRead();
        if (chunk->failed) {
            pipe.Release(chunk);
            return fail(pipe.WaitWrites() ? text.readData : text.writeData);
        }
        const size_t got = chunk->length;
        consumed += got;
        StepProgressRange(progress, total, step, done, done + got, progressAbove);
        done += got;
        // The held bytes go in front of the new ones, into the chunk's headroom.
        uint8_t* data = chunk->data - pending;
        std::memcpy(data, held, pending);
        pending += got;
        const bool end = got < pipe.ChunkSize();
        // Whole 64-byte groups keep the running HMAC block-aligned for the fused kernels; at the
        // end, every whole block up to the last 48 bytes is data.
        const size_t blocks = end ? (pending - 48) / 16 : (pending - 64) / 64 * 4;
        AesCbcHashDecrypt(&s.aes, iv, data, data, blocks, &s.hmac.inner);
        pending -= 16 * blocks;
        std::memcpy(held, data + 16 * blocks, pending);
        pipe.Write(chunk, data, 16 * blocks);
        if (!end) continue;

        // What remains behind the last block must be one byte (the count) for versions 1 and 2
        // and nothing for version 0.
        if (!pipe.WaitWrites()) return fail(text.writeData);
        pipe.Stop();
        const size_t rest = pending - 48;
        if (rest != trailer - kMacSize) return fail(Format(text.corrupt3Format, static_cast<int>(rest)));
        if (version != 0) lastCount = held[16] & 0x0F;
        uint8_t plain[16];
        AesCbcHashDecrypt(&s.aes, iv, held, plain, 1, &s.hmac.inner);
        const size_t keep = lastCount != 0 ? lastCount : 16;
        // A stream may hold one block more than the header counts, holding a single zero byte
        // that is not part of the file.
        const bool extraBlock = lastCount == 1 && plain[0] == 0 && consumed == total + 16;
        if (!extraBlock && output.Write(plain, keep) != keep) return fail(text.writeData);
        SecureZero(plain, sizeof plain);
        stored = held + 16 + trailer - kMacSize;
    }

    HmacSha256Finish(&s.hmac, s.mac);
    if (!SameMac(s.mac, stored)) return fail(version == 0 ? text.alteredOrWrongKey : text.altered);
    return 0;
}

bool IsAesStreamHead(const uint8_t head[5], const uint8_t salt[16]) {
    for (size_t i = 0; i < sizeof kMagic; ++i) {
        if (static_cast<uint8_t>(head[i] ^ salt[i]) != kMagic[i]) return false;
    }
    return static_cast<uint8_t>(head[3] ^ salt[3]) <= kVersion;
}
