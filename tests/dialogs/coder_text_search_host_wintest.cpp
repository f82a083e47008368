// The text search's host in sevrik: the coder's key, the stored search folder, and a restore that
// decrypts through the coder into the decrypted-files folder after the opened-copy pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/application/components.h"
#include "app/text_search/coder_text_search_host.h"
#include "coder_fixture.h"
#include "dialogs/progress/prog_dlg.h"
#include "dialogs/resource.h"
#include "dialogs/text_search/text_search_dlg.h"
#include "dialogs/text_search/text_search_messages.h"
#include "framework/app/win_app.h"
#include "settings/options/chromlet_options.h"

namespace coder_test {
namespace {

// Fixed answers for session and folders keep the options from depending on the account that runs
// the test.
class Options : public CChromletOptions {
public:
    std::string GetSessionSuffix() override { return "SID0001"; }

protected:
    std::string OptionProfileFolder() override { return "C:\\Users\\alice"; }
    std::string OptionDocumentsFolder() override { return "C:\\Users\\alice\\Documents"; }
};

// Stands in for the handling of opened copies and counts only the clean-up passes, which is how
// the tests see that a restore ran one.
class CountingCopies : public IOpenedCopies {
public:
    std::string WorkFolder() override { return ""; }
    bool AnyCopyOpen() override { return false; }
    void SyncAndCleanUp() override { ++passes; }
    CopyAtExit ReencryptIfChanged(const std::string&) override { return CopyAtExit::Delete; }
    void OpenRequestedFile(const std::string&) override {}
    void Stop() override {}
    void FreeTrackingRecords() override {}
    int passes = 0;
};

// Builds the host on the coder of the base fixture. The host gets the address of copies_, so a
// pass it starts shows up in the counter here.
class CoderTextSearchHost : public CoderTest {
protected:
    void SetUp() override {
        CoderTest::SetUp();
        decrypted_ = MakeTempFolder("decrypted");
        TextSearchWindowFacts facts;
        facts.interactive = true;
        facts.decryptedFolder = decrypted_;
        facts.openedCopies = &copies_;
        host_ = std::make_unique<CCoderTextSearchHost>(*coder_, options_, facts);
    }
    void TearDown() override {
        // The host was built on the coder, so it goes before the base class takes its own things
        // down.
        host_.reset();
        RemoveTree(decrypted_);
        CoderTest::TearDown();
    }

    std::string decrypted_;
    Options options_;
    CountingCopies copies_;
    std::unique_ptr<CCoderTextSearchHost> host_;
};

TEST_F(CoderTextSearchHost, KeyAndSearchFolder) {
    auto key = std::make_unique<KeyMaterial>();
    EXPECT_TRUE(host_->IsKeyEmpty());
    host_->CopyKey(*key);
    // Before a key is loaded, the copy equals the table of a newly made KeyMaterial.
    EXPECT_EQ(key->KeyTable, KeyMaterial().KeyTable);

    ASSERT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
    EXPECT_FALSE(host_->IsKeyEmpty());
    auto loaded = std::make_unique<KeyMaterial>();
    // The key is loaded after the host was built, and the host must still see it. The reference
    // copy is taken from the coder's codec directly, past the host.
    coder_->Codec().CopyKeyMaterial(*loaded);
    host_->CopyKey(*key);
    EXPECT_EQ(key->KeyTable, loaded->KeyTable);

    host_->SetTextSearchFolder("E:\\Searched");
    EXPECT_EQ(host_->GetTextSearchFolder(), "E:\\Searched");
    EXPECT_TRUE(host_->IsInteractive());
    EXPECT_EQ(host_->DecryptedFilesFolder(), decrypted_);
}

// A container listed as REPORT.WLK is decrypted into the decrypted-files folder, whatever the
// coder's output folder held before; a container that does not decrypt gives false.
TEST_F(CoderTextSearchHost, RestoreDecryptsIntoTheDecryptedFilesFolder) {
    ASSERT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
    const std::string source = Write("report.txt", "the restored text");
    ASSERT_EQ(coder_->EncryptOneFile(source, 0, 1, 0, 0, ""), 0);
    // With the source gone, the text checked at the end can only come from the container.
    DeleteFileA(source.c_str());
    const std::string container = Path("REPORT.WLK");
    // The container's new name says nothing about ".txt", so the restored file's extension has to
    // come from the container's content.
    ASSERT_TRUE(MoveFileA(coder_->GetLastOutputPath().c_str(), container.c_str()));
    // A leftover folder from an earlier job; the restore has to replace it, or the file would land
    // there.
    coder_->m_outputFolder = Path("stale-output");

    EXPECT_TRUE(host_->RestoreContainer(container));
    EXPECT_EQ(coder_->m_currentFile, container);
    EXPECT_EQ(coder_->m_outputFolder, decrypted_);
    // One restore makes one pass over the opened copies.
    EXPECT_EQ(copies_.passes, 1);
    EXPECT_EQ(ReadFileBytes(decrypted_ + "\\report.txt"), "the restored text");

    const std::string broken = Write("broken.wlk", "not a container");
    EXPECT_FALSE(host_->RestoreContainer(broken));
    // The pass also runs for a container that then fails to decrypt, so the count rises although
    // nothing was restored.
    EXPECT_EQ(copies_.passes, 2);
}

// Boxes are counted and answered at once.
class CountingBoxApp : public CWinAppEx {
public:
    // Answering OK without showing a window keeps the test from waiting for a user.
    int DoMessageBox(const char*, UINT) override {
        ++boxes;
        return IDOK;
    }
    int boxes = 0;
};

// The program's progress dialog. At its first step, the user clicks Restore again: the click
// waits in the queue until the step dispatches the thread's messages.
class ClickingProgress : public CProgDlg {
public:
    // The step counter belongs to the host, so it can still be read after the restore is over and
    // this dialog is gone.
    ClickingProgress(HWND dialog, int* steps) : m_dialog(dialog), m_steps(steps) {}
    int StepIt() override {
        // The count is raised after the comparison, so only the very first step posts a click;
        // later steps, even of another dialog, post none.
        if ((*m_steps)++ == 0) {
            ::PostMessageA(m_dialog, WM_COMMAND, MAKEWPARAM(IDC_RESTORE_FOUND, BN_CLICKED),
                         reinterpret_cast<LPARAM>(::GetDlgItem(m_dialog, IDC_RESTORE_FOUND)));
        }
        return CProgDlg::StepIt();
    }

private:
    HWND m_dialog;
    int* m_steps;
};

// The codec's host during the restore. It hands out the clicking dialogs and counts them, so a
// second restore that got as far as its progress would show as a second dialog.
class ClickingHost : public ICodecHost {
public:
    bool IsSystemInstance() const override { return false; }
    void GetMachineFingerprint(uint8_t fingerprint[kMachineFingerprintSize]) const override {
        std::fill(fingerprint, fingerprint + kMachineFingerprintSize, uint8_t{0});
    }
    void LogError(const char*, const char*) override {}
    std::unique_ptr<IProgressSink> CreateProgressDialog() override {
        auto dialog = std::make_unique<ClickingProgress>(searchDialog, &steps);
        // The window has to exist before the codec starts to step it.
        dialog->CreateModeless(IDD_PROGRESS);
        ++dialogs;
        return dialog;
    }
    void ShowErrorBox(const char*) override {}
    HWND searchDialog = nullptr;
    int steps = 0;
    int dialogs = 0;
};

// A container over 5 MB is restored with a progress dialog, which dispatches the dialog's
// messages: a second Restore met there is ignored, and the first ends as usual.
TEST_F(CoderTextSearchHost, ASecondRestoreDuringTheFirstsProgressIsIgnored) {
    CountingBoxApp app;
    ASSERT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
    // 6 MB, above the 5 MB from which a restore shows progress.
    const std::string plain = Pattern(6 * 1024 * 1024, 7);
    const std::string source = Write("big.bin", plain);
    ASSERT_EQ(coder_->EncryptOneFile(source, 0, 1, 0, 0, ""), 0);
    DeleteFileA(source.c_str());
    const std::string container = coder_->GetLastOutputPath();

    TTextSearch dialog(*host_);
    ASSERT_TRUE(dialog.Create(IDD_TEXT_SEARCH));
    const HWND hwnd = dialog.GetSafeHwnd();
    ClickingHost progress;
    progress.searchDialog = hwnd;
    // Set only after the encryption, whose progress would otherwise use up the single click.
    coder_->Codec().SetHost(&progress);
    // The line a search would add, selected.
    TTextSearch::ResultLine line{container, "word"};
    // SendMessage returns only when the message has been handled, so passing the address of a
    // local is fine here.
    SendMessageA(hwnd, kTextSearchAddResult, 0, reinterpret_cast<LPARAM>(&line));
    SendMessageA(GetDlgItem(hwnd, IDC_SEARCH_RESULTS), LB_SETCURSEL, 0, 0);
    // Selecting a line by message does not make the list box notify its parent, so the notice a
    // real click would cause is sent by hand.
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_SEARCH_RESULTS, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDC_SEARCH_RESULTS)));

    // Returns when the restore has ended, including the messages its progress dispatched
    // meanwhile, so the counters are final below.
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_RESTORE_FOUND, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDC_RESTORE_FOUND)));
    // The codec holds a plain pointer to a local object, which must be taken back before that
    // object goes out of scope.
    coder_->Codec().SetHost(nullptr);

    // The first step posts the click, and more steps after it show that the restore went on with
    // the click already queued.
    EXPECT_GT(progress.steps, 1) << "the restore did not step its progress";
    EXPECT_EQ(progress.dialogs, 1);
    EXPECT_EQ(copies_.passes, 1) << "a second restore ran";
    EXPECT_EQ(app.boxes, 1) << "one restored message";
    // Compared inside EXPECT_TRUE so that a mismatch does not print 6 MB of bytes.
    EXPECT_TRUE(ReadFileBytes(decrypted_ + "\\big.bin") == plain);
    dialog.DestroyWindow();
}

}  // namespace
}  // namespace coder_test
