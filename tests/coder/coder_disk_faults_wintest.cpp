// Faults of the disk under the coder: a drive that fills up and a folder that cannot be written.
// disk_faults.sh maps two drives to small file systems it mounts before this program runs (the
// letters come in CODER_SMALL_DRIVE, 1 MiB, and CODER_READONLY_DRIVE, read-only with one file
// "plain.txt"); without them every case is skipped and says why.
//
// Whatever fails, the original is neither lost nor changed, the failure is reported, and no
// partial output and no intermediate file stay behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "app/coder/coder_result.h"
#include "app/opened/opened_copy_tracker.h"
#include "coder_fixture.h"

namespace coder_test {
namespace {

using Names = std::vector<std::string>;

std::string Drive(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && Exists(std::string(value) + "\\") ? value : std::string();
}

// The names in a folder, hidden files included.
Names FolderNames(const std::string& folder) {
    Names names;
    WIN32_FIND_DATAA data;
    UniqueFindHandle find(FindFirstFileA((folder + "\\*").c_str(), &data));
    if (!find) return names;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find.get(), &data));
    std::sort(names.begin(), names.end());
    return names;
}

class CoderDiskFaults : public CoderTest {
protected:
    void SetUp() override {
        small_ = Drive("CODER_SMALL_DRIVE");
        readOnly_ = Drive("CODER_READONLY_DRIVE");
        if (small_.empty() || readOnly_.empty()) {
            GTEST_SKIP() << "no small or read-only drive is mapped (mounting was not allowed)";
        }
        CoderTest::SetUp();
        ASSERT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
        for (const std::string& name : FolderNames(small_)) DeleteFileA((small_ + "\\" + name).c_str());
    }
    // The failure's one row: the text of one of the codes allowed, with the path.
    void ExpectReportedOneOf(const std::set<int>& codes, const std::string& path, size_t rowsBefore) {
        const std::vector<LogRecord> logs = Logs();
        ASSERT_GE(logs.size(), rowsBefore + 1);
        bool known = false;
        const std::string codecText = coder_->Codec().GetLastErrorText();
        for (int code : codes) known = known || logs.back().message == CoderResultMessage(code, codecText);
        EXPECT_TRUE(known) << logs.back().message;
        EXPECT_EQ(logs.back().path, path);
    }

    std::string small_;
    std::string readOnly_;
};

TEST_F(CoderDiskFaults, EncryptingOntoAFullDrive) {
    // The container of a file on C: goes to the full drive.
    const std::string content = Pattern(2 * 1024 * 1024, 7);
    const std::string source = Write("big.bin", content);
    for (int compress : {0, 1}) {
        SCOPED_TRACE(compress);
        const size_t rows = Logs().size();
        EXPECT_LT(coder_->EncryptFileWithReport(source, 1, 1, 0, small_ + "\\big.xnk", compress, 0, 1), 0);
        ExpectReportedOneOf({-15}, source, rows);
        EXPECT_TRUE(FolderNames(small_).empty());
        EXPECT_EQ(ReadFileBytes(source), content);
        EXPECT_EQ(Files(), Names{"big.bin"}) << "no intermediate file beside the source";
    }
    // A file on the full drive itself, encrypted beside itself.
    const std::string onDrive = small_ + "\\half.bin";
    const std::string half = Pattern(600 * 1024, 8);
    WriteFileBytes(onDrive, half);
    for (int compress : {0, 1}) {
        SCOPED_TRACE(compress);
        const size_t rows = Logs().size();
        EXPECT_LT(coder_->EncryptFileWithReport(onDrive, 1, 1, 0, "", compress, 0, 1), 0);
        ExpectReportedOneOf({-15, -27}, onDrive, rows);
        EXPECT_EQ(FolderNames(small_), Names{"half.bin"});
        EXPECT_EQ(ReadFileBytes(onDrive), half);
    }
}

TEST_F(CoderDiskFaults, AnEditedCopyWhoseContainerIsOnAFullDriveStaysInTheWorkFolder) {
    // The program of the copy: its "process" is an event the test signals when it ends.
    UniqueHandle program(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::string copy;
    coder_ = std::make_unique<CFileCoder>(context_, std::make_unique<OpenedCopyTracker>([&](SHELLEXECUTEINFOA& info) {
        copy = info.lpFile;
        DuplicateHandle(GetCurrentProcess(), program.get(), GetCurrentProcess(), &info.hProcess, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        info.hInstApp = reinterpret_cast<HINSTANCE>(42);
        return TRUE;
    }));
    ASSERT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
    const FileTime old = 0x01D7000000000000ull;
    const std::string source = Write("notes.txt", "a short note");
    ASSERT_TRUE(SetTimes(source, old, old, old));
    const std::string container = small_ + "\\notes.xnk";
    ASSERT_EQ(coder_->EncryptOneFile(source, 1, 1, 0, 0, container), 0);
    const std::string before = ReadFileBytes(container);

    ASSERT_EQ(coder_->DecryptCurrentFile(container, "", true, 0), 0);
    ASSERT_FALSE(copy.empty());
    // The edit no longer fits on the container's drive.
    const std::string edited = Pattern(2 * 1024 * 1024, 11);
    WriteFileBytes(copy, edited);
    SetEvent(program.get());
    coder_->Copies().UpdateProgramRecords();
    coder_->CleanupClosedCopies();

    EXPECT_EQ(ReadFileBytes(copy), edited) << "the latest bytes stay in the copy";
    EXPECT_EQ(ReadFileBytes(container), before) << "the container is as it was";
    EXPECT_EQ(FolderNames(small_), Names{"notes.xnk"}) << "nothing partial stays on the drive";
    EXPECT_EQ(context_.boxes.size(), 1u);
    EXPECT_EQ(coder_->ReencryptCopyAtExit(copy), CopyAtExit::KeepChanged) << "the exit keeps it while it cannot go back";
    EXPECT_EQ(ReadFileBytes(container), before);

    const std::string folder = copy.substr(0, copy.find_last_of('\\'));
    DeleteFileA(copy.c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST_F(CoderDiskFaults, EncryptingInAReadOnlyFolder) {
    const std::string source = readOnly_ + "\\plain.txt";
    const std::string before = ReadFileBytes(source);
    ASSERT_FALSE(before.empty());
    struct Case {
        int compress;
        int expected;
    } cases[] = {{0, -15}, {1, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compress);
        const size_t rows = Logs().size();
        EXPECT_EQ(coder_->EncryptFileWithReport(source, 1, 1, 0, "", c.compress, 0, 1), c.expected);
        ExpectReportedOneOf({c.expected}, source, rows);
        EXPECT_EQ(FolderNames(readOnly_), Names{"plain.txt"});
        EXPECT_EQ(ReadFileBytes(source), before);
    }
    // A given output in the read-only folder.
    const std::string other = Write("a.txt", "abc");
    EXPECT_EQ(coder_->EncryptFileWithReport(other, 1, 1, 0, readOnly_ + "\\a.xnk", 0, 0, 1), -15);
    EXPECT_EQ(ReadFileBytes(other), "abc");
    EXPECT_EQ(FolderNames(readOnly_), Names{"plain.txt"});
}

// The drop's road: the container of a source elsewhere goes into the read-only folder. The
// container meets that folder itself, so the code is its own whether the ZIP was kept in memory,
// written beside the source, or not made.
TEST_F(CoderDiskFaults, ADropIntoAReadOnlyFolderGivesTheContainersCode) {
    UseLimitedPlainMemory();
    ASSERT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
    const std::string content = Pattern(100u << 10, 12);
    const std::string source = Write("report.doc", content);
    struct Case {
        const char* what;
        int compress;
        size_t limit;
    } cases[] = {
        {"ZIP in memory", 1, SIZE_MAX},
        {"ZIP on the disk", 1, (100u << 10) + 512}, // room for the sample, not the archive
        {"no ZIP", 0, SIZE_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plainMemory_.limit = c.limit;
        const size_t rows = Logs().size();
        EXPECT_EQ(coder_->EncryptFileAsWithReport(source, readOnly_ + "\\report.doc", 1, 0, 1, c.compress, 1), -15);
        ExpectReportedOneOf({-15}, source, rows);
        EXPECT_EQ(FolderNames(readOnly_), Names{"plain.txt"});
        EXPECT_EQ(Files(), Names{"report.doc"});
        EXPECT_EQ(ReadFileBytes(source), content);
    }
}

// The self-extractor goes beside its container: where it cannot be written whole, the container
// stays as it was and no program is left behind.
TEST_F(CoderDiskFaults, ASelfExtractorThatCannotBeWrittenKeepsTheContainer) {
    const std::string onFullDrive = small_ + "\\Holiday.qpz.xnk";
    // The stub fits beside it, the copy of the container no longer does.
    const std::string container = Pattern(350 * 1024, 9);
    WriteFileBytes(onFullDrive, container);
    const std::string inReadOnly = readOnly_ + "\\plain.txt";
    const std::string plain = ReadFileBytes(inReadOnly);
    struct Case {
        const char* what;
        std::string path;
        std::string folder;
        Names names;
        const std::string* bytes;
    } cases[] = {
        {"full drive", onFullDrive, small_, Names{"Holiday.qpz.xnk"}, &container},
        {"read-only folder", inReadOnly, readOnly_, Names{"plain.txt"}, &plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string program;
        EXPECT_FALSE(coder_->WriteSelfExtractor(c.path, true, program));
        EXPECT_TRUE(program.empty());
        EXPECT_EQ(FolderNames(c.folder), c.names);
        EXPECT_EQ(ReadFileBytes(c.path), *c.bytes);
    }
}

TEST_F(CoderDiskFaults, DecryptingOntoAFullDrive) {
    for (int compress : {0, 1}) {
        SCOPED_TRACE(compress);
        // 700 KiB: a compressed payload's intermediate file still fits, its entry no longer does.
        const std::string content = Pattern(compress != 0 ? 700 * 1024 : 2 * 1024 * 1024, 9);
        const std::string source = Write("doc.bin", content);
        ASSERT_EQ(coder_->EncryptOneFile(source, 1, 0, 0, compress, ""), 0);
        DeleteFileA(source.c_str());
        const std::string container = coder_->GetLastOutputPath();
        const std::string bytes = ReadFileBytes(container);
        const size_t rows = Logs().size();
        EXPECT_EQ(coder_->DecryptOneFile(container, small_, 0), -1);
        ExpectReportedOneOf({-2, -22, -36}, container, rows);
        EXPECT_TRUE(FolderNames(small_).empty()) << "no partial file and no intermediate file";
        EXPECT_EQ(ReadFileBytes(container), bytes) << "the container stays as it was";
        DeleteFileA(container.c_str());
    }
}

TEST_F(CoderDiskFaults, DecryptingIntoAReadOnlyFolder) {
    const std::string source = Write("plain.txt", "other content");
    ASSERT_EQ(coder_->EncryptOneFile(source, 1, 0, 0, 0, ""), 0);
    const std::string container = coder_->GetLastOutputPath();
    const std::string bytes = ReadFileBytes(container);
    for (int overwrite : {0, 1}) {
        SCOPED_TRACE(overwrite);
        const size_t rows = Logs().size();
        EXPECT_EQ(coder_->DecryptOneFile(container, readOnly_, overwrite), -1);
        // The name exists there: without overwriting that is the reason, with it the folder.
        ExpectReportedOneOf({overwrite != 0 ? -36 : -35}, container, rows);
        EXPECT_EQ(FolderNames(readOnly_), Names{"plain.txt"});
        EXPECT_NE(ReadFileBytes(readOnly_ + "\\plain.txt"), "other content");
        EXPECT_EQ(ReadFileBytes(container), bytes);
    }
}

}  // namespace
}  // namespace coder_test
