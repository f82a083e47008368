/*
 * Implements the file interface on a POSIX descriptor. The three opening functions differ in their
 * flags and share one helper, which wraps the descriptor in an object that owns it. Read and Write
 * loop until the full length is done, so that a short count from Read means the end of the file,
 * which the buffered reader relies on. Times are converted between the Unix and the 1601 epoch on
 * the way in and out.
 */
#include "crypto/io/system_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600LL;

// Drops what is finer than 100 nanoseconds: 1,550 nanoseconds count as 15 intervals.
FileTime FromTimespec(const timespec& t) {
    return static_cast<FileTime>((int64_t{t.tv_sec} + kEpochDifference) * 10000000LL + t.tv_nsec / 100);
}

timespec ToTimespec(FileTime t) {
    timespec ts;
    // The subtraction is signed because times before 1970 give negative seconds;
    // 116444736000000000 gives exactly 0.
    ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(t / 10000000ULL) - kEpochDifference);
    ts.tv_nsec = static_cast<long>((t % 10000000ULL) * 100);
    return ts;
}

std::unique_ptr<SystemFile> Open(const char* path, int flags) {
    if (path == nullptr || *path == '\0') return nullptr;
    // O_CLOEXEC keeps the descriptor from passing to a program started by exec. The mode matters
    // just when a file is created, and the umask can narrow it.
    const int fd = ::open(path, flags | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    return std::make_unique<SystemFile>(fd);
}

} // namespace

std::unique_ptr<SystemFile> SystemFile::OpenRead(const char* path) { return Open(path, O_RDONLY); }

std::unique_ptr<SystemFile> SystemFile::Create(const char* path) {
    return Open(path, O_RDWR | O_CREAT | O_TRUNC);
}

std::unique_ptr<SystemFile> SystemFile::CreateNew(const char* path, bool* exists) {
    *exists = false;
    // O_EXCL makes the existence test and the creation one step, so no other process can slip a
    // file in between.
    std::unique_ptr<SystemFile> file = Open(path, O_RDWR | O_CREAT | O_EXCL);
    if (!file && errno == EEXIST) *exists = true;
    return file;
}

SystemFile::~SystemFile() { Close(); }

bool SystemFile::Read(void* buffer, uint32_t length, uint32_t* done) {
    uint32_t got = 0;
    while (got < length) {
        const ssize_t n = ::read(handle_, static_cast<char*>(buffer) + got, length - got);
        // A signal arrived before any byte was transferred; the same request is made again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *done = got;
            return false;
        }
        if (n == 0) break;
        got += static_cast<uint32_t>(n);
    }
    *done = got;
    return true;
}

bool SystemFile::Write(const void* buffer, uint32_t length, uint32_t* done) {
    uint32_t put = 0;
    while (put < length) {
        const ssize_t n = ::write(handle_, static_cast<const char*>(buffer) + put, length - put);
        if (n < 0 && errno == EINTR) continue;
        // A result of zero counts as failure too, since repeating it could loop forever.
        if (n <= 0) {
            *done = put;
            return false;
        }
        put += static_cast<uint32_t>(n);
    }
    *done = put;
    return true;
}

bool SystemFile::Seek(int64_t distance, SeekOrigin origin) {
    // lseek returns the new offset, so zero is a success and a negative value the failure.
    return ::lseek(handle_, static_cast<off_t>(distance), origin == SeekOrigin::Begin ? SEEK_SET : SEEK_CUR) >= 0;
}

bool SystemFile::GetSize(int64_t* size) {
    struct stat st;
    if (::fstat(handle_, &st) != 0) return false;
    *size = st.st_size;
    return true;
}

bool SystemFile::GetTimes(FileTime* creation, FileTime* lastAccess, FileTime* lastWrite) {
    struct stat st;
    if (::fstat(handle_, &st) != 0) return false;
    // No creation time here: the last change of the inode stands in for it.
    *creation = FromTimespec(st.st_ctim);
    *lastAccess = FromTimespec(st.st_atim);
    *lastWrite = FromTimespec(st.st_mtim);
    return true;
}

// The creation time is ignored because futimens takes just the access and modification times, in
// that order.
bool SystemFile::SetTimes(FileTime, FileTime lastAccess, FileTime lastWrite) {
    const timespec times[2] = {ToTimespec(lastAccess), ToTimespec(lastWrite)};
    return ::futimens(handle_, times) == 0;
}

bool SystemFile::Close() {
    if (handle_ < 0) return true;
    const int rc = ::close(handle_);
    // Cleared even when close reports an error: the number may soon belong to another file, and a
    // second close would hit that one.
    handle_ = -1;
    return rc == 0;
}

FileTime CurrentFileTime() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return FromTimespec(now);
}
