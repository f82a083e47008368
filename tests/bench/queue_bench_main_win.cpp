// The Explorer queue end to end in one process: small files put into the explorer table as the
// context menu does, the encode event relayed in rounds as the service poller relays it, and the
// background instance's queue encrypting them as the session's user, in several runs. Prints
// files per second beside copying the same files with CopyFile into the same folder in the same
// run, best and median, and the delay from the event to the rows being taken and to the first
// container. The rows are counted at the progress window's rate while the queue works.
//
//   queue_bench [--files N] [--file-size KiB] [--repeat N] [--dir folder]

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/coder/file_coder.h"
#include "app/queue/explorer_queue_win.h"
#include "app/queue/explorer_rows.h"
#include "app/queue/session_user_identity_win.h"
#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "common/session/token_user.h"
#include "common/session/win32_session_source.h"
#include "settings/folder/regdb_announcer.h"
#include "settings/folder/regdb_folder.h"
#include "settings/regdb/regdb.h"
#include "settings/regdb/schema.h"
#include "tests/bench/bench_coder_context.h"
#include "tests/bench/bench_files.h"
#include "tests/bench/bench_platform.h"

namespace {

// SHA-256 of "bench-password".
constexpr char kDigest[] = "6d397920601179bfee73d0f5b09eae83563dcf88d710a757ebaf6fdceef5196d";
// The service poller's round: an Explorer event waits at most this long to be relayed.
constexpr DWORD kRelayRoundMs = 500;
// The progress window's rate of counting the rows.
constexpr DWORD kProgressPollMs = 300;

struct Options {
    int files = 1000;
    uint64_t fileKiB = 4;
    int repeat = 3;
    std::string folder = TempFolder();
};

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--files" && hasValue) {
            o->files = std::atoi(argv[++i]);
        } else if (a == "--file-size" && hasValue) {
            o->fileKiB = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--repeat" && hasValue) {
            o->repeat = std::atoi(argv[++i]);
        } else if (a == "--dir" && hasValue) {
            o->folder = argv[++i];
            const char last = o->folder.empty() ? '\0' : o->folder.back();
            if (last != '/' && last != '\\') o->folder += '\\';
        } else {
            return false;
        }
    }
    return o->files > 0 && o->fileKiB > 0 && o->repeat > 0;
}


int64_t RowsLeft() {
    RegDb db;
    int64_t count = -1;
    bool found = false;
    if (OpenRegDb(db, kRegDbFileName) == 0) QueryLastInt(db.get(), "select count(*) from explorer;", {}, count, found);
    return count;
}

// The context menu's rows: one transaction, one row per file in the given mode.
bool InsertRows(const std::vector<std::string>& files, int mode = 0) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != 0 || ExecSqlRetry(db.get(), "begin immediate transaction;") != 0) return false;
    for (const std::string& file : files) {
        if (ExecSqlRetry(db.get(), "insert into explorer values(?, '', ?, 1);", {file, mode}) != 0) return false;
    }
    return ExecSqlRetry(db.get(), "end transaction;") == 0;
}

// The time the encoder spends on deleting one taken row (the rows exist): as it deletes them
// after its jobs (`batched`), or each on a connection and transaction of its own. -1 when the
// rows could not be made or were not all deleted.
double RowDeletionMs(const std::vector<std::string>& files, int count, bool batched) {
    const std::vector<std::string> names(files.begin(), files.begin() + std::min<size_t>(files.size(), count));
    if (!InsertRows(names, -1)) return -1;
    const BenchClock::time_point start = BenchClock::now();
    {
        ExplorerRowEraser eraser(ExplorerRowEraser::Kind::TakenEncrypt);
        for (const std::string& name : names) {
            eraser.Erase(name);
            if (!batched) eraser.Flush();
        }
    }
    const double ms = SecondsSince(start) * 1000 / static_cast<double>(names.size());
    return RowsLeft() == 0 ? ms : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Best(const std::vector<double>& values) { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The relay's record in a machine key of the bench's own: the process's user (the session's under
// Wine) announced the bench's data folder.
constexpr char kBenchRelayKey[] = "SOFTWARE\\Kestrovan\\QueueBench";

bool RecordAnnouncer(const std::string& folder) {
    UniqueHandle token;
    std::vector<BYTE> user;
    std::string sid;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()) || !ReadTokenUser(token.get(), user) ||
        !SidText(TokenUserSid(user), sid)) {
        return false;
    }
    const std::string record = AnnouncerRecord(sid, folder);
    UniqueRegKey key;
    return RegCreateKeyExA(HKEY_LOCAL_MACHINE, kBenchRelayKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                           key.put(), nullptr) == ERROR_SUCCESS &&
           RegSetValueExA(key.get(), kRegDbAnnouncerValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(record.c_str()),
                          static_cast<DWORD>(record.size() + 1)) == ERROR_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        std::fprintf(stderr, "usage: queue_bench [--files N] [--file-size KiB] [--repeat N] [--dir folder]\n");
        return 2;
    }
    const std::string root = o.folder + "queue-bench\\";
    const std::string source = root + "files\\";
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA(source.c_str(), nullptr);
    ShellRegDbFolder dataFolder(root.substr(0, root.size() - 1));
    SetRegDbFolderSource(&dataFolder);
    DeleteFileA((root + kRegDbFileName).c_str());
    RegDb created;
    if (OpenRegDbForCreate(created, kRegDbFileName) != 0 || ExecSqlRetry(created.get(), kExplorerTableSql) != 0 ||
        ExecSqlRetry(created.get(), kLogTableSql) != 0) {
        std::fprintf(stderr, "cannot make reg.db in %s\n", root.c_str());
        return 1;
    }
    created.Close();
    if (!RecordAnnouncer(root.substr(0, root.size() - 1))) {
        std::fprintf(stderr, "cannot record the announcer\n");
        return 1;
    }

    std::vector<std::string> files;
    for (int i = 0; i < o.files; ++i) {
        files.push_back(source + "f" + std::to_string(i) + ".txt");
        DeleteFileA((files.back() + ".xnk").c_str());
        if (!WriteBenchFile(files.back(), o.fileKiB << 10, static_cast<uint64_t>(i) + 2)) {
            std::fprintf(stderr, "cannot write %s\n", files.back().c_str());
            return 1;
        }
    }

    // The background instance's side: its coder, job queue and events, the queue acting as the
    // session's user as in the program.
    BenchCoderContext context(kDigest);
    CFileCoder coder(context);
    // The key-update event stays clear, as in the background instance after its reset: the key
    // is loaded once.
    UniqueHandle keyUpdate(CreateEventA(nullptr, TRUE, FALSE, KESTROVAN_NOTIFY_KEY_UPDATE));
    ResetEvent(keyUpdate.get());
    WorkQueue jobs;
    std::atomic<bool> stop{false};
    UniqueHandle mutex(CreateMutexA(nullptr, FALSE, nullptr));
    UniqueHandle wake(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle decoderIdle(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    UniqueHandle encoderIdle(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    UniqueHandle batchDone(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    UniqueHandle encodeMenu(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int32_t> lastHandled{-1};
    std::atomic<uint32_t> sessionChanges{0};
    auto identity = std::make_unique<SessionUserIdentity>(std::make_unique<Win32SessionSource>(), lastHandled,
                                                          sessionChanges,
                                                          std::make_unique<Win32AccountResolver>(kBenchRelayKey));
    const bool asUser = identity->Begin();
    if (asUser) identity->End();
    QueueHost host;
    host.coder = &coder;
    host.jobs = &jobs;
    host.queueMutex = mutex.get();
    host.wakeEvent = wake.get();
    host.decoderIdle = decoderIdle.get();
    host.encoderIdle = encoderIdle.get();
    host.batchDone = batchDone.get();
    host.stopRequested = [&stop] { return stop.load(); };
    host.readFlag = [](const FlagKey& key) { return key.defaultValue; };
    CExplorerQueue queue(nullptr);
    if (!queue.Attach(host, asUser ? std::move(identity) : nullptr) || !queue.StartEncoderThread()) return 1;

    std::vector<double> copyRuns, queueRuns, ratios, takenRatios, takenRuns, firstRuns;
    int written = 0;
    int64_t left = 0;
    for (int run = 0; run < o.repeat; ++run) {
        // The copies go into the folder the containers go to, and leave it again before the
        // queue runs: both write beside as many files.
        const BenchClock::time_point copyStart = BenchClock::now();
        for (int i = 0; i < o.files; ++i) {
            if (!CopyFileA(files[i].c_str(), (files[i] + ".cpy").c_str(), FALSE)) return 1;
        }
        const double copySeconds = SecondsSince(copyStart);
        for (const std::string& file : files) DeleteFileA((file + ".cpy").c_str());

        if (!InsertRows(files)) {
            std::fprintf(stderr, "cannot insert the rows\n");
            return 1;
        }
        // The poller's rounds, on a thread of their own as in the program: the relay lands in the
        // main window's handler, which runs the queue's 0x406 work. The encoder clears its idle
        // event when it takes a job and sets it again only once the queue has run empty and the
        // rows of its jobs are gone.
        std::atomic<double> takenAt{0};
        const BenchClock::time_point eventTime = BenchClock::now() + std::chrono::milliseconds(kRelayRoundMs / 3);
        auto relay = [&]() {
            for (int round = 0; round < 40 && !stop; ++round) {
                Sleep(kRelayRoundMs);
                if (WaitForSingleObject(encodeMenu.get(), 0) != WAIT_OBJECT_0) continue;
                ResetEvent(encodeMenu.get());
                queue.QueueEncryptRequests();
                takenAt = SecondsSince(eventTime);
                return;
            }
        };
        std::thread relayThread(relay);
        while (BenchClock::now() < eventTime) Sleep(1);
        const BenchClock::time_point start = BenchClock::now();
        SetEvent(encodeMenu.get());
        // The encoder's first job shows on its event (no file or database is touched for it); the
        // first container is looked for only every 20 ms, for a lookup costs the folder's files.
        const std::string firstOutput = files[0] + ".xnk";
        double startedAt = 0, firstAt = 0;
        for (int tick = 0; (startedAt == 0 || firstAt == 0) && SecondsSince(start) < 60; ++tick) {
            if (startedAt == 0 && takenAt > 0 && WaitForSingleObject(encoderIdle.get(), 0) == WAIT_TIMEOUT) {
                startedAt = SecondsSince(start);
            }
            if (firstAt == 0 && tick % 20 == 0 && Exists(firstOutput)) firstAt = SecondsSince(start);
            Sleep(1);
        }
        relayThread.join();
        // Watched as the progress window watches: the rows counted at its own rate.
        while (WaitForSingleObject(encoderIdle.get(), kProgressPollMs) == WAIT_TIMEOUT && SecondsSince(start) < 600) {
            RowsLeft();
        }
        const double allAt = SecondsSince(start);
        left = RowsLeft();
        written = 0;
        for (const std::string& file : files) written += Exists(file + ".xnk") ? 1 : 0;
        for (const std::string& file : files) DeleteFileA((file + ".xnk").c_str());
        const double fromTaken = allAt - takenAt;
        const double fromFirstJob = allAt - startedAt;
        if (written != o.files || left != 0 || fromTaken <= 0 || startedAt == 0) break;
        copyRuns.push_back(copySeconds);
        queueRuns.push_back(fromFirstJob);
        ratios.push_back(fromFirstJob / copySeconds);
        takenRatios.push_back(fromTaken / copySeconds);
        takenRuns.push_back(takenAt);
        firstRuns.push_back(firstAt);
    }
    stop = true;
    SetEvent(wake.get());
    queue.Stop();

    std::printf("%d files of %llu KiB through the explorer table, options at their defaults (ZIP compression "
                "on; acting as the session's user: %s), %d runs (best and median)\n",
                o.files, static_cast<unsigned long long>(o.fileKiB), asUser ? "yes" : "no, the process's own account",
                o.repeat);
    std::printf("  containers written        %8d  (rows left %lld)\n", written, static_cast<long long>(left));
    if (static_cast<int>(queueRuns.size()) != o.repeat) {
        std::fprintf(stderr, "a run did not complete\n");
        return 1;
    }
    std::printf("  queue                     %8.0f files/s best, %8.0f median  (from its first job)\n",
                o.files / Best(queueRuns), o.files / Median(queueRuns));
    std::printf("  CopyFile                  %8.0f files/s best, %8.0f median\n", o.files / Best(copyRuns),
                o.files / Median(copyRuns));
    std::printf("  queue / copy              best %5.2f, median %5.2f  (from its first job; aim: at most 5)\n",
                Best(ratios), Median(ratios));
    std::printf("  queue / copy              best %5.2f, median %5.2f  (from the rows taken, with the idle encoder's "
                "re-test)\n",
                Best(takenRatios), Median(takenRatios));
    std::printf("  event to rows taken       %8.0f ms median  (relayed in rounds of %lu ms)\n", Median(takenRuns) * 1000,
                static_cast<unsigned long>(kRelayRoundMs));
    std::printf("  event to first container  %8.0f ms median  (the idle encoder re-tests every %lu ms)\n",
                Median(firstRuns) * 1000, static_cast<unsigned long>(kEncoderIdleWaitMs));

    // Where a job's time goes beside the coder: the row's deletion and taking the user's token.
    constexpr int kParts = 200;
    const double deleteMs = RowDeletionMs(files, kParts, true);
    const double deleteAloneMs = RowDeletionMs(files, kParts, false);
    // The identity looks the token up on its first job and again only when the announcement or
    // the sessions change.
    SessionUserIdentity tokenIdentity(std::make_unique<Win32SessionSource>(), lastHandled, sessionChanges,
                                      std::make_unique<Win32AccountResolver>(kBenchRelayKey));
    const BenchClock::time_point lookupStart = BenchClock::now();
    if (tokenIdentity.Begin()) tokenIdentity.End();
    const double lookupMs = SecondsSince(lookupStart) * 1000;
    const BenchClock::time_point tokenStart = BenchClock::now();
    for (int i = 0; i < kParts; ++i) {
        if (tokenIdentity.Begin()) tokenIdentity.End();
    }
    const double tokenMs = SecondsSince(tokenStart) * 1000 / kParts;
    std::printf("  per job: row deletion %.2f ms (%.2f ms on a connection of its own), acting as the user %.2f ms "
                "(its token looked up once: %.2f ms)\n",
                deleteMs, deleteAloneMs, tokenMs, lookupMs);

    for (const std::string& file : files) DeleteFileA(file.c_str());
    RemoveDirectoryA(source.c_str());
    SetRegDbFolderSource(nullptr);
    DeleteFileA((root + kRegDbFileName).c_str());
    RemoveDirectoryA(root.c_str());
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kBenchRelayKey, KEY_WOW64_32KEY, 0);
    return deleteMs >= 0 && deleteAloneMs >= 0 ? 0 : 1;
}
