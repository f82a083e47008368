// The watched folders in the background instance: the watch rebuilt from the settings while a
// rebuild is pending, new files below the folders (subfolders that were there before included)
// becoming encryption jobs once each with their share, the names and files that are skipped, the
// scan of message 0x405, volume arrivals, and no file work without the session's user.
#include <gtest/gtest.h>

#include <windows.h>

#include <dbt.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/watch/watched_folders_win.h"
#include "common/handles/unique_handle.h"
#include "tests/framework/new_file.h"
#include "tests/framework/pump_until.h"

namespace {

constexpr DWORD kWaitMs = 30000;

struct HostState {
    std::string watchingDir;
    int32_t update = 0;
    WatchJobOptions options{1, 0, 1, 1};
    bool background = true;
    UniqueHandle optionEvent{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle queueMutex{CreateMutexA(nullptr, FALSE, nullptr)};
    WorkQueue jobs;
    UINT driveType = DRIVE_FIXED;
    int reloads = 0;
    bool userKnown = true;
    int userWork = 0; // file work begun and not ended
};

class FakeHost : public WatchHost {
public:
    explicit FakeHost(HostState& state) : s(state) {}
    std::string WatchingDir() override { return s.watchingDir; }
    int32_t UpdatePending() override { return s.update; }
    void ClearUpdatePending() override { s.update = 0; }
    WatchJobOptions JobOptions() override { return s.options; }
    bool IsBackground() override { return s.background; }
    HANDLE OptionUpdateEvent() override { return s.background ? s.optionEvent.get() : nullptr; }
    bool JobQueue(HANDLE& mutex, WorkQueue*& jobs) override {
        mutex = s.queueMutex.get();
        jobs = &s.jobs;
        return true;
    }
    UINT DriveType(const std::string&) override { return s.driveType; }
    void ReloadSecuredFolders() override { ++s.reloads; }
    IFileWorkIdentity& FileWork() override { return identity; }

private:
    // Counts the file work begun and not ended.
    class CountingIdentity : public IFileWorkIdentity {
    public:
        explicit CountingIdentity(HostState& state) : s(state) {}
        bool Begin() override {
            if (!s.userKnown) return false;
            ++s.userWork;
            return true;
        }
        void End() override { --s.userWork; }

    private:
        HostState& s;
    };

    HostState& s;
    CountingIdentity identity{s};
};

class WatchedFolders : public testing::Test {
protected:
    void SetUp() override {
        const std::string name = std::string("wf_") + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(name);
        for (const char* sub : {"w1\\old\\older", "w2", "outside"}) std::filesystem::create_directories(name + "\\" + sub);
        char full[MAX_PATH];
        GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
        base_ = full;
        w1_ = base_ + "\\w1";
        w2_ = base_ + "\\w2";
        outside_ = base_ + "\\outside";
        folders_ = std::make_unique<CWatchedFolders>(std::make_unique<FakeHost>(state_));
    }
    void TearDown() override {
        folders_.reset();
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(base_, ignored))
            SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(base_, ignored);
    }

    // Sets the watched list and asks for a rebuild as the secured-folders dialog does.
    void Configure(const std::string& value) {
        state_.watchingDir = value;
        state_.update = 1;
        ResetEvent(state_.optionEvent.get());
        folders_->Rebuild();
    }
    std::map<std::string, int> QueuedCounts() {
        std::map<std::string, int> counts;
        for (const WorkQueueItem& job : state_.jobs) ++counts[job.path];
        return counts;
    }
    const WorkQueueItem* Job(const std::string& path) {
        for (const WorkQueueItem& job : state_.jobs) {
            if (job.path == path) return &job;
        }
        return nullptr;
    }
    bool WaitForJobs(const std::vector<std::string>& paths) {
        return PumpUntil([&] {
            return std::all_of(paths.begin(), paths.end(), [&](const std::string& p) { return Job(p) != nullptr; });
        }, kWaitMs);
    }
    std::map<std::string, int> Once(const std::vector<std::string>& paths) {
        std::map<std::string, int> once;
        for (const std::string& p : paths) once[p] = 1;
        return once;
    }
    // A last file in each folder; once all are queued, what came before them has been handled.
    void Settle(const std::vector<std::string>& folders) {
        std::vector<std::string> marks;
        for (const std::string& folder : folders) {
            marks.push_back(folder + "\\zz_settled_" + std::to_string(settles_));
            ASSERT_TRUE(WriteNewFile(marks.back()));
        }
        ++settles_;
        ASSERT_TRUE(WaitForJobs(marks));
        state_.jobs.erase(std::remove_if(state_.jobs.begin(), state_.jobs.end(),
                                         [&](const WorkQueueItem& j) {
                                             return std::find(marks.begin(), marks.end(), j.path) != marks.end();
                                         }),
                          state_.jobs.end());
    }

    HostState state_;
    std::unique_ptr<CWatchedFolders> folders_;
    std::string base_, w1_, w2_, outside_;
    int settles_ = 0;
};

// Two entries, the first for shareable containers: both folders are watched with their
// subfolders, the settings' job options travel with each job.
TEST_F(WatchedFolders, RebuildWatchesEachEntryAndJobsCarryTheirShare) {
    Configure(w1_ + "|1/" + w2_ + "|0");
    EXPECT_TRUE(folders_->IsWatching(w1_));
    EXPECT_TRUE(folders_->IsWatching(w2_));
    EXPECT_EQ(state_.update, 0);
    EXPECT_EQ(WaitForSingleObject(state_.optionEvent.get(), 0), WAIT_OBJECT_0);

    const std::string inOld = w1_ + "\\old\\older\\a.txt";
    const std::string inSecond = w2_ + "\\b.txt";
    ASSERT_TRUE(WriteNewFile(inOld));
    ASSERT_TRUE(WriteNewFile(inSecond));
    ASSERT_TRUE(WaitForJobs({inOld, inSecond}));
    const WorkQueueItem& shared = *Job(inOld);
    EXPECT_EQ(shared.share, 1);
    EXPECT_EQ(shared.driveRoot, inOld.substr(0, 3));
    EXPECT_EQ(shared.originKind, 0);
    EXPECT_EQ(shared.fromExplorer, 0);
    EXPECT_EQ(shared.selfExtractor, 0);
    EXPECT_EQ(shared.deleteOriginal, 1);
    EXPECT_EQ(shared.keepExtension, 0);
    EXPECT_EQ(shared.compress, 1);
    EXPECT_EQ(shared.keepTimes, 1);
    EXPECT_EQ(shared.retryCount, 0);
    EXPECT_EQ(Job(inSecond)->share, 0);
    EXPECT_EQ(state_.userWork, 0);
}

// A rebuild needs both the event clear and "update" = 1; a changed list replaces the old watch.
TEST_F(WatchedFolders, RebuildOnlyWhilePendingAndAChangedListRestartsTheWatch) {
    state_.watchingDir = w1_ + "|0";
    state_.update = 1;
    SetEvent(state_.optionEvent.get());
    folders_->Rebuild();
    EXPECT_FALSE(folders_->IsWatching(w1_));
    EXPECT_EQ(state_.update, 1);

    ResetEvent(state_.optionEvent.get());
    state_.update = 0;
    folders_->Rebuild();
    EXPECT_FALSE(folders_->IsWatching(w1_));
    EXPECT_EQ(WaitForSingleObject(state_.optionEvent.get(), 0), WAIT_OBJECT_0);

    Configure(w1_ + "|0");
    EXPECT_TRUE(folders_->IsWatching(w1_));
    Configure(w2_ + "|1");
    EXPECT_FALSE(folders_->IsWatching(w1_));
    EXPECT_TRUE(folders_->IsWatching(w2_));
    ASSERT_TRUE(WriteNewFile(w1_ + "\\no_longer.txt"));
    ASSERT_TRUE(WriteNewFile(w2_ + "\\now.txt"));
    ASSERT_TRUE(WaitForJobs({w2_ + "\\now.txt"}));
    EXPECT_EQ(Job(w2_ + "\\now.txt")->share, 1);

    // A list that is gone stops every watch.
    Configure("");
    EXPECT_FALSE(folders_->IsWatching(w2_));
    EXPECT_EQ(Job(w1_ + "\\no_longer.txt"), nullptr);

    // The user instance has no option-update event: nothing happens.
    state_.background = false;
    state_.watchingDir = w1_ + "|0";
    state_.update = 1;
    ResetEvent(state_.optionEvent.get());
    folders_->Rebuild();
    EXPECT_FALSE(folders_->IsWatching(w1_));
    EXPECT_EQ(state_.update, 1);
}

// Files created, copied in, moved in and written slowly are queued once each; containers,
// intermediate ZIP files (letter case significant), read-only files and folders are not.
TEST_F(WatchedFolders, WhatANewEntryBecomes) {
    Configure(w1_ + "|0");
    ASSERT_TRUE(WriteNewFile(outside_ + "\\source.txt"));
    ASSERT_TRUE(WriteNewFile(outside_ + "\\moving.txt"));
    ASSERT_TRUE(WriteNewFile(outside_ + "\\locked.txt"));
    ASSERT_TRUE(SetFileAttributesA((outside_ + "\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));

    for (const char* name : {"a.wlk", "a.xnk", "a.qpz", "b.WLK", "created.txt"}) ASSERT_TRUE(WriteNewFile(w1_ + "\\" + name));
    ASSERT_TRUE(CopyFileA((outside_ + "\\source.txt").c_str(), (w1_ + "\\copied.txt").c_str(), TRUE));
    ASSERT_TRUE(MoveFileA((outside_ + "\\moving.txt").c_str(), (w1_ + "\\moved.txt").c_str()));
    ASSERT_TRUE(MoveFileA((outside_ + "\\locked.txt").c_str(), (w1_ + "\\locked.txt").c_str()));
    ASSERT_TRUE(CreateDirectoryA((w1_ + "\\newdir").c_str(), nullptr));
    ASSERT_TRUE(WriteNewFile(w1_ + "\\newdir\\inside.txt"));
    // Still being written: queued when it appears, not again for its later writes (the encoder
    // takes a file only once it can be opened for reading).
    UniqueHandle writer(CreateFileA((w1_ + "\\growing.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    const std::vector<std::string> expected = {w1_ + "\\b.WLK", w1_ + "\\created.txt", w1_ + "\\copied.txt",
                                               w1_ + "\\moved.txt", w1_ + "\\newdir\\inside.txt", w1_ + "\\growing.txt"};
    ASSERT_TRUE(WaitForJobs(expected));
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(writer.get(), "more", 4, &written, nullptr));
    writer.reset();
    Settle({w1_, w1_ + "\\newdir"});
    EXPECT_EQ(QueuedCounts(), Once(expected));
}

// Only on a fixed disk does the entry's digit count; a file gone before it is queued, or a
// folder, gives no job.
TEST_F(WatchedFolders, ShareOnFixedDisksOnly) {
    state_.watchingDir = w1_ + "|1";
    const std::string file = w1_ + "\\old\\f.txt";
    ASSERT_TRUE(WriteNewFile(file));
    struct Case {
        UINT driveType;
        int32_t share;
    } cases[] = {{DRIVE_FIXED, 1}, {DRIVE_REMOVABLE, 0}, {DRIVE_REMOTE, 0}, {DRIVE_CDROM, 0}};
    for (const Case& c : cases) {
        state_.jobs.clear();
        state_.driveType = c.driveType;
        folders_->QueueAutoEncrypt(file, file.substr(0, 3), 0);
        ASSERT_EQ(state_.jobs.size(), 1u) << c.driveType;
        EXPECT_EQ(state_.jobs.front().share, c.share) << c.driveType;
    }
    state_.jobs.clear();
    folders_->QueueAutoEncrypt(w1_ + "\\old\\gone.txt", file.substr(0, 3), 0);
    folders_->QueueAutoEncrypt(w1_ + "\\old", file.substr(0, 3), 0);
    EXPECT_TRUE(state_.jobs.empty());
}

// Message 0x405: every file below each folder is queued, containers skipped; a read-only file
// ends the scan.
TEST_F(WatchedFolders, ScanQueuesWhatIsThereUntilAReadOnlyFile) {
    const std::string w3 = base_ + "\\w3";
    ASSERT_TRUE(CreateDirectoryA(w3.c_str(), nullptr));
    for (const std::string& f : {w1_ + "\\a.txt", w1_ + "\\old\\older\\b.txt", w1_ + "\\c.xnk", w2_ + "\\ro.txt",
                                 w3 + "\\later.txt"})
        ASSERT_TRUE(WriteNewFile(f));
    ASSERT_TRUE(SetFileAttributesA((w2_ + "\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    state_.watchingDir = w1_ + "|1/" + w2_ + "|0/" + w3 + "|0";
    EXPECT_EQ(folders_->QueueAll(), 0);
    EXPECT_EQ(QueuedCounts(), Once({w1_ + "\\a.txt", w1_ + "\\old\\older\\b.txt"}));
    for (const WorkQueueItem& job : state_.jobs) {
        EXPECT_EQ(job.share, 1);
        EXPECT_EQ(job.driveRoot, w1_.substr(0, 3));
    }
    // Nothing is watched by a scan.
    EXPECT_FALSE(folders_->IsWatching(w1_));
}

TEST_F(WatchedFolders, AThousandFilesAtOnceAreEachQueuedOnce) {
    Configure(w1_ + "|1");
    std::vector<std::string> files;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "arriving_with_nine_hundred_and_ninety_nine_others_" + std::to_string(i) + ".txt";
        files.push_back(i % 3 == 2 ? w1_ + "\\old\\" + name : w1_ + "\\" + name);
        ASSERT_TRUE(WriteNewFile(files.back()));
    }
    ASSERT_TRUE(WaitForJobs(files)) << state_.jobs.size() << " of 1000 queued";
    Settle({w1_, w1_ + "\\old"});
    EXPECT_EQ(QueuedCounts(), Once(files));
}

// A folder that is filled while it arrives (a copy from another drive makes the folder, then its
// files one by one): every file is queued once, those made before its own watch began included.
TEST_F(WatchedFolders, AFolderFilledAsItArrives) {
    Configure(w1_ + "|1");
    const std::string incoming = w1_ + "\\incoming";
    ASSERT_TRUE(CreateDirectoryA(incoming.c_str(), nullptr));
    std::vector<std::string> files;
    for (int i = 0; i < 300; ++i) {
        files.push_back(incoming + "\\f" + std::to_string(i) + ".txt");
        ASSERT_TRUE(WriteNewFile(files.back()));
    }
    ASSERT_TRUE(WaitForJobs(files)) << state_.jobs.size() << " of 300 queued";
    Settle({incoming});
    EXPECT_EQ(QueuedCounts(), Once(files));
}

// Without the session's user nothing is watched or queued: the instance does no file work of
// its own on folders a user named.
TEST_F(WatchedFolders, NoFileWorkWithoutTheUser) {
    ASSERT_TRUE(WriteNewFile(w1_ + "\\a.txt"));
    state_.userKnown = false;
    Configure(w1_ + "|1");
    EXPECT_FALSE(folders_->IsWatching(w1_));
    folders_->QueueAutoEncrypt(w1_ + "\\a.txt", w1_.substr(0, 3), 0);
    folders_->OnWatchedFileAdded(w1_ + "\\a.txt", 0);
    folders_->QueueAll();
    EXPECT_TRUE(state_.jobs.empty());
    // A folder that does not exist is not watched either, and nothing is reported.
    state_.userKnown = true;
    Configure(base_ + "\\missing|0/" + w1_ + "|0");
    EXPECT_FALSE(folders_->IsWatching(base_ + "\\missing"));
    EXPECT_TRUE(folders_->IsWatching(w1_));
}

// A volume's arrival reloads the secured folders once, in the background instance only.
TEST_F(WatchedFolders, VolumeArrivalReloadsTheSecuredFolders) {
    DEV_BROADCAST_HDR volume{};
    volume.dbch_size = sizeof volume;
    volume.dbch_devicetype = DBT_DEVTYP_VOLUME;
    DEV_BROADCAST_HDR port = volume;
    port.dbch_devicetype = DBT_DEVTYP_PORT;
    struct Case {
        bool background;
        UINT event;
        DEV_BROADCAST_HDR* data;
        int reloads;
    } cases[] = {
        {true, DBT_DEVICEARRIVAL, &volume, 1},   {true, DBT_DEVICEREMOVECOMPLETE, &volume, 0},
        {true, DBT_DEVICEARRIVAL, &port, 0},     {true, DBT_DEVICEARRIVAL, nullptr, 0},
        {false, DBT_DEVICEARRIVAL, &volume, 0},
    };
    for (const Case& c : cases) {
        state_.reloads = 0;
        state_.background = c.background;
        EXPECT_EQ(folders_->OnDeviceChange(c.event, reinterpret_cast<DWORD_PTR>(c.data)), 0);
        EXPECT_EQ(state_.reloads, c.reloads) << c.event << " " << c.background;
    }
}

} // namespace
