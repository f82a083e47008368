// The application object: run mode, message boxes on their own threads, the key-update signal,
// the restore request to a running instance, its folders and option accessors.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "app/application/app_folders.h"
#include "app/application/app_texts.h"
#include "app/application/message_async.h"
#include "app/application/run_mode.h"
#include "common/objects/object_names.h"
#include "common/pipe/pipe_client.h"
#include "common/handles/unique_handle.h"
#include "regdb_fixture.h"
#include "run_as.h"
#include "settings/registry/registry.h"
#include "tests/common/own_windows.h"
#include "sevrik_fakes.h"

namespace {

namespace fs = std::filesystem;

// Exercises the application object through a TestApp that records its message boxes, with RunAs
// setting the user name the program sees. That name selects the run mode, which decides whether
// boxes appear and whether the key-update event may be reset, so the mode-dependent cases
// construct RunAs before the calls they check. The restore request talks to a real named pipe
// served from a second thread. The folder and option cases run on the settings store fixture and
// compare the accessors with the program's own folder functions.
TEST(RunMode, SystemInAnyLetterCaseIsTheBackgroundInstance) {
    // The whole name has to match: a prefix, a longer word and a name with its domain in front all
    // count as an ordinary user.
    const struct {
        const char* user;
        bool system;
    } cases[] = {{"SYSTEM", true}, {"system", true}, {"SyStEm", true}, {"SYSTEMS", false},
                 {"SYST", false},  {"", false},      {"alice", false}, {"NT AUTHORITY\\SYSTEM", false}};
    for (const auto& c : cases) {
        // Constructed anew in each pass, so both checks below see the name of their own case.
        RunAs as(c.user);
        EXPECT_EQ(IsSystemInstance(), c.system) << c.user;
        EXPECT_EQ(RunningUserName(), c.user);
    }
}

// A message box shown by this process, found by its caption and closed.
HWND WaitForOwnBox(const char* caption, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    // Unsigned subtraction keeps the elapsed time right even if the tick count wraps to zero
    // during the wait.
    while (GetTickCount() - start < timeoutMs) {
        const std::vector<HWND> boxes = OwnWindows(caption);
        if (!boxes.empty()) return boxes.front();
        Sleep(20);
    }
    // Null means that the time ran out; the background case takes it as its evidence that no error
    // box came.
    return nullptr;
}

// Control 0xFFFF is the static text of a standard message box. The buffer cuts a message after 511
// characters.
std::string BoxText(HWND box) {
    char text[512] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
    return text;
}

TEST(MessageAsync, WarningAndInformationUseTheApplicationsBox) {
    RunAs as("alice");
    TestApp app;
    ShowMessageAsync("careful", MB_ICONWARNING);
    // The first box must be recorded before the second is asked for: each has a thread of its own,
    // so two requests in a row could be recorded in either order.
    ASSERT_TRUE(app.WaitForBox(5000));
    ShowMessageAsync("note", MB_OK);
    for (int i = 0; i < 100 && app.Boxes().size() < 2; ++i) Sleep(20);
    ASSERT_EQ(app.Boxes().size(), 2u);
    EXPECT_EQ(app.Boxes()[0].text, "careful");
    EXPECT_EQ(app.Boxes()[0].type, static_cast<UINT>(MB_TOPMOST | MB_ICONWARNING));
    EXPECT_EQ(app.Boxes()[1].text, "note");
    // MB_OK is zero and names no icon, so the information icon is filled in for it; MB_TOPMOST is
    // added to both boxes.
    EXPECT_EQ(app.Boxes()[1].type, static_cast<UINT>(MB_TOPMOST | MB_ICONINFORMATION));
}

TEST(MessageAsync, ErrorBoxHasItsOwnCaptionAndTheCallerGoesOn) {
    RunAs as("alice");
    TestApp app;
    // The qualified call runs the framework's own initialisation and bypasses any override in the
    // application class.
    app.CWinAppEx::InitInstance();
    ShowMessageAsync("it failed", MB_ICONERROR); // returns before the box is answered
    HWND box = WaitForOwnBox(kErrorBoxCaption, 10000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box), "it failed");
    // Answers the box as its OK button would. Posting keeps this thread from waiting for the
    // thread that owns the box.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    // An error goes to a real system window, so nothing is recorded in TestApp, unlike warnings
    // and notes.
    EXPECT_TRUE(app.Boxes().empty());
}

TEST(MessageAsync, BackgroundInstanceShowsNothing) {
    RunAs as("SYSTEM");
    TestApp app;
    ShowMessageAsync("hidden", MB_ICONWARNING);
    ShowMessageAsync("hidden", MB_ICONERROR);
    // Absence can only be shown by waiting, and both routes need it: the recorded boxes here and
    // the real error window below.
    EXPECT_FALSE(app.WaitForBox(300));
    EXPECT_EQ(WaitForOwnBox(kErrorBoxCaption, 300), nullptr);
}

// Polls with a zero timeout, so an event that does not exist and one that is not signalled both
// give false. A successful wait would use up an auto-reset event; the user case asks twice after
// one signal and expects true both times, so the event has to be manual-reset.
bool KeyUpdateSet() {
    UniqueHandle event(OpenEventA(SYNCHRONIZE, FALSE, KESTROVAN_NOTIFY_KEY_UPDATE));
    return event && WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0;
}

TEST(KeyUpdate, UserInstanceSignalsAndNeverResets) {
    RunAs as("alice");
    TestApp app;
    app.SignalKeyUpdate();
    EXPECT_TRUE(KeyUpdateSet());
    // In a user instance this call has to leave the event set; the next case shows the background
    // instance clearing it.
    app.ResetKeyUpdate();
    EXPECT_TRUE(KeyUpdateSet());
}

TEST(KeyUpdate, BackgroundInstanceResetsAfterAReload) {
    RunAs as("SYSTEM");
    TestApp app;
    // The signalling thread has ended before the first check, so the signal has to outlast the
    // thread that raised it.
    std::thread other([&] { app.SignalKeyUpdate(); });
    other.join();
    EXPECT_TRUE(KeyUpdateSet());
    app.ResetKeyUpdate();
    EXPECT_FALSE(KeyUpdateSet());
    app.SignalKeyUpdate();
    EXPECT_TRUE(KeyUpdateSet());
}

TEST(RestoreRequest, GoesToThePipeOfTheSameAccount) {
    TestApp app;
    // Needs an account whose pipe nobody serves yet, so it must come before the pipe is created
    // below.
    EXPECT_EQ(app.SendRestoreToRunningInstance(), kPipeCannotOpen);

    UniqueHandle pipe(CreateNamedPipeA(PerUserPipeName().c_str(), PIPE_ACCESS_DUPLEX,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 5000,
                                       nullptr));
    ASSERT_TRUE(pipe);
    std::string request;
    std::thread server([&] {
        ConnectNamedPipe(pipe.get(), nullptr);
        char buffer[4096];
        DWORD read = 0;
        if (ReadFile(pipe.get(), buffer, sizeof(buffer), &read, nullptr)) request.assign(buffer, read);
        const char reply[] = "APP/PUT/DEFAULT_MSG";
        DWORD written = 0;
        WriteFile(pipe.get(), reply, sizeof(reply), &written, nullptr);
        // Waits until the client has read the reply; disconnecting at once would discard whatever
        // is still unread.
        FlushFileBuffers(pipe.get());
        DisconnectNamedPipe(pipe.get());
    });
    EXPECT_EQ(app.SendRestoreToRunningInstance(), kPipeSent);
    // The server thread fills request without a lock, so it may be read only after the join.
    server.join();
    // The length 16 takes in the terminating zero after the 15 characters, which is sent as part
    // of the message.
    EXPECT_EQ(request, std::string("APP/PUT/RESTORE", 16));
}

TEST(ApplicationMap, HelpCommandGoesToTheFrameworksHandler) {
    TestApp app;
    const MessageMapEntry* entry = app.FindEntry(WM_COMMAND, 0, CWinAppEx::kHelpCommandId);
    ASSERT_NE(entry, nullptr);
    // It is the only entry of the application's own map.
    const MessageMap* own = CChromletApp::GetThisMessageMap();
    EXPECT_EQ(own->entries[0].id, CWinAppEx::kHelpCommandId);
    EXPECT_EQ(own->entries[1].message, 0u);
}

class FoldersTest : public SettingsStoreTest {};

TEST_F(FoldersTest, StandardFolders) {
    RunAs as("alice");
    EXPECT_EQ(GetDataFolder(), Folder());

    char module[MAX_PATH] = {};
    // A null module means the running executable, here the test program, so its folder is the
    // expected one.
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    EXPECT_EQ(GetExeFolder(), fs::path(module).parent_path().string());

    const std::string documents = GetMyDocumentsFolder();
    // Stops the case early: with an empty documents folder the expected paths below would begin at
    // the root of a drive.
    ASSERT_FALSE(documents.empty());
    EXPECT_TRUE(CreateMyDocumentsFolders());
    EXPECT_EQ(GetEncryptedFilesFolder(), documents + "\\Encrypted Files");
    EXPECT_EQ(GetDecryptedFilesFolder(), documents + "\\Decrypted Files");
    EXPECT_EQ(GetSelfExtractorsFolder(), documents + "\\Self Extractors");
    for (const char* sub : {"Encrypted Files", "Decrypted Files", "Self Extractors"})
        EXPECT_TRUE(fs::is_directory(fs::path(documents) / sub)) << sub;
    EXPECT_FALSE(GetProfileFolder().empty());
}

class OptionsTest : public SettingsStoreTest {
protected:
    TestApp app;
};

// The accessors reach the program's own folders and its session identity.
TEST_F(OptionsTest, AccessorsUseTheProgramsFoldersAndSessionIdentity) {
    RunAs as("alice");
    // The case stores none of these three options, so each read has to fall back on the program's
    // default folder.
    EXPECT_EQ(app.ReadText(kOptEncodedFilePath), GetEncryptedFilesFolder());
    EXPECT_EQ(app.ReadText(kOptDecodedFilePath), GetDecryptedFilesFolder());
    EXPECT_EQ(app.ReadText(kOptSelfExtractorPath), GetSelfExtractorsFolder());
    EXPECT_EQ(app.GetSrcDocFolder(), GetProfileFolder());

    // Without a session component every call draws a tag of its own form.
    const std::string drawn = app.GetSessionSuffix();
    // Three letters and eight hexadecimal digits make eleven characters.
    ASSERT_EQ(drawn.size(), 11u);
    EXPECT_EQ(drawn.compare(0, 7, "SID0000"), 0) << drawn;
    // Parsing starts behind the letters, at index 3: SID00001A2B would give 0x1A2B, or 6699, which
    // is within the limit.
    EXPECT_LE(std::stoul(drawn.substr(3), nullptr, 16), 0x7FFFul);

    // Attached only now, because the fakes bring the session tag that takes the place of the drawn
    // one checked above.
    Fakes fakes{app};
    WriteRegInt(app.Company(), app.Software(), "Password", "save_pwd_or_key", 0);
    app.SetSavedPasswordLength2(9);
    EXPECT_EQ(app.KeyEntryName(kKeyLen2), "len2" + fakes.sessionTag);
    EXPECT_EQ(app.GetSavedPasswordLength2(), 9);
    // The set keeps the bare entry name; the tag is part of the name that KeyEntryName builds.
    EXPECT_EQ(app.SessionKeyEntryNames, std::set<std::string>{"len2"});
}

} // namespace
