/*
 * Serves a buffer in memory through the file interface, with one position that Read and Seek move.
 * Write refuses all data, while the times are plain values that can be read back and replaced.
 * Close wipes and frees the bytes, so later reads find an empty file.
 */
#include "crypto/io/memory_file.h"

#include <cstring>
#include <utility>

MemoryFileStream::MemoryFileStream(PlainBuffer bytes, FileTime creation, FileTime lastAccess,
                                   FileTime lastWrite)
    : bytes_(std::move(bytes)), times_{creation, lastAccess, lastWrite} {}

// The bytes are a user's plain content: they leave no copy in freed memory.
MemoryFileStream::~MemoryFileStream() { Close(); }

bool MemoryFileStream::Read(void* buffer, uint32_t length, uint32_t* done) {
    // Without the comparison a position past the end would make the unsigned subtraction wrap.
    // With 10 bytes and position 8, a request for 5 gives 2.
    const uint64_t left = position_ < bytes_.Size() ? bytes_.Size() - position_ : 0;
    const uint32_t n = left < length ? static_cast<uint32_t>(left) : length;
    if (n > 0) std::memcpy(buffer, bytes_.Data() + position_, n);
    position_ += n;
    *done = n;
    return true;
}

bool MemoryFileStream::Write(const void*, uint32_t, uint32_t* done) {
    *done = 0;
    return false;
}

bool MemoryFileStream::Seek(int64_t distance, SeekOrigin origin) {
    const int64_t base = origin == SeekOrigin::Begin ? 0 : static_cast<int64_t>(position_);
    // From position 8, a distance of -8 is accepted and -9 refused. Moving past the end is
    // allowed; Read then delivers zero bytes.
    if (distance < -base) return false;
    position_ = static_cast<uint64_t>(base + distance);
    return true;
}

bool MemoryFileStream::GetSize(int64_t* size) {
    *size = static_cast<int64_t>(bytes_.Size());
    return true;
}

bool MemoryFileStream::GetTimes(FileTime* creation, FileTime* lastAccess, FileTime* lastWrite) {
    *creation = times_[0];
    *lastAccess = times_[1];
    *lastWrite = times_[2];
    return true;
}

bool MemoryFileStream::SetTimes(FileTime creation, FileTime lastAccess, FileTime lastWrite) {
    times_[0] = creation;
    times_[1] = lastAccess;
    times_[2] = lastWrite;
    return true;
}

bool MemoryFileStream::Close() {
    bytes_.Release();
    position_ = 0;
    return true;
}
