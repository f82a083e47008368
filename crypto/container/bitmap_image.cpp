/*
 * Manages the lifetime of what an image holds and passes byte-level calls on to its reader or
 * writer. Loading, opening and creating set pixels_, reader_ or writer_, and the calls here use
 * whichever one they need; when it is absent they return a failure value or a neutral one and do
 * not dereference null. Close makes the image ready for another use, but the last error text
 * survives it.
 */
#include "crypto/container/bitmap_image.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "settings/text/text_convert.h"

// The array has no initialiser of its own, so GetErrorText needs this terminator before the first
// failure.
CTImage::CTImage() { errorText_[0] = '\0'; }

CTImage::~CTImage() { Release(); }

void CTImage::Release() {
    pixels_.reset();
    pixelBytes_ = 0;
    jpeg_ = false;
    reader_.reset();
    writer_.reset();
}

bool CTImage::Close() {
    // The result is taken before Release destroys the writer, because a destructor cannot return a
    // failed final write.
    const bool ok = writer_ ? writer_->Close() : true;
    Release();
    file_ = BitmapFileHeader();
    info_ = BitmapInfoHeader();
    path_.clear();
    return ok;
}

void CTImage::SetError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    // A long path is cut at a character boundary, never in the middle of a double-byte one.
    CopyAnsiCut(text, errorText_, sizeof errorText_);
}

uint8_t CTImage::ReadByte() { return reader_ ? reader_->ReadByte() : 0; }

int64_t CTImage::Read(void* buffer, size_t size, size_t count) {
    return reader_ ? reader_->Read(buffer, size, count) : -1;
}

bool CTImage::Seek(int64_t distance) { return reader_ && reader_->SeekRelative(distance); }

int64_t CTImage::GetReadSize() { return reader_ ? reader_->GetSize() : 0; }

bool CTImage::IsEndOfFile() const { return !reader_ || reader_->IsEndOfFile(); }

uint8_t* CTImage::GetWriteByte(uint64_t position) {
    // Without a writer the byte goes nowhere; Flush and the final write report the failure.
    static thread_local uint8_t nowhere;
    return writer_ ? writer_->GetByteAt(position) : &nowhere;
}

uint64_t CTImage::Write(const void* bytes, size_t size, size_t count) {
    return writer_ ? writer_->Write(bytes, size, count) : 0;
}

uint32_t CTImage::WriteRaw(const void* bytes, uint32_t length) {
    return writer_ ? writer_->WriteDirect(bytes, length) : 0;
}

bool CTImage::Flush() { return writer_ && writer_->Flush(); }

bool CTImage::SetFileTimes(FileTime creation, FileTime lastAccess, FileTime lastWrite) {
    return writer_ && writer_->SetFileTimes(creation, lastAccess, lastWrite);
}
