#include "sfxstub/program/select_output_folder_win.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The folder proposed for a program path (no dialog: the edit is not there to show it).
std::string Proposed(const std::string& programPath) {
    HWND none = nullptr;
    CSelectOutputFolder folder(none);
    folder.Initialize(programPath);
    return folder.GetFolder();
}

TEST(SelectOutputFolder, ProposesTheProgramsOwnFolder) {
    EXPECT_EQ(Proposed("C:\\Holiday.exe"), "C:\\"); // a drive root keeps its backslash
    EXPECT_EQ(Proposed("C:\\Users\\a\\Holiday.exe"), "C:\\Users\\a");
    EXPECT_EQ(Proposed("\\\\server\\share\\Holiday.exe"), "\\\\server\\share");
    EXPECT_EQ(Proposed(""), "");
}

} // namespace

#include "sfxstub/program/key_image_dlg_win.h"
#include "sfxstub/program/stub_resource.h"

namespace {

// A password of any length is read whole (a cut one could never open what the program made).
TEST(PasswordDialog, ReadsTheWholePassword) {
    HWND parent = CreateWindowA("STATIC", "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
    HWND edit = CreateWindowA("EDIT", "", WS_CHILD | ES_PASSWORD | ES_AUTOHSCROLL, 0, 0, 10, 10, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PASSWORD)), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    const std::string password(300, 'p');
    SetWindowTextA(edit, (password + "!").c_str());
    EXPECT_EQ(ReadPasswordText(parent), password + "!");
    DestroyWindow(parent);
}

} // namespace
