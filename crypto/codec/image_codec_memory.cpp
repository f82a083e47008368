#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "crypto/container/bitmap_image.h"
#include "crypto/io/buffered_file_writer.h"
#include "crypto/container/container_header.h"
#include "crypto/io/file_system.h"
#include "crypto/codec/image_codec.h"
#include "crypto/codec/image_codec_operation.h"
#include "crypto/io/system_file.h"
#include "crypto/codec/xor_key_stream.h"

// Containers below version 4: decoded from a whole load into memory and written out; and the
// container test on the first pixel bytes of a bitmap.

namespace {

constexpr int64_t kNotAContainer = -1;
constexpr int64_t kTooSmall = -2;
constexpr int64_t kSideMismatch = -3;
constexpr int64_t kKeyCheckMismatch = -4;

constexpr int64_t kNoPath = -1;
constexpr int64_t kCannotWrite = -2;
constexpr int64_t kOutputExists = -35;

const char kNotEncryptedBox[] = "The file is not an encrypted file.";

}  // namespace

int64_t CImageCodec::DecodeXorToMemory(const CTImage& container, const CBaseHeader& header,
                                       std::vector<uint8_t>& data) {
    data.clear();
    if (container.IsEmpty() || container.GetData() == nullptr) return kNotAContainer;
    const bool showBoxes = !IsSystemInstance();
    if (container.GetBitCount() != 24) {
        if (showBoxes) host_->ShowErrorBox(kNotEncryptedBox);
        return kNotAContainer;
    }
    const uint64_t pixelBytes = uint64_t{container.GetWidth()} * container.GetHeight() * 3;
    const uint64_t length = header.GetDataLength();
    // The payload lies right behind the fixed header in the loaded pixels, and must lie there
    // whole before anything is allocated for it.
    if (pixelBytes < header.GetFixedSize() || header.GetFixedSize() + length > container.GetDataSize()) {
        if (showBoxes) host_->ShowErrorBox(kNotEncryptedBox);
        return kTooSmall;
    }

    auto op = std::make_unique<OperationKey>();
    CopyKeyForVersion(header.GetVersion(), op->key);
    if (int64_t{header.GetSide()} != container.GetInfoHeader().biWidth) return kSideMismatch;
    if (std::memcmp(op->key.KeyCheck.data(), header.GetKeyCheck(), kKeyCheckSize) != 0) return kKeyCheckMismatch;
    // An AES container whose version byte was changed below 4: refused as a damaged header.
    if (EndsInAesStream(container.GetPath(), header)) {
        if (showBoxes) host_->ShowErrorBox(kNotEncryptedBox);
        return kTooSmall;
    }

    // The payload is held whole beside the loaded container. Its size comes from the file: a
    // payload too large for the memory left (the 32-bit program meets this first) is refused
    // like one that cannot be there, never an end of the process.
    const uint8_t* payload = container.GetData() + header.GetFixedSize();
    try {
        data.assign(payload, payload + length);
    } catch (const std::bad_alloc&) {
        return kTooSmall;
    } catch (const std::length_error&) {
        return kTooSmall;
    }

    std::unique_ptr<IProgressSink> dialog = length > kProgressThreshold ? MakeProgressDialog() : nullptr;
    if (dialog) {
        dialog->SetPos(0);
        dialog->SetStep(1);
    }
    op->BuildPerFileTable(header.GetSalt(), header.GetVersion(), header.GetSeedWord());
    XorKeyStream keys(op->rng, op->perFileTable);
    XorProgress progress(showBoxes ? dialog.get() : nullptr, length);
    constexpr uint64_t kSlice = 65536;
    for (uint64_t done = 0; done < length; done += kSlice) {
        const uint64_t count = std::min(kSlice, length - done);
        keys.Apply(data.data() + done, static_cast<size_t>(count));
        progress.Advance(done, count);
    }
    return static_cast<int64_t>(length);
}

int64_t CImageCodec::WriteDecodedFile(const char* path, const CBaseHeader& header, const uint8_t* data,
                                      uint32_t count, bool allowOverwrite) {
    if (path == nullptr || *path == '\0') return kNoPath;
    bool exists = false;
    std::unique_ptr<FileStream> file = allowOverwrite ? SystemFile::Create(path) : SystemFile::CreateNew(path, &exists);
    if (!file) return exists ? kOutputExists : kCannotWrite;

    CBufferedFileWriter writer(std::move(file));
    // Only a file written whole is left behind; its times are set after the last write.
    const bool written = writer.Write(data, 1, count) == count && writer.Finish();
    if (written) {
        writer.SetFileTimes(header.GetCreationTime(), header.GetLastAccessTime(), header.GetLastWriteTime());
    }
    const bool closed = writer.Close();
    if (!written || !closed) {
        RemoveFileAt(path);
        return kCannotWrite;
    }
    return count;
}

bool CImageCodec::IsEncryptedImage(const CTImage& image) const {
    if (image.IsEmpty() || image.GetData() == nullptr) return false;
    if (image.GetBitCount() <= 23) return false;
    CBaseHeader header;
    if (image.GetDataSize() > UINT32_MAX) return false;
    if (header.ParseFixed(image.GetData(), static_cast<uint32_t>(image.GetDataSize())) == 0) return false;
    const uint64_t pixelBytes = uint64_t{image.GetWidth()} * image.GetHeight() * (image.GetBitCount() / 8);
    if (pixelBytes < header.GetFixedSize()) return false;
    return int64_t{header.GetSide()} == image.GetInfoHeader().biWidth;
}
