/*
 * Drives the codec on real files for the tests and records what it asks of its host. Encrypting
 * feeds a source reader into a fresh container image; decrypting opens the container for its
 * header, decodes, and writes an output file. Each road turns a failing step into a negative code.
 * The codec outlives a call, so the decrypt roads restore its key table after decoding, and the
 * two roads for current containers release its progress dialog at the end. Host logs and dialog
 * lifetimes are kept under mutexes, as they may be reported from several threads.
 */
#include "tests/codec/codec_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/coder/coder_result.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/io/buffered_file_reader.h"
#include "crypto/io/buffered_file_writer.h"
#include "crypto/container/container_header.h"
#include "tests/common/noise_bytes.h"
#include "crypto/io/file_system.h"
#include "crypto/io/system_file.h"

namespace codec_test {

const char kPassword[] = "4100773f32e164a03bc74b2a260070af7fe420e41f13cd80ed5c567b565f8f09";
const char kOtherPassword[] = "11ea0485466aca329ed5c1f1720e2dde29ca5da7eb49a9db1c930c56a3beeeab";

// The key check is a non-fatal EXPECT: a bad password marks the test failed, yet the codec is
// still returned.
std::unique_ptr<CImageCodec> MakeCodec(ICodecHost* host, const char* password) {
    auto codec = std::make_unique<CImageCodec>();
    codec->SetHost(host);
    EXPECT_EQ(codec->SetKeyFromPassword(password), 0);
    return codec;
}

// The counter is atomic and needs no lock; the vector of thread pairs does.
CountingProgress::~CountingProgress() {
    ++log_->destroyed;
    std::lock_guard<std::mutex> lock(log_->lock);
    log_->lifetimes.emplace_back(madeOn_, std::this_thread::get_id());
}

// Only the first call sets the upper bound and counts as a range; later calls change nothing.
int CountingProgress::SetRange(int, int upper) {
    if (rangeSet_) return 0;
    rangeSet_ = true;
    upper_ = upper;
    ++log_->ranges;
    return 0;
}

// Returns the position before the step and stops at the upper bound. With an upper of 3, five
// calls return 0, 1, 2, 3, 3 and log 3 steps.
int CountingProgress::StepIt() {
    const int before = position_;
    if (position_ < upper_) {
        ++position_;
        ++log_->steps;
    }
    return before;
}

// Returns a copy made under the lock, so a test can walk it while other threads go on logging.
std::vector<TestHost::Logged> TestHost::Logs() {
    std::lock_guard<std::mutex> lock(lock_);
    return logs_;
}

std::vector<std::string> TestHost::Boxes() {
    std::lock_guard<std::mutex> lock(lock_);
    return boxes_;
}

void TestHost::GetMachineFingerprint(uint8_t out[kMachineFingerprintSize]) const {
    std::memcpy(out, fingerprint, kMachineFingerprintSize);
}

void TestHost::LogError(const char* message, const char* path) {
    std::lock_guard<std::mutex> lock(lock_);
    logs_.push_back({message, path});
}

// The dialog keeps a pointer to this host's progress log and writes to it when destroyed, so the
// host must outlive it.
std::unique_ptr<IProgressSink> TestHost::CreateProgressDialog() {
    if (!makeDialogs) return nullptr;
    return std::make_unique<CountingProgress>(&progress);
}

void TestHost::ShowErrorBox(const char* text) {
    std::lock_guard<std::mutex> lock(lock_);
    boxes_.push_back(text);
}

// Needs a running test: outside one, current_test_info() is null.
TestFolder::TestFolder() : TestFolder(testing::UnitTest::GetInstance()->current_test_info()->name()) {}

TestFolder::TestFolder(const std::string& name) : dir_("codec_" + name) {
    // Clears what an interrupted run left behind. A second folder of the same name would wipe the
    // first one's files.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
}

TestFolder::~TestFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string TestFolder::Path(const std::string& name) const {
#ifdef _WIN32
    return dir_ + "\\" + name;
#else
    return dir_ + "/" + name;
#endif
}

bool FileExists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

bool SetTimes(const std::string& path, FileTime creation, FileTime lastAccess, FileTime lastWrite) {
    // The file layer opens existing files for reading only: the file is written anew with its
    // own bytes, then the times are set after that last write.
    std::vector<uint8_t> keep = ReadFileBytes(path);
    std::unique_ptr<SystemFile> file = SystemFile::Create(path.c_str());
    if (!file) return false;
    uint32_t done = 0;
    if (!keep.empty() && (!file->Write(keep.data(), static_cast<uint32_t>(keep.size()), &done) || done != keep.size()))
        return false;
    return file->SetTimes(creation, lastAccess, lastWrite) && file->Close();
}

bool GetTimes(const std::string& path, FileTime* creation, FileTime* lastAccess, FileTime* lastWrite) {
    std::unique_ptr<SystemFile> file = SystemFile::OpenRead(path.c_str());
    return file && file->GetTimes(creation, lastAccess, lastWrite);
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) { return NoiseBytes(n, seed); }

int EncryptToContainer(CImageCodec& codec, const std::string& source, const std::string& container, bool shareable,
                bool compressed, uint32_t seedWord, const std::string& storedName) {
    CTImage image;
    if (!image.Create(container.c_str())) return -15;
    std::unique_ptr<CBufferedFileReader> reader;
    const int64_t size = codec.OpenSource(source.c_str(), reader);
    int rc = 0;
    // A negative size is OpenSource's error code and is passed on as it stands, while any encode
    // failure below becomes -15.
    if (size < 0) {
        rc = static_cast<int>(size);
    } else {
        rc = codec.EncodeAes(image, *reader, static_cast<uint32_t>(size),
                             storedName.empty() ? source.c_str() : storedName.c_str(), seedWord, shareable, compressed);
        if (rc < 0) rc = -15;
    }
    reader.reset();
    // A failed close spoils a success but never replaces an earlier error code.
    if (!image.Close() && rc >= 0) rc = -15;
    codec.ReleaseProgressDialog();
    if (rc < 0) RemoveFileAt(container.c_str());
    return rc;
}

namespace {

std::string TextOf(CImageCodec& codec, int64_t code) {
    return CoderResultMessage(static_cast<int>(code), codec.GetLastErrorText());
}

uint64_t SizeOf(const std::string& path) { return ReadFileBytes(path).size(); }

}  // namespace

DecryptResult DecryptContainer(CImageCodec& codec, const std::string& container, const std::string& output,
                          bool allowOverwrite) {
    DecryptResult r;
    CTImage image;
    CBaseHeader header;
    if (!image.OpenEncrypted(container.c_str(), &header)) {
        r.code = -37;
        r.containerError = image.GetErrorText();
        r.text = TextOf(codec, r.code);
        return r;
    }
    bool exists = false;
    std::unique_ptr<FileStream> file = allowOverwrite ? SystemFile::Create(output.c_str())
                                                      : SystemFile::CreateNew(output.c_str(), &exists);
    if (!file) {
        r.code = exists ? -35 : -36;
        r.text = TextOf(codec, r.code);
        return r;
    }
    auto writer = std::make_unique<CBufferedFileWriter>(std::move(file));
    r.code = header.IsAesStream() ? codec.DecodeAesToFile(image, header, *writer)
                                  : codec.DecodeXorToFile(image, header, *writer);
    codec.RestoreKeyTable();
    image.Close();
    const bool closed = writer->Close();
    writer.reset();
    // A failed close counts as a failed output only when decoding succeeded; the message text is
    // built later, from the final code.
    if (r.code >= 0 && !closed) r.code = -36;
    if (r.code < 0) {
        // Measured after the writer is closed and before the file is deleted.
        r.outputBytesAtFailure = SizeOf(output);
        RemoveFileAt(output.c_str());
    }
    r.text = TextOf(codec, r.code);
    codec.ReleaseProgressDialog();
    return r;
}

int64_t DecryptOldContainer(CImageCodec& codec, const std::string& container, const std::string& output,
                       std::string* extension, bool allowOverwrite) {
    CBaseHeader header;
    {
        CTImage opened;
        if (!opened.OpenEncrypted(container.c_str(), &header)) return -37;
    }
    CTImage image;
    if (!image.Load(container.c_str())) return -38;
    std::vector<uint8_t> data;
    const int64_t length = codec.DecodeXorToMemory(image, header, data);
    codec.RestoreKeyTable();
    if (length < 0) return length;
    // The payload ends in a fixed extension field. A version 1 payload of 29 bytes is 19 of
    // content and 10 of extension.
    const size_t extensionBytes = header.GetVersion() == 3 ? 20 : 10;
    // Without this check the unsigned subtraction below would wrap round to a huge length.
    if (data.size() < extensionBytes) return -39;
    const size_t content = data.size() - extensionBytes;
    if (extension != nullptr) {
        // The length is bounded because an extension that fills its field has no terminating zero.
        const char* ext = reinterpret_cast<const char*>(data.data() + content);
        *extension = std::string(ext, strnlen(ext, extensionBytes));
    }
    return codec.WriteDecodedFile(output.c_str(), header, data.data(), static_cast<uint32_t>(content),
                                  allowOverwrite);
}

}  // namespace codec_test
