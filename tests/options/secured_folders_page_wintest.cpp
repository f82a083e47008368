// The Secured Folders page: programs chosen and removed, each change stored and published at once,
// refused files skipped silently, and rows painted for a program that is gone.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <thread>

#include "area_decoder.h"
#include "dialogs/options/options_sheet_win.h"
#include "dialogs/options/pref_secured_folders_win.h"
#include "dialogs/resource.h"
#include "options_fixture.h"
#include "policy_fixture.h"

namespace {

// ShowPage takes this index in both tests, so it has to follow the page order of the options
// sheet.
enum { kSecuredFoldersPage = 4 };

class SecuredFoldersPage : public OptionsTest {
protected:
    // The driver has to be registered first, because RunOptionsSheet blocks until the sheet
    // closes. It is therefore the driver's job to press OK or Cancel. The return value is the
    // sheet's result, which the tests compare with IDOK or IDCANCEL.
    INT_PTR Run(std::function<void(HWND)> drive) {
        DriveWhenShown(kOptionsSheetCaption, std::move(drive));
        return RunOptionsSheet(nullptr, *context_);
    }
    static int RowCount(HWND page, int id) {
        return static_cast<int>(::SendDlgItemMessageA(page, id, LVM_GETITEMCOUNT, 0, 0));
    }
    // The state mask limits the change to the selection bit, so focus and the other item states
    // stay as they were.
    static void SelectRow(HWND page, int id, int row) {
        LVITEMA state = {};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        ::SendDlgItemMessageA(page, id, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    }
    // Counts top-level records of one type; records nested inside them are not looked at.
    // DecodeBlock also fails the test if the block is malformed.
    static size_t Published(const std::vector<uint8_t>& block, uint16_t family) {
        size_t count = 0;
        for (const DecodedRecord& record : DecodeBlock(block)) count += record.type == family ? 1 : 0;
        return count;
    }
    AsUser bob_{"Bob"};
};

TEST_F(SecuredFoldersPage, ProgramsAddedRemovedAndPublishedAtOnce) {
    // The channel starts with one record because programs are not published into an empty area.
    PrivateChannel channel(EncodeRecord(38, Utf16z(u"\\Device\\HarddiskVolume1\\Windows")));
    const std::string copy = Folder() + "\\cut.exe";
    const std::string kept = Folder() + "\\kept.exe";
    ASSERT_TRUE(::CopyFileA(OwnProgram().c_str(), copy.c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA(OwnProgram().c_str(), kept.c_str(), FALSE));
    const std::string notes = Folder() + "\\notes.txt";
    WriteFileBytes(notes, "not a program");

    ASSERT_EQ(Run([&](HWND sheet) {
                  HWND page = ShowPage(sheet, kSecuredFoldersPage);
                  EXPECT_EQ(RowCount(page, IDC_ALLOWED_PROGRAMS), 0);
                  // The refused file comes first, so the single row below also shows that a
                  // refusal does not stop the rest of the selection.
                  ScriptedChoosers::programs = {notes, OwnProgram()};
                  Click(page, IDC_SELECT_ALLOWED_PROGRAMS);
                  EXPECT_EQ(ScriptedChoosers::openFilter, kAllowedProgramsFilter);
                  EXPECT_EQ(ScriptedChoosers::openTitle, kAllowedProgramsTitle);
                  EXPECT_EQ(RowCount(page, IDC_ALLOWED_PROGRAMS), 1);
                  // A program already in a list is refused as well.
                  ScriptedChoosers::programs = {copy, kept, OwnProgram()};
                  // Three files are chosen, but the test program already sits in the allowed list,
                  // so two rows appear.
                  Click(page, IDC_SELECT_DISCONNECT_PROGRAMS);
                  EXPECT_EQ(ScriptedChoosers::openFilter, kDisconnectProgramsFilter);
                  EXPECT_EQ(ScriptedChoosers::openTitle, kDisconnectProgramsTitle);
                  EXPECT_EQ(RowCount(page, IDC_DISCONNECT_PROGRAMS), 2);
                  // Cancel keeps what the buttons did.
                  ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
              }),
              IDCANCEL);
    EXPECT_TRUE(app_.boxes.empty()); // the refused text file is skipped without a word
    // Mode 0 marks allowed programs and mode 1 network-cut ones. The rows are there although the
    // sheet was cancelled.
    EXPECT_EQ(QueryInt("select count(*) from excepexe where mode=0;"), 1);
    EXPECT_EQ(QueryInt("select count(*) from excepexe where mode=1;"), 2);
    channel.Drain();
    // An allowed program takes one record, while each of the two network-cut programs takes two,
    // which gives the 4 below.
    EXPECT_EQ(Published(channel.Block(), 3), 1u);
    EXPECT_EQ(Published(channel.Block(), 7), 4u); // long and short form of each program

    // A network-cut program whose file is gone is painted; removing asks first.
    ASSERT_TRUE(::DeleteFileA(copy.c_str()));
    // One answer for each expected question, in order: the first click on Remove gets No, the
    // second gets Yes.
    app_.answers = {IDNO, IDYES};
    ASSERT_EQ(Run([&](HWND sheet) {
                  HWND page = ShowPage(sheet, kSecuredFoldersPage);
                  ASSERT_EQ(RowCount(page, IDC_DISCONNECT_PROGRAMS), 2);
                  // The row is found by its path, so the test does not depend on the order in
                  // which the list shows the two programs.
                  int goneRow = -1;
                  for (int row = 0; row < 2; ++row) {
                      char path[MAX_PATH] = {};
                      LVITEMA item = {};
                      // The path is in the second column.
                      item.iSubItem = 1;
                      item.pszText = path;
                      item.cchTextMax = sizeof path;
                      ::SendDlgItemMessageA(page, IDC_DISCONNECT_PROGRAMS, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                                            reinterpret_cast<LPARAM>(&item));
                      if (copy == path) goneRow = row;
                  }
                  ASSERT_GE(goneRow, 0);
                  // The paint colour as the list's custom draw answers it.
                  NMLVCUSTOMDRAW draw = {};
                  // A list view sends its custom draw to its parent, so the notification is built
                  // by hand and sent to the page, which writes the colour back into this
                  // structure.
                  draw.nmcd.hdr.hwndFrom = ::GetDlgItem(page, IDC_DISCONNECT_PROGRAMS);
                  draw.nmcd.hdr.idFrom = IDC_DISCONNECT_PROGRAMS;
                  draw.nmcd.hdr.code = NM_CUSTOMDRAW;
                  draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
                  for (int row = 0; row < 2; ++row) {
                      draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
                      // The structure is reused for both rows. Without this reset, a colour set
                      // for the missing program would still be there when the next row is checked.
                      draw.clrTextBk = CLR_DEFAULT;
                      ::SendMessageA(page, WM_NOTIFY, IDC_DISCONNECT_PROGRAMS, reinterpret_cast<LPARAM>(&draw));
                      // Checks both directions: the missing program's row has the attention colour
                      // and the other row does not.
                      EXPECT_EQ(draw.clrTextBk == TListCtrl::kAttentionColor, row == goneRow) << row;
                  }
                  SelectRow(page, IDC_DISCONNECT_PROGRAMS, goneRow);
                  // The answer No leaves the row and its selection in place, so the second click
                  // needs no new SelectRow.
                  Click(page, IDC_REMOVE_DISCONNECT_PROGRAM); // No
                  EXPECT_EQ(RowCount(page, IDC_DISCONNECT_PROGRAMS), 2);
                  Click(page, IDC_REMOVE_DISCONNECT_PROGRAM); // Yes
                  EXPECT_EQ(RowCount(page, IDC_DISCONNECT_PROGRAMS), 1);
                  // Nothing selected: nothing asked.
                  Click(page, IDC_REMOVE_ALLOWED_PROGRAM);
                  ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
              }),
              IDOK);
    // Two questions in all, which also shows that the click on the allowed list without a
    // selection raised no box.
    ASSERT_EQ(app_.boxes.size(), 2u);
    EXPECT_EQ(app_.boxes[0].text, kRemoveProgramQuestion);
    EXPECT_EQ(app_.boxes[0].type, static_cast<UINT>(MB_ICONQUESTION | MB_YESNO));
    EXPECT_EQ(QueryInt("select count(*) from excepexe where mode=1;"), 1);
    EXPECT_EQ(QueryInt("select count(*) from excepexe where path=?;", {copy}), 0);
    channel.Drain();
    // One program is left with its two forms. The removal replaced the user's earlier four records
    // and did not add to them.
    EXPECT_EQ(Published(channel.Block(), 7), 2u);
}

TEST_F(SecuredFoldersPage, BusyChannelChangesNothing) {
    PrivateChannel channel(EncodeRecord(38, Utf16z(u"\\Device\\HarddiskVolume1\\Windows")));
    // Both events are manual-reset and start unset. Once set they stay set, so setting release a
    // second time in the cleanup does no harm.
    UniqueHandle holding(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle release(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // The General page reads the channel while the sheet opens: the mutex is taken once it is up.
    std::thread holder;
    ASSERT_EQ(Run([&](HWND sheet) {
                  // The mutex needs a thread of its own: Windows lets the owning thread take a
                  // mutex again, so holding it on the sheet's thread would not block the page.
                  holder = std::thread([&] {
                      ::WaitForSingleObject(channel.Mutex(), INFINITE);
                      ::SetEvent(holding.get());
                      ::WaitForSingleObject(release.get(), INFINITE);
                      ::ReleaseMutex(channel.Mutex());
                  });
                  // The click must come after the holder owns the mutex, or the page could still
                  // get through. The limit of ten seconds turns a stuck holder into a failure.
                  EXPECT_EQ(::WaitForSingleObject(holding.get(), 10000), WAIT_OBJECT_0);
                  ScriptedChoosers::programs = {OwnProgram()};
                  // The click returns after the page has given up on the mutex, so release may be
                  // set only after it.
                  Click(ShowPage(sheet, kSecuredFoldersPage), IDC_SELECT_ALLOWED_PROGRAMS);
                  ::SetEvent(release.get());
                  // Joining here makes sure that the mutex is free again before OK closes the
                  // sheet.
                  holder.join();
                  ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
              }),
              IDOK);
    // Reached with a running thread if the driver stopped before its own join. Destroying a
    // joinable std::thread would end the whole test program.
    if (holder.joinable()) {
        ::SetEvent(release.get());
        holder.join();
    }
    ASSERT_EQ(app_.boxes.size(), 1u);
    EXPECT_STREQ(app_.boxes[0].text.c_str(), PolicyChannelBusyText());
    // A program that could not be published must not stay in the table, or the list and the
    // channel would disagree.
    EXPECT_EQ(QueryInt("select count(*) from excepexe;"), 0);
}

} // namespace
