#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/container/bitmap_headers.h"
#include "crypto/io/buffered_file_reader.h"
#include "crypto/io/buffered_file_writer.h"
#include "crypto/io/file_stream.h"

class CBaseHeader;

// A bitmap file in one of three uses: read whole into memory (Load, LoadHead), a container opened
// for streaming behind its header (OpenEncrypted), or a container being written (Create). Knows
// uncompressed bitmaps of at least 24 bits per pixel, writes 24-bit ones, and keeps the text of
// its last failure. Paths are ANSI.
class CTImage {
public:
    static constexpr size_t kErrorTextSize = 520;

    CTImage();
    ~CTImage();
    CTImage(const CTImage&) = delete;
    CTImage& operator=(const CTImage&) = delete;

    // Releases pixels, reader and writer (the writer makes its final write first), zeroes both
    // headers and forgets the path. False when the writer's final write or close failed.
    bool Close();

    bool IsEmpty() const { return !pixels_ && !reader_ && !writer_; }
    // Low 16 bits of biWidth and biHeight.
    uint32_t GetWidth() const { return static_cast<uint16_t>(info_.biWidth); }
    uint32_t GetHeight() const { return static_cast<uint16_t>(info_.biHeight); }
    uint16_t GetBitCount() const { return info_.biBitCount; }
    const uint8_t* GetData() const { return pixels_.get(); }
    // The number of bytes at GetData.
    uint64_t GetDataSize() const { return pixelBytes_; }
    const char* GetPath() const { return path_.c_str(); }
    const char* GetErrorText() const { return errorText_; }
    const BitmapFileHeader& GetFileHeader() const { return file_; }
    const BitmapInfoHeader& GetInfoHeader() const { return info_; }

    // Reads a whole bitmap (".bmp", ".wlk", ".xnk") or the scan bytes of a JPEG file (".jpg",
    // ".jpeg"), as the name's last component says.
    bool Load(const char* path);
    // Reads the headers and at most the first n bytes of the pixel area.
    bool LoadHead(const char* path, uint32_t n);
    // Opens a container for streaming, fills the caller's header and leaves a reader behind it.
    bool OpenEncrypted(const char* path, CBaseHeader* header);
    // Creates (or replaces) the container file and attaches a writer.
    bool Create(const char* path);
    // Attaches a writer to a container file the caller has just created (open for reading and
    // writing, empty) at `path`; the image owns it from now on. False without a file.
    bool CreateOn(std::unique_ptr<FileStream> file, const char* path);
    // Builds and writes both bitmap headers; false without a writer or when a write falls short.
    bool WriteBitmapHeader(uint32_t width, uint32_t height, uint16_t bitsPerPixel);

    // Forwarded to the reader of an opened container.
    uint8_t ReadByte();
    int64_t Read(void* buffer, size_t size, size_t count);
    bool Seek(int64_t distance);
    int64_t GetReadSize();
    bool IsEndOfFile() const;

    // Forwarded to the writer of a created container.
    uint8_t* GetWriteByte(uint64_t position);
    uint64_t Write(const void* bytes, size_t size, size_t count);
    // Flush, then the bytes straight to the file: the count written, 0 without a writer.
    uint32_t WriteRaw(const void* bytes, uint32_t length);
    bool Flush();
    bool SetFileTimes(FileTime creation, FileTime lastAccess, FileTime lastWrite);

private:
    void Release();
    void SetError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Opens `path` and reads both headers; the refusal texts differ between Load and LoadHead.
    std::unique_ptr<FileStream> OpenBitmap(const char* path, const char* depthText);
    bool LoadBitmap(const char* path);
    bool LoadJpeg(const char* path);

    BitmapInfoHeader info_;
    BitmapFileHeader file_;
    std::unique_ptr<uint8_t[]> pixels_;
    uint64_t pixelBytes_ = 0;
    bool jpeg_ = false;
    char errorText_[kErrorTextSize];
    std::string path_;
    std::unique_ptr<CBufferedFileReader> reader_;
    std::unique_ptr<CBufferedFileWriter> writer_;
};
