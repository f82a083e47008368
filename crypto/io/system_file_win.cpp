/*
 * Implements the file interface on a Win32 handle, with one system call behind each operation. The
 * opening functions differ in access, sharing and disposition and share one helper, which wraps
 * the handle in an object that owns it. File times keep their unit and epoch, so converting them
 * is a matter of splitting and joining two 32-bit halves.
 */
#include "crypto/io/system_file.h"

#include <windows.h>

namespace {

HANDLE AsHandle(void* h) { return static_cast<HANDLE>(h); }

FILETIME ToFiletime(FileTime t) {
    FILETIME ft;
    // The cast keeps the low 32 bits: 0x0000000200000005 splits into low 5 and high 2.
    ft.dwLowDateTime = static_cast<DWORD>(t);
    ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
    return ft;
}

FileTime FromFiletime(const FILETIME& ft) {
    // Widened before the shift, because shifting a 32-bit value by 32 is undefined.
    return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

std::unique_ptr<SystemFile> Open(const char* path, DWORD access, DWORD share, DWORD disposition) {
    if (path == nullptr || *path == '\0') return nullptr;
    HANDLE h = CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA signals failure with INVALID_HANDLE_VALUE, not null, so a null test would miss
    // it.
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<SystemFile>(h);
}

} // namespace

std::unique_ptr<SystemFile> SystemFile::OpenRead(const char* path) {
    // Sharing for reading alone means that others cannot open the file for writing or delete it
    // meanwhile.
    return Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

std::unique_ptr<SystemFile> SystemFile::Create(const char* path) {
    return Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
}

std::unique_ptr<SystemFile> SystemFile::CreateNew(const char* path, bool* exists) {
    *exists = false;
    // CREATE_NEW tests for the name and creates the file in one step, so an existing file is left
    // untouched.
    std::unique_ptr<SystemFile> file = Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    if (!file && GetLastError() == ERROR_FILE_EXISTS) *exists = true;
    return file;
}

SystemFile::~SystemFile() { Close(); }

bool SystemFile::Read(void* buffer, uint32_t length, uint32_t* done) {
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with a count of zero, so that case needs no branch
    // of its own.
    const BOOL ok = ReadFile(AsHandle(handle_), buffer, length, &got, nullptr);
    *done = got;
    return ok != FALSE;
}

bool SystemFile::Write(const void* buffer, uint32_t length, uint32_t* done) {
    DWORD put = 0;
    const BOOL ok = WriteFile(AsHandle(handle_), buffer, length, &put, nullptr);
    *done = put;
    return ok != FALSE;
}

bool SystemFile::Seek(int64_t distance, SeekOrigin origin) {
    LARGE_INTEGER d;
    d.QuadPart = distance;
    const DWORD method = origin == SeekOrigin::Begin ? FILE_BEGIN : FILE_CURRENT;
    // A target before the start of the file is refused by the system; one past the end is
    // accepted.
    return SetFilePointerEx(AsHandle(handle_), d, nullptr, method) != FALSE;
}

bool SystemFile::GetSize(int64_t* size) {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(AsHandle(handle_), &s)) return false;
    *size = s.QuadPart;
    return true;
}

bool SystemFile::GetTimes(FileTime* creation, FileTime* lastAccess, FileTime* lastWrite) {
    FILETIME c, a, w;
    if (!GetFileTime(AsHandle(handle_), &c, &a, &w)) return false;
    *creation = FromFiletime(c);
    *lastAccess = FromFiletime(a);
    *lastWrite = FromFiletime(w);
    return true;
}

bool SystemFile::SetTimes(FileTime creation, FileTime lastAccess, FileTime lastWrite) {
    const FILETIME c = ToFiletime(creation), a = ToFiletime(lastAccess), w = ToFiletime(lastWrite);
    // Needs a handle with the right to write attributes, which GENERIC_WRITE includes and
    // GENERIC_READ does not; on a file from OpenRead this returns false.
    return SetFileTime(AsHandle(handle_), &c, &a, &w) != FALSE;
}

bool SystemFile::Close() {
    if (handle_ == INVALID_HANDLE_VALUE || handle_ == nullptr) return true;
    const BOOL ok = CloseHandle(AsHandle(handle_));
    // Marks the handle as gone even after a failure, so the destructor's Close does not close the
    // same value twice.
    handle_ = INVALID_HANDLE_VALUE;
    return ok != FALSE;
}

FileTime CurrentFileTime() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return FromFiletime(ft);
}
