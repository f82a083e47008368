/*
 * Loads bitmap pixels or JPEG scan bytes into memory. Load picks the route from the file name, and
 * OpenBitmap does the header checks shared by LoadBitmap and LoadHead, leaving the results in
 * file_ and info_. Pixels, their byte count and the path are stored together at the end of a
 * successful load. An image that already holds pixels refuses another load, so Close has to come
 * first.
 */
#include <new>
#include <vector>

#include "crypto/container/bitmap_image.h"
#include "crypto/container/bitmap_image_texts.h"
#include "crypto/container/jpeg_scan.h"
#include "crypto/io/system_file.h"
#include "settings/text/code_page.h"
#include "settings/text/text_convert.h"

namespace {

// Promoted to int when passed to SetError, which is what the %d in the depth texts expects.
constexpr uint16_t kLeastDepth = 24;

// The last component of an ANSI path with its ASCII letters lower-cased; double-byte characters
// are kept whole, so a trail byte is neither taken for a separator nor changed.
std::string LowerLastComponent(const char* path) {
    const char* start = path;
    // Both separators are tried and the later one wins: "a/b\C.BMP" gives "c.bmp".
    for (char separator : {'\\', '/'}) {
        const char* at = FindLastCharDbcs(path, separator);
        if (at != nullptr && at + 1 > start) start = at + 1;
    }
    std::string lowered;
    for (const char* p = start; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // A lead byte that ends the string has no partner and is copied as a single byte, so the
        // loop cannot step over the terminator.
        if (IsAnsiLeadByte(c) && p[1] != '\0') {
            lowered += *p++;
            lowered += *p;
        } else {
            lowered += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        }
    }
    return lowered;
}

// Reads exactly `length` bytes, in pieces the system call can take.
bool ReadFully(FileStream& file, uint8_t* buffer, uint64_t length) {
    // The read call takes a 32-bit count, so 2.5 GiB goes as pieces of 1, 1 and 0.5 GiB if each
    // read is complete; shorter reads just add turns.
    constexpr uint32_t kPiece = 1u << 30;
    while (length > 0) {
        const uint32_t want = length < kPiece ? static_cast<uint32_t>(length) : kPiece;
        uint32_t got = 0;
        // Zero bytes means the file has ended; without this test the loop would repeat forever.
        if (!file.Read(buffer, want, &got) || got == 0) return false;
        buffer += got;
        length -= got;
    }
    return true;
}

} // namespace

std::unique_ptr<FileStream> CTImage::OpenBitmap(const char* path, const char* depthText) {
    std::unique_ptr<FileStream> file = SystemFile::OpenRead(path);
    if (!file) {
        SetError(kImageTextOpenFailed, path);
        return nullptr;
    }
    // A short file leaves the rest of the headers zero, and the checks below refuse it.
    uint8_t fileBytes[kBitmapFileHeaderSize] = {};
    uint8_t infoBytes[kBitmapInfoReadSize] = {};
    uint32_t got = 0;
    if (file->Read(fileBytes, sizeof fileBytes, &got) && got == sizeof fileBytes) {
        file->Read(infoBytes, sizeof infoBytes, &got);
    }
    // The members are overwritten before the checks, so after a refusal the getters show the
    // values of the refused file.
    ParseBitmapFileHeader(fileBytes, &file_);
    ParseBitmapInfoHeader(infoBytes, &info_);
    if (info_.biBitCount < kLeastDepth) {
        SetError(depthText, kLeastDepth);
        return nullptr;
    }
    if (info_.biCompression != 0) {
        SetError("%s", kImageTextCompressed);
        return nullptr;
    }
    // One nonzero count alone is accepted.
    if (info_.biClrUsed != 0 && info_.biClrImportant != 0) {
        SetError("%s", kImageTextFormatErrors);
        return nullptr;
    }
    return file;
}

bool CTImage::Load(const char* path) {
    // Refused without a new error text, as is an empty path below.
    if (pixels_) return false;
    file_ = BitmapFileHeader();
    info_ = BitmapInfoHeader();
    if (path == nullptr || *path == '\0') return false;
    // Only the file's own name counts: a folder named "x.jpg" holds ordinary containers.
    const std::string name = LowerLastComponent(path);
    const auto has = [&name](const char* extension) { return name.find(extension) != std::string::npos; };
    // A JPEG by its extension alone: a container that kept its source's extension
    // ("photo.jpg.wlk") is a bitmap. A dot is never the second byte of a double-byte character.
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    if (extension == ".jpg" || extension == ".jpeg") return LoadJpeg(path);
    // These are searched for anywhere in the name, so "photo.bmp.bak" is also loaded as a bitmap.
    if (has(".bmp") || has(".wlk") || has(".xnk")) return LoadBitmap(path);
    SetError(kImageTextNotEncrypted, path);
    return false;
}

bool CTImage::LoadBitmap(const char* path) {
    std::unique_ptr<FileStream> file = OpenBitmap(path, kImageTextDepthLoad);
    if (!file) return false;
    // The pixel count comes from the file: check it against the bytes really there first.
    const uint64_t need = uint64_t{GetWidth()} * GetHeight() * (info_.biBitCount / 8u);
    // The size needed assumes rows without padding: 100 x 100 pixels at 24 bits need 30,000 bytes.
    // Its factors are at most 65,535, 65,535 and 8,191, so the 64-bit product cannot overflow.
    int64_t size = 0;
    // The offset is compared with the size before it is subtracted; the unsigned difference would
    // otherwise wrap to a huge value and let the size test pass.
    const bool fits = file->GetSize(&size) && size >= 0 && static_cast<uint64_t>(size) >= file_.bfOffBits &&
                      need <= static_cast<uint64_t>(size) - file_.bfOffBits && need <= SIZE_MAX;
    std::unique_ptr<uint8_t[]> pixels;
    if (fits && file->Seek(file_.bfOffBits, SeekOrigin::Begin)) {
        pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(need)]);
    }
    // A zero width or height needs 0 bytes: the allocation still gives a non-null pointer and the
    // read succeeds at once, so the load returns true with no data.
    if (!pixels || !ReadFully(*file, pixels.get(), need)) {
        SetError("%s", kImageTextReadFailed);
        return false;
    }
    pixels_ = std::move(pixels);
    pixelBytes_ = need;
    path_ = path;
    return true;
}

bool CTImage::LoadHead(const char* path, uint32_t n) {
    if (pixels_) return false;
    file_ = BitmapFileHeader();
    info_ = BitmapInfoHeader();
    // Both the %s in the error text and the assignment to path_ need a non-null string.
    if (path == nullptr) path = "";
    std::unique_ptr<FileStream> file = OpenBitmap(path, kImageTextDepthHead);
    if (!file) return false;
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[n]);
    if (!pixels) {
        SetError("%s", kImageTextReadFailed);
        return false;
    }
    uint32_t got = 0;
    // A failed or short read is still a success here. With n = 1000 and 200 bytes behind the
    // offset, GetDataSize reports 200; the rest of the buffer is uninitialised, so callers must go
    // by that count.
    if (!file->Seek(file_.bfOffBits, SeekOrigin::Begin) || !file->Read(pixels.get(), n, &got)) got = 0;
    pixels_ = std::move(pixels);
    pixelBytes_ = got;
    path_ = path;
    return true;
}

bool CTImage::LoadJpeg(const char* path) {
    std::unique_ptr<FileStream> file = SystemFile::OpenRead(path);
    if (!file) {
        SetError(kImageTextJpegOpen, path);
        return false;
    }
    jpeg_ = true;
    // The headers are made up to describe a 24-bit bitmap. Width and height stay 0, as Load zeroed
    // them and the scan extraction does not supply them.
    info_.biSize = kBitmapInfoHeaderSize;
    info_.biPlanes = 1;
    info_.biBitCount = 24;
    info_.biXPelsPerMeter = info_.biYPelsPerMeter = kBitmapPixelsPerMeter;
    file_.bfType = kBitmapType;
    file_.bfOffBits = kBitmapHeadersSize;
    file_.bfSize = kBitmapHeadersSize;

    // A local reader, so the file closes on return and reader_ stays empty.
    CBufferedFileReader reader(std::move(file));
    std::vector<uint8_t> scan;
    switch (ExtractJpegScanBytes(reader, &scan)) {
    case JpegScanResult::kOk: break;
    case JpegScanResult::kMalformed: SetError("%s", kImageTextJpegParse); return false;
    case JpegScanResult::kEndsInMarker: return false;
    }
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[scan.size()]);
    if (!pixels) {
        SetError("%s", kImageTextJpegParse);
        return false;
    }
    std::copy(scan.begin(), scan.end(), pixels.get());
    pixels_ = std::move(pixels);
    pixelBytes_ = scan.size();
    info_.biSizeImage = static_cast<uint32_t>(scan.size());
    path_ = path;
    return true;
}
