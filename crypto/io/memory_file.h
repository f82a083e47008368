#pragma once

#include <cstdint>

#include "crypto/io/file_stream.h"
#include "crypto/io/plain_buffer.h"

// Bytes in memory read as a file that has the given times: what is made on the way to a
// container and needs no file of its own. Read-only: writes fail.
class MemoryFileStream final : public FileStream {
public:
    MemoryFileStream(PlainBuffer bytes, FileTime creation, FileTime lastAccess, FileTime lastWrite);
    ~MemoryFileStream() override;

    bool Read(void* buffer, uint32_t length, uint32_t* done) override;
    bool Write(const void* buffer, uint32_t length, uint32_t* done) override;
    bool Seek(int64_t distance, SeekOrigin origin) override;
    bool GetSize(int64_t* size) override;
    bool GetTimes(FileTime* creation, FileTime* lastAccess, FileTime* lastWrite) override;
    bool SetTimes(FileTime creation, FileTime lastAccess, FileTime lastWrite) override;
    bool Close() override;

private:
    PlainBuffer bytes_;
    uint64_t position_ = 0;
    FileTime times_[3];
};
