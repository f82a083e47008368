#include <cstring>
#include <memory>
#include <string>

#include "crypto/stream/aes_stream.h"
#include "crypto/stream/aes_stream_texts.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/io/buffered_file_reader.h"
#include "crypto/container/container_header.h"
#include "crypto/random/crt_rand.h"
#include "crypto/io/file_system.h"
#include "crypto/codec/image_codec.h"
#include "crypto/codec/image_codec_operation.h"
#include "crypto/io/system_file.h"
#include "settings/text/text_convert.h"

// Opening a file to encrypt and writing its container.

namespace {

constexpr int64_t kNoPath = -1;
constexpr int64_t kCannotOpen = -2;
constexpr int64_t kEmptyFile = -8;

// The stored name: the path's last component. Either separator ends a folder name.
const char* LastComponent(const char* path) {
    const char* name = path;
    for (char separator : {'\\', '/'}) {
        const char* found = FindLastCharDbcs(path, separator);
        if (found != nullptr && found + 1 > name) name = found + 1;
    }
    return name;
}

}  // namespace

StopAwareSource::StopAwareSource(AesStreamSource& source, const CImageCodec& codec) : source_(source), codec_(codec) {}

int64_t StopAwareSource::Read(void* buffer, size_t length) {
    return codec_.StopRaised() ? -1 : source_.Read(buffer, length);
}

void CImageCodec::PrepareSource(const char* path) {
    // Without a program around it the codec leaves attributes alone.
    if (host_ != nullptr && host_->IsSystemInstance()) ClearReadOnlyAttribute(path);
}

int64_t CImageCodec::OpenSource(const char* path, std::unique_ptr<CBufferedFileReader>& reader) {
    reader.reset();
    if (path == nullptr || *path == '\0') return kNoPath;
    PrepareSource(path);
    std::unique_ptr<FileStream> file = SystemFile::OpenRead(path);
    if (!file) return kCannotOpen;
    auto opened = std::make_unique<CBufferedFileReader>(std::move(file));
    const int64_t size = opened->GetSize();
    if (size <= 0) return kEmptyFile;
    reader = std::move(opened);
    return size;
}

int CImageCodec::EncodeAes(CTImage& container, CBufferedFileReader& source, uint32_t size, const char* sourcePath,
                           uint32_t seedWord, bool shareable, bool compressed) {
    if (sourcePath == nullptr) sourcePath = "";
    if (StopRaised()) return -1;
    uint8_t machineId[kMachineIdSize] = {};
    if (!IsSystemInstance()) host_->GetMachineFingerprint(machineId);

    const uint64_t length = AesStreamLength(size);
    if (length > UINT32_MAX) return -1;
    IProgressSink* dialog = length > kProgressThreshold ? ThreadProgressDialogOrNew() : nullptr;

    auto op = std::make_unique<OperationKey>();
    CopyKeyForVersion(kHeaderVersion, op->key);
    CBaseHeader header;
    header.SetAesStream(true);
    header.SetCompressed(compressed);
    const uint8_t* headerBytes =
        header.Build(op->key.KeyCheck.data(), static_cast<uint32_t>(length), seedWord, LastComponent(sourcePath),
                     source.GetCreationTime(), source.GetLastAccessTime(), source.GetLastWriteTime(), machineId,
                     shareable);
    if (headerBytes == nullptr) return -1;
    const uint16_t side = header.GetSide();
    if (!container.WriteBitmapHeader(side, side, 24)) return -1;
    if (container.WriteRaw(headerBytes, header.GetTotalSize()) != header.GetTotalSize()) return -1;

    // The filler carries no information; it only makes the image look like one.
    uint32_t seedWords[5];
    ContainerSeedWords(header.GetSalt(), kHeaderVersion, seedWord, seedWords);
    CrtRand rand(seedWords[0]);
    rand.Seed(static_cast<uint32_t>(rand.Next()));
    op->BuildPerFileTable(header.GetSalt(), kHeaderVersion, seedWord);
    const int64_t filler = ContainerFillerBytes(side, static_cast<uint32_t>(length));
    for (int64_t position = 0; position < filler; ++position) {
        *container.GetWriteByte(static_cast<uint64_t>(position)) = static_cast<uint8_t>(rand.Next());
    }
    if (!container.Flush()) return -1;

    std::string text;
    ReadVia<CBufferedFileReader> in(source);
    StopAwareSource stoppable(in, *this);
    WriteVia<CTImage> out(container);
    if (EncryptAesStream(stoppable, out, header.GetSalt(), op->perFileTable, kAesStreamKeyTableSize, text, dialog,
                         length) != 0) {
        if (host_ != nullptr && !StopRaised()) host_->LogError(text.c_str(), sourcePath);
        return -1;
    }
    // The stream's last window: the container is complete only once it is written.
    if (!container.Flush()) {
        if (host_ != nullptr) host_->LogError(aes_stream_text::kEncWriteData, sourcePath);
        return -1;
    }
    // A payload too small to step along (a file that packed small) still has its share of the bar
    // that a ZIP step made: it is given at once, so the bar ends full.
    if (dialog == nullptr) {
        if (IProgressSink* made = GetThreadProgressDialog()) {
            for (int i = 0; i < kCodecProgressSteps; ++i) made->StepIt();
        }
    }
    return 1;
}
