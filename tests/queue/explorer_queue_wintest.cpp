// The Explorer request queue over the real coder: encrypt rows taken and worked by the encoder,
// decrypt rows worked as one batch, self-extractor builds from rows, retries, and the events.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/coder/coder_result.h"
#include "app/queue/explorer_queue_win.h"
#include "app/queue/job_queue_lock_win.h"
#include "app/queue/self_extractor_table.h"
#include "app/queue/session_user_identity_win.h"
#include "coder_fixture.h"
#include "named_sessions.h"
#include "common/handles/unique_handle.h"
#include "common/zip/entry_path.h"
#include "settings/regdb/regdb.h"
#include "settings/regdb/schema.h"
#include "stub_unpack.h"

using namespace coder_test;

namespace {

const char kSelfExtractorPassword[] = "self-extractor-password";
constexpr DWORD kEventBoundMs = 60000;

class FakeIdentity : public IFileWorkIdentity {
public:
    std::atomic<bool> allow{true};
    std::atomic<int> begun{0};
    std::atomic<int> ended{0};
    bool Begin() override {
        if (!allow) return false;
        ++begun;
        return true;
    }
    void End() override { ++ended; }
};

class ExplorerQueueTest : public CoderTest {
protected:
    void SetUp() override {
        CoderTest::SetUp();
        Exec(kExplorerTableSql);
        mutex_.reset(CreateMutexA(nullptr, FALSE, nullptr));
        wake_.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        for (UniqueHandle* event : {&decoderIdle_, &encoderIdle_, &batchDone_}) {
            event->reset(CreateEventA(nullptr, TRUE, TRUE, nullptr));
        }
        flags_["include_extension"] = 1;
        flags_["zip_compression"] = 0;
        flags_["original_timestamp"] = 0;
        flags_["delete_original_on_encoding"] = 0;
        flags_["allow_overwritting"] = 0;
        flags_["delete_org_arch_files"] = 0;
        queue_ = std::make_unique<CExplorerQueue>(
            [this](const FlagKey& key) {
                auto it = flags_.find(key.entry);
                return it == flags_.end() ? key.defaultValue : it->second;
            });
        auto identity = std::make_unique<FakeIdentity>();
        identity_ = identity.get();
        ASSERT_TRUE(queue_->Attach(Host(), std::move(identity)));
    }
    void TearDown() override {
        StopQueue();
        CoderTest::TearDown();
    }

    QueueHost Host() {
        QueueHost host;
        host.coder = coder_.get();
        host.jobs = &jobs_;
        host.queueMutex = mutex_.get();
        host.wakeEvent = wake_.get();
        host.decoderIdle = decoderIdle_.get();
        host.encoderIdle = encoderIdle_.get();
        host.batchDone = batchDone_.get();
        host.stopRequested = [this] { return stop_.load(); };
        host.readFlag = [this](const FlagKey& key) {
            auto it = flags_.find(key.entry);
            return it == flags_.end() ? key.defaultValue : it->second;
        };
        return host;
    }
    void StartQueue() { ASSERT_TRUE(queue_->StartEncoderThread()); }
    void StopQueue() {
        if (!queue_) return;
        stop_ = true;
        SetEvent(wake_.get());
        queue_->Stop();
        queue_.reset();
    }
    // Waits until every job queued before has ended: the second idle pass from now began after
    // the call (the first may have found the queue empty just before the jobs came).
    void Drain() {
        for (int pass = 0; pass < 2; ++pass) {
            ResetEvent(encoderIdle_.get());
            ASSERT_EQ(WaitForSingleObject(encoderIdle_.get(), kEventBoundMs), WAIT_OBJECT_0);
        }
    }
    void WaitSet(HANDLE event) { ASSERT_EQ(WaitForSingleObject(event, kEventBoundMs), WAIT_OBJECT_0); }
    static bool IsSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

    void Row(const std::string& file, const std::string& subDir, int mode, int share) {
        Exec("insert into explorer values(?, ?, ?, ?);", {file, subDir, mode, share});
    }
    int64_t Rows(int mode) { return QueryInt("select count(*) from explorer where mode = ?;", {mode}); }
    void Push(const WorkQueueItem& job) { jobs_.push_back(job); }
    // A container of `plain` named after `name` (the plain file goes).
    std::string Container(const std::string& name, const std::string& plain, int shareable) {
        const std::string source = Write(name, plain);
        EXPECT_GE(coder_->EnsureKeyLoaded(shareable, 0), 0);
        EXPECT_EQ(coder_->EncryptOneFile(source, shareable, 0, 1, 0, ""), 0);
        DeleteFileA(source.c_str());
        return coder_->GetLastOutputPath();
    }
    std::vector<std::string> LogTexts() {
        std::vector<std::string> texts;
        for (const LogRecord& r : Logs()) texts.push_back(r.message + "|" + r.path);
        return texts;
    }

    std::map<std::string, int32_t> flags_;
    WorkQueue jobs_;
    UniqueHandle mutex_, wake_, decoderIdle_, encoderIdle_, batchDone_;
    std::atomic<bool> stop_{false};
    std::unique_ptr<CExplorerQueue> queue_;
    FakeIdentity* identity_ = nullptr; // owned by the queue
};

// Encrypt rows are marked -1 when they are queued, with the jobs built as the rows say; the
// encoder then writes the containers as the user and deletes each row, quotes in names included.
TEST_F(ExplorerQueueTest, EncryptRowsBecomeContainersAndTheirRowsGo) {
    CreateDirectoryA(Path("sel").c_str(), nullptr);
    const std::string a = Write("a.txt", Pattern(3000, 1));
    const std::string b = Write("sel\\b.doc", Pattern(500, 2));
    const std::string q = Write("'it''s'.txt", "quoted");
    Row(a, "", 0, 1);
    Row(b, "sel", 0, 0);
    Row(q, "", 0, 1);
    Row(Path("other.xnk"), "", 1, -1);
    flags_["zip_compression"] = 1;
    flags_["original_timestamp"] = 1;

    // Queued before the encoder runs, to see the jobs as they are built.
    EXPECT_EQ(queue_->QueueEncryptRequests(), 0);
    EXPECT_EQ(Rows(0), 0);
    EXPECT_EQ(Rows(-1), 3);
    EXPECT_EQ(Rows(1), 1);
    ASSERT_EQ(jobs_.size(), 3u);
    WorkQueueItem job;
    for (const WorkQueueItem& j : jobs_) {
        if (j.path == b) job = j;
    }
    EXPECT_EQ(job.driveRoot, b.substr(0, 3));
    EXPECT_EQ(job.subDir, "sel");
    EXPECT_EQ(job.originKind, 0);
    EXPECT_EQ(job.fromExplorer, 1);
    EXPECT_EQ(job.share, 0);
    EXPECT_EQ(job.selfExtractor, 0);
    EXPECT_EQ(job.compress, 1);
    EXPECT_EQ(job.keepTimes, 1);
    EXPECT_EQ(job.keepExtension, 1);
    EXPECT_EQ(job.deleteOriginal, 0);
    EXPECT_EQ(job.retryCount, 0);
    // Nothing is taken twice.
    EXPECT_EQ(queue_->QueueEncryptRequests(), 0);
    EXPECT_EQ(jobs_.size(), 3u);

    StartQueue();
    Drain();
    EXPECT_TRUE(Exists(Path("a.txt.xnk")));
    EXPECT_TRUE(Exists(Path("sel\\b.doc.wlk")));
    EXPECT_TRUE(Exists(Path("'it''s'.txt.xnk")));
    EXPECT_TRUE(Exists(a));  // delete original is off
    EXPECT_EQ(Rows(-1), 0);
    EXPECT_EQ(Rows(1), 1);
    EXPECT_EQ(LogTexts(), std::vector<std::string>{});
    EXPECT_GE(identity_->begun.load(), 3);
    EXPECT_EQ(identity_->begun.load(), identity_->ended.load());
    EXPECT_TRUE(IsSet(encoderIdle_.get()));
    EXPECT_FALSE(IsSet(batchDone_.get()));
}

// What is refused, skipped or done anyway: each row goes, and only the refusal is logged.
TEST_F(ExplorerQueueTest, ContainersAreRefusedIntermediateZipsSkippedLookAlikesEncrypted) {
    const std::string container = Container("c.txt", "secret", 1);
    const std::string lookAlike = Write("fake.wlk", "not a container");
    const std::string zip = Write("z.qpz", "PK\x03\x04 rest");
    Row(container, "", 0, 1);
    Row(lookAlike, "", 0, 1);
    Row(zip, "", 0, 1);
    StartQueue();
    queue_->QueueEncryptRequests();
    Drain();
    EXPECT_EQ(LogTexts(), std::vector<std::string>{CoderResultMessage(-5, "") + "|" + container});
    EXPECT_TRUE(Exists(Path("fake.wlk.xnk")));
    EXPECT_FALSE(Exists(Path("z.qpz.xnk")));
    EXPECT_EQ(Rows(-1), 0);
}

// Memory that runs out while a row's file is zipped in memory: the file goes by the disk, or
// fails alone with its row when even that finds none; the encoder lives on for the next rows.
TEST_F(ExplorerQueueTest, AFileThatFindsNoMemoryForItsZipFailsAloneAndTheQueueGoesOn) {
    UseLimitedPlainMemory();
    auto identity = std::make_unique<FakeIdentity>();
    identity_ = identity.get();
    ASSERT_TRUE(queue_->Attach(Host(), std::move(identity)));
    flags_["zip_compression"] = 1;
    const std::string bigBytes = Pattern(2u << 20, 41);
    const std::string big = Write("big.bin", bigBytes);
    const std::string a = Write("a.txt", "a bytes");
    // Room for nothing of 512 KiB: neither the archive nor, on the disk, the sample.
    plainMemory_.limit = 512u << 10;
    Row(big, "", 0, 1);
    Row(a, "", 0, 1);
    StartQueue();
    queue_->QueueEncryptRequests();
    Drain();
    EXPECT_EQ(LogTexts(), std::vector<std::string>{CoderResultMessage(coder_code::kZipFailed, "") + "|" + big});
    EXPECT_EQ(Rows(-1), 0);
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.txt", "a.txt.xnk", "big.bin"}));

    // Room for the sample, not for the archive: the same file now goes by the disk.
    plainMemory_.limit = 1536u << 10;
    Row(big, "", 0, 1);
    queue_->QueueEncryptRequests();
    Drain();
    EXPECT_EQ(LogTexts().size(), 1u);
    EXPECT_EQ(Rows(-1), 0);
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.txt", "a.txt.xnk", "big.bin", "big.bin.xnk"}));
    EXPECT_EQ(plainMemory_.unwiped.load(), 0);
    EXPECT_TRUE(IsSet(encoderIdle_.get()));
    const std::string out = Path("out");
    ASSERT_TRUE(CreateDirectoryA(out.c_str(), nullptr));
    ASSERT_EQ(coder_->DecryptToFolder(Path("big.bin.xnk"), out, 0), 1);
    EXPECT_TRUE(ReadFileBytes(out + "\\big.bin") == bigBytes);
}

// A file held open for writing elsewhere is tried twelve times, 500 ms apart, then given up
// with "The encryption failed." and its row deleted. A file queued twice is worked once.
TEST_F(ExplorerQueueTest, BusyFileIsTriedTwelveTimesAndDuplicatesRunOnce) {
    const std::string busy = Write("busy.txt", "held");
    UniqueHandle holder(CreateFileA(busy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    Row(busy, "", 0, 1);
    WorkQueueItem twice;
    twice.path = Write("twice.txt", "once only");
    twice.share = 1;
    twice.keepExtension = 1;
    // The same file queued by another producer first and then from Explorer: worked once, as
    // the Explorer job, whose row goes.
    WorkQueueItem watched;
    watched.path = Write("watched.txt", "both");
    watched.share = 1;
    watched.keepExtension = 1;
    Push(watched);
    Row(watched.path, "", 0, 1);
    queue_->QueueEncryptRequests();
    Push(twice);
    Push(twice);
    const ULONGLONG start = GetTickCount64();
    StartQueue();
    Drain();
    EXPECT_GE(GetTickCount64() - start, 11 * 500u - 100);  // the retries are spaced
    EXPECT_EQ(LogTexts(), std::vector<std::string>{std::string(kEncryptionFailedText) + "|" + busy});
    EXPECT_EQ(Rows(-1), 0);
    EXPECT_FALSE(Exists(Path("busy.txt.xnk")));
    // A job of another producer deletes its original; a second run would have failed to open it.
    EXPECT_TRUE(Exists(Path("twice.txt.xnk")));
    EXPECT_FALSE(Exists(twice.path));
    EXPECT_TRUE(Exists(Path("watched.txt.xnk")));
    EXPECT_TRUE(Exists(watched.path));  // the Explorer job's options: the original stays
}

// A file the user cannot reach is not worked as the process's own account.
TEST_F(ExplorerQueueTest, NothingIsDoneWhenTheUserCannotBeActedAs) {
    const std::string a = Write("a.txt", "data");
    StartQueue();
    identity_->allow = false;
    WorkQueueItem job;
    job.path = a;
    job.fromExplorer = 1;
    job.explorerName = a;
    job.retryCount = kJobMaxRetries + 1;  // the last attempt
    Row(a, "", -1, 1);
    {
        JobQueueLock lock(mutex_.get());
        Push(job);
    }
    Drain();
    EXPECT_FALSE(Exists(Path("a.txt.xnk")));
    EXPECT_EQ(LogTexts(), std::vector<std::string>{std::string(kEncryptionFailedText) + "|" + a});
    EXPECT_EQ(Rows(-1), 0);
}

// The background instance acts only as the owner of the reg.db it works from, the account the
// relay recorded as announcing its data folder: with the handled session's user A and the reg.db
// of user B (logged off), B's row naming A's file is refused and logged, and A's file stays as it
// was; with A's own reg.db the same row is worked.
TEST_F(ExplorerQueueTest, RowsAreWorkedOnlyAsTheOwnerOfTheRegDb) {
    struct Case {
        const char* regDbOwner;
        bool worked;
    };
    std::atomic<int32_t> handled{1};
    std::atomic<uint32_t> sessionChanges{0};
    for (const Case& c : {Case{"B", false}, Case{"A", true}}) {
        SCOPED_TRACE(c.regDbOwner);
        StopQueue();
        stop_ = false;
        ResetEvent(wake_.get());
        Exec("delete from log;");
        const std::string a = Write("a.txt", "A's file");
        queue_ = std::make_unique<CExplorerQueue>(Host().readFlag);
        auto sessions = std::make_unique<NamedSessions>();
        sessions->users = {{1, "A"}};
        auto accounts = std::make_unique<NamedAccounts>(*sessions, c.regDbOwner, Folder());
        ASSERT_TRUE(queue_->Attach(Host(), std::make_unique<SessionUserIdentity>(std::move(sessions), handled,
                                                                                 sessionChanges, std::move(accounts))));
        Row(a, "", 0, 1);
        queue_->QueueEncryptRequests();
        StartQueue();
        Drain();
        StopQueue();
        EXPECT_EQ(Rows(-1), 0);
        EXPECT_EQ(Exists(Path("a.txt.xnk")), c.worked);
        if (c.worked) {
            EXPECT_EQ(LogTexts(), std::vector<std::string>{});
            DeleteFileA(Path("a.txt.xnk").c_str());
        } else {
            EXPECT_EQ(LogTexts(), (std::vector<std::string>{std::string(kNoOwnerSessionText) + "|" + Folder(),
                                                            std::string(kEncryptionFailedText) + "|" + a}));
            EXPECT_EQ(ReadFileBytes(a), "A's file");
        }
    }
}

// A job taken while a decrypt batch runs waits at the back and runs after the batch; its row
// is deleted then. A decrypt request while jobs are queued is ignored and its rows stay.
TEST_F(ExplorerQueueTest, EncryptJobsAndDecryptBatchesStayApart) {
    const std::string a = Write("a.txt", "after the batch");
    Row(a, "", 0, 1);
    Row(Path("x.xnk"), "", 1, -1);
    queue_->QueueEncryptRequests();
    EXPECT_EQ(queue_->StartDecodeBatch(), 0);
    EXPECT_TRUE(IsSet(decoderIdle_.get()));
    EXPECT_EQ(Rows(1), 1);

    ResetEvent(decoderIdle_.get());  // a batch runs
    EXPECT_EQ(queue_->ProcessQueuedJob(jobs_.front()), kJobDecryptBatchRuns);
    ResetEvent(encoderIdle_.get());
    StartQueue();
    // The encoder keeps putting the job back: it never goes idle while the batch runs.
    EXPECT_EQ(WaitForSingleObject(encoderIdle_.get(), 1500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(Exists(Path("a.txt.xnk")));
    EXPECT_EQ(Rows(-1), 1);
    SetEvent(decoderIdle_.get());
    Drain();
    EXPECT_TRUE(Exists(Path("a.txt.xnk")));
    EXPECT_EQ(Rows(-1), 0);
    EXPECT_EQ(LogTexts(), std::vector<std::string>{});
}

// A batch decrypts the selected containers beside themselves, deletes every decrypt row and
// answers each plain file with its error row; then batch done and decoder idle are set.
TEST_F(ExplorerQueueTest, DecryptBatchWorksContainersAndAnswersPlainFiles) {
    const std::string c1 = Container("one.txt", "first plain", 1);
    const std::string c2 = Container("two.txt", "second plain", 0);
    const std::string plain = Write("plain.txt", "plain");
    const std::string upper = c2.substr(0, c2.size() - 4) + ".WLK";
    ASSERT_TRUE(MoveFileA(c2.c_str(), upper.c_str()));
    Row(c1, "", 1, -1);
    Row(upper, "", 1, -1);
    Row(plain, "", 1, -1);
    Row(Path("keep.txt"), "", 0, 1);  // an encrypt row is not the batch's
    ResetEvent(batchDone_.get());  // no encoder runs: nothing else touches it
    {
        // The batch waits on the locked database meanwhile.
        RegDb lock;
        ASSERT_EQ(OpenRegDb(lock, kRegDbFileName), 0);
        ASSERT_EQ(ExecSqlRetry(lock.get(), "begin exclusive transaction;"), 0);
        EXPECT_EQ(queue_->StartDecodeBatch(), 0);
        EXPECT_FALSE(IsSet(decoderIdle_.get()));  // cleared before the batch's thread runs
        EXPECT_EQ(queue_->StartDecodeBatch(), 0); // so a second request starts nothing
        ExecSqlRetry(lock.get(), "end transaction;");
    }
    WaitSet(batchDone_.get());
    WaitSet(decoderIdle_.get());
    queue_->Stop();
    EXPECT_EQ(ReadFileBytes(Path("one.txt")), "first plain");
    EXPECT_EQ(ReadFileBytes(Path("two.txt")), "second plain");
    EXPECT_EQ(Rows(1), 0);
    EXPECT_EQ(Rows(0), 1);
    EXPECT_EQ(LogTexts(), std::vector<std::string>{std::string(kDecryptingNormalFilesText) + "|" + plain});
}

// A selection of plain files only: rows deleted, each answered, batch done left alone.
TEST_F(ExplorerQueueTest, DecryptSelectionOfPlainFilesOnly) {
    const std::string p1 = Write("p1.txt", "a");
    const std::string p2 = Write("p'2.doc", "b");
    Row(p1, "", 1, -1);
    Row(p2, "", 1, -1);
    ResetEvent(batchDone_.get());  // no encoder runs: nothing else touches it
    EXPECT_EQ(queue_->StartDecodeBatch(), 0);
    queue_->Stop();
    EXPECT_TRUE(IsSet(decoderIdle_.get()));
    EXPECT_FALSE(IsSet(batchDone_.get()));
    EXPECT_EQ(Rows(1), 0);
    const std::vector<std::string> logs = LogTexts();
    ASSERT_EQ(logs.size(), 2u);
    for (const std::string& path : {p1, p2}) {
        EXPECT_NE(std::find(logs.begin(), logs.end(), std::string(kDecryptingNormalFilesText) + "|" + path),
                  logs.end());
    }
}

// Self-extractor rows from a selected folder end in one program built at the first idle pass;
// with "delete_org_arch_files" the added files and the emptied selected folder go.
TEST_F(ExplorerQueueTest, SelfExtractorRowsMakeOneProgram) {
    for (int deleteAdded : {0, 1}) {
        SCOPED_TRACE(deleteAdded);
        flags_["delete_org_arch_files"] = deleteAdded;
        const std::string pack = "Pack" + std::to_string(deleteAdded);
        const std::string sel = "sel" + std::to_string(deleteAdded);
        ASSERT_TRUE(EnsureSelfExtractorTable());
        ASSERT_TRUE(SetSelfExtractorPath(dir_));
        ASSERT_TRUE(SetSelfExtractorName(pack));
        CreateDirectoryA(Path(sel).c_str(), nullptr);
        CreateDirectoryA(Path(sel + "\\sub").c_str(), nullptr);
        const std::string a = Write(sel + "\\a.txt", Pattern(2000, 3));
        const std::string b = Write(sel + "\\sub\\b.txt", Pattern(3000, 4));
        Row(a, sel, 0, 2);
        Row(b, sel + "\\sub", 0, 2);
        if (deleteAdded == 0) StartQueue();
        queue_->QueueEncryptRequests();
        Drain();  // the build is finished at the idle pass after the last job
        EXPECT_TRUE(Exists(Path(pack + ".exe")));
        EXPECT_FALSE(Exists(Path(pack + ".qpz")));
        EXPECT_EQ(Rows(-1), 0);
        EXPECT_EQ(Exists(Path(sel)), deleteAdded == 0);
        EXPECT_EQ(Exists(a), deleteAdded == 0);
        StubUnpack r = UnpackWithStub(Path(pack + ".exe"), kSelfExtractorPassword);
        EXPECT_EQ(r.names, (std::vector<std::string>{sel + "\\", sel + "\\a.txt", sel + "\\sub\\",
                                                     sel + "\\sub\\b.txt"}))
            << r.texts;
        EXPECT_EQ(LogTexts(), std::vector<std::string>{});
    }
}

// A file goes into a self-extractor only where the program can give it back, since the added
// files are deleted once it exists. Rows whose entry the stub could not write even below a folder
// as short as "C:\\x" are refused: one error row names the file, which stays, and a build left
// with nothing makes no program. A deep folder that fits is built; below a longer chosen folder
// the stub then writes what fits and names the file it cannot write.
TEST_F(ExplorerQueueTest, SelfExtractorRowsTheProgramCouldNotGiveBackKeepTheirFiles) {
    ASSERT_TRUE(EnsureSelfExtractorTable());
    ASSERT_TRUE(SetSelfExtractorPath(dir_));
    flags_["delete_org_arch_files"] = 1;
    StartQueue();
    // The chosen folder of the run that gets everything back, and a legal folder that fills the
    // path up to the stub's limit below it.
    char shortFolder[32];
    std::snprintf(shortFolder, sizeof shortFolder, "C:\\q%lx", static_cast<unsigned long>(GetCurrentProcessId()));
    ASSERT_TRUE(CreateDirectoryA(shortFolder, nullptr));
    struct RemovedAtEnd {
        const char* folder;
        ~RemovedAtEnd() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } removedAtEnd{shortFolder};
    // shortFolder\sub_dir\Deep4deep.txt (the fourth build's file) is kMaxEntryPathBytes long.
    const size_t subDirLength = kMaxEntryPathBytes - std::strlen(shortFolder) - 2 - std::strlen("Deep4deep.txt");
    const std::string legalDeep = std::string(120, 'd') + "\\" + std::string(subDirLength - 121, 'e');
    const std::string sfxFailed = CoderResultMessage(coder_code::kSelfExtractorFailed, "");

    struct Case {
        const char* what;
        std::string subDir;
        bool refused;
    };
    const Case cases[] = {
        {"long-path prefix", "\\\\?\\C:\\x", true},
        {"a folder name of 300 characters", std::string(300, 'f'), true},
        {"200 + 60 characters of folders", std::string(200, 'a') + "\\" + std::string(60, 'b'), true},
        {"a legal deep folder", legalDeep, false},
    };
    int build = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pack = "Deep" + std::to_string(++build);
        ASSERT_TRUE(SetSelfExtractorName(pack));
        const std::string deep = Write(pack + "deep.txt", "the bytes of " + pack);
        const std::string kept = ReadFileBytes(deep);
        const size_t logsBefore = LogTexts().size();
        Row(deep, c.subDir, 0, 2);
        // Beside the legal one, a file that fits below any folder.
        const std::string plain = c.refused ? std::string() : Write(pack + "plain.txt", "plain bytes");
        if (!c.refused) Row(plain, "", 0, 2);
        queue_->QueueEncryptRequests();
        Drain();
        EXPECT_EQ(QueryInt("select count(*) from explorer;"), 0);
        std::vector<std::string> logs = LogTexts();
        logs.erase(logs.begin(), logs.begin() + static_cast<std::ptrdiff_t>(logsBefore));
        EXPECT_FALSE(Exists(Path(pack + ".qpz")));
        if (c.refused) {
            EXPECT_EQ(logs, std::vector<std::string>{sfxFailed + "|" + deep});
            EXPECT_EQ(ReadFileBytes(deep), kept);
            EXPECT_FALSE(Exists(Path(pack + ".exe")));
            continue;
        }
        EXPECT_EQ(logs, std::vector<std::string>{});
        EXPECT_FALSE(Exists(deep));
        EXPECT_FALSE(Exists(plain));
        ASSERT_TRUE(Exists(Path(pack + ".exe")));
        const std::string deepEntry = c.subDir + "\\" + pack + "deep.txt";
        StubUnpack everything = UnpackWithStub(Path(pack + ".exe"), kSelfExtractorPassword, shortFolder);
        EXPECT_EQ(everything.extract, 1);
        EXPECT_EQ(everything.texts, "");
        EXPECT_EQ(everything.files[deepEntry], kept);
        EXPECT_EQ(everything.files[pack + "plain.txt"], "plain bytes");
        // The test's own folder is longer than the short one.
        StubUnpack part = UnpackWithStub(Path(pack + ".exe"), kSelfExtractorPassword);
        EXPECT_EQ(part.extract, 1);
        EXPECT_EQ(part.names, std::vector<std::string>{pack + "plain.txt"});
        EXPECT_NE(part.texts.find(deepEntry), std::string::npos) << part.texts;
    }
}

// At the program's end a build still open goes with its ZIP file while the coder that holds the
// file still exists: no program is made, every file stays where it was, and the build is told as
// not made.
TEST_F(ExplorerQueueTest, ABuildOpenAtTheEndGoesWithItsZipFile) {
    ASSERT_TRUE(EnsureSelfExtractorTable());
    ASSERT_TRUE(SetSelfExtractorPath(dir_));
    ASSERT_TRUE(SetSelfExtractorName("Late"));
    const std::string small = Write("small.txt", "small bytes");
    const std::string big = Write("big.bin", Pattern(64000000, 5));
    Row(small, "", 0, 2);
    Row(big, "", 0, 2);
    StartQueue();
    queue_->QueueEncryptRequests();
    // The build is open once its ZIP file exists; the large file is being added then.
    const DWORD start = GetTickCount();
    while (!Exists(Path("Late.qpz")) && GetTickCount() - start < kEventBoundMs) Sleep(5);
    ASSERT_TRUE(Exists(Path("Late.qpz")));

    coder_->Codec().RaiseStop();
    StopQueue();
    coder_->Codec().LowerStop();
    EXPECT_FALSE(Exists(Path("Late.qpz")));
    EXPECT_FALSE(Exists(Path("Late.exe")));
    EXPECT_TRUE(Exists(small));
    EXPECT_TRUE(Exists(big));
    EXPECT_EQ(QueryInt("select count(*) from explorer where file_name like '*%';"), 0); // bookkeeping rows
    const std::string notMade = CoderResultMessage(coder_code::kSelfExtractorFailed, "") + "|" + dir_;
    EXPECT_EQ(LogTexts(), std::vector<std::string>{notMade});
}

// Rows that cannot be worked as they stand: each is refused with one error row naming its file,
// or worked; either way it goes, so Zelmor's progress ends. A refused file is left untouched.
TEST_F(ExplorerQueueTest, HostileRowsAreWorkedOrRefusedAndAlwaysGo) {
    ASSERT_TRUE(EnsureSelfExtractorTable());
    flags_["delete_org_arch_files"] = 1;
    CreateDirectoryA(Path("victim").c_str(), nullptr); // an unrelated empty tree
    CreateDirectoryA(Path("victim\\inner").c_str(), nullptr);
    CreateDirectoryA(Path("sel").c_str(), nullptr);
    StartQueue();
    const std::string noPath = CoderResultMessage(coder_code::kNoPath, "");
    const std::string cannotOpen = CoderResultMessage(coder_code::kCannotOpen, "");
    const std::string sfxFailed = CoderResultMessage(coder_code::kSelfExtractorFailed, "");

    struct Case {
        const char* what;
        std::string file;                                     // the selected file
        std::function<void(const std::string& file)> insert; // its row
        int mode;                                             // 0 encrypt, 1 decrypt request
        std::string sfxFolder, sfxName;                       // table selfextractor, for share 2
        std::string log;                                      // the error row's text, or none
        std::string made;                                     // what the work wrote, or none
    };
    const std::string container = Container("sealed.txt", "sealed", 1);
    const std::vector<Case> cases = {
        {"name with an embedded NUL", Write("embedded.txt", "data"),
         [this](const std::string& f) { Row(f + std::string("\0.txt", 5), "", 0, 1); }, 0, "", "", noPath, ""},
        {"name stored as a BLOB", Write("blob.txt", "data"),
         [this](const std::string& f) { Exec("insert into explorer values(cast(? as blob), '', 0, 1);", {f}); }, 0,
         "", "", noPath, ""},
        {"decrypt name with an embedded NUL", container,
         [this](const std::string& f) { Row(f + std::string("\0x", 2), "", 1, -1); }, 1, "", "", cannotOpen, ""},
        {"decrypt name without a backslash", "nosep.xnk", [this](const std::string& f) { Row(f, "", 1, -1); }, 1, "",
         "", cannotOpen, ""},
        {"self-extractor named CON", Write("device.txt", "data"), [this](const std::string& f) { Row(f, "", 0, 2); }, 0,
         dir_, "CON", sfxFailed, ""},
        {"self-extractor without a name", Write("noname.txt", "data"),
         [this](const std::string& f) { Row(f, "", 0, 2); }, 0, dir_, "", sfxFailed, ""},
        {"self-extractor into a missing folder", Write("nofolder.txt", "data"),
         [this](const std::string& f) { Row(f, "", 0, 2); }, 0, Path("missing"), "Pack", sfxFailed, ""},
        {"sub_dir naming an unrelated folder", Write("sel\\mine.txt", "data"),
         [this](const std::string& f) { Row(f, "victim\\inner", 0, 2); }, 0, dir_, "Packed", "", Path("Packed.exe")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SetSelfExtractorPath(c.sfxFolder.empty() ? dir_ : c.sfxFolder));
        ASSERT_TRUE(SetSelfExtractorName(c.sfxName));
        const size_t logsBefore = LogTexts().size();
        const std::string before = ReadFileBytes(c.file);
        c.insert(c.file);
        if (c.mode == 0) {
            queue_->QueueEncryptRequests();
            Drain();
        } else {
            EXPECT_EQ(queue_->StartDecodeBatch(), 0);
            WaitSet(decoderIdle_.get());
        }
        EXPECT_EQ(QueryInt("select count(*) from explorer;"), 0);
        std::vector<std::string> logs = LogTexts();
        logs.erase(logs.begin(), logs.begin() + static_cast<std::ptrdiff_t>(logsBefore));
        EXPECT_EQ(logs, c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log + "|" + c.file});
        if (c.made.empty()) {
            EXPECT_EQ(ReadFileBytes(c.file), before); // neither encrypted nor decrypted
            EXPECT_FALSE(Exists(c.file + ".xnk"));
        } else {
            EXPECT_TRUE(Exists(c.made));
        }
    }
    EXPECT_FALSE(Exists(Path("sealed.txt")));
    EXPECT_TRUE(Exists(Path("victim\\inner"))); // only folders below the file's own first folder may go
}

}  // namespace

namespace {

// The rows of ended jobs are deleted in batches on one connection: each eraser deletes exactly
// the rows it was given, in its own mode, whether it deletes them before a long job, when the
// queue runs empty or when it goes; the connection it keeps does not hold other writers off.
TEST_F(ExplorerQueueTest, RowEraserDeletesTheNotedRowsOfItsKindOnly) {
    Row("C:\\a.txt", "", -1, 1);
    Row("C:\\it's.txt", "", -1, 1);
    Row("C:\\waiting.txt", "", 0, 1);
    Row("C:\\b.wlk", "", 1, -1);
    Row("C:\\c.wlk", "", 1, -1);
    {
        ExplorerRowEraser taken(ExplorerRowEraser::Kind::TakenEncrypt);
        taken.Erase("C:\\a.txt");
        taken.Erase("C:\\waiting.txt"); // not taken: stays
        taken.Erase("C:\\b.wlk");       // a decrypt row: stays
        taken.DeleteNoted();
        EXPECT_EQ(Rows(-1), 1);
        // Another connection writes between two batches.
        Row("C:\\late.txt", "", -1, 1);
        taken.Erase("C:\\it's.txt");
        taken.Erase("C:\\late.txt");
    }
    EXPECT_EQ(Rows(-1), 0);
    EXPECT_EQ(Rows(0), 1);
    EXPECT_EQ(Rows(1), 2);

    ExplorerRowEraser decrypt(ExplorerRowEraser::Kind::Decrypt);
    decrypt.Erase("C:\\b.wlk");
    decrypt.Flush();
    EXPECT_EQ(QueryInt("select count(*) from explorer where file_name = 'C:\\c.wlk';"), 1);
    EXPECT_EQ(Rows(1), 1);
    EXPECT_EQ(Rows(0), 1);
}

} // namespace
