/*
 * Decodes an opened container into an output file, through either an AES stream or an XOR key
 * stream. Both decoders first run PrepareDecode, which checks the image and the key and builds the
 * per-file table in an OperationKey belonging to that one call. Only then does the payload flow
 * from container to writer, stepping the thread's progress dialog where there is one. The file
 * times are set last.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "crypto/stream/aes_stream.h"
#include "crypto/stream/aes_stream_texts.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/io/buffered_file_writer.h"
#include "crypto/container/container_header.h"
#include "crypto/codec/image_codec.h"
#include "crypto/codec/image_codec_operation.h"
#include "crypto/codec/xor_key_stream.h"
#include "crypto/codec/xor_payload.h"

// Decoding of containers opened for streaming: the AES stream and the XOR key stream.

namespace {

// The decoders return these in place of the data length, so they must stay negative; PrepareDecode
// uses 0 for passed checks.
constexpr int kEmptyOrUnreadable = -34;
constexpr int kNot24Bits = -17;
constexpr int kSmallerThanHeader = -18;
constexpr int kSideMismatch = -19;
constexpr int kKeyCheckMismatch = -20;
constexpr int kCannotReachStream = -21;
constexpr int kStreamFailed = -22;
constexpr int kBytesLeftBehind = -33;

// The output's last write, then its times: a write after the times would change them again.
bool FinishWithTimes(CBufferedFileWriter& output, const CBaseHeader& header) {
    if (!output.Finish()) return false;
    output.SetFileTimes(header.GetCreationTime(), header.GetLastAccessTime(), header.GetLastWriteTime());
    return true;
}

}  // namespace

// Dropping the dialog for short payloads also protects the division below: above 5,000,000 bytes,
// step_ is at least 50,000 and never zero.
XorProgress::XorProgress(IProgressSink* dialog, uint64_t length)
    : dialog_(length > CImageCodec::kProgressThreshold ? dialog : nullptr) {
    if (dialog_ == nullptr) return;
    step_ = length / 100;
    next_ = (100 / step_ + 1) * step_;  // the first multiple above 100
}

// Steps once for each multiple of step_ below done + count. With 6,000,000 bytes step_ is 60,000;
// a first chunk of 150,000 steps twice and leaves next_ at 180,000.
void XorProgress::Advance(uint64_t done, uint64_t count) {
    if (dialog_ == nullptr) return;
    for (; next_ < done + count; next_ += step_) dialog_->StepIt();
}

int CImageCodec::PrepareDecode(const CTImage& container, const CBaseHeader& header, OperationKey& op) const {
    if (container.IsEmpty()) return kEmptyOrUnreadable;
    if (container.GetBitCount() != 24) return kNot24Bits;
    // Widened before multiplying, so large dimensions from the file cannot wrap in 32 bits and
    // slip past the size check.
    const uint64_t pixelBytes = uint64_t{container.GetWidth()} * container.GetHeight() * 3;
    if (pixelBytes < header.GetFixedSize()) return kSmallerThanHeader;

    CopyKeyForVersion(header.GetVersion(), op.key);
    if (int64_t{header.GetSide()} != container.GetInfoHeader().biWidth) return kSideMismatch;
    // A wrong password ends here, before any output is written.
    if (std::memcmp(op.key.KeyCheck.data(), header.GetKeyCheck(), kKeyCheckSize) != 0) return kKeyCheckMismatch;
    op.BuildPerFileTable(header.GetSalt(), header.GetVersion(), header.GetSeedWord());
    return 0;
}

int64_t CImageCodec::DecodeAesToFile(CTImage& container, const CBaseHeader& header, CBufferedFileWriter& output) {
    SetLastErrorText(std::string());
    // A stop gives the stream-failed result with the error text left empty.
    if (StopRaised()) return kStreamFailed;
    auto op = std::make_unique<OperationKey>();
    const int check = PrepareDecode(container, header, *op);
    if (check != 0) return check;
    IProgressSink* dialog = GetThreadProgressDialog();

    // The stream starts behind the filler; both lengths come from the file, so the skip is
    // checked against the bytes that are really there before it is made.
    const uint64_t length = header.GetDataLength();
    const int64_t filler = ContainerFillerBytes(header.GetSide(), header.GetDataLength());
    // With a read size of 1,000, pixels at 54 and a 69-byte header, 877 bytes remain, so a filler
    // of 900 gives -21 without a seek.
    const int64_t behindHeader = container.GetReadSize() - int64_t{container.GetFileHeader().bfOffBits} -
                                 int64_t{header.GetTotalSize()};
    if (filler < 0 || filler > behindHeader || !container.Seek(filler)) return kCannotReachStream;

    std::string text;
    ReadVia<CTImage> in(container);
    StopAwareSource stoppable(in, *this);
    WriteVia<CBufferedFileWriter> out(output);
    if (DecryptAesStream(stoppable, out, header.GetSalt(), op->perFileTable, kAesStreamKeyTableSize, text, dialog,
                         length) != 0) {
        SetLastErrorText(text);
        return kStreamFailed;
    }
    if (!FinishWithTimes(output, header)) {
        SetLastErrorText(aes_stream_text::kDecWriteData);
        return kStreamFailed;
    }
    // Bytes behind the stream turn a complete decode into -33, although the output is already
    // finished and has its times.
    return container.IsEndOfFile() ? static_cast<int64_t>(length) : kBytesLeftBehind;
}

int64_t CImageCodec::DecodeXorToFile(CTImage& container, const CBaseHeader& header, CBufferedFileWriter& output) {
    SetLastErrorText(std::string());
    auto op = std::make_unique<OperationKey>();
    const int check = PrepareDecode(container, header, *op);
    if (check != 0) return check;
    // Comes before the first write: XOR decoding of an AES stream would only fill the output with
    // meaningless bytes.
    if (EndsInAesStream(container.GetPath(), header)) return kSmallerThanHeader;  // "the header is wrong"
    IProgressSink* dialog = IsSystemInstance() ? nullptr : GetThreadProgressDialog();

    const uint64_t length = header.GetDataLength();
    XorKeyStream keys(op->rng, op->perFileTable);
    XorProgress progress(dialog, length);
    // A payload that ends early gives -34 and sets no text; a failed write gives -22 with the same
    // text the AES path uses.
    switch (DecodeXorPayload(container, keys, length, output,
                             [&](uint64_t done, uint32_t count) { progress.Advance(done, count); })) {
        case XorPayloadResult::CutShort: return kEmptyOrUnreadable;
        case XorPayloadResult::WriteFailed: SetLastErrorText(aes_stream_text::kDecWriteData); return kStreamFailed;
        case XorPayloadResult::Done: break;
    }
    if (!FinishWithTimes(output, header)) {
        SetLastErrorText(aes_stream_text::kDecWriteData);
        return kStreamFailed;
    }
    return static_cast<int64_t>(length);
}
