#pragma once

// Helpers of the codec tests: a host that records what the codec asks of the program, progress
// dialogs that count, per-test folders, and the coder's two roads (a file into a container and
// back) as the file coder drives the codec.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "crypto/codec/codec_host.h"
#include "crypto/io/file_stream.h"
#include "crypto/codec/image_codec.h"
#include "crypto/codec/progress.h"
#include "tests/crypto/bitmap_fixture.h"

namespace codec_test {

// Password digests (64 hexadecimal digits) of two different passwords.
extern const char kPassword[];
extern const char kOtherPassword[];

// A codec with kPassword loaded.
std::unique_ptr<CImageCodec> MakeCodec(ICodecHost* host = nullptr, const char* password = kPassword);

// A progress dialog that counts what it is told; notes the thread that destroys it.
struct ProgressLog {
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> steps{0};
    std::atomic<int> ranges{0};
    std::mutex lock;
    std::vector<std::pair<std::thread::id, std::thread::id>> lifetimes;  // made on, destroyed on
};

class CountingProgress final : public IProgressSink {
public:
    explicit CountingProgress(ProgressLog* log) : log_(log), madeOn_(std::this_thread::get_id()) { ++log_->created; }
    ~CountingProgress() override;
    int SetRange(int, int upper) override;
    int SetPos(int) override { return 0; }
    int SetStep(int) override { return 0; }
    int StepIt() override;
    void PumpMessages() override {}

private:
    ProgressLog* log_;
    std::thread::id madeOn_;
    int upper_ = 100;
    int position_ = 0;
    bool rangeSet_ = false;
};

// The program around the codec, recorded.
class TestHost final : public ICodecHost {
public:
    bool systemInstance = false;
    uint8_t fingerprint[kMachineFingerprintSize] = {};
    bool makeDialogs = true;
    ProgressLog progress;

    struct Logged {
        std::string message, path;
    };
    std::vector<Logged> Logs();
    std::vector<std::string> Boxes();

    bool IsSystemInstance() const override { return systemInstance; }
    void GetMachineFingerprint(uint8_t out[kMachineFingerprintSize]) const override;
    void LogError(const char* message, const char* path) override;
    std::unique_ptr<IProgressSink> CreateProgressDialog() override;
    void ShowErrorBox(const char* text) override;

private:
    std::mutex lock_;
    std::vector<Logged> logs_;
    std::vector<std::string> boxes_;
};

// A folder of its own for each test (named after it unless told), below the working folder;
// removed afterwards.
class TestFolder {
public:
    TestFolder();
    explicit TestFolder(const std::string& name);
    ~TestFolder();
    // The path of a file in the folder (the platform's separator).
    std::string Path(const std::string& name) const;
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
};

bool FileExists(const std::string& path);
bool SetTimes(const std::string& path, FileTime creation, FileTime lastAccess, FileTime lastWrite);
bool GetTimes(const std::string& path, FileTime* creation, FileTime* lastAccess, FileTime* lastWrite);
std::vector<uint8_t> Pattern(size_t n, uint32_t seed);

// Encrypts `source` into `container` the way the file coder does: create the container, open the
// source, encode, close both; a failure removes the container. The codec's result, or
// OpenSource's negative code, or -15 when the container cannot be created or closed. The header
// stores the source's file name, or `storedName` when given (names no file can have).
int EncryptToContainer(CImageCodec& codec, const std::string& source, const std::string& container, bool shareable = false,
                bool compressed = false, uint32_t seedWord = 0x12345678, const std::string& storedName = "");

struct DecryptResult {
    int64_t code = 0;               // the decoder's result, -37 when the container does not open
    std::string text;               // the result's message text, as the error log would show it
    uint64_t outputBytesAtFailure = 0;  // what the output held before the road removed it
    std::string containerError;     // the image's text when the container did not open
};

// Decrypts a container of version 4 to `output` the way the file coder does: open it for
// streaming, create the output (-35 when it exists and overwriting is off, -36 when it cannot
// be made), decode by the header's stream record, restore the key table, and delete the output
// of a failed decode.
DecryptResult DecryptContainer(CImageCodec& codec, const std::string& container, const std::string& output,
                          bool allowOverwrite = true);

// Decrypts a container below version 4 to `output` (the stored extension already in the name):
// load it whole, decode in memory, write the content without the extension bytes.
// Returns the failing step's code (DecodeXorToMemory's or WriteDecodedFile's), -37 when the
// container does not open and -38 when it does not load; else the bytes written. `extension`
// receives the stored extension.
int64_t DecryptOldContainer(CImageCodec& codec, const std::string& container, const std::string& output,
                       std::string* extension = nullptr, bool allowOverwrite = true);

}  // namespace codec_test
