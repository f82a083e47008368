// The folder watcher under Wine: files created, copied in and moved in are reported once each,
// also in subfolders that existed before the watch began and in folders that appear later; a
// thousand files at once lose nothing; renames are not additions; watches stop and start again
// without leaking handles or hanging.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/watch/directory_change_watcher.h"
#include "tests/framework/new_file.h"
#include "tests/framework/pump_until.h"

namespace {

constexpr DWORD kWaitMs = 20000;
constexpr DWORD kNames = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

class RecordingHandler : public CDirectoryChangeHandler {
public:
    void OnFileAdded(const std::string& path) override { ++added[path]; }
    void OnFileRemoved(const std::string& path) override { ++removed[path]; }
    void OnFileRenamed(const std::string& oldPath, const std::string& newPath) override {
        renamed.emplace_back(oldPath, newPath);
    }
    void OnWatchError(DWORD error, const std::string& folder) override { errors.emplace_back(error, folder); }

    std::map<std::string, int> added, removed;
    std::vector<std::pair<std::string, std::string>> renamed;
    std::vector<std::pair<DWORD, std::string>> errors;
};

HANDLE LowestFreeHandle() {
    HANDLE probe = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(probe);
    return probe;
}

class DirectoryWatcher : public testing::Test {
protected:
    void SetUp() override {
        const std::string name = std::string("watch_") + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(name);
        std::filesystem::create_directories(name + "\\watched");
        std::filesystem::create_directories(name + "\\outside");
        char full[MAX_PATH];
        GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
        base_ = full;
        root_ = base_ + "\\watched";
        outside_ = base_ + "\\outside";
    }
    void TearDown() override {
        watcher_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(base_, ignored);
    }

    std::string In(const std::string& relative) const { return root_ + "\\" + relative; }
    void Watch(bool subtree = true) {
        watcher_ = std::make_unique<CDirectoryChangeWatcher>();
        ASSERT_EQ(watcher_->WatchDirectory(root_, kNames, &handler_, subtree), static_cast<DWORD>(ERROR_SUCCESS));
    }
    // Waits until every path has been reported as added.
    bool WaitForAdded(const std::vector<std::string>& paths) {
        return PumpUntil([&] {
            return std::all_of(paths.begin(), paths.end(), [&](const std::string& p) { return handler_.added.count(p) != 0; });
        }, kWaitMs);
    }
    // A last file in each folder named; once all are seen, what came before has been delivered.
    void Settle(const std::vector<std::string>& folders) {
        std::vector<std::string> marks;
        for (const std::string& folder : folders) {
            marks.push_back(folder + "\\zz_settled_" + std::to_string(settles_));
            ASSERT_TRUE(WriteNewFile(marks.back()));
        }
        ++settles_;
        ASSERT_TRUE(WaitForAdded(marks));
        for (const std::string& mark : marks) handler_.added.erase(mark);
    }
    // The paths not reported yet, for a failure's message.
    std::string Missing(const std::vector<std::string>& paths) const {
        std::string missing;
        for (const std::string& p : paths) {
            if (handler_.added.count(p) == 0) missing += " " + p;
        }
        return missing;
    }
    std::map<std::string, int> Once(const std::vector<std::string>& paths) const {
        std::map<std::string, int> once;
        for (const std::string& p : paths) once[p] = 1;
        return once;
    }

    std::string base_, root_, outside_;
    RecordingHandler handler_;
    std::unique_ptr<CDirectoryChangeWatcher> watcher_;
    int settles_ = 0;
};

TEST_F(DirectoryWatcher, CreatedCopiedAndMovedInFilesOnceEach) {
    ASSERT_TRUE(WriteNewFile(outside_ + "\\source.txt"));
    ASSERT_TRUE(WriteNewFile(outside_ + "\\moving.txt"));
    ASSERT_TRUE(WriteNewFile(In("before.txt")));  // there before the watch: not reported
    Watch();
    ASSERT_TRUE(WriteNewFile(In("created.txt"), "written in one go"));
    ASSERT_TRUE(CopyFileA((outside_ + "\\source.txt").c_str(), In("copied.txt").c_str(), TRUE));
    ASSERT_TRUE(MoveFileA((outside_ + "\\moving.txt").c_str(), In("moved.txt").c_str()));
    ASSERT_TRUE(WaitForAdded({In("created.txt"), In("copied.txt"), In("moved.txt")}));
    Settle({root_});
    EXPECT_EQ(handler_.added, Once({In("created.txt"), In("copied.txt"), In("moved.txt")}));
    EXPECT_TRUE(handler_.errors.empty());
}

// Wine's own subtree watching reports nothing from folders that were there before the watch;
// the watcher covers them, and folders made later, with what they hold on arrival.
TEST_F(DirectoryWatcher, SubfoldersOldAndNew) {
    std::filesystem::create_directories(In("old\\older"));
    Watch();
    ASSERT_TRUE(WriteNewFile(In("old\\one.txt")));
    ASSERT_TRUE(WriteNewFile(In("old\\older\\two.txt")));
    // A new folder filled at once, before its own watch can be in place.
    ASSERT_TRUE(CreateDirectoryA(In("new").c_str(), nullptr));
    ASSERT_TRUE(WriteNewFile(In("new\\three.txt")));
    ASSERT_TRUE(CreateDirectoryA(In("new\\deeper").c_str(), nullptr));
    ASSERT_TRUE(WriteNewFile(In("new\\deeper\\four.txt")));
    // A folder moved in brings its files.
    std::filesystem::create_directories(outside_ + "\\pack\\inner");
    ASSERT_TRUE(WriteNewFile(outside_ + "\\pack\\five.txt"));
    ASSERT_TRUE(WriteNewFile(outside_ + "\\pack\\inner\\six.txt"));
    ASSERT_TRUE(MoveFileA((outside_ + "\\pack").c_str(), In("pack").c_str()));
    const std::vector<std::string> expected = {In("old\\one.txt"),  In("old\\older\\two.txt"), In("new"),
                                               In("new\\three.txt"), In("new\\deeper"),         In("new\\deeper\\four.txt"),
                                               In("pack"),           In("pack\\five.txt"),      In("pack\\inner"),
                                               In("pack\\inner\\six.txt")};
    ASSERT_TRUE(WaitForAdded(expected)) << "missing:" << Missing(expected);
    Settle({root_, In("old"), In("old\\older"), In("new"), In("new\\deeper"), In("pack\\inner")});
    EXPECT_EQ(handler_.added, Once(expected));
}

// Without subfolders only the folder itself counts.
TEST_F(DirectoryWatcher, WithoutSubfolders) {
    std::filesystem::create_directories(In("old"));
    Watch(false);
    ASSERT_TRUE(WriteNewFile(In("old\\inside.txt")));
    ASSERT_TRUE(WriteNewFile(In("top.txt")));
    ASSERT_TRUE(WaitForAdded({In("top.txt")}));
    Settle({root_});
    EXPECT_EQ(handler_.added, Once({In("top.txt")}));
}

TEST_F(DirectoryWatcher, AThousandFilesAtOnceLoseNothing) {
    std::filesystem::create_directories(In("old"));
    Watch();
    std::vector<std::string> files;
    for (int i = 0; i < 1000; ++i) {
        // Long names: more records than one read's buffer holds.
        const std::string name = "a_file_arriving_with_nine_hundred_and_ninety_nine_others_" + std::to_string(i) + ".txt";
        files.push_back(i % 4 == 3 ? In("old\\" + name) : In(name));
        ASSERT_TRUE(WriteNewFile(files.back()));
    }
    ASSERT_TRUE(WaitForAdded(files)) << handler_.added.size() << " of 1000 seen";
    Settle({root_, In("old")});
    EXPECT_EQ(handler_.added, Once(files));
}

// A rename inside the watched folder is a rename, not an addition; a renamed subfolder stays
// watched under its new name.
TEST_F(DirectoryWatcher, RenamesAreNotAdditions) {
    ASSERT_TRUE(WriteNewFile(In("draft.txt")));
    std::filesystem::create_directories(In("folder"));
    Watch();
    ASSERT_TRUE(MoveFileA(In("draft.txt").c_str(), In("final.txt").c_str()));
    ASSERT_TRUE(MoveFileA(In("folder").c_str(), In("renamed").c_str()));
    ASSERT_TRUE(PumpUntil([&] { return handler_.renamed.size() == 2; }, kWaitMs));
    EXPECT_EQ(handler_.renamed[0], std::make_pair(In("draft.txt"), In("final.txt")));
    EXPECT_EQ(handler_.renamed[1], std::make_pair(In("folder"), In("renamed")));
    ASSERT_TRUE(WriteNewFile(In("renamed\\later.txt")));
    ASSERT_TRUE(WaitForAdded({In("renamed\\later.txt")}));
    Settle({root_, In("renamed")});
    EXPECT_EQ(handler_.added, Once({In("renamed\\later.txt")}));
}

TEST_F(DirectoryWatcher, FoldersThatCannotBeWatched) {
    CDirectoryChangeWatcher watcher;
    ASSERT_TRUE(WriteNewFile(In("plain.txt")));
    EXPECT_NE(watcher.WatchDirectory(In("missing"), kNames, &handler_, true), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(watcher.WatchDirectory(In("plain.txt"), kNames, &handler_, true), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_EQ(watcher.WatchDirectory(root_, kNames, nullptr, true), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(watcher.IsWatchingDirectory(In("missing")));
    EXPECT_FALSE(watcher.IsWatchingDirectory(In("plain.txt")));
    EXPECT_FALSE(watcher.UnwatchDirectory(In("missing")));
    EXPECT_FALSE(watcher.UnwatchAllDirectories());
}

// Unwatched, nothing more is delivered (also what was already on its way); watched again, new
// files are; many cycles and the watcher's end leave no handle behind and never hang.
TEST_F(DirectoryWatcher, StopAndRestart) {
    std::filesystem::create_directories(In("old"));
    Watch();
    EXPECT_TRUE(watcher_->IsWatchingDirectory(root_));
    EXPECT_TRUE(watcher_->IsWatchingDirectory(root_ + "\\"));
    ASSERT_TRUE(WriteNewFile(In("seen.txt")));
    ASSERT_TRUE(WaitForAdded({In("seen.txt")}));
    ASSERT_TRUE(WriteNewFile(In("on_its_way.txt")));
    EXPECT_TRUE(watcher_->UnwatchDirectory(root_));
    EXPECT_FALSE(watcher_->IsWatchingDirectory(root_));
    ASSERT_TRUE(WriteNewFile(In("unwatched.txt")));

    ASSERT_EQ(watcher_->WatchDirectory(root_, kNames, &handler_, true), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(WriteNewFile(In("old\\again.txt")));
    ASSERT_TRUE(WaitForAdded({In("old\\again.txt")}));
    Settle({root_});
    EXPECT_EQ(handler_.added.count(In("unwatched.txt")), 0u);
    EXPECT_EQ(handler_.added.count(In("on_its_way.txt")), 0u);
    EXPECT_EQ(handler_.added[In("seen.txt")], 1);

    // Wine counts no handles (GetProcessHandleCount gives 0) but gives out the lowest free one:
    // a handle left open moves the next new handle up. A worker that did not end would hang the
    // watcher's end, which waits for it.
    const HANDLE lowestBefore = LowestFreeHandle();
    for (int i = 0; i < 30; ++i) {
        CDirectoryChangeWatcher watcher;
        ASSERT_EQ(watcher.WatchDirectory(root_, kNames, &handler_, true), static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_EQ(watcher.WatchDirectory(outside_, kNames, &handler_, false), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_TRUE(watcher.UnwatchDirectory(outside_));
        ASSERT_TRUE(WriteNewFile(In("old\\cycle" + std::to_string(i) + ".txt")));
        // The watcher goes with a watch running and changes on their way.
    }
    EXPECT_EQ(LowestFreeHandle(), lowestBefore);
}

}  // namespace
