#include "settings/regdb/shared_transaction.h"

#include "settings/regdb/regdb.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Process-wide state of the shared transaction. The lock guards every field; the connection
// itself is used only by the owner thread, never under the lock.
struct SharedState {
    std::mutex lock;
    sqlite3* db = nullptr;
    bool beginning = false; // the owner is opening it
    std::thread::id owner;
    std::vector<void (*)()> afterCommit;
};

SharedState& State() {
    static SharedState state;
    return state;
}

bool CallerOwns(const SharedState& state) {
    return (state.db || state.beginning) && state.owner == std::this_thread::get_id();
}

} // namespace

bool BeginSharedTransaction(const char* fileName) {
    SharedState& state = State();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.db || state.beginning) {
            return true;
        }
        state.beginning = true;
        state.owner = std::this_thread::get_id();
    }
    RegDb db;
    bool opened = OpenRegDbForCreate(db, fileName) == SQLITE_OK &&
                  ExecSqlRetry(db.get(), "begin immediate transaction;") == SQLITE_OK;
    std::lock_guard<std::mutex> guard(state.lock);
    state.beginning = false;
    if (!opened) {
        return false; // db closes the connection it may hold
    }
    state.db = db.Release();
    return true;
}

bool EndSharedTransaction() {
    SharedState& state = State();
    sqlite3* db = nullptr;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (!state.db || state.owner != std::this_thread::get_id()) {
            return false;
        }
        db = state.db;
    }
    const bool committed = ExecSqlRetry(db, "end transaction;") == SQLITE_OK;
    // Some failed commits roll back by themselves; a connection left without its transaction
    // must not stay shared, or every later begin would find a transaction that is not there.
    if (!committed && !sqlite3_get_autocommit(db)) {
        return false;
    }
    if (sqlite3_close(db) != SQLITE_OK) {
        return false;
    }
    std::vector<void (*)()> actions;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.db = nullptr;
        actions.swap(state.afterCommit);
    }
    if (committed) {
        for (auto action : actions) {
            action();
        }
    }
    return committed;
}

bool FinishSharedTransaction() {
    constexpr int kCommitAttempts = 3;
    for (int attempt = 0; attempt < kCommitAttempts; ++attempt) {
        if (SharedTransactionDb() == nullptr) {
            return attempt == 0; // none to end, or a failed commit closed it (rolled back)
        }
        if (EndSharedTransaction()) {
            return true;
        }
    }
    SharedState& state = State();
    sqlite3* db = SharedTransactionDb();
    if (db == nullptr) {
        return false;
    }
    sqlite3_exec(db, "rollback transaction;", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    std::lock_guard<std::mutex> guard(state.lock);
    state.db = nullptr;
    state.afterCommit.clear();
    return false;
}

sqlite3* SharedTransactionDb() {
    SharedState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return (state.db && state.owner == std::this_thread::get_id()) ? state.db : nullptr;
}

void RunAfterSharedCommit(void (*action)()) {
    SharedState& state = State();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (CallerOwns(state)) {
            if (std::find(state.afterCommit.begin(), state.afterCommit.end(), action) ==
                state.afterCommit.end()) {
                state.afterCommit.push_back(action);
            }
            return;
        }
    }
    action();
}
