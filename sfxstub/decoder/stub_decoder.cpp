/*
 * Turns a password hash into key material and decrypts a container's payload into a file. The key
 * must be set before a decode: hash words seed a generator, its output fills the seed block, and
 * the table and check value in key_ are derived from that. Each decode copies key_ into a Prepared
 * of its own, runs the shared checks, decodes as an AES stream or with the XOR key stream, then
 * finishes the output and sets its times. Negative results are failure codes; lastError_ is
 * cleared at the start of each decode.
 */
#include "sfxstub/decoder/stub_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "crypto/codec/image_codec_operation.h"
#include "crypto/codec/xor_key_stream.h"
#include "crypto/codec/xor_payload.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/container/container_header.h"
#include "crypto/io/buffered_file_writer.h"
#include "crypto/keys/secure_zero.h"
#include "crypto/stream/aes_stream.h"
#include "sfxstub/decoder/stub_texts.h"

// The key state of a single decode. It is defined here so that the class header needs no codec
// headers.
struct CDecoder::Prepared : OperationKey {};

namespace {

// The times come last, since a write made after them would renew the last-write time.
bool FinishWithTimes(CBufferedFileWriter& output, const CBaseHeader& header) {
    if (!output.Finish()) return false;
    return output.SetFileTimes(header.GetCreationTime(), header.GetLastAccessTime(), header.GetLastWriteTime());
}

// The XOR decoder steps the bar after every multiple of length / 100 bytes (lengths of 100 and
// more).
class XorBarProgress {
public:
    // A length below 100 would give a step of 0 and a division by zero in Advance, so the bar is
    // dropped for it.
    XorBarProgress(IProgressSink* bar, uint64_t length) : bar_(length >= 100 ? bar : nullptr), step_(length / 100) {}
    void Advance(uint64_t before, uint64_t after) {
        if (bar_ == nullptr) return;
        // Steps once for each multiple in the range after before, up to and including after. With
        // length 1000 the step is 10: going from 5 to 25 steps at 10 and 20, and going on from 20
        // to 30 steps only at 30.
        for (uint64_t at = (before / step_ + 1) * step_; at <= after; at += step_) bar_->StepIt();
    }

private:
    IProgressSink* bar_;
    uint64_t step_;
};

} // namespace

int CDecoder::SetKeyFromPassword(const char* hashText) {
    std::vector<uint32_t> words;
    if (!PasswordSeedWordsFromText(hashText, &words)) {
        // A rejected hash also drops the key set earlier, so no later decode can run with the
        // previous password.
        key_.Clear();
        return -1;
    }
    const int result = BuildKeySeedBlock(words.data(), static_cast<uint32_t>(words.size()));
    // The words stand for the password, so they are wiped before the vector frees its memory.
    SecureZero(words.data(), words.size() * sizeof(uint32_t));
    return result;
}

int CDecoder::BuildKeySeedBlock(const uint32_t* words, uint32_t count) {
    auto rng = std::make_unique<Sfmt19937>();
    rng->SfmtInitByArray(words, count);
    if (FillKeySeedBlock(*rng, key_.KeySeedBlock.data()) != 0) return -1;
    DeriveKeyTable(key_.KeySeedBlock.data());
    return 0;
}

int CDecoder::DeriveKeyTable(const uint8_t* seedBlock) {
    if (seedBlock == nullptr) return -1;
    return DeriveKeyTableInto(seedBlock, KeyTableForm::Normal, key_.KeyTable.data(), key_.KeyCheck.data());
}

int CDecoder::PrepareDecode(const CTImage& container, const CBaseHeader& header, Prepared& prepared) const {
    if (container.IsEmpty()) return kNoImage;
    if (container.GetBitCount() != 24) return kNot24Bits;
    // Widened to 64 bits before the multiplication, so large dimensions from the file cannot wrap
    // around and pass the size test.
    const uint64_t pixelBytes = uint64_t{container.GetWidth()} * container.GetHeight() * 3;
    if (pixelBytes < header.GetFixedSize()) return kSmallerThanHeader;
    if (int64_t{header.GetSide()} != container.GetInfoHeader().biWidth) return kSideMismatch;
    prepared.key = key_; // the stub knows one table form only: nothing to switch
    // A wrong password stops here, before the per-file table is built and before the callers write
    // any output.
    if (std::memcmp(prepared.key.KeyCheck.data(), header.GetKeyCheck(), kKeyCheckSize) != 0) return kKeyCheckMismatch;
    // The table depends on this file's salt, version and seed word, so it has to be built anew for
    // each container.
    prepared.BuildPerFileTable(header.GetSalt(), header.GetVersion(), header.GetSeedWord());
    return 0;
}

int64_t CDecoder::DecodeAesToFile(CTImage& container, const CBaseHeader& header, CBufferedFileWriter& output) {
    lastError_.clear();
    auto prepared = std::make_unique<Prepared>();
    const int check = PrepareDecode(container, header, *prepared);
    if (check != 0) return check;

    // Both lengths come from the file: the skip to the stream is checked against the bytes that
    // are really there before it is made.
    const uint64_t length = header.GetDataLength();
    const int64_t filler = ContainerFillerBytes(header.GetSide(), header.GetDataLength());
    // If the read size is 10000, the pixel offset 54 and the header size 946, then 9000 bytes lie
    // behind the header: a filler of 9000 is accepted, one of 9001 is refused.
    const int64_t behindHeader = container.GetReadSize() - int64_t{container.GetFileHeader().bfOffBits} -
                                 int64_t{header.GetTotalSize()};
    if (filler < 0 || filler > behindHeader || !container.Seek(filler)) return kCannotReachStream;

    ReadVia<CTImage> in(container);
    WriteVia<CBufferedFileWriter> out(output);
    if (DecryptAesStream(in, out, header.GetSalt(), prepared->perFileTable, kAesStreamKeyTableSize, lastError_, bar_,
                         length, kStubDecryptTexts, 0) != 0) {
        return kStreamFailed;
    }
    if (!FinishWithTimes(output, header)) {
        lastError_ = kStubDecryptTexts.writeData;
        return kStreamFailed;
    }
    // Zero is a success too, for an empty payload; callers must test for a negative result.
    return static_cast<int64_t>(length);
}

int64_t CDecoder::DecodeXorToFile(CTImage& container, const CBaseHeader& header, CBufferedFileWriter& output) {
    lastError_.clear();
    auto prepared = std::make_unique<Prepared>();
    const int check = PrepareDecode(container, header, *prepared);
    if (check != 0) return check;
    // An AES container whose version or records were changed must not be read as an XOR one.
    if (EndsInAesStream(container.GetPath(), header)) return kSmallerThanHeader;

    const uint64_t length = header.GetDataLength();
    // Needs the generator and table that PrepareDecode has set up.
    XorKeyStream keys(prepared->rng, prepared->perFileTable);
    XorBarProgress progress(bar_, length);
    // The callback receives the bytes done before a block and the block's size, which Advance
    // takes as a range.
    switch (DecodeXorPayload(container, keys, length, output,
                             [&](uint64_t done, uint32_t count) { progress.Advance(done, done + count); })) {
        // A short payload shares its code with an empty image and leaves lastError_ empty; a
        // failed write sets a text.
        case XorPayloadResult::CutShort: return kNoImage;
        case XorPayloadResult::WriteFailed: lastError_ = kStubDecryptTexts.writeData; return kStreamFailed;
        case XorPayloadResult::Done: break;
    }
    if (!FinishWithTimes(output, header)) {
        lastError_ = kStubDecryptTexts.writeData;
        return kStreamFailed;
    }
    return static_cast<int64_t>(length);
}
