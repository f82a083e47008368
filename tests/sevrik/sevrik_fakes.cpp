/*
 * Replaces the application's components with fakes that do no real work, note most calls as text
 * in one shared log, and answer with values the test sets on the Fakes object. The Fakes
 * constructor installs them, and each keeps a reference back to that object, so it has to outlive
 * their use. Log entries are a prefix, a method name and sometimes an argument after a colon, and
 * tests look them up by the whole string. The call log and the recorded message boxes have their
 * own locks and condition variables, so a test can wait for something done on another thread.
 */
#include "sevrik_fakes.h"

#include <algorithm>
#include <chrono>
#include <memory>

// The lock is released before the notification, so a woken waiter does not run straight into a
// held mutex. All waiters are woken because each may be waiting for a different entry.
void CallLog::Add(const std::string& call) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(call);
    }
    m_added.notify_all();
}

// Returns a copy taken under the lock, so the caller can walk it while other threads go on
// logging.
std::vector<std::string> CallLog::Calls() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
}

// Compares whole entries: "secured.Load" does not match "secured.Load:1".
bool CallLog::Contains(const std::string& call) {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::find(m_calls.begin(), m_calls.end(), call) != m_calls.end();
}

// The log is checked before the first wait, so an entry added earlier returns true at once. To
// wait for a new occurrence, call Clear() before triggering it. Returns false if the entry is
// still absent at the timeout.
bool CallLog::WaitFor(const std::string& call, DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_added.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::find(m_calls.begin(), m_calls.end(), call) != m_calls.end();
    });
}

void CallLog::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.clear();
}

// Shows nothing and does not wait for a user: it records the box, wakes WaitForBox() and returns
// the preset answer.
int TestApp::DoMessageBox(const char* text, UINT type) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_boxes.push_back({text, type});
    }
    m_shown.notify_all();
    return answer.load();
}

std::vector<RecordedBox> TestApp::Boxes() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_boxes;
}

// Satisfied by a box already in the list, so it does not wait for the next one when an earlier one
// is there.
bool TestApp::WaitForBox(DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_shown.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_boxes.empty(); });
}

namespace {

class FakePolicy : public IPolicyChannel {
public:
    explicit FakePolicy(Fakes& f) : f(f) {}
    void Open() override { f.log.Add("policy.Open"); }
    void Close() override { f.log.Add("policy.Close"); }
    Fakes& f;
};

class FakeSession : public ISessionIdentity {
public:
    explicit FakeSession(Fakes& f) : f(f) {}
    int CreateMapping() override {
        f.log.Add("session.CreateMapping");
        return 1;
    }
    int Publish() override {
        f.log.Add("session.Publish");
        return 1;
    }
    // Neither this query nor GetSessionSuffix() is logged, so a test cannot look for them in the
    // log.
    bool IsUserInstanceAlive() override { return true; }
    std::string GetSessionSuffix() override { return f.sessionTag; }
    // Logs the number of prefixes, not their text: a set of two gives
    // "session.DeleteSessionEntries:2".
    int DeleteSessionEntries(const std::set<std::string>& prefixes) override {
        f.log.Add("session.DeleteSessionEntries:" + std::to_string(prefixes.size()));
        return 1;
    }
    Fakes& f;
};

// The start calls create no thread; they only leave an entry, which makes the order of starts and
// stops visible in the log.
class FakeServiceLink : public IServiceLink {
public:
    explicit FakeServiceLink(Fakes& f) : f(f) {}
    void StartPoller(CChromletDlg&) override { f.log.Add("service.StartPoller"); }
    void StopPoller() override { f.log.Add("service.StopPoller"); }
    void StartLogonHandshake(CChromletDlg&) override { f.log.Add("service.StartLogonHandshake"); }
    Fakes& f;
};

class FakeQueue : public IExplorerQueue {
public:
    explicit FakeQueue(Fakes& f) : f(f) {}
    void StartEncoder(CChromletDlg&) override { f.log.Add("queue.StartEncoder"); }
    // handlerResult is one value shared by both handlers here and the two in FakeWatched, so
    // setting it changes the answer of all four.
    LRESULT QueueEncryptRequests() override {
        f.log.Add("queue.QueueEncryptRequests");
        return f.handlerResult;
    }
    LRESULT StartDecodeBatch() override {
        f.log.Add("queue.StartDecodeBatch");
        return f.handlerResult;
    }
    void ClearJobs() override { f.log.Add("queue.ClearJobs"); }
    void Stop() override { f.log.Add("queue.Stop"); }
    Fakes& f;
};

class FakeCopies : public IOpenedCopies {
public:
    explicit FakeCopies(Fakes& f) : f(f) {}
    std::string WorkFolder() override {
        f.log.Add("copies.WorkFolder");
        return f.workFolder;
    }
    bool AnyCopyOpen() override { return f.anyCopyOpen; }
    void SyncAndCleanUp() override { f.log.Add("copies.SyncAndCleanUp"); }
    CopyAtExit ReencryptIfChanged(const std::string& copy) override {
        // Keeps what follows the last backslash: "C:\\work\\a.txt" becomes "a.txt". Without a
        // backslash, find_last_of gives npos, adding 1 wraps to 0, and the whole string is kept.
        const std::string name = copy.substr(copy.find_last_of('\\') + 1);
        f.log.Add("copies.Reencrypt:" + name);
        // A copy runs: the hook may clear or replace the stored one while it runs.
        if (const std::function<void()> hook = f.whileReencrypting) hook();
        // Both sets are read after the hook has run, so the hook can still change the result. A
        // name in both sets counts as foreign, and a name in neither gives Delete.
        if (f.foreignCopies.count(name) != 0) return CopyAtExit::KeepForeign;
        return f.stuckCopies.count(name) == 0 ? CopyAtExit::Delete : CopyAtExit::KeepChanged;
    }
    // The path is kept apart from the log entry, and a second request overwrites the first.
    void OpenRequestedFile(const std::string& path) override {
        f.log.Add("copies.OpenRequestedFile");
        f.lastOpenedPath = path;
    }
    void Stop() override { f.log.Add("copies.Stop"); }
    void FreeTrackingRecords() override { f.log.Add("copies.FreeTrackingRecords"); }
    Fakes& f;
};

class FakeDrop : public IDropHandler {
public:
    explicit FakeDrop(Fakes& f) : f(f) {}
    void OnDropFiles(CChromletDlg&, HDROP drop) override {
        // The index 0xFFFFFFFF asks for the number of dropped files. It has to be read before
        // DragFinish frees the handle, which the caller may not use afterwards.
        f.log.Add("drop.Files:" + std::to_string(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0)));
        DragFinish(drop);
    }
    Fakes& f;
};

class FakeWatched : public IWatchedFolders {
public:
    explicit FakeWatched(Fakes& f) : f(f) {}
    LRESULT Rebuild() override {
        f.log.Add("watched.Rebuild");
        return f.handlerResult;
    }
    LRESULT QueueAll() override {
        f.log.Add("watched.QueueAll");
        return f.handlerResult;
    }
    // The event is logged in decimal, so 0x8000 appears as "watched.OnDeviceChange:32768". The
    // data argument is ignored.
    BOOL OnDeviceChange(UINT event, DWORD_PTR) override {
        f.log.Add("watched.OnDeviceChange:" + std::to_string(event));
        return TRUE;
    }
    void StopAllWatchers() override { f.log.Add("watched.StopAllWatchers"); }
    Fakes& f;
};

class FakeSecured : public ISecuredFolders {
public:
    explicit FakeSecured(Fakes& f) : f(f) {}
    void LoadGuardedFolders(int logSignal) override { f.log.Add("secured.Load:" + std::to_string(logSignal)); }
    Fakes& f;
};

class FakeLogView : public ILogView {
public:
    explicit FakeLogView(Fakes& f) : f(f) {}
    void Refresh() override { f.log.Add("log.Refresh"); }
    // The reply is built from the row number, so a test can tell which row was asked for. No range
    // is checked: row 3 gives "message of row 3" even with no rows.
    std::string RowMessage(int row) override {
        f.log.Add("log.RowMessage:" + std::to_string(row));
        return "message of row " + std::to_string(row);
    }
    void RecordSystemStartTime() override { f.log.Add("log.RecordSystemStartTime"); }
    void StartUpdateThread(CChromletDlg&) override { f.log.Add("log.StartUpdateThread"); }
    void StartRefreshThread(CChromletDlg&) override { f.log.Add("log.StartRefreshThread"); }
    void StopThreads() override { f.log.Add("log.StopThreads"); }
    Fakes& f;
};

class FakeCommands : public IWindowCommands {
public:
    explicit FakeCommands(Fakes& f) : f(f) {}
    // The id is logged in decimal, so a test has to build the expected entry from the number of
    // the command constant.
    void Execute(CChromletDlg&, UINT id) override { f.log.Add("command:" + std::to_string(id)); }
    Fakes& f;
};

} // namespace

// Each assignment destroys the component held before, so this belongs before the application
// starts using them. The fakes store the address of this object, so it has to stay in place.
Fakes::Fakes(CChromletApp& app) {
    ChromletComponents& c = app.Components();
    c.policyChannel = std::make_unique<FakePolicy>(*this);
    c.sessionIdentity = std::make_unique<FakeSession>(*this);
    c.serviceLink = std::make_unique<FakeServiceLink>(*this);
    c.explorerQueue = std::make_unique<FakeQueue>(*this);
    c.openedCopies = std::make_unique<FakeCopies>(*this);
    c.dropHandler = std::make_unique<FakeDrop>(*this);
    c.watchedFolders = std::make_unique<FakeWatched>(*this);
    c.securedFolders = std::make_unique<FakeSecured>(*this);
    c.logView = std::make_unique<FakeLogView>(*this);
    c.commands = std::make_unique<FakeCommands>(*this);
}
