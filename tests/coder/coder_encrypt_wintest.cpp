// Encrypting one file: the container's name and content, the intermediate ZIP file, times, the
// result codes with their error-log rows, and what is left behind after a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "app/coder/coder_result.h"
#include "app/coder/coder_texts.h"
#include "coder_fixture.h"
#include "common/zip/zip_reader.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/container/container_header.h"

namespace coder_test {
namespace {

using Names = std::vector<std::string>;

// The stored header of a container.
struct StoredHeader {
    bool opened = false;
    std::string name;
    bool shareable = false;
    bool compressed = false;
};

StoredHeader ReadHeader(const std::string& container) {
    CTImage image;
    CBaseHeader header;
    StoredHeader stored;
    stored.opened = image.OpenEncrypted(container.c_str(), &header);
    stored.name = header.GetName();
    stored.shareable = header.IsShareable();
    stored.compressed = header.IsCompressed();
    return stored;
}

class CoderEncrypt : public CoderTest {
protected:
    void SetUp() override {
        CoderTest::SetUp();
        ASSERT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
    }
};

TEST_F(CoderEncrypt, ContainersAreNamedByKindAndDecodeToTheSource) {
    struct Case {
        int shareable, keepExtension, compress;
        const char* output;
        const char* stored;
    } cases[] = {
        {1, 0, 0, "report.xnk", "report.docx"},
        {0, 0, 0, "report.wlk", "report.docx"},
        {1, 1, 0, "report.docx.xnk", "report.docx"},
        {0, 1, 1, "report.docx.wlk", "report.docx.qpz"},
    };
    const std::string content = Pattern(70000, 3);
    for (const Case& c : cases) {
        const std::string source = Write("report.docx", content);
        ASSERT_EQ(coder_->EncryptOneFile(source, c.shareable, 0, c.keepExtension, c.compress, ""), 0) << c.output;
        EXPECT_EQ(coder_->GetLastOutputPath(), Path(c.output));
        Names expected{c.output, "report.docx"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Files(), expected) << "no intermediate file stays";
        const StoredHeader header = ReadHeader(Path(c.output));
        ASSERT_TRUE(header.opened);
        EXPECT_EQ(header.name, c.stored);
        EXPECT_EQ(header.shareable, c.shareable != 0);
        EXPECT_EQ(header.compressed, c.compress != 0);
        const std::string decoded = DecodeContainer(Path(c.output), kFilesDigest);
        if (c.compress != 0) {
            // The payload is the intermediate ZIP file; unpacking it is the decrypt road's test.
            EXPECT_EQ(decoded.substr(0, 2), "PK");
        } else {
            EXPECT_EQ(decoded, content);
        }
        EXPECT_EQ(ReadFileBytes(source), content) << "the source is never changed";
        DeleteFileA(Path(c.output).c_str());
    }
}

TEST_F(CoderEncrypt, KeepTimesGivesTheContainerTheOriginalsTimes) {
    const FileTime creation = 0x01D5000000000000ull, access = 0x01D6000000000000ull, write = 0x01D7000000000000ull;
    for (int compress : {0, 1}) {
        const std::string source = Write("timed.txt", Pattern(5000, 1));
        ASSERT_TRUE(SetTimes(source, creation, access, write));
        ASSERT_EQ(coder_->EncryptOneFile(source, 1, 1, 0, compress, ""), 0);
        FileTime c = 0, a = 0, w = 0;
        ASSERT_TRUE(GetTimes(Path("timed.xnk"), &c, &a, &w));
        // Wine keeps no creation time: it reads back as the last write.
        EXPECT_TRUE(c == creation || c == write) << compress;
        EXPECT_EQ(a, access) << compress;
        EXPECT_EQ(w, write) << compress;
        DeleteFileA(Path("timed.xnk").c_str());
    }
}

TEST_F(CoderEncrypt, ATakenNameGetsAFreeOneAndTheOtherFileStays) {
    const std::string source = Write("report.docx", "new content");
    Write("report.docx.xnk", "someone else's file");
    ASSERT_EQ(coder_->EncryptOneFile(source, 1, 0, 1, 0, ""), 0);
    const std::string output = coder_->GetLastOutputPath();
    ASSERT_EQ(output.size(), Path("report$Kq.docx.xnk").size()) << output;
    EXPECT_EQ(output.substr(0, Path("report$").size()), Path("report$"));
    EXPECT_EQ(output.substr(output.size() - 9), ".docx.xnk");
    EXPECT_EQ(ReadFileBytes(Path("report.docx.xnk")), "someone else's file");
    EXPECT_EQ(DecodeContainer(output, kFilesDigest), "new content");
}

TEST_F(CoderEncrypt, AGivenOutputIsReplacedOnlyByACompleteContainer) {
    const std::string output = Write("copy.xnk", "the container that was there");
    // A failure leaves the file at the output as it was, and no half-written one beside it.
    const std::string empty = Write("copy.txt", "");
    EXPECT_EQ(coder_->EncryptOneFile(empty, 1, 0, 0, 0, output), -8);
    EXPECT_EQ(ReadFileBytes(output), "the container that was there");
    EXPECT_EQ(Files(), (Names{"copy.txt", "copy.xnk"}));

    const std::string source = Write("copy.txt", "changed copy");
    ASSERT_EQ(coder_->EncryptOneFile(source, 1, 0, 0, 1, output), 0);
    EXPECT_EQ(coder_->GetLastOutputPath(), output);
    EXPECT_EQ(Files(), (Names{"copy.txt", "copy.xnk"}));
    EXPECT_TRUE(ReadHeader(output).compressed);
    EXPECT_EQ(GetFileAttributesA(output.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(CoderEncrypt, FailuresAreReportedWithTheirTextAndLeaveOnlyTheSource) {
    struct Case {
        const char* name;
        int compress;
        int expected;
        std::function<std::string(CoderEncrypt&)> prepare;  // the source path
        std::string output;
    };
    const std::string noFolder = Path("missing\\out.xnk");
    std::vector<Case> cases = {
        {"empty", 0, -8, [](CoderEncrypt& t) { return t.Write("empty.txt", ""); }, ""},
        {"empty compressed", 1, -8, [](CoderEncrypt& t) { return t.Write("empty.txt", ""); }, ""},
        {"missing", 0, -2, [](CoderEncrypt& t) { return t.Path("gone.txt"); }, ""},
        {"missing compressed", 1, -2, [](CoderEncrypt& t) { return t.Path("gone.txt"); }, ""},
        {"above 4,000,000,000 bytes", 0, -16,
         [](CoderEncrypt& t) {
             const std::string path = t.Path("huge.bin");
             EXPECT_TRUE(MakeSparseFile(path, 4000000001ull));
             return path;
         },
         ""},
        {"output folder missing", 0, -15, [](CoderEncrypt& t) { return t.Write("a.txt", "abc"); }, noFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = c.prepare(*this);
        const Names before = Files();
        const size_t rows = Logs().size();
        EXPECT_EQ(coder_->EncryptFileWithReport(source, 1, 0, 0, c.output, c.compress, 0, 1), c.expected);
        EXPECT_EQ(Files(), before) << "nothing is left behind and the source stays";
        const std::vector<LogRecord> logs = Logs();
        ASSERT_EQ(logs.size(), rows + 1);
        EXPECT_EQ(logs.back().message, CoderResultMessage(c.expected, ""));
        EXPECT_EQ(logs.back().path, source);
        EXPECT_EQ(logs.back().mode, 0);
        DeleteFileA(source.c_str());
    }
}

TEST_F(CoderEncrypt, WithoutAKeyNothingIsWritten) {
    CFileCoder fresh(context_);
    const std::string source = Write("a.txt", "abc");
    // A non-shareable container loads no key: with none in place it fails.
    EXPECT_EQ(fresh.EnsureKeyLoaded(0, 0), 1);
    EXPECT_EQ(fresh.EncryptFileWithReport(source, 0, 0, 0, "", 0, 0, 1), -10);
    EXPECT_EQ(Files(), (Names{"a.txt"}));
    EXPECT_EQ(Logs().back().message, "The password is not found.  The encryption failed.");
}

TEST_F(CoderEncrypt, TheOriginalIsDeletedOnlyAfterTheContainerIsWritten) {
    const std::string source = Write("a.txt", "abc");
    EXPECT_EQ(coder_->EncryptFileWithReport(source, 1, 0, 0, "", 0, 0, 1), 0);
    EXPECT_EQ(Files(), (Names{"a.xnk"}));
    EXPECT_TRUE(Logs().empty());

    // A source another program holds open stays, with the reason in the log (interactive road)
    // or as -3 (queue road, which reports nothing itself).
    const std::string held = Write("held.txt", "abc");
    UniqueHandle holder(CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    EXPECT_EQ(coder_->EncryptFileWithReport(held, 1, 0, 0, "", 0, 0, 1), -1);
    EXPECT_EQ(Logs().back().message, kOriginalNotDeletedText);
    EXPECT_EQ(Logs().back().path, held);
    const size_t rows = Logs().size();
    DeleteFileA(Path("held.xnk").c_str());
    EXPECT_EQ(coder_->EncryptForQueue(held, 1, 0, 0, 0, 0, 1), -3);
    EXPECT_EQ(Logs().size(), rows);
    EXPECT_TRUE(Exists(held));
    EXPECT_EQ(CoderResultMessage(-3, ""),
              "The system failed to delete the original file.  It is because the file is read-only, or the file is "
              "being opened by another program. (If the file were an OS-related system file, the file name would not "
              "be shown.)");
}

TEST_F(CoderEncrypt, AFailingSelfExtractorKeepsTheSource) {
    FakeSelfExtractorWriter writer;
    writer.result = -1;
    coder_->SetSelfExtractorWriter(&writer);
    const std::string source = Write("a.txt", "abc");
    EXPECT_EQ(coder_->EncryptFileWithReport(source, 1, 0, 0, "", 0, 1, 1), -24);
    EXPECT_TRUE(Exists(source));
    ASSERT_EQ(writer.containers.size(), 1u);
    EXPECT_EQ(writer.containers[0], Path("a.xnk"));
    EXPECT_EQ(Logs().back().message, "The system failed to create a self-extraction file.");
    // The queue road returns the code for its caller to report.
    const size_t rows = Logs().size();
    DeleteFileA(Path("a.xnk").c_str());
    EXPECT_EQ(coder_->EncryptForQueue(source, 1, 0, 0, 1, 0, 1), -24);
    EXPECT_EQ(Logs().size(), rows);
    EXPECT_TRUE(Exists(source));
    // A container for a self-extractor is made with the self-extractor key.
    EXPECT_EQ(coder_->GetKeyState(), CoderKeyState::SelfExtractorKey);
    int64_t code = 0;
    DecodeContainer(writer.containers.back(), kSelfExtractorDigest, &code);
    EXPECT_GE(code, 0);
}

// This program carries no stub: the coder's own writer fails, and the container stays.
TEST_F(CoderEncrypt, WithoutTheStubNoSelfExtractorIsWritten) {
    const std::string source = Write("a.txt", "abc");
    EXPECT_EQ(coder_->EncryptFileWithReport(source, 1, 0, 0, "", 0, 1, 1), -24);
    EXPECT_EQ(Logs().back().message, "The system failed to create a self-extraction file.");
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.txt", "a.xnk"}));
    EXPECT_TRUE(coder_->GetSelfExtractorPath().empty());
}

// A host whose progress dialogs look into the source's folder at each step while the ZIP step
// runs.
class WatchingHost : public ICodecHost {
public:
    explicit WatchingHost(std::function<void()> onStep) : onStep_(std::move(onStep)) {}
    bool IsSystemInstance() const override { return false; }
    void GetMachineFingerprint(uint8_t out[kMachineFingerprintSize]) const override {
        std::memset(out, 0, kMachineFingerprintSize);
    }
    void LogError(const char*, const char*) override {}
    void ShowErrorBox(const char*) override {}
    std::unique_ptr<IProgressSink> CreateProgressDialog() override { return std::make_unique<Sink>(this); }

    int steps = 0;
    std::vector<int> ranges;  // the upper bound of each dialog's range

private:
    struct Sink : IProgressSink {
        explicit Sink(WatchingHost* host) : host_(host) {}
        int SetRange(int, int upper) override {
            host_->ranges.push_back(upper);
            return 0;
        }
        int SetPos(int) override { return 0; }
        int SetStep(int) override { return 0; }
        int StepIt() override {
            ++host_->steps;
            host_->onStep_();
            return 0;
        }
        void PumpMessages() override {}
        WatchingHost* host_;
    };
    std::function<void()> onStep_;
};

// The intermediate ZIP of a source up to 64 MiB never touches the disk; a larger one is a hidden
// file beside the source while it lives. Either way one dialog serves the ZIP step and the codec.
TEST_F(CoderEncrypt, TheIntermediateZipIsKeptOffTheDiskWhereItCanBe) {
    struct Case {
        size_t size;
        Names during;
    } cases[] = {
        {6000000, {"large.bin"}},
        {(64u << 20) + 1, {"large.bin", "large.bin.qpz"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string source = Write("large.bin", Pattern(c.size, 5));
        DWORD attributes = INVALID_FILE_ATTRIBUTES;
        Names during;
        WatchingHost host([&] {
            if (!during.empty()) return;
            during = Files();
            attributes = GetFileAttributesA(Path("large.bin.qpz").c_str());
        });
        coder_->Codec().SetHost(&host);
        ASSERT_EQ(coder_->EncryptOneFile(source, 1, 0, 1, 1, ""), 0);
        coder_->Codec().SetHost(nullptr);
        EXPECT_GT(host.steps, 0) << "a file above 5,000,000 bytes gets a progress dialog";
        EXPECT_EQ(during, c.during);
        if (c.during.size() > 1) {
            ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
            EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
        }
        EXPECT_EQ(Files(), (Names{"large.bin", "large.bin.xnk"}));
        EXPECT_EQ(ReadHeader(Path("large.bin.xnk")).name, "large.bin.qpz");
        // One dialog for the ZIP step and the codec together: 200 steps.
        EXPECT_EQ(host.ranges, std::vector<int>{200});
        DeleteFileA(Path("large.bin.xnk").c_str());
    }
}

// Memory for the intermediate ZIP that runs out sends it to the disk, whether at its start or
// when its deflated entry outgrows the room it was given; where even the disk road finds no
// memory for its sample, the file fails with its row and nothing is left. Every block of plain
// content goes back wiped, the one the archive grew out of too.
TEST_F(CoderEncrypt, AnIntermediateZipThatFindsNoMemoryGoesToTheDisk) {
    UseLimitedPlainMemory();
    ASSERT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
    // Its first MiB shrinks a little, so it is deflated; the rest does not, and grows by a few
    // bytes in every deflate block: the entry outgrows the source's size and the room for it.
    std::string content = Pattern(1u << 20, 21);
    std::fill(content.end() - 1024, content.end(), '\0');
    content += Pattern(16u << 20, 22);
    const size_t size = content.size();
    struct Case {
        const char* what;
        size_t limit;
        CoderResult expected;
        bool onDisk;
    } cases[] = {
        {"room grows in memory", SIZE_MAX, 0, false},
        {"growth refused", size + (64u << 10), 0, true},
        {"no room for the archive", 2u << 20, 0, true},
        {"no room for the sample", 512u << 10, -27, false},
    };
    const std::string source = Write("large.bin", content);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plainMemory_.limit = c.limit;
        plainMemory_.refused = 0;
        plainMemory_.largest = 0;
        bool sawZipFile = false;
        WatchingHost host([&] { sawZipFile = sawZipFile || Exists(Path("large.bin.qpz")); });
        coder_->Codec().SetHost(&host);
        const size_t rows = Logs().size();
        EXPECT_EQ(coder_->EncryptFileWithReport(source, 1, 0, 1, "", 1, 0, 0), c.expected);
        coder_->Codec().SetHost(nullptr);
        EXPECT_EQ(plainMemory_.unwiped.load(), 0) << "every block went back wiped";
        EXPECT_EQ(plainMemory_.refused.load() > 0, c.limit != SIZE_MAX);
        EXPECT_EQ(ReadFileBytes(source), content);
        if (c.expected != 0) {
            const std::vector<LogRecord> logs = Logs();
            ASSERT_EQ(logs.size(), rows + 1);
            EXPECT_EQ(logs.back().message, CoderResultMessage(c.expected, ""));
            EXPECT_EQ(logs.back().path, source);
            EXPECT_EQ(Files(), (Names{"large.bin"})) << "no intermediate file and no container";
            continue;
        }
        EXPECT_EQ(Logs().size(), rows);
        if (c.limit == SIZE_MAX) {
            EXPECT_GT(plainMemory_.largest.load(), size + size / 8) << "the archive grew";
        }
        EXPECT_EQ(sawZipFile, c.onDisk);
        EXPECT_EQ(Files(), (Names{"large.bin", "large.bin.xnk"}));
        const std::string zip = DecodeContainer(Path("large.bin.xnk"), kFilesDigest);
        MemoryZipSource bytes(zip.data(), zip.size());
        ZipReader reader;
        ASSERT_TRUE(reader.Open(bytes));
        ZipEntry entry;
        ASSERT_EQ(reader.First(&entry), ZipStep::Entry);
        EXPECT_EQ(entry.size, size);
        EXPECT_GT(entry.compressedSize, size) << "the deflated entry is larger than its source";
        DeleteFileA(Path("large.bin.xnk").c_str());
    }
}

// The ZIP a compressed container holds: one entry named after the source with its bytes,
// deflated, or stored when deflating its first MiB gains nothing; named after the source with
// ".qpz", or after a free name when a file holds that one.
TEST_F(CoderEncrypt, TheIntermediateZipStoresWhatDeflateCannotShrink) {
    std::string text;
    while (text.size() < 100000) text += "The quarterly report, page " + std::to_string(text.size()) + ".\r\n";
    const std::string random = Pattern(100000, 9);
    struct Case {
        const char* what;
        std::string content;
        uint16_t method; // 0 stored, 8 deflated
        bool nameTaken;
    } cases[] = {
        {"text", text, 8, false},
        {"random bytes", random, 0, false},
        {"random after a MiB of text", std::string(1u << 20, 'a') + random, 8, false},
        {"text, its ZIP name taken", text, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = Write("report.docx", c.content);
        if (c.nameTaken) Write("report.docx.qpz", "the user's own");
        ASSERT_EQ(coder_->EncryptOneFile(source, 1, 0, 0, 1, ""), 0);
        const StoredHeader header = ReadHeader(Path("report.xnk"));
        ASSERT_TRUE(header.compressed);
        if (c.nameTaken) {
            EXPECT_EQ(header.name.size(), std::string("report$ab.docx.qpz").size()) << header.name;
            EXPECT_EQ(header.name.substr(0, 7), "report$") << header.name;
            EXPECT_EQ(ReadFileBytes(Path("report.docx.qpz")), "the user's own");
        } else {
            EXPECT_EQ(header.name, "report.docx.qpz");
        }
        const std::string zip = DecodeContainer(Path("report.xnk"), kFilesDigest);
        ASSERT_GT(zip.size(), 30u);
        EXPECT_EQ(static_cast<uint16_t>(static_cast<uint8_t>(zip[8]) | static_cast<uint8_t>(zip[9]) << 8), c.method);

        struct Collect : ZipSink {
            std::string bytes;
            bool Write(const void* data, uint32_t size) override {
                bytes.append(static_cast<const char*>(data), size);
                return true;
            }
        } entryBytes;
        MemoryZipSource bytes(zip.data(), zip.size());
        ZipReader reader;
        ASSERT_TRUE(reader.Open(bytes));
        ZipEntry entry;
        ASSERT_EQ(reader.First(&entry), ZipStep::Entry);
        EXPECT_EQ(entry.name, "report.docx");
        ASSERT_EQ(reader.Extract(entryBytes), ZipExtract::Ok);
        EXPECT_TRUE(entryBytes.bytes == c.content);
        EXPECT_EQ(reader.Next(&entry), ZipStep::End);
        reader.Close();
        DeleteFileA(Path("report.xnk").c_str());
        DeleteFileA(Path("report.docx.qpz").c_str());
    }
    EXPECT_EQ(Files(), (Names{"report.docx"}));
}

TEST_F(CoderEncrypt, IntermediateZipFilesAreRecognisedByNameAndSignature) {
    Write("a.qpz", "PK\x03\x04 rest");
    Write("b.QPZ", "PK\x03\x04 rest");
    Write("c.qpz", "not a zip");
    EXPECT_TRUE(IsIntermediateZip(Path("a.qpz")));
    EXPECT_FALSE(IsIntermediateZip(Path("b.QPZ")));
    EXPECT_FALSE(IsIntermediateZip(Path("c.qpz")));
    EXPECT_FALSE(IsIntermediateZip(Path("none.qpz")));
}

TEST_F(CoderEncrypt, FilesOfTheSystemFoldersAreRecognised) {
    char windows[MAX_PATH] = {};
    char system[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    EXPECT_TRUE(CFileCoder::IsInWindowsFolder(std::string(windows) + "\\notepad.exe"));
    EXPECT_TRUE(CFileCoder::IsInWindowsFolder(std::string(system) + "\\drivers\\etc\\hosts"));
    EXPECT_TRUE(CFileCoder::IsInWindowsFolder("no-folder.txt"));
    EXPECT_FALSE(CFileCoder::IsInWindowsFolder(Path("a.txt")));
}

}  // namespace
}  // namespace coder_test

namespace coder_test {
namespace {

class CoderReport : public CoderTest {};

TEST_F(CoderReport, AFailureIsOneErrorLogRowWithItsPathAndSuccessIsNone) {
    UniqueHandle logUpdate(CreateEventA(nullptr, TRUE, FALSE, kLogUpdateEventName));
    ASSERT_TRUE(logUpdate);
    ResetEvent(logUpdate.get());
    coder_->ReportCoderError(0, Path("a.txt"));
    coder_->ReportCoderError(1, Path("a.txt"));
    EXPECT_TRUE(Logs().empty());

    coder_->ReportCoderError(-16, Path("huge.bin"));
    const std::vector<LogRecord> logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].message,
              "The size of the file that you are trying to encrypt exceeds 4G bytes.  The encryption failed.");
    EXPECT_EQ(logs[0].path, Path("huge.bin"));
    EXPECT_EQ(logs[0].mode, 0);
    // The user instance is told that a row arrived.
    EXPECT_EQ(WaitForSingleObject(logUpdate.get(), 0), WAIT_OBJECT_0);
}

TEST_F(CoderReport, TheCodecsTextIsLoggedAsItStandsEvenWithPercentSigns) {
    // A damaged stream sets the codec's text on this thread; -22 logs exactly that text.
    const std::string text = "The decryption failed.  100% %s %n corrupted.";
    ReportCoderResult(-22, Path("x.xnk"), text);
    ASSERT_EQ(Logs().size(), 1u);
    EXPECT_EQ(Logs()[0].message, text);
}

}  // namespace
}  // namespace coder_test
