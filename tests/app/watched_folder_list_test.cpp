// The watched-folder list: how "watching_dir" splits into folders and digits, which entry decides
// a file's share, and which names are never encrypted again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/watch/watched_folder_list.h"

namespace {

std::vector<std::string> Folders(const std::vector<WatchEntry>& entries) {
    std::vector<std::string> folders;
    for (const WatchEntry& e : entries) folders.push_back(e.folder);
    return folders;
}

TEST(WatchedFolderList, SplitsEntriesAndSkipsEmptyPieces) {
    struct Case {
        std::string value;
        std::vector<std::string> folders;
        std::vector<int> digits;
    } cases[] = {
        {"", {}, {}},
        {"/", {}, {}},
        {"C:\\w1|1/C:\\w2|0", {"C:\\w1", "C:\\w2"}, {1, 0}},
        {"//C:\\a|1///D:\\b x2/", {"C:\\a", "D:\\b "}, {1, 2}}, // any separator
        {"C:\\a|x", {"C:\\a"}, {0}}, // not a digit: the plain kind
        {"1", {""}, {1}},            // too short to hold a folder
    };
    for (const Case& c : cases) {
        const std::vector<WatchEntry> entries = SplitWatchingDir(c.value);
        EXPECT_EQ(Folders(entries), c.folders) << c.value;
        std::vector<int> digits;
        for (const WatchEntry& e : entries) digits.push_back(e.digit);
        EXPECT_EQ(digits, c.digits) << c.value;
    }
}

TEST(WatchedFolderList, EntriesLongerThanTheWorkingCopyAreSkipped) {
    const std::string longest = "C:\\" + std::string(kMaxWatchEntryBytes - 5, 'a') + "|1";
    const std::string tooLong = "C:\\" + std::string(kMaxWatchEntryBytes - 4, 'b') + "|1";
    ASSERT_EQ(longest.size(), kMaxWatchEntryBytes);
    const std::vector<WatchEntry> entries = SplitWatchingDir(tooLong + "/" + longest + "/C:\\c|0");
    EXPECT_EQ(Folders(entries), (std::vector<std::string>{longest.substr(0, longest.size() - 2), "C:\\c"}));
}

TEST(WatchedFolderList, TheLastMatchingEntryDecidesTheShare) {
    const auto entries = SplitWatchingDir("C:\\w1|1/C:\\w2|0/C:\\w1\\plain|0");
    struct Case {
        std::string folder;
        int share;
    } cases[] = {
        {"C:\\w1\\", 1},
        {"C:\\w1\\sub\\deeper\\", 1},
        {"C:\\w2\\", 0},
        {"C:\\w1\\plain\\x\\", 0}, // the later entry wins
        {"C:\\w10\\", 0},          // the folder is followed by a backslash
        {"D:\\copy\\C:\\w1\\", 1}, // found anywhere in the folder, not only at its start
        {"c:\\W1\\", 0},           // letter case significant
        {"C:\\other\\", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ShareForFolder(entries, c.folder), c.share) << c.folder;
}

TEST(WatchedFolderList, ContainerAndIntermediateNames) {
    struct Case {
        std::string path;
        bool skipped;
    } cases[] = {
        {"C:\\w\\a.wlk", true},  {"C:\\w\\a.xnk", true},  {"C:\\w\\a.qpz", true},
        {"C:\\w\\a.WLK", false}, {"C:\\w\\a.Xnk", false}, {"C:\\w\\a.txt", false},
        {"C:\\w\\awlk", false},  {"wlk", false},          {"C:\\x.wlk\\a.txt", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsContainerOrIntermediateName(c.path), c.skipped) << c.path;
}

TEST(WatchedFolderList, FolderOfAPath) {
    EXPECT_EQ(FolderOfPath("C:\\w\\sub\\a.txt"), "C:\\w\\sub\\");
    EXPECT_EQ(FolderOfPath("C:\\a.txt"), "C:\\");
    EXPECT_EQ(FolderOfPath("a.txt"), "");
}

} // namespace
