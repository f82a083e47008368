// The rules of the shutdown routine that need no window: where the window is remembered, and
// which work copies go.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/main_window/window_position.h"
#include "app/application/work_folder_sweep.h"
#include "regdb_fixture.h"

namespace {

namespace fs = std::filesystem;

// The cases set each limit beside its first failing neighbour. For width 400 a quarter is 100, so
// left may run from -300 (three quarters hidden) to 1024 - 100 = 924. For height 200 a quarter is
// 50, so top may run from 0 to 768 - 50 = 718. One coordinate out of range resets both to 100. In
// the 402-wide case, 402 / 4 = 100 and 3 * 100 = 300, so -301 is already out.
TEST(WindowPosition, FarOffScreenFallsBackToTheDefault) {
    // A 400 x 200 window on a 1024 x 768 screen.
    const struct {
        LONG left, top;
        LONG x, y;
    } cases[] = {
        {-301, 50, 100, 100}, {-300, 50, -300, 50}, {925, 50, 100, 100}, {924, 50, 924, 50},
        {40, 719, 100, 100},  {40, 718, 40, 718},   {40, -1, 100, 100},  {40, 30, 40, 30},
    };
    for (const auto& c : cases) {
        const RECT normal = {c.left, c.top, c.left + 400, c.top + 200};
        const POINT p = RememberedWindowPosition(normal, 1024, 768);
        EXPECT_EQ(p.x, c.x) << c.left << "," << c.top;
        EXPECT_EQ(p.y, c.y) << c.left << "," << c.top;
    }
    // The divisions are integer divisions: a 402-wide window allows 300, not 301.5.
    EXPECT_EQ(RememberedWindowPosition(RECT{-301, 0, 101, 10}, 1024, 768).x, 100);
    // No window: a rectangle of zeros is remembered as it is.
    EXPECT_EQ(RememberedWindowPosition(RECT{0, 0, 0, 0}, 1024, 768).x, 0);
}

class SweepTest : public ::testing::Test {
protected:
    void SetUp() override { work = MakeTempFolder("sweep"); }
    void TearDown() override { RemoveTree(work); }
    // Creates missing parent folders first. The stream is a temporary that closes at the end of
    // its statement, so the test itself does not hold the file open when the sweep tries to delete
    // it.
    void File(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    std::string work;
};

TEST_F(SweepTest, DeletesWhatMayGoAndKeepsTheRest) {
    File(fs::path(work) / "a" / "one.txt");
    File(fs::path(work) / "a" / "two.txt");
    File(fs::path(work) / "b" / "three.txt");
    File(fs::path(work) / "b" / "deeper" / "four.txt"); // only files directly in a subfolder count
    File(fs::path(work) / "top.txt");                   // files in the work folder itself stay
    fs::create_directories(fs::path(work) / "empty");
    std::set<std::string> asked;
    // The callback decides file by file and also notes what it was asked. One KeepChanged answer
    // is enough to make the result false, yet the other files are still deleted.
    const bool allGone = SweepWorkFolder(work, [&](const std::string& file) {
        asked.insert(fs::path(file).filename().string());
        return fs::path(file).filename() != "two.txt" ? CopyAtExit::Delete : CopyAtExit::KeepChanged;
    });
    EXPECT_FALSE(allGone);
    // four.txt and top.txt are absent: the sweep never asks about them, so they stay whatever the
    // callback would say.
    EXPECT_EQ(asked, (std::set<std::string>{"one.txt", "two.txt", "three.txt"}));
    EXPECT_FALSE(fs::exists(fs::path(work) / "a" / "one.txt"));
    EXPECT_TRUE(fs::exists(fs::path(work) / "a" / "two.txt"));
    EXPECT_FALSE(fs::exists(fs::path(work) / "b" / "three.txt"));
    EXPECT_TRUE(fs::exists(fs::path(work) / "b" / "deeper" / "four.txt"));
    EXPECT_TRUE(fs::exists(fs::path(work) / "top.txt"));
    EXPECT_FALSE(fs::exists(fs::path(work) / "empty"));
}

TEST_F(SweepTest, AFileThatCannotBeDeletedKeepsItsFolder) {
    File(fs::path(work) / "a" / "held.txt");
    const std::string held = (fs::path(work) / "a" / "held.txt").string();
    // A share mode of 0 refuses every other open, including the one a deletion needs, so the sweep
    // fails on this file although the callback allows it.
    HANDLE open = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(SweepWorkFolder(work, [](const std::string&) { return CopyAtExit::Delete; }));
    CloseHandle(open);
    EXPECT_TRUE(fs::exists(held));
    // With the handle closed the same sweep succeeds, and the emptied folder goes too.
    EXPECT_TRUE(SweepWorkFolder(work, [](const std::string&) { return CopyAtExit::Delete; }));
    EXPECT_FALSE(fs::exists(fs::path(work) / "a"));
}

TEST_F(SweepTest, AForeignFileIsKeptWithoutHoldingTheExit) {
    File(fs::path(work) / "a" / "left.txt");
    File(fs::path(work) / "a" / "mine.txt");
    // KeepForeign leaves the file in place as KeepChanged does, but the result stays true.
    EXPECT_TRUE(SweepWorkFolder(work, [](const std::string& file) {
        return fs::path(file).filename() == "left.txt" ? CopyAtExit::KeepForeign : CopyAtExit::Delete;
    }));
    EXPECT_TRUE(fs::exists(fs::path(work) / "a" / "left.txt"));
    EXPECT_FALSE(fs::exists(fs::path(work) / "a" / "mine.txt"));
}

TEST_F(SweepTest, MissingWorkFolderHasNothingToDo) {
    // The callback would answer KeepChanged, which makes the result false for a real file, so true
    // shows that no file was counted.
    EXPECT_TRUE(SweepWorkFolder(work + "\\missing", [](const std::string&) { return CopyAtExit::KeepChanged; }));
}

} // namespace
