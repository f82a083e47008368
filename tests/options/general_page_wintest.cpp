// The General page's effects beyond its options: the three machine-wide switches in the policy
// channel (only for their owner), media_state and the user's security row, the move of the key
// entries with the save-password option, and emptying the log.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include "area_decoder.h"
#include "dialogs/options/key_entry_move.h"
#include "dialogs/options/options_sheet_win.h"
#include "dialogs/options/pref_general_win.h"
#include "dialogs/resource.h"
#include "options_fixture.h"
#include "policy_fixture.h"
#include "settings/log/log_table.h"

namespace {

// The key of the user the page tests run as, in bytes; the policy records of that user are looked
// up by it.
const std::vector<uint8_t> kBob = KeyBytes(kBobKeyHex);
// Any 20-byte key will do here as long as it differs from Bob's.
const std::vector<uint8_t> kOther = KeyBytes("0123456789abcdef0123456789abcdef01234567");
// A record outside the three switch families. It makes the area non-empty, which publishing needs,
// and shows that merging leaves foreign records in place.
const std::vector<uint8_t> kSystemRecord = EncodeRecord(38, Utf16z(u"\\Device\\HarddiskVolume1\\Windows"));

class GeneralPage : public OptionsTest {
protected:
    // The driver is set up before the sheet opens because RunOptionsSheet returns only once the
    // sheet is closed. The callback therefore has to end by pressing OK or Cancel.
    INT_PTR Run(std::function<void(HWND)> drive) {
        DriveWhenShown(kOptionsSheetCaption, std::move(drive));
        return RunOptionsSheet(nullptr, *context_);
    }
    AsUser bob_{"Bob"};
};

// Runs the sheet twice on one channel: the first OK blocks all three actions, the second allows
// them again, and each time both the channel and the database are compared.
TEST_F(GeneralPage, OwnSwitchesArePublishedAndSaved) {
    PrivateChannel channel(kSystemRecord);
    ASSERT_EQ(Run([&](HWND sheet) {
                  HWND general = ShowPage(sheet, 0);
                  for (int id : {IDC_BLOCK_USB_COPY, IDC_BLOCK_FOLDER_COPY, IDC_BLOCK_RECYCLE_BIN}) {
                      EXPECT_TRUE(IsEnabled(general, id));
                      ::CheckDlgButton(general, id, BST_CHECKED);
                  }
                  ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
              }),
              IDOK);
    channel.Drain();
    std::vector<DecodedRecord> area = DecodeBlock(channel.Block());
    // Stops the test here if nothing was published, since the next line reads the first element.
    ASSERT_FALSE(area.empty());
    EXPECT_EQ(area[0].type, 38); // the filter side's record stays first
    // Each switch has its own pair of values, blocked then allowed: 0 and 1 for USB, 2 and 1 for
    // folders, 8 and 4 for the recycle bin.
    EXPECT_EQ(SwitchValue(area, 20, kBob), 0); // USB copy blocked
    EXPECT_EQ(SwitchValue(area, 39, kBob), 2); // copy to other folders blocked
    EXPECT_EQ(SwitchValue(area, 42, kBob), 8); // recycle bin disabled
    // USB blocking is kept in media_state with values of its own, 1 for blocked and 2 for allowed,
    // unlike the 0 and 1 in the channel.
    EXPECT_EQ(QueryInt("select state from media_state where media=1;"), 1);
    // The user's row combines the folder and recycle bin values: 2 | 8 is 10 when blocked, and 1 |
    // 4 is 5 when allowed. The USB switch has no part in it.
    EXPECT_EQ(QueryInt("select mode from guarded_folders where path=?;", {kBobKeyHex}), 2 | 8);

    // Reopened, the page shows them; unticking and OK allows them again.
    ASSERT_EQ(Run([&](HWND sheet) {
                  HWND general = ShowPage(sheet, 0);
                  for (int id : {IDC_BLOCK_USB_COPY, IDC_BLOCK_FOLDER_COPY, IDC_BLOCK_RECYCLE_BIN}) {
                      EXPECT_TRUE(IsChecked(general, id)) << id;
                      ::CheckDlgButton(general, id, BST_UNCHECKED);
                  }
                  ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
              }),
              IDOK);
    area = DecodeBlock(channel.Block());
    EXPECT_EQ(SwitchValue(area, 20, kBob), 1);
    EXPECT_EQ(SwitchValue(area, 39, kBob), 1);
    EXPECT_EQ(SwitchValue(area, 42, kBob), 4);
    // The second OK has to change the existing row; another inserted row would make this 2.
    EXPECT_EQ(QueryInt("select count(*) from media_state;"), 1);
    EXPECT_EQ(QueryInt("select state from media_state where media=1;"), 2);
    EXPECT_EQ(QueryInt("select mode from guarded_folders where path=?;", {kBobKeyHex}), 1 | 4);
}

TEST_F(GeneralPage, SwitchesOfAnotherUserAreGreyedAndLeftAlone) {
    // All three families belong to the other user. USB value 0 and folder value 2 mean blocked, so
    // those boxes show ticked, while recycle bin value 4 means allowed and shows unticked.
    const std::vector<uint8_t> block = Concat({FamilyRecord(20, 21, 22, kOther, Le16(0)),
                                               FamilyRecord(39, 40, 41, kOther, Le16(2)),
                                               FamilyRecord(42, 43, 44, kOther, Le16(4))});
    PrivateChannel channel(block);
    ASSERT_EQ(Run([&](HWND sheet) {
                  HWND general = ShowPage(sheet, 0);
                  EXPECT_TRUE(IsChecked(general, IDC_BLOCK_USB_COPY));
                  EXPECT_TRUE(IsChecked(general, IDC_BLOCK_FOLDER_COPY));
                  EXPECT_FALSE(IsChecked(general, IDC_BLOCK_RECYCLE_BIN));
                  for (int id : {IDC_BLOCK_USB_COPY, IDC_BLOCK_FOLDER_COPY, IDC_BLOCK_RECYCLE_BIN}) {
                      EXPECT_FALSE(IsEnabled(general, id)) << id;
                  }
                  ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
              }),
              IDOK);
    // Compared byte for byte: OK must neither rewrite the owner's records nor add any for Bob.
    EXPECT_EQ(channel.Block(), block);
    EXPECT_EQ(QueryInt("select count(*) from guarded_folders where path=?;", {kBobKeyHex}), 0);
    // OK on an unchanged page still marks the options as changed and signals the key update.
    EXPECT_EQ(keyUpdates_, 1);
    EXPECT_EQ(ReadValue("auto_enc_dir", "update"), "1");
}

// Ticking a switch and pressing OK must not create the first record of an area that holds none.
TEST_F(GeneralPage, EmptyChannelAreaPublishesNothing) {
    PrivateChannel channel;
    ASSERT_EQ(Run([&](HWND sheet) {
                  ::CheckDlgButton(ShowPage(sheet, 0), IDC_BLOCK_USB_COPY, BST_CHECKED);
                  ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
              }),
              IDOK);
    EXPECT_TRUE(channel.Block().empty());
    // media_state is made on the sheet's connection but gets no row for an empty area.
    EXPECT_EQ(QueryInt("select count(*) from sqlite_master where name='media_state';"), 0);
}

// The key entries as the password dialogs store them (values as stored, enciphered or not).
struct KeyMoveCase {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    const char* storedOption; // null: never stored
    // The new state of the save option, 1 for on and 0 for off. Entries move only when a stored
    // option exists and differs from it.
    int32_t page;
    std::vector<std::pair<std::string, std::string>> before; // Password section, entry -> value
    // Only the entries listed here are checked. A missing kind entry and one reset by the move
    // differ: the latter reads "0".
    std::vector<std::pair<std::string, std::string>> after;  // entry -> value ("" missing)
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of KeyMoveCase;
// failures then show the case name instead of raw bytes.
void PrintTo(const KeyMoveCase& c, std::ostream* os) { *os << c.name; }

class KeyEntries : public OptionsTest, public ::testing::WithParamInterface<KeyMoveCase> {};

// Calls the move directly, without opening the sheet, so that the table can cover states such as
// an option that was never stored.
TEST_P(KeyEntries, MoveWithTheSaveOption) {
    const KeyMoveCase& c = GetParam();
    if (c.storedOption != nullptr) WriteValue("Password", "save_pwd_or_key", c.storedOption);
    for (const auto& [entry, value] : c.before) WriteValue("Password", entry, value);
    MoveKeyEntriesForSaveOption(*options_, c.page, kTestSuffix);
    for (const auto& [entry, value] : c.after) EXPECT_EQ(ReadValue("Password", entry), value) << entry;
}

// Appended to a plain entry name, this gives the session-bound name: the partner of "hs2" is "hs2"
// + S.
const std::string S = kTestSuffix;
// Turning the option off moves the entries: "c1" leaves "hs2" and appears under "hs2" + S. Turning
// it on copies them back and leaves the session entries in place. A missing session entry still
// overwrites its plain one, so "old" in "hs2" becomes empty. Kind entries fall back to "0"
// instead.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyEntries,
    ::testing::Values(
        KeyMoveCase{"OffMovesToSessionNames", "1", 0, {{"hs2", "c1"}, {"len2", "c2"}, {"kind2", "3"}},
                    {{"hs2", ""}, {"len2", ""}, {"kind2", "0"}, {"kind", "0"}, {"hs2" + S, "c1"}, {"len2" + S, "c2"},
                     {"kind2" + S, "3"}, {"kind" + S, "0"}}},
        KeyMoveCase{"OnCopiesBackAndKeepsSessionNames", "0", 1, {{"hs" + S, "d1"}, {"kind" + S, "2"}},
                    {{"hs", "d1"}, {"kind", "2"}, {"hs" + S, "d1"}, {"hs2", ""}, {"kind2", "0"}}},
        KeyMoveCase{"OnWithoutSessionEntriesClearsPlain", "0", 1, {{"hs2", "old"}, {"kind2", "1"}},
                    {{"hs2", ""}, {"kind2", "0"}}},
        KeyMoveCase{"UnchangedMovesNothing", "1", 1, {{"hs2", "c1"}}, {{"hs2", "c1"}, {"hs2" + S, ""}}},
        KeyMoveCase{"NeverStoredMovesNothing", nullptr, 0, {{"hs2", "c1"}}, {{"hs2", "c1"}, {"hs2" + S, ""}}}),
    [](const ::testing::TestParamInfo<KeyMoveCase>& info) { return std::string(info.param.name); });

// The same move as in the table, but started by the checkbox; it also covers the key image path,
// which lives in another section.
TEST_F(GeneralPage, SaveOptionOffThroughThePage) {
    WriteValue("Password", "save_pwd_or_key", "1");
    WriteValue("Password", "hs2", "enciphered");
    WriteValue("Positions", "KeyImagePath2", "image");
    ASSERT_EQ(Run([&](HWND sheet) {
                  ::CheckDlgButton(ShowPage(sheet, 0), IDC_SAVE_PASSWORD, BST_UNCHECKED);
                  ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
              }),
              IDOK);
    EXPECT_EQ(ReadValue("Password", "save_pwd_or_key"), "0");
    // HasValue is stricter than comparing with "", which would also accept an entry left behind
    // empty.
    EXPECT_FALSE(HasValue("Password", "hs2"));
    EXPECT_EQ(ReadValue("Password", "hs2" + S), "enciphered");
    EXPECT_FALSE(HasValue("Positions", "KeyImagePath2"));
    EXPECT_EQ(ReadValue("Positions", "KeyImagePath2" + S), "image");
    // The exit removes every session-bound key entry (no digest outlives the logon).
    EXPECT_EQ(options_->SessionEntryPrefixes().count("hs2"), 1u);
}

// One row is logged, then the button is clicked twice. The scripted answers are used in order: No
// keeps the row, Yes deletes it while the sheet is still open.
TEST_F(GeneralPage, EmptyLogsAsksAndActsAtOnce) {
    ASSERT_TRUE(LogError("one", "C:\\a", 0));
    app_.answers = {IDNO, IDYES};
    ASSERT_EQ(Run([&](HWND sheet) {
                  HWND general = ShowPage(sheet, 0);
                  Click(general, IDC_EMPTY_LOGS);
                  EXPECT_EQ(QueryInt("select count(*) from log;"), 1);
                  Click(general, IDC_EMPTY_LOGS);
                  EXPECT_EQ(QueryInt("select count(*) from log;"), 0);
                  ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
              }),
              IDCANCEL);
    ASSERT_EQ(app_.boxes.size(), 2u);
    EXPECT_EQ(app_.boxes[0].text, kEmptyLogsQuestion);
    EXPECT_EQ(app_.boxes[0].type, static_cast<UINT>(MB_ICONWARNING | MB_YESNO));
    // Counted again after Cancel, because cancelling the sheet must not bring the deleted rows
    // back.
    EXPECT_EQ(QueryInt("select count(*) from log;"), 0);
}

} // namespace
