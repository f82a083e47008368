#pragma once

// Recording stand-ins for the components the application object and the main window call, and
// an application object whose framework message boxes are recorded instead of shown.

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/application/chromlet_app.h"
#include "app/application/components.h"

// The calls the fakes saw, in order, from any thread.
class CallLog {
public:
    void Add(const std::string& call);
    std::vector<std::string> Calls();
    bool Contains(const std::string& call);
    // Waits up to the time limit until the call has been seen.
    bool WaitFor(const std::string& call, DWORD timeoutMs);
    void Clear();

private:
    std::mutex m_lock; // guards m_calls
    std::condition_variable m_added;
    std::vector<std::string> m_calls;
};

struct RecordedBox {
    std::string text;
    UINT type;
};

class TestApp : public CChromletApp {
public:
    int DoMessageBox(const char* text, UINT type) override;
    std::vector<RecordedBox> Boxes();
    bool WaitForBox(DWORD timeoutMs);
    // What every box answers.
    std::atomic<int> answer{IDOK};

private:
    std::mutex m_lock; // guards m_boxes
    std::condition_variable m_shown;
    std::vector<RecordedBox> m_boxes;
};

// Installs a recording fake for every component.
struct Fakes {
    explicit Fakes(CChromletApp& app);

    CallLog log;
    bool anyCopyOpen = false;
    // Copies that cannot be put back, and files no run of this process made.
    std::set<std::string> stuckCopies;
    std::set<std::string> foreignCopies;
    // Runs inside each ReencryptIfChanged, as the progress of a long re-encryption would.
    std::function<void()> whileReencrypting;
    std::string workFolder;
    std::string lastOpenedPath;
    std::string sessionTag = "SID00000ABC";
    LRESULT handlerResult = 0;
};
