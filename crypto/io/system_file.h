#pragma once

#include <memory>

#include "crypto/io/file_stream.h"

// An open file of the operating system: a Win32 file handle on Windows, a descriptor elsewhere.
// Owns the handle and closes it on Close or destruction. Paths are ANSI on Windows (the program's
// code page) and the platform's narrow encoding elsewhere.
class SystemFile final : public FileStream {
public:
#ifdef _WIN32
    using Native = void*; // HANDLE
#else
    using Native = int;
#endif

    // An existing file for reading; other readers may share it. Null when it does not open.
    static std::unique_ptr<SystemFile> OpenRead(const char* path);
    // A new file for reading and writing, not shared, replacing an existing one.
    static std::unique_ptr<SystemFile> Create(const char* path);
    // A new file for reading and writing, not shared; fails when a file of that name exists
    // (then `exists` is set; it is cleared for every other outcome).
    static std::unique_ptr<SystemFile> CreateNew(const char* path, bool* exists);

    explicit SystemFile(Native handle) : handle_(handle) {}
    ~SystemFile() override;
    SystemFile(const SystemFile&) = delete;
    SystemFile& operator=(const SystemFile&) = delete;

    Native GetNative() const { return handle_; }

    bool Read(void* buffer, uint32_t length, uint32_t* done) override;
    bool Write(const void* buffer, uint32_t length, uint32_t* done) override;
    bool Seek(int64_t distance, SeekOrigin origin) override;
    bool GetSize(int64_t* size) override;
    bool GetTimes(FileTime* creation, FileTime* lastAccess, FileTime* lastWrite) override;
    bool SetTimes(FileTime creation, FileTime lastAccess, FileTime lastWrite) override;
    bool Close() override;

private:
    Native handle_;
};
