#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "crypto/io/file_stream.h"

// Hands out a file's bytes one at a time or in small pieces from 8,192-byte system reads, and
// keeps the file's three times as they were when the reader was made. Reads exactly the file's
// bytes: nothing is added at the end and nothing lost, whatever the size.
class CBufferedFileReader {
public:
    static constexpr uint32_t kBlockSize = 8192;

    // Takes ownership of the open file and reads its creation, last-access and last-write times.
    explicit CBufferedFileReader(std::unique_ptr<FileStream> file);
    ~CBufferedFileReader();
    CBufferedFileReader(const CBufferedFileReader&) = delete;
    CBufferedFileReader& operator=(const CBufferedFileReader&) = delete;

    // The next byte; 0 when the file is exhausted or a block read failed (the end-of-file flag is
    // then set, and HasFailed tells the two apart).
    uint8_t ReadByte();
    // Up to size * count bytes; stops early at the end of the file. The number of bytes stored,
    // or -1 when a block read failed (then and on every later call).
    int64_t Read(void* buffer, size_t size, size_t count);
    // Set once the file holds nothing beyond the current block: unread bytes may remain.
    bool IsEndOfFile() const { return endOfFile_; }
    // A block read failed; the reader delivers nothing more.
    bool HasFailed() const { return failed_; }
    // Moves the read position by `distance` from the position of the next byte to be handed out
    // and remembers the distance. False when the system refuses the move.
    bool SeekRelative(int64_t distance);
    // The file size minus the last relative seek distance; 0 when the size cannot be read.
    int64_t GetSize();

    FileTime GetCreationTime() const { return creation_; }
    FileTime GetLastAccessTime() const { return lastAccess_; }
    FileTime GetLastWriteTime() const { return lastWrite_; }

    FileStream* GetHandle() const { return file_.get(); }
    void Close();

private:
    // Reads the next block; false when the read failed.
    bool FillBlock();

    std::unique_ptr<FileStream> file_;
    uint8_t block_[kBlockSize];
    uint32_t unread_ = 0;
    uint32_t blockLength_ = 0;
    bool endOfFile_ = false;
    bool failed_ = false;
    int64_t seekDistance_ = 0;
    FileTime creation_ = 0;
    FileTime lastAccess_ = 0;
    FileTime lastWrite_ = 0;
};
