/*
 * Lets a test operate a modal window on its own thread. DriveWhenShown arms a thread timer and
 * returns, the test then opens the window, and DriveTimer runs inside that window's message loop
 * until it finds the caption and passes the handle to the callback. The pending callback, caption
 * and attempt count are globals, so one drive can be armed at a time. Message boxes and choosers
 * answer from scripts without showing anything, and the fixture joins them to the settings store
 * and options context.
 */
#include "options_fixture.h"

#include <commctrl.h>
#include <memory>

#include "settings/registry/registry.h"

int BoxApp::DoMessageBox(const char* text, UINT type) {
    boxes.push_back({text, type});
    if (!answers.empty()) {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return (type & MB_YESNO) == MB_YESNO ? IDYES : IDOK;
}

std::string ScriptedChoosers::savePath;
std::vector<std::string> ScriptedChoosers::programs;
std::string ScriptedChoosers::openFilter, ScriptedChoosers::openTitle;
int ScriptedChoosers::browseResult = -1;
std::string ScriptedChoosers::browseFolder, ScriptedChoosers::browseTitle, ScriptedChoosers::browseInitial;

namespace {

bool ScriptedSave(HWND, std::string& path) {
    if (ScriptedChoosers::savePath.empty()) return false;
    path = ScriptedChoosers::savePath;
    return true;
}

bool ScriptedOpen(HWND, const char* filter, const char* title, std::vector<std::string>& paths) {
    // The question is recorded before the cancel check, so a test can inspect the filter and title
    // of a cancelled chooser too.
    ScriptedChoosers::openFilter = filter;
    ScriptedChoosers::openTitle = title;
    if (ScriptedChoosers::programs.empty()) return false;
    paths = ScriptedChoosers::programs;
    return true;
}

int ScriptedBrowse(HWND, const char* title, const std::string& initial, std::string& folder) {
    ScriptedChoosers::browseTitle = title;
    ScriptedChoosers::browseInitial = initial;
    // On a cancel the caller's folder stays untouched; only result 0 writes it.
    if (ScriptedChoosers::browseResult == 0) folder = ScriptedChoosers::browseFolder;
    return ScriptedChoosers::browseResult;
}

const FileChoosers kScripted{&ScriptedSave, &ScriptedOpen, &ScriptedBrowse};

// Globals because a timer callback receives no user pointer through which the state could travel.
std::function<void(HWND)> g_drive;
std::string g_caption;
int g_attempts = 0;
// A window that never shows up ends the modal loop instead of hanging the test.
constexpr int kMaxAttempts = 200;

void CALLBACK DriveTimer(HWND, UINT, UINT_PTR id, DWORD) {
    HWND window = FindOwnWindow(g_caption.c_str());
    if (window == nullptr) {
        // With a 50 ms timer, 199 misses return here and the 200th gives up, after roughly ten
        // seconds.
        if (++g_attempts < kMaxAttempts) return; // not up yet: the timer fires again
        ::KillTimer(nullptr, id);
        ADD_FAILURE() << "no window \"" << g_caption << "\" appeared";
        ::PostQuitMessage(0);
        return;
    }
    ::KillTimer(nullptr, id);
    // Moved to a local and the global cleared before the call, so the callback can arm a further
    // drive without overwriting itself while it runs.
    std::function<void(HWND)> drive = std::move(g_drive);
    g_drive = nullptr;
    if (drive) drive(window);
}

} // namespace

// The script fields are static and outlive the object, so each construction resets them to
// "everything cancelled"; otherwise one test's answers would leak into the next.
ScriptedChoosers::ScriptedChoosers() : previous_(SetFileChoosers(&kScripted)) {
    savePath.clear();
    programs.clear();
    openFilter.clear();
    openTitle.clear();
    browseResult = -1;
    browseFolder.clear();
    browseTitle.clear();
    browseInitial.clear();
}

ScriptedChoosers::~ScriptedChoosers() { SetFileChoosers(previous_); }

// The base set-up comes first because Folder() is used below, and options_ comes before context_,
// which is built from *options_.
void OptionsTest::SetUp() {
    SettingsStoreTest::SetUp();
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES | ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
    options_ = std::make_unique<TestOptions>(Folder());
    window_.encryptedFolder = Folder() + "\\Encrypted Files";
    window_.decryptedFolder = Folder() + "\\Decrypted Files";
    context_.reset(new OptionsContext{*options_, window_, [this] { ++keyUpdates_; }});
}

// Reverse of SetUp: the context goes before the options it was built from, and the store last.
void OptionsTest::TearDown() {
    context_.reset();
    options_.reset();
    SettingsStoreTest::TearDown();
}

// The success flag is dropped here; use HasValue to learn whether an entry exists.
std::string OptionsTest::ReadValue(const char* section, const std::string& entry) {
    std::string value;
    ReadRegValue(kTestCompany, kTestSoftware, section, entry, value);
    return value;
}

bool OptionsTest::HasValue(const char* section, const std::string& entry) {
    std::string value;
    return ReadRegValue(kTestCompany, kTestSoftware, section, entry, value);
}

// A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes on.
void OptionsTest::WriteValue(const char* section, const std::string& entry, const std::string& value) {
    ASSERT_TRUE(WriteRegValue(kTestCompany, kTestSoftware, section, entry, value));
}

// Call it before the blocking modal call: the timer only fires once messages are being dispatched.
void DriveWhenShown(const char* caption, std::function<void(HWND)> drive) {
    g_caption = caption;
    g_attempts = 0;
    g_drive = std::move(drive);
    ::SetTimer(nullptr, 0, 50, &DriveTimer);
}

namespace {
struct FindData {
    const char* caption;
    HWND found;
};
BOOL CALLBACK FindByCaption(HWND hwnd, LPARAM param) {
    auto* data = reinterpret_cast<FindData*>(param);
    char text[256] = {};
    ::GetWindowTextA(hwnd, text, sizeof text);
    // The visibility test keeps a window that is created but not yet shown from being driven too
    // early.
    if (std::string(text) == data->caption && ::IsWindowVisible(hwnd)) {
        data->found = hwnd;
        return FALSE;
    }
    return TRUE;
}
} // namespace

HWND FindOwnWindow(const char* caption) {
    FindData data{caption, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindByCaption, reinterpret_cast<LPARAM>(&data));
    return data.found;
}

bool IsChecked(HWND page, int id) { return ::IsDlgButtonChecked(page, id) == BST_CHECKED; }

// Sends the notification only; the button's own check mark doesn't change, so a test that needs it
// must set it separately.
void Click(HWND page, int id) {
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(page, id)));
}

bool IsEnabled(HWND page, int id) { return ::IsWindowEnabled(::GetDlgItem(page, id)) != FALSE; }

std::string ItemText(HWND page, int id) {
    char text[1024] = {};
    ::GetDlgItemTextA(page, id, text, sizeof text);
    return text;
}

HWND ShowPage(HWND sheet, int index) {
    ::SendMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
    return reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote, and commas and line ends are
            // plain text: a,"b,""c""" gives the fields a and b,"c".
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        any = true;
        if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
            any = false;
        } else {
            field += c;
        }
    }
    // Stores a last record without CRLF. "x," still yields x and an empty field because `any` is
    // set, while text ending in CRLF adds no extra record.
    if (any || !field.empty()) {
        record.push_back(field);
        records.push_back(record);
    }
    return records;
}
