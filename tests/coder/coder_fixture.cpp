/*
 * Supports the coder tests with a temporary folder and a coder per test, a counting allocator, a
 * fake context and helpers for file times, sizes and contents. SetUp builds the folder before the
 * coder, and TearDown destroys them in the opposite order. Write places sources in that folder,
 * Files lists what a run left there, and Logs reads the rows it reported. DecodeContainer then
 * checks a result by decoding it with a codec of its own, independent of the coder under test.
 */
#include "coder_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <winioctl.h>

#include "app/opened/opened_copy_tracker.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/container/container_header.h"
#include "crypto/io/buffered_file_writer.h"
#include "crypto/io/system_file.h"

namespace coder_test {

// The limit applies to each block, not to the sum of live blocks: with a limit of 2 MiB, two 2 MiB
// requests both pass, while one of 2 MiB plus a byte is counted as refused and gets null.
void* LimitedPlainMemory::Allocate(size_t size) noexcept {
    if (size > limit.load()) {
        ++refused;
        return nullptr;
    }
    // malloc(0) may return null, which callers would take for a refusal, so an empty request still
    // gets one byte.
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) return nullptr;
    ++granted;
    if (size > largest.load()) largest = size;
    return block;
}

// The scan must come before the free, and size must be the one allocated. A block with any nonzero
// byte counts once, however many remain.
void LimitedPlainMemory::Release(void* block, size_t size) noexcept {
    const auto* bytes = static_cast<const uint8_t*>(block);
    if (std::any_of(bytes, bytes + size, [](uint8_t b) { return b != 0; })) ++unwiped;
    std::free(block);
}

// SHA-256 of "files-password" and of "self-extractor-password".
const char kFilesDigest[] = "8796dda27f741983491436f510ca17c5aee6977faa3bcdaee7e7ae5147d74589";
const char kSelfExtractorDigest[] = "da82fa7f8ff7819fc98ba53d2f4160efff07663d5b91dc072540a0228679af7e";

std::string FakeCoderContext::SavedPasswordDigest(CoderKeyKind kind) {
    digestReads.push_back(kind);
    return kind == CoderKeyKind::Files ? filesDigest : selfExtractorDigest;
}

// Reports a change once: reading the flag clears it, so a second call returns false until a test
// sets it again.
bool FakeCoderContext::TakeSessionIdentityChange() {
    const bool changed = sessionChanged;
    sessionChanged = false;
    return changed;
}

void CoderTest::SetUp() {
    SettingsStoreTest::SetUp();
    dir_ = MakeTempFolder("coder");
    coder_ = std::make_unique<CFileCoder>(context_);
}

void CoderTest::TearDown() {
    coder_.reset();
    // Files the tests made read-only or hidden go with the folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    RemoveTree(dir_);
    SettingsStoreTest::TearDown();
}

// The new coder starts without the key loaded into the old one, so a test must load its key again
// after this call.
void CoderTest::UseLimitedPlainMemory() {
    coder_.reset();
    coder_ = std::make_unique<CFileCoder>(context_, std::make_unique<OpenedCopyTracker>(), plainMemory_);
}

std::string CoderTest::Write(const std::string& name, const std::string& bytes) {
    const std::string path = Path(name);
    WriteFileBytes(path, bytes);
    return path;
}

std::vector<std::string> CoderTest::Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    // Directory iteration has no guaranteed order; sorting lets tests compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<LogRecord> CoderTest::Logs() {
    std::vector<LogRecord> rows;
    EXPECT_TRUE(ReadAllLogRows(rows));
    return rows;
}

// The same seed gives the same bytes on each run. Bits 16 to 23 of the state are used because the
// low bits of such a generator repeat quickly. With seed 0 the state goes from 1 to 0x41C67EA6, so
// the first byte is 0xC6.
std::string Pattern(size_t n, uint32_t seed) {
    std::string bytes(n, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<char>(state >> 16);
    }
    return bytes;
}

namespace {
FILETIME ToFiletime(FileTime t) { return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}; }
// The high half is widened to 64 bits before the shift; shifting a 32-bit value by 32 would be
// undefined.
FileTime FromFiletime(const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }
}  // namespace

bool SetTimes(const std::string& path, FileTime creation, FileTime lastAccess, FileTime lastWrite) {
    UniqueHandle file(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    const FILETIME c = ToFiletime(creation), a = ToFiletime(lastAccess), w = ToFiletime(lastWrite);
    return SetFileTime(file.get(), &c, &a, &w) != FALSE;
}

bool GetTimes(const std::string& path, FileTime* creation, FileTime* lastAccess, FileTime* lastWrite) {
    UniqueHandle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    FILETIME c{}, a{}, w{};
    if (!GetFileTime(file.get(), &c, &a, &w)) return false;
    *creation = FromFiletime(c);
    *lastAccess = FromFiletime(a);
    *lastWrite = FromFiletime(w);
    return true;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A failure returns an empty string, so a caller that must tell it from empty content passes code:
// -37 when the container does not open, otherwise the codec's result, negative on failure.
std::string DecodeContainer(const std::string& container, const char* digest, int64_t* code) {
    CImageCodec codec;
    EXPECT_EQ(codec.SetKeyFromPassword(digest), 0);
    CTImage image;
    CBaseHeader header;
    if (!image.OpenEncrypted(container.c_str(), &header)) {
        if (code != nullptr) *code = -37;
        return std::string();
    }
    const std::string output = container + ".decoded";
    int64_t r = 0;
    {
        // The inner scope ends the writer before the output is read back and deleted.
        CBufferedFileWriter writer(SystemFile::Create(output.c_str()));
        r = codec.DecodeAesToFile(image, header, writer);
        writer.Close();
    }
    image.Close();
    if (code != nullptr) *code = r;
    const std::string bytes = r >= 0 ? ReadFileBytes(output) : std::string();
    DeleteFileA(output.c_str());
    return bytes;
}

bool MakeSparseFile(const std::string& path, uint64_t size) {
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD ignored = 0;
    // The result is ignored: without sparse support the file still gets its full length, only at
    // the cost of disk space.
    DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get());
}

}  // namespace coder_test
