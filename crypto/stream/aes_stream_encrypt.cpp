#include <cstring>
#include <memory>

#include "crypto/aes/aes_cbc.h"
#include "crypto/aes/aes_cbc_hash.h"
#include "crypto/stream/aes_stream.h"
#include "crypto/stream/aes_stream_internal.h"
#include "crypto/stream/aes_stream_texts.h"
#include "crypto/stream/chunk_pipeline.h"
#include "crypto/random/crypto_random.h"
#include "crypto/keys/secure_zero.h"
#include "crypto/digest/sha256.h"

using namespace aes_stream;
namespace text = aes_stream_text;

namespace {

// Each 16-byte part of the data IV and key is the first half of one SHA-256 over 256 successive
// 32-byte outputs of the generator: the same bytes, drawn in one call per part.
bool MakeKeyBlock(CryptoRandom& random, uint8_t out[kKeyBlockSize]) {
    constexpr uint32_t kSampleBytes = 256 * 32;
    bool ok = true;
    std::unique_ptr<uint8_t[]> sample(new uint8_t[kSampleBytes]);
    uint8_t digest[32];
    for (size_t part = 0; ok && part < kKeyBlockSize / 16; ++part) {
        ok = random.Generate(sample.get(), kSampleBytes);
        Sha256(sample.get(), kSampleBytes, digest);
        std::memcpy(out + 16 * part, digest, 16);
    }
    SecureZero(sample.get(), kSampleBytes);
    SecureZero(digest, sizeof digest);
    return ok;
}

} // namespace

int EncryptAesStream(AesStreamSource& source, AesStreamSink& sink, CryptoRandom* random, const uint8_t salt[16],
                     const uint8_t* keyTable, uint32_t keyTableLength, std::string& errorText,
                     IProgressSink* progress, uint64_t total) {
    auto fail = [&errorText](const char* message) {
        errorText = message;
        return -1;
    };
    if (random == nullptr) return fail(text::kEncNoCryptContext);
    Secrets s;
    if (!MakeKeyBlock(*random, s.keyBlock)) return fail(text::kEncRandomFailed);

    uint8_t head[kHeadSize] = {kMagic[0], kMagic[1], kMagic[2], kVersion, 0};
    for (size_t i = 0; i < kHeadSize; ++i) head[i] ^= salt[i];
    if (sink.Write(head, kHeadSize) != kHeadSize) return fail(text::kEncWriteHead);

    // Data IV and key, enciphered and authenticated under the outer key.
    uint8_t iv[16];
    std::memcpy(iv, salt, 16);
    ComputeOuterKey(salt, keyTable, keyTableLength, s.outerKey);
    UseKey(s, s.outerKey);
    for (size_t part = 0; part < kKeyBlockSize / 16; ++part) {
        uint8_t block[16];
        AesCbcEncrypt(&s.aes, iv, s.keyBlock + 16 * part, block, 1);
        HmacSha256Update(&s.hmac, block, 16);
        if (sink.Write(block, 16) != 16) return fail(text::kEncWriteKeyBlock);
    }
    HmacSha256Finish(&s.hmac, s.mac);
    if (sink.Write(s.mac, kMacSize) != kMacSize) return fail(text::kEncWriteKeyHmac);

    std::memcpy(iv, s.keyBlock, 16);
    UseKey(s, s.keyBlock + 16);
    SecureZero(s.keyBlock, sizeof s.keyBlock);

    // The data, a chunk at a time. A partial last block is padded with zero bytes; the count byte
    // tells the reader how many of its bytes are the file's. A write that fell short is reported
    // before a later read failure, as one-block-at-a-time work would meet them.
    const uint64_t step = ProgressStep(total);
    uint64_t done = 0;
    uint8_t lastCount = 0;
    ChunkPipeline pipe(source, sink, total);
    for (;;) {
        if (pipe.WriteFailed()) return fail(text::kEncWriteData);
        ChunkPipeline::Chunk* chunk = pipe.TakeRead();
        const size_t n = chunk->length;
        if (chunk->failed || n == 0) {
            const bool failed = chunk->failed;
            pipe.Release(chunk);
            if (!pipe.WaitWrites()) return fail(text::kEncWriteData);
            if (failed) return fail(text::kEncReadSource);
            break;
        }
        const size_t blocks = (n + 15) / 16;
        std::memset(chunk->data + n, 0, 16 * blocks - n);
        AesCbcEncryptHash(&s.aes, iv, chunk->data, chunk->data, blocks, &s.hmac.inner);
        pipe.Write(chunk, chunk->data, 16 * blocks);
        StepProgressRange(progress, total, step, done, done + 16 * blocks);
        done += 16 * blocks;
        lastCount = static_cast<uint8_t>(n & 0x0F);
    }
    pipe.Stop();

    if (sink.Write(&lastCount, 1) != 1) return fail(text::kEncWriteCount);
    HmacSha256Finish(&s.hmac, s.mac);
    if (sink.Write(s.mac, kMacSize) != kMacSize) return fail(text::kEncWriteDataHmac);
    return 0;
}

int EncryptAesStream(AesStreamSource& source, AesStreamSink& sink, const uint8_t salt[16], const uint8_t* keyTable,
                     uint32_t keyTableLength, std::string& errorText, IProgressSink* progress, uint64_t total) {
    const std::unique_ptr<CryptoRandom> random = AcquireSystemRandom();
    return EncryptAesStream(source, sink, random.get(), salt, keyTable, keyTableLength, errorText, progress, total);
}
