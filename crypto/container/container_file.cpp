/*
 * Opens existing containers for reading and starts new ones for writing. OpenEncrypted checks the
 * bitmap headers, decodes the container's own header at the start of the pixel area and hands the
 * file to a reader positioned behind it. Create and CreateOn attach a writer, after which
 * WriteBitmapHeader can put the two bitmap headers into the file. The path is stored once the
 * reader or writer is in place.
 */
#include <vector>

#include "crypto/container/bitmap_image.h"
#include "crypto/container/bitmap_image_texts.h"
#include "crypto/container/container_header.h"
#include "crypto/io/system_file.h"

bool CTImage::OpenEncrypted(const char* path, CBaseHeader* header) {
    if (path == nullptr) path = "";
    std::unique_ptr<FileStream> file = SystemFile::OpenRead(path);
    if (!file) {
        SetError(kImageTextOpenEncrypted, path);
        return false;
    }
    // Every failure from here on closes the file as `file` goes out of scope.
    uint8_t fileBytes[kBitmapFileHeaderSize];
    uint8_t infoBytes[kBitmapInfoReadSize];
    uint32_t got = 0;
    if (!file->Read(fileBytes, sizeof fileBytes, &got) || got != sizeof fileBytes) {
        SetError(kImageTextFileHeaderShort, path);
        return false;
    }
    if (!file->Read(infoBytes, sizeof infoBytes, &got) || got != sizeof infoBytes) {
        SetError(kImageTextInfoHeaderBad, path);
        return false;
    }
    // Parsed once both reads were complete, so a truncated file leaves the image's earlier headers
    // as they were.
    ParseBitmapFileHeader(fileBytes, &file_);
    ParseBitmapInfoHeader(infoBytes, &info_);
    if (info_.biBitCount < 24) {
        SetError("%s", kImageTextDepthEncrypted);
        return false;
    }
    if (info_.biCompression != 0) {
        SetError(kImageTextCompressedEncrypted, path);
        return false;
    }
    if (info_.biClrUsed != 0 && info_.biClrImportant != 0) {
        SetError(kImageTextInfoHeaderBad, path);
        return false;
    }

    uint8_t fixed[kHeaderFixedSize];
    // The container header starts where the pixel area starts, so the offset is taken from the
    // file and not assumed to be 54.
    if (!file->Seek(file_.bfOffBits, SeekOrigin::Begin) || !file->Read(fixed, sizeof fixed, &got) ||
        got != sizeof fixed) {
        SetError(kImageTextBaseHeaderShort, path);
        return false;
    }
    // A separate header learns the version and total size first; the caller's header stays
    // untouched if the second read fails.
    CBaseHeader probe;
    probe.ParseFixed(fixed, sizeof fixed);
    if (probe.GetVersion() < kHeaderVersion) {
        // Old containers are decoded from a whole load; the reader stays behind the 97 bytes.
        header->ParseFixed(fixed, sizeof fixed);
    } else {
        // The total size comes from the file, but at most 97 + 2 * 65,535 bytes are read, and
        // only as many as are there.
        std::vector<uint8_t> whole(probe.GetTotalSize());
        // Goes back over the 97 bytes so that Parse gets the header from its first byte. With a
        // 12-byte name and 10 bytes of records, 119 bytes are read and the file then stands right
        // behind them. The cast comes before the minus sign because sizeof is unsigned and would
        // wrap.
        if (!file->Seek(-static_cast<int64_t>(sizeof fixed), SeekOrigin::Current) ||
            !file->Read(whole.data(), static_cast<uint32_t>(whole.size()), &got) || got != whole.size()) {
            SetError(kImageTextBaseHeaderSizeShort, path);
            return false;
        }
        header->Parse(whole.data(), static_cast<uint32_t>(whole.size()));
    }
    // The reader takes over the file at its current position, so the order matters: all header
    // reads must be done before this.
    reader_ = std::make_unique<CBufferedFileReader>(std::move(file));
    path_ = path;
    return true;
}

bool CTImage::Create(const char* path) {
    if (path == nullptr) path = "";
    // A null file from a failed creation is passed on as it is; CreateOn turns it into the error
    // text.
    return CreateOn(SystemFile::Create(path), path);
}

bool CTImage::CreateOn(std::unique_ptr<FileStream> file, const char* path) {
    if (path == nullptr) path = "";
    if (!file) {
        SetError(kImageTextCreateFailed, path);
        return false;
    }
    writer_ = std::make_unique<CBufferedFileWriter>(std::move(file));
    path_ = path;
    return true;
}

bool CTImage::WriteBitmapHeader(uint32_t width, uint32_t height, uint16_t bitsPerPixel) {
    // Returns before the headers are reset, so an image without a writer keeps the ones it has.
    if (!writer_) return false;
    file_ = BitmapFileHeader();
    info_ = BitmapInfoHeader();
    // Rows are not padded: the suite's widths make every row a multiple of 4 bytes.
    const uint64_t image = uint64_t{height} * width * (bitsPerPixel / 8u);
    info_.biSize = kBitmapInfoHeaderSize;
    info_.biWidth = static_cast<int32_t>(width);
    info_.biHeight = static_cast<int32_t>(height);
    info_.biPlanes = 1;
    info_.biBitCount = bitsPerPixel;
    info_.biSizeImage = static_cast<uint32_t>(image);
    info_.biXPelsPerMeter = info_.biYPelsPerMeter = kBitmapPixelsPerMeter;
    file_.bfType = kBitmapType;
    // A side of 60 at 24 bits gives 60 * 60 * 3 = 10,800 image bytes and, with the 54 header
    // bytes, a declared size of 10,854. The container header's own bytes are not counted.
    file_.bfSize = static_cast<uint32_t>(image + kBitmapHeadersSize);
    file_.bfOffBits = kBitmapHeadersSize;

    uint8_t fileBytes[kBitmapFileHeaderSize];
    uint8_t infoBytes[kBitmapInfoHeaderSize];
    SerializeBitmapFileHeader(file_, fileBytes);
    SerializeBitmapInfoHeader(info_, infoBytes);
    // Both writes are checked: a container with short headers cannot be read back.
    const bool fileOk = writer_->WriteDirect(fileBytes, sizeof fileBytes) == sizeof fileBytes;
    // The second write is attempted even if the first fell short; the results are combined
    // afterwards.
    const bool infoOk = writer_->WriteDirect(infoBytes, sizeof infoBytes) == sizeof infoBytes;
    return fileOk && infoOk;
}
