// The log's modal dialogs run as the main window runs them, driven from a second thread: the
// row details, and the two dialogs that register a log row's program as an exception program.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/exception_programs/exception_program_dialogs.h"
#include "dialogs/log_dialogs/log_detail_dialog.h"
#include "dialogs/resource.h"
#include "framework/app/win_app.h"
#include "modal_driver.h"
#include "area_decoder.h"
#include "policy_fixture.h"
#include "regdb_fixture.h"
#include "settings/exceptions/exception_programs.h"

namespace {

// Shared by both capture functions, because the dialogs' hooks are set to plain functions, which
// cannot carry a test's own state. The fixture's SetUp empties it before each of its tests.
std::vector<std::string> g_boxes;
void CaptureBox(const char* text) { g_boxes.push_back(text); }
void CaptureNotice(const std::string& text) { g_boxes.push_back(text); }

std::string Text(HWND dialog, int id) {
    char text[2048] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Runs the dialog modally; `look` sees it before `button` is pressed.
INT_PTR RunDriven(CDialog& dialog, int button, const std::function<void(HWND)>& look) {
    // Written by the lambda when DoModal returns; -1 matches neither IDOK nor IDCANCEL, so a
    // dialog that never ran fails the caller's check as well.
    INT_PTR result = -1;
    EXPECT_TRUE(DriveModal([&] { result = dialog.DoModal(); }, button, look));
    return result;
}

TEST(LogDetailDialog, ShowsItsFiveTextsAndClosesWithClose) {
    CWinAppEx app;
    app.InitInstance();
    CLogDetailDialog filled;
    filled.m_date = "2026-12-17 11:00:00";
    // 0x81 0x46 is one Shift-JIS character, the full-width colon. It and the line breaks must come
    // back from the control byte for byte.
    filled.m_description = "failed\r\nFile\x81\x46\r\nC:\\a.txt";
    filled.m_program = "C:\\app\\net.exe";
    filled.m_path = "C:\\sec\\a.txt";
    filled.m_remoteAddress = "10.0.0.7";
    std::vector<std::string> seen;
    const auto look = [&](HWND dialog) {
        char caption[64] = {};
        GetWindowTextA(dialog, caption, sizeof caption);
        seen.push_back(caption);
        // Relies on the five control ids being consecutive and in the order of the expected list:
        // date, description, program, path, remote address. Renumbering them in the resource
        // header breaks this loop.
        for (int id = IDC_LOG_DETAIL_DATE; id <= IDC_LOG_DETAIL_REMOTE_ADDRESS; ++id) seen.push_back(Text(dialog, id));
    };
    EXPECT_EQ(RunDriven(filled, IDOK, look), IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{"Error Details", filled.m_date, filled.m_description, filled.m_program,
                                              filled.m_path, filled.m_remoteAddress}));
    // The lambda holds this vector by reference and appends to it, so the first dialog's six texts
    // must go before the second run.
    seen.clear();
    CLogDetailDialog empty;
    EXPECT_EQ(RunDriven(empty, IDOK, look), IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{"Error Details", "", "", "", "", ""}));
}

// Gives each test a program file of its own to register, and reads the result straight from the
// database instead of asking the dialogs. The AsUser member is constructed with the fixture, so it
// is in place before SetUp runs.
class ExceptionProgramDialogs : public SettingsStoreTest {
protected:
    void SetUp() override {
        SettingsStoreTest::SetUp();
        app_.InitInstance();
        g_boxes.clear();
        program_ = Folder() + "\\tool.exe";
        // The file has to be a real executable: the first test reads a time stamp out of its PE
        // header.
        WriteFileBytes(program_, ReadFileBytes(OwnProgram()));
    }
    // Mode 0 is what the allow dialog stores, mode 1 what the network-cut dialog stores.
    int64_t Registered(int mode) {
        return QueryInt("select count(*) from excepexe where path = ? and mode = ?;", {program_, mode});
    }
    // Asks the schema table, so it can be called before the two tables exist and then gives 0.
    int64_t TableCount() {
        return QueryInt("select count(*) from sqlite_master where type = 'table' and name in ('excepexe', "
                        "'media_state');");
    }

    CWinAppEx app_;
    AsUser bob_{"Bob"};
    std::string program_;
};

TEST_F(ExceptionProgramDialogs, AllowedProgramIsStoredPublishedAndAnnounced) {
    // The filter side has put its system folder into the area: an area in use.
    PrivateChannel channel(EncodeRecord(38, Utf16z(u"\\Device\\HarddiskVolume1\\Windows")));
    ASSERT_EQ(TableCount(), 0);
    CAckProcessPathDialog dialog;
    dialog.m_path = program_;
    dialog.m_errorBox = &CaptureBox;
    dialog.m_noticeBox = &CaptureNotice;
    std::string shown, caption;
    EXPECT_EQ(RunDriven(dialog, IDOK, [&](HWND hwnd) {
                  shown = Text(hwnd, IDC_ALLOW_PROGRAM_PATH);
                  char text[128] = {};
                  GetWindowTextA(hwnd, text, sizeof text);
                  caption = text;
              }),
              IDOK);
    EXPECT_EQ(caption, "Allow connections and the file-access in secured folders");
    EXPECT_EQ(shown, program_);
    EXPECT_EQ(TableCount(), 2); // opening made the policy tables
    EXPECT_EQ(Registered(0), 1);
    EXPECT_EQ(g_boxes, std::vector<std::string>{
                           "The change will take in effect after restarting the PC.\r\n<" + program_ + ">\r\n"});
    channel.Drain();
    // Offset 60 of the file holds the position of the PE header. The link time stamp lies 8 bytes
    // into that header, after the 4-byte signature, the 2-byte machine and the 2-byte section
    // count.
    const uint32_t stamp = Le32At(ReadFileBytes(program_), Le32At(ReadFileBytes(program_), 60) + 8);
    const std::vector<uint8_t> block = channel.Block();
    const std::vector<uint8_t> wanted = Le32(stamp);
    // The four little-endian bytes are looked for anywhere in the block, so the check does not
    // depend on where the program's record lies.
    EXPECT_NE(std::search(block.begin(), block.end(), wanted.begin(), wanted.end()), block.end());

    // Registered again: the table refuses it, no notice, and the dialog still closes.
    g_boxes.clear();
    CAckProcessPathDialog again;
    again.m_path = program_;
    again.m_errorBox = &CaptureBox;
    again.m_noticeBox = &CaptureNotice;
    EXPECT_EQ(RunDriven(again, IDOK, [](HWND) {}), IDOK);
    // Both hooks write to the same vector, so a single entry proves the error was shown and the
    // notice was not.
    EXPECT_EQ(g_boxes, std::vector<std::string>{"The specified data failed to be registered."});
}

TEST_F(ExceptionProgramDialogs, NetworkCutProgramIsStoredWithoutANotice) {
    PrivateChannel channel;
    CRegistReadAllowedTcpDisconnectDialog dialog;
    dialog.m_path = program_;
    dialog.m_errorBox = &CaptureBox;
    std::string shown;
    EXPECT_EQ(RunDriven(dialog, IDOK, [&](HWND hwnd) { shown = Text(hwnd, IDC_DISCONNECT_PROGRAM_PATH); }), IDOK);
    EXPECT_EQ(shown, program_);
    EXPECT_EQ(Registered(1), 1);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ExceptionProgramDialogs, CancelRegistersNothing) {
    CAckProcessPathDialog allow;
    allow.m_path = program_;
    allow.m_noticeBox = &CaptureNotice;
    EXPECT_EQ(RunDriven(allow, IDCANCEL, [](HWND) {}), IDCANCEL);
    CRegistReadAllowedTcpDisconnectDialog cut;
    cut.m_path = program_;
    EXPECT_EQ(RunDriven(cut, IDCANCEL, [](HWND) {}), IDCANCEL);
    // The query can name this table because opening a dialog makes it, as the first test shows;
    // cancelling must leave it without rows.
    EXPECT_EQ(QueryInt("select count(*) from excepexe;"), 0);
    EXPECT_TRUE(g_boxes.empty());
}

} // namespace
