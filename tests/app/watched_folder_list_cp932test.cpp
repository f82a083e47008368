// The watched-folder list in the Japanese code page: a trail byte equal to "\" (0x5C, as in
// "表" 0x95 0x5C) is neither a separator of the folder nor the start of a match, and a double-byte
// separator before the digit goes whole.
#include <gtest/gtest.h>

#include <string>

#include "app/watch/watched_folder_list.h"

namespace {

TEST(WatchedFolderListCp932, DoubleByteCharactersStayWhole) {
    ASSERT_EQ(std::string("表"), "\x95\x5C");
    const auto entries = SplitWatchingDir("C:\\表|1/C:\\ソ表\x81\x5B" "0");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].folder, "C:\\表");
    EXPECT_EQ(entries[1].folder, "C:\\ソ表"); // the separator "ー" is two bytes
    EXPECT_EQ(entries[1].digit, 0);

    EXPECT_EQ(FolderOfPath("C:\\表\\a表"), "C:\\表\\");
    EXPECT_EQ(FolderOfPath("表"), "");
    EXPECT_EQ(ShareForFolder(entries, "C:\\表\\"), 1);
    // "\x95" followed by "\C:\表\" holds the entry's bytes only from a trail byte on.
    EXPECT_EQ(FindAtCharBoundary("\x95\\C:\\表\\", "\\C:"), std::string::npos);
    EXPECT_EQ(FindAtCharBoundary("a\\C:\\表\\", "\\C:"), 1u);
}

} // namespace
