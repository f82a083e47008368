#pragma once

// Helpers of the file coder's tests: a context whose stored keys and options the test sets, a
// folder per test with a reg.db whose error-log rows the test reads, and file helpers.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/coder/coder_context.h"
#include "app/coder/file_coder.h"
#include "common/handles/unique_handle.h"
#include "crypto/io/plain_memory.h"
#include "regdb_fixture.h"
#include "settings/log/log_table.h"

namespace coder_test {

// SHA-256 digests of two passwords as the dialogs store them.
extern const char kFilesDigest[];
extern const char kSelfExtractorDigest[];

class FakeCoderContext : public ICoderContext {
public:
    std::string filesDigest = kFilesDigest;
    std::string selfExtractorDigest = kSelfExtractorDigest;
    bool userInstanceAlive = true;
    bool sessionChanged = false;
    int32_t savePassword = 1;
    int32_t deleteAfterDecoding = 1;
    int resets = 0;
    std::vector<CoderKeyKind> digestReads;
    std::vector<std::string> boxes;

    std::string SavedPasswordDigest(CoderKeyKind kind) override;
    bool IsUserInstanceAlive() override { return userInstanceAlive; }
    bool TakeSessionIdentityChange() override;
    int32_t SavePasswordSetting() override { return savePassword; }
    void ResetKeyUpdate() override { ++resets; }
    int32_t DeleteContainerAfterDecoding() override { return deleteAfterDecoding; }
    void ShowErrorBox(const std::string& text) override { boxes.push_back(text); }
};

class FakeSelfExtractorWriter : public ISelfExtractorWriter {
public:
    int result = 0;
    std::vector<std::string> containers;
    int WriteSelfExtractor(const std::string& container, bool) override {
        containers.push_back(container);
        return result;
    }
};

// Memory for plain content that runs out above a size (set at any time, also while a worker
// runs). It counts the blocks it refused and those given back without being wiped.
class LimitedPlainMemory : public IPlainMemory {
public:
    std::atomic<size_t> limit{SIZE_MAX};
    std::atomic<int> refused{0};
    std::atomic<int> granted{0};
    std::atomic<size_t> largest{0}; // the largest block granted
    std::atomic<int> unwiped{0};

    void* Allocate(size_t size) noexcept override;
    void Release(void* block, size_t size) noexcept override;
};

// A coder over a fresh folder and reg.db (schema made, so error-log rows can be read).
class CoderTest : public SettingsStoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
    // Writes a file in the test's folder and returns its path.
    std::string Write(const std::string& name, const std::string& bytes);
    // Names in the test's folder, hidden ones included, sorted.
    std::vector<std::string> Files() const;
    std::vector<LogRecord> Logs();
    // Makes the coder anew over plainMemory_.
    void UseLimitedPlainMemory();

protected:
    FakeCoderContext context_;
    LimitedPlainMemory plainMemory_; // outlives the coder
    std::unique_ptr<CFileCoder> coder_;
    std::string dir_;
};

std::string Pattern(size_t n, uint32_t seed);
bool SetTimes(const std::string& path, FileTime creation, FileTime lastAccess, FileTime lastWrite);
bool GetTimes(const std::string& path, FileTime* creation, FileTime* lastAccess, FileTime* lastWrite);
bool Exists(const std::string& path);
// The plain content of a version-4 container, decoded with the digest's key by the codec; the
// codec's code in `code` (the data length on success).
std::string DecodeContainer(const std::string& container, const char* digest, int64_t* code = nullptr);
// A file of `size` bytes that holds no data (sparse).
bool MakeSparseFile(const std::string& path, uint64_t size);

}  // namespace coder_test
