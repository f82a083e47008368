#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "crypto/io/file_stream.h"

// Collects bytes in an 8,192-byte window and writes it whole. Bytes arrive in runs, each from
// position 0 upwards one byte after the other: either at explicit positions (GetByteAt) or at a
// running counter (Write). Flush and WriteDirect end a run; the next starts again at 0.
//
// A failed or short system write is remembered: Flush, WriteDirect, Finish, Close and
// SetFileTimes report it, whichever write it was, and Write stores no byte after it.
class CBufferedFileWriter {
public:
    static constexpr uint32_t kWindowSize = 8192;

    explicit CBufferedFileWriter(std::unique_ptr<FileStream> file);
    // Finishes and closes; callers that must know the outcome call Close themselves.
    ~CBufferedFileWriter();
    CBufferedFileWriter(const CBufferedFileWriter&) = delete;
    CBufferedFileWriter& operator=(const CBufferedFileWriter&) = delete;

    // The window byte that stands for `position`; the caller stores one byte there. Reaching a
    // new window writes the previous one whole.
    uint8_t* GetByteAt(uint64_t position);
    // Stores size * count bytes at the running counter; the number stored, fewer when a window
    // write failed.
    uint64_t Write(const void* bytes, size_t size, size_t count);
    // Writes the pending part of the window and ends the run. False when nothing was pending or
    // a write of this writer failed.
    bool Flush();
    // Flush, then the buffer straight to the file: the bytes written, 0 on failure.
    uint32_t WriteDirect(const void* buffer, uint32_t length);
    // The final write of the pending window, made once. False when any write failed.
    bool Finish();
    // Finish, then release the file. False when a write or the close failed.
    bool Close();
    // Finishes first, so that no later write changes the times, then sets them. False without a
    // file, after a failed write or when the system refuses.
    bool SetFileTimes(FileTime creation, FileTime lastAccess, FileTime lastWrite);

    bool HasFailed() const { return failed_; }
    FileStream* GetHandle() const { return file_.get(); }

private:
    // One system write of exactly `length` bytes; anything less marks the writer failed.
    bool WriteOut(const void* bytes, uint32_t length, uint32_t* written = nullptr);

    uint8_t window_[kWindowSize];
    std::unique_ptr<FileStream> file_;
    uint64_t index_ = 0;
    bool pending_ = false;
    bool finished_ = false;
    bool failed_ = false;
    uint64_t counter_ = 0;
    uint8_t discard_ = 0; // takes bytes stored after the final write; they are reported as lost
};
