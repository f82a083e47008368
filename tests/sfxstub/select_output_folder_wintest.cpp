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
