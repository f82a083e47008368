// Containers opened as copies in the work folder: where the copy goes, what starts its program,
// when a copy counts as changed, and how changed copies go back into their containers. The
// program is a fake launcher whose "process" is an event the test signals when it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/coder/coder_texts.h"
#include "app/opened/opened_copy_tracker.h"
#include "coder_fixture.h"
#include "settings/paths/work_folder.h"

namespace coder_test {
namespace {

// An old moment for the originals, so that a copy's snapshot lies well in the past.
constexpr FileTime kOriginalTime = 0x01D7000000000000ull;
constexpr FileTime kSecond = 10000000ull;

// What the fake program launcher does for the next open.
enum class Launch { WithProcess, WithoutProcess, Fails };

struct FakeLauncher {
    Launch mode = Launch::WithProcess;
    std::vector<std::string> files;
    std::vector<UniqueHandle> processes; // the test's own handles: signalled = the program ended

    BOOL Start(SHELLEXECUTEINFOA& info) {
        files.push_back(info.lpFile != nullptr ? info.lpFile : "");
        EXPECT_TRUE(info.fMask & SEE_MASK_NOCLOSEPROCESS);
        EXPECT_EQ(info.cbSize, sizeof info);
        if (mode == Launch::Fails) {
            info.hInstApp = reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC);
            return FALSE;
        }
        info.hInstApp = reinterpret_cast<HINSTANCE>(42);
        if (mode == Launch::WithProcess) {
            HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            HANDLE copy = nullptr;
            DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
            processes.emplace_back(event);
            info.hProcess = copy;
        }
        return TRUE;
    }
    void End(size_t i) { SetEvent(processes.at(i).get()); }
};

class OpenedCopies : public CoderTest {
protected:
    void SetUp() override {
        CoderTest::SetUp();
        context_.deleteAfterDecoding = 1; // never applies to a container opened as a copy
        coder_ = std::make_unique<CFileCoder>(
            context_, std::make_unique<OpenedCopyTracker>([this](SHELLEXECUTEINFOA& info) { return launcher_.Start(info); }));
        ASSERT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
        out_ = MakeTempFolder("opened-out");
    }
    void TearDown() override {
        for (const std::string& folder : workFolders_) RemoveTree(folder);
        RemoveTree(out_);
        CoderTest::TearDown();
    }

    // Encrypts an original with old times; the container's path.
    std::string Container(const std::string& name, const std::string& content, int compress = 0) {
        const std::string source = Write(name, content);
        EXPECT_TRUE(SetTimes(source, kOriginalTime, kOriginalTime, kOriginalTime));
        EXPECT_EQ(coder_->EncryptOneFile(source, 1, 1, 0, compress, ""), 0);
        DeleteFileA(source.c_str());
        return coder_->GetLastOutputPath();
    }
    // Opens the container as the main window does for a request; the copy's path.
    std::string Open(const std::string& container) {
        EXPECT_EQ(coder_->DecryptCurrentFile(container, out_, true, 0), 0);
        if (launcher_.files.empty()) return std::string();
        const std::string copy = launcher_.files.back();
        workFolders_.push_back(copy.substr(0, copy.find_last_of('\\')));
        return copy;
    }
    // The program writes the copy: new bytes, a last write two seconds after the snapshot.
    void Edit(const std::string& copy, const std::string& content, FileTime at = kOriginalTime + 2 * kSecond) {
        WriteFileBytes(copy, content);
        ASSERT_TRUE(SetTimes(copy, kOriginalTime, at, at));
    }
    // What the container holds now, decrypted beside the test.
    std::string Plain(const std::string& container) {
        const std::string folder = MakeTempFolder("opened-check");
        context_.deleteAfterDecoding = 0;
        std::string content;
        if (coder_->DecryptOneFile(container, folder, 1) == 0) {
            for (const auto& e : std::filesystem::directory_iterator(folder)) content = ReadFileBytes(e.path().string());
        }
        context_.deleteAfterDecoding = 1;
        RemoveTree(folder);
        return content;
    }
    // One pass of the monitor with the coder.
    void MonitorPass() {
        OpenedCopyTracker& copies = coder_->Copies();
        const bool ended = copies.UpdateProgramRecords();
        coder_->CleanupClosedCopies();
        coder_->SyncOpenCopies();
        if (ended) copies.ForgetAllPrograms();
    }

    FakeLauncher launcher_;
    std::string out_;
    std::vector<std::string> workFolders_;
};

TEST_F(OpenedCopies, WithoutOpenModeTheContainerIsDecryptedIntoTheOutputFolder) {
    const std::string container = Container("plain.txt", "hello");
    EXPECT_EQ(coder_->DecryptCurrentFile(container, out_, false, 0), 0);
    EXPECT_EQ(ReadFileBytes(out_ + "\\plain.txt"), "hello");
    EXPECT_FALSE(Exists(container)) << "the option deletes a decrypted container on this road";
    EXPECT_TRUE(launcher_.files.empty());

    // A failure: the same name exists and overwriting is off.
    const std::string again = Container("plain.txt", "other");
    EXPECT_EQ(coder_->DecryptCurrentFile(again, out_, false, 0), -1);
    EXPECT_TRUE(Exists(again));
    EXPECT_EQ(ReadFileBytes(out_ + "\\plain.txt"), "hello");
    EXPECT_TRUE(coder_->Copies().CopyReady()) << "a failure leaves the copy-ready event set";
}

TEST_F(OpenedCopies, TheMembersDescribeTheRequestAndOpenModeIsCleared) {
    const std::string container = Container("memo.txt", "members");
    coder_->m_currentFile = container;
    coder_->m_outputFolder = out_;
    coder_->m_openMode = 1;
    coder_->m_allowOverwrite = 0;
    EXPECT_EQ(coder_->DecryptCurrentFile(), 0);
    EXPECT_EQ(coder_->m_openMode, 0);
    ASSERT_EQ(launcher_.files.size(), 1u);
    workFolders_.push_back(launcher_.files[0].substr(0, launcher_.files[0].find_last_of('\\')));
    EXPECT_TRUE(std::filesystem::is_empty(out_)) << "open mode never writes into the output folder";
}

TEST_F(OpenedCopies, AnOpenedCopyLivesInANewWorkSubfolderUnderItsStoredName) {
    for (int compress : {0, 1}) {
        SCOPED_TRACE(compress);
        const std::string container = Container("report.docx", "report body", compress);
        const std::string copy = Open(container);
        const std::string folder = copy.substr(0, copy.find_last_of('\\'));
        EXPECT_EQ(folder.substr(0, folder.find_last_of('\\')), GetWorkFolder());
        EXPECT_EQ(folder.size() - folder.find_last_of('\\') - 1, 4u) << folder;
        EXPECT_EQ(copy.substr(copy.find_last_of('\\') + 1), "report.docx");
        EXPECT_EQ(ReadFileBytes(copy), "report body");
        EXPECT_TRUE(Exists(container)) << "a container opened as a copy is never deleted";
        EXPECT_EQ(coder_->Copies().OriginOf(copy), container);
        EXPECT_FALSE(coder_->Copies().GetCopyStatus(copy).changed);
        DeleteFileA(container.c_str());
    }
    // The same container twice: two copies in two folders.
    const std::string container = Container("twice.txt", "twice");
    const std::string first = Open(container), second = Open(container);
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadFileBytes(first), ReadFileBytes(second));
}

TEST_F(OpenedCopies, ACompressedCopyIsTheFileUnpackedEvenWhenItsZipNameWasTaken) {
    // The intermediate ZIP file's plain name is taken: it got another name when it was made.
    Write("clash.txt.qpz", "someone else's file");
    const std::string container = Container("clash.txt", "clash body", 1);
    const std::string copy = Open(container);
    EXPECT_EQ(copy.substr(copy.find_last_of('\\') + 1), "clash.txt");
    EXPECT_EQ(ReadFileBytes(copy), "clash body");
    EXPECT_EQ(coder_->Copies().OriginOf(copy), container);
}

TEST_F(OpenedCopies, AContainerThatCannotBeOpenedIsToldAndNothingStarts) {
    const std::string bogus = Write("bogus.bmp", "not a container");
    EXPECT_EQ(coder_->DecryptCurrentFile(bogus, out_, true, 0), -1);
    EXPECT_TRUE(launcher_.files.empty());
    ASSERT_EQ(context_.boxes.size(), 1u);
    const std::string format = kNotRestoredFormat;
    EXPECT_EQ(context_.boxes[0].rfind(format.substr(0, format.find('%')), 0), 0u) << "the not-restored text";
    EXPECT_TRUE(coder_->Copies().CopyReady());
}

TEST_F(OpenedCopies, ACopyIsChangedOnlyWhenWrittenMoreThanOneSecondAfterItsSnapshot) {
    const std::string copy = Open(Container("times.txt", "t"));
    const struct {
        FileTime lastWrite;
        int changed;
    } cases[] = {{kOriginalTime, 0}, {kOriginalTime + kSecond, 0}, {kOriginalTime + 2 * kSecond, 1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SetTimes(copy, kOriginalTime, c.lastWrite, c.lastWrite));
        EXPECT_EQ(coder_->Copies().GetCopyStatus(copy).changed, c.changed) << c.lastWrite - kOriginalTime;
    }
    // While a decryption for opening runs, nothing counts as changed.
    coder_->Copies().BeginCopyDecryption();
    EXPECT_EQ(coder_->Copies().GetCopyStatus(copy).changed, 0);
    coder_->Copies().EndCopyDecryption();
    EXPECT_EQ(coder_->Copies().GetCopyStatus(copy).shareKind, 1) << "the container's shareable marker";
}

TEST_F(OpenedCopies, AProgramThatEndsWithoutChangesLeavesTheContainerAsItWas) {
    const std::string container = Container("same.txt", "unchanged");
    const std::string before = ReadFileBytes(container);
    const std::string copy = Open(container);
    EXPECT_TRUE(coder_->Copies().AnyCopyOpen());
    MonitorPass();
    EXPECT_TRUE(Exists(copy)) << "the program still runs";
    launcher_.End(0);
    MonitorPass();
    EXPECT_FALSE(Exists(copy));
    EXPECT_FALSE(Exists(copy.substr(0, copy.find_last_of('\\')))) << "the subfolder goes with its copy";
    EXPECT_EQ(ReadFileBytes(container), before);
    EXPECT_FALSE(coder_->Copies().AnyCopyOpen());
    EXPECT_EQ(coder_->Copies().OriginOf(copy), "");
}

TEST_F(OpenedCopies, AChangedCopyGoesBackOverItsContainerWhenItsProgramEnds) {
    const std::string container = Container("edit.txt", "first draft");
    const std::string copy = Open(container);
    Edit(copy, "second draft");
    launcher_.End(0);
    MonitorPass();
    EXPECT_FALSE(Exists(copy));
    EXPECT_EQ(Plain(container), "second draft");
    EXPECT_TRUE(context_.boxes.empty());

    // The container was deleted while its copy was open: the copy's bytes make it anew.
    const std::string gone = Container("gone.txt", "old");
    const std::string copy2 = Open(gone);
    ASSERT_TRUE(DeleteFileA(gone.c_str()));
    Edit(copy2, "rescued");
    launcher_.End(1);
    MonitorPass();
    EXPECT_FALSE(Exists(copy2));
    EXPECT_EQ(Plain(gone), "rescued");
}

TEST_F(OpenedCopies, ACopyThatCannotGoBackStaysAndTheUserIsTold) {
    const std::string container = Container("held.txt", "before");
    const std::string before = ReadFileBytes(container);
    const std::string copy = Open(container);
    Edit(copy, "after");
    // Another program holds the container without sharing: it cannot be replaced.
    UniqueHandle holder(CreateFileA(container.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    launcher_.End(0);
    MonitorPass();
    EXPECT_EQ(ReadFileBytes(copy), "after") << "the latest bytes stay in the copy";
    ASSERT_EQ(context_.boxes.size(), 1u);
    char expected[1100];
    std::snprintf(expected, sizeof expected, kCopyKeptFormat, copy.c_str());
    EXPECT_EQ(context_.boxes[0], expected);
    holder.reset();
    EXPECT_EQ(ReadFileBytes(container), before);
    // At exit it is tried again, and may go once it is back.
    EXPECT_EQ(coder_->ReencryptCopyAtExit(copy), CopyAtExit::Delete);
    EXPECT_EQ(Plain(container), "after");
}

TEST_F(OpenedCopies, AnEditedCopyIsNeverJudgedUnchangedWhileAnotherIsBeingDecrypted) {
    const std::string container = Container("busy.txt", "v1");
    const std::string copy = Open(container);
    Edit(copy, "v2");
    launcher_.End(0);
    coder_->Copies().UpdateProgramRecords();
    coder_->Copies().BeginCopyDecryption(); // another container is being decrypted for opening
    coder_->CleanupClosedCopies();
    coder_->SyncOpenCopies();
    EXPECT_EQ(ReadFileBytes(copy), "v2") << "an edit that cannot be judged now is kept";
    EXPECT_EQ(coder_->ReencryptCopyAtExit(copy), CopyAtExit::KeepChanged);
    coder_->Copies().EndCopyDecryption();
    EXPECT_EQ(coder_->ReencryptCopyAtExit(copy), CopyAtExit::Delete);
    EXPECT_EQ(Plain(container), "v2");
}

TEST_F(OpenedCopies, NothingIsCleanedUntilEveryProcessOfTheProgramHasEnded) {
    const std::string a = Open(Container("a.txt", "a")), b = Open(Container("b.txt", "b"));
    launcher_.End(0);
    MonitorPass();
    EXPECT_TRUE(Exists(a));
    EXPECT_TRUE(Exists(b));
    EXPECT_TRUE(coder_->Copies().AnyCopyOpen());
    launcher_.End(1);
    MonitorPass();
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(b));
}

TEST_F(OpenedCopies, CopiesWithoutAProcessGoBackOnEveryChangeAndStayUntilExit) {
    launcher_.mode = Launch::WithoutProcess;
    const std::string container = Container("shared.txt", "v1");
    const std::string copy = Open(container);
    EXPECT_FALSE(coder_->Copies().AnyCopyOpen()) << "its end cannot be seen, so it does not hold a shutdown";
    Edit(copy, "v2");
    MonitorPass();
    EXPECT_TRUE(Exists(copy));
    EXPECT_EQ(Plain(container), "v2");
    // The new snapshot: the same bytes are not put back again.
    const std::string written = ReadFileBytes(container);
    MonitorPass();
    EXPECT_EQ(ReadFileBytes(container), written);
    Edit(copy, "v3", kOriginalTime + 10 * kSecond);
    MonitorPass();
    EXPECT_EQ(Plain(container), "v3");

    // A failure is reported once for these bytes and tried again at exit.
    Edit(copy, "v4", kOriginalTime + 20 * kSecond);
    {
        UniqueHandle holder(CreateFileA(container.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        MonitorPass();
        MonitorPass();
        EXPECT_EQ(context_.boxes.size(), 1u);
    }
    EXPECT_EQ(Plain(container), "v3");
    EXPECT_TRUE(coder_->Copies().GetCopyStatus(copy).changed) << "the old snapshot stays";
    EXPECT_EQ(coder_->ReencryptCopyAtExit(copy), CopyAtExit::Delete);
    EXPECT_EQ(Plain(container), "v4");
}

TEST_F(OpenedCopies, ACopyWithoutAProgramStaysKnownForTheExit) {
    launcher_.mode = Launch::Fails;
    const std::string container = Container("orphan.xyz", "x");
    const std::string copy = Open(container);
    EXPECT_TRUE(Exists(copy));
    EXPECT_FALSE(coder_->Copies().HasPrograms());
    EXPECT_EQ(coder_->Copies().OriginOf(copy), container);
    Edit(copy, "changed at last");
    EXPECT_EQ(coder_->ReencryptCopyAtExit(copy), CopyAtExit::Delete);
    EXPECT_EQ(Plain(container), "changed at last");
}

TEST_F(OpenedCopies, AFileOfAnEarlierRunIsKeptAndLoggedAtExit) {
    // A run that ended abnormally left an edited copy: no container of this run is its origin.
    const std::string folder = MakeTempFolder("opened-left");
    workFolders_.push_back(folder);
    const std::string left = folder + "\\report.txt";
    WriteFileBytes(left, "edits nobody put back");
    // Also when this run has copies of its own (the status map is not empty).
    Open(Container("mine.txt", "mine"));
    EXPECT_EQ(coder_->ReencryptCopyAtExit(left), CopyAtExit::KeepForeign);
    EXPECT_EQ(ReadFileBytes(left), "edits nobody put back");
    const std::vector<LogRecord> rows = Logs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].message, kForeignCopyKeptText);
    EXPECT_EQ(rows[0].path, left);
    EXPECT_TRUE(context_.boxes.empty());
}

TEST(AssociatedProgram, TheExtensionIsTheLastDotOfTheFileName) {
    EXPECT_NE(FindAssociatedProgram("C:\\docs\\letter.txt"), "") << "Wine associates .txt with its notepad";
    EXPECT_EQ(FindAssociatedProgram("C:\\docs.txt\\letter"), "") << "a dot in a folder name is no extension";
    EXPECT_EQ(FindAssociatedProgram("C:\\docs\\letter"), "");
    EXPECT_EQ(FindAssociatedProgram("C:\\docs\\letter.nosuchtype"), "");
}

}  // namespace
}  // namespace coder_test
