#pragma once

#include <cstdint>

// A file time as Windows keeps it: 100-nanosecond intervals since 1601-01-01 UTC (the 64-bit value
// of a FILETIME, low word first in memory and in containers).
using FileTime = uint64_t;

// The current system time as a file time (implemented with the system file).
FileTime CurrentFileTime();

enum class SeekOrigin { Begin, Current };

// The byte source and sink under the buffered reader and writer and the bitmap code. The system
// file is the one used in the program; tests put their own streams underneath to show failures.
class FileStream {
public:
    virtual ~FileStream() = default;
    // Reads up to `length` bytes; `done` is how many arrived (0 at the end of the file).
    // False when the read failed.
    virtual bool Read(void* buffer, uint32_t length, uint32_t* done) = 0;
    // Writes `length` bytes; `done` is how many were written. False when the write failed.
    virtual bool Write(const void* buffer, uint32_t length, uint32_t* done) = 0;
    virtual bool Seek(int64_t distance, SeekOrigin origin) = 0;
    virtual bool GetSize(int64_t* size) = 0;
    virtual bool GetTimes(FileTime* creation, FileTime* lastAccess, FileTime* lastWrite) = 0;
    virtual bool SetTimes(FileTime creation, FileTime lastAccess, FileTime lastWrite) = 0;
    // Releases the file; false when the system reports a failure. Later calls do nothing.
    virtual bool Close() = 0;
};
