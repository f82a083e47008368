// Looks at and nudges windows and named events from the Windows side, for end-to-end tests.
//
//   winprobe [--process <file name>] <command> ...
// With --process, only windows of processes started from a program of that file name count.
//
//   winprobe box <caption> <timeout-ms> [ok]  wait for a message box; print its text; press OK
//   winprobe nobox <caption> <ms>             exit 1 if a message box appears within ms
//   winprobe window <title> <timeout-ms>      wait for a visible top-level window that is not a
//                                             message box; print "iconic=<0|1> x y width height"
//   winprobe count <title>                    print the number of such windows
//   winprobe post <title> <message> [wparam]  post a message (numbers in C notation)
//   winprobe send <title> <message> [wparam]  send a message (20 s at most); print its result
//   winprobe event <name>                     print "missing", "set" or "clear"
//   winprobe set <name>                       set an existing event
//   winprobe watch-clear <name> <timeout-ms>  open an existing manual-reset event, print
//                                             "watching", then "clear" once it has been reset, or
//                                             "timeout"; "missing" when there is none
//   winprobe wait-event <name> <timeout-ms>   create the event clear as a waiter would, print
//                                             "created", then "set" or "timeout"
//   winprobe mapping <name> <bytes>           print the first bytes of a named file mapping in
//                                             hexadecimal
//   winprobe file <path>                      print "attributes=0x<hex> open=<ok|sharing|missing|
//                                             error-<code>>" (opened for reading, all sharing)
//   winprobe slow-write <path> <bytes> <ms>   a writer that is slow to finish: create the file
//                                             (sharing reading and deleting), write one byte, keep
//                                             it open for ms, then write the other bytes (not
//                                             compressible) and close it
//   winprobe settext <title> <control id> <text>  set a control's text in such a window
//   winprobe text <title> <control id>        print a control's text in such a window
//   winprobe click <title> <control id>       press a button of such a window (posted)
//   winprobe boxrect <caption> <timeout-ms>    wait for a message box; print "box x y width height"
//   winprobe answer <caption> <timeout-ms> <button id>  wait for a message box, print its text,
//                                             press the button (6 Yes, 7 No, 1 OK)
//   winprobe browse-select <title> <path>     make a folder browser select a folder by its path
//   winprobe tree-select <title> <text>...    in such a window's tree, find an item of the first
//                                             text anywhere, expand it, take its child of the next
//                                             text and so on; select the last as a click would
//   winprobe tabs <title>                     print the tab texts of such a property sheet
//   winprobe page <title> <index>             make the sheet's page at index current
//   winprobe shown <title> <control id>       print 1 when a visible control of that id lies
//                                             anywhere in such a window (pages too), else 0
//   winprobe tick <title> <control id>        check such a check box (pages too) as a click would
//   winprobe hold-desktop                     keep the default desktop in use until ended; print
//                                             "holding" once it is
//   winprobe service <name>                   print "missing", "stopped", "running" or "pending"
// Exit status 0 on success, 1 when the thing looked for is not there, 2 on bad arguments.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/handles/unique_handle.h"

namespace {

// Message boxes are dialogs whose text is the static control 0xFFFF.
constexpr int kMessageBoxTextId = 0xFFFF;

// The program file name whose windows count (empty: every process).
std::wstring g_process;

bool OfProcess(HWND hwnd) {
    if (g_process.empty()) return true;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return false;
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (!QueryFullProcessImageNameW(process.get(), 0, path, &size)) return false;
    const wchar_t* name = wcsrchr(path, L'\\');
    return _wcsicmp(name != nullptr ? name + 1 : path, g_process.c_str()) == 0;
}

struct Search {
    std::wstring title;
    bool boxes; // message boxes only, or every other window
    std::vector<HWND> found;
};

std::wstring Widen(const char* text) {
    // Arguments arrive in the ANSI code page; captions are compared as UTF-16.
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

bool IsMessageBoxText(HWND control) {
    if (control == nullptr) return false;
    wchar_t className[64] = {};
    GetClassNameW(control, className, 64);
    return _wcsicmp(className, L"Static") == 0;
}

BOOL CALLBACK Collect(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (!IsWindowVisible(hwnd)) return TRUE;
    wchar_t title[512] = {};
    GetWindowTextW(hwnd, title, 512);
    if (search->title != title) return TRUE;
    wchar_t className[64] = {};
    GetClassNameW(hwnd, className, 64);
    const bool box = wcscmp(className, L"#32770") == 0 && IsMessageBoxText(GetDlgItem(hwnd, kMessageBoxTextId));
    if (box == search->boxes && OfProcess(hwnd)) search->found.push_back(hwnd);
    return TRUE;
}

std::vector<HWND> Find(const char* title, bool boxes) {
    Search search{Widen(title), boxes, {}};
    EnumWindows(&Collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitFor(const char* title, bool boxes, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        std::vector<HWND> found = Find(title, boxes);
        if (!found.empty()) return found.front();
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        Sleep(50);
    }
}

void PrintUtf8(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), length, nullptr, nullptr);
    std::printf("%s\n", utf8.c_str());
}

int Box(int argc, char** argv) {
    if (argc < 4) return 2;
    HWND box = WaitFor(argv[2], true, static_cast<DWORD>(std::strtoul(argv[3], nullptr, 0)));
    if (box == nullptr) return 1;
    wchar_t text[2048] = {};
    GetDlgItemTextW(box, kMessageBoxTextId, text, 2048);
    PrintUtf8(text);
    if (argc > 4 && std::strcmp(argv[4], "ok") == 0) PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return 0;
}

int NoBox(int argc, char** argv) {
    if (argc < 4) return 2;
    return WaitFor(argv[2], true, static_cast<DWORD>(std::strtoul(argv[3], nullptr, 0))) == nullptr ? 0 : 1;
}

int Window(int argc, char** argv) {
    if (argc < 4) return 2;
    HWND window = WaitFor(argv[2], false, static_cast<DWORD>(std::strtoul(argv[3], nullptr, 0)));
    if (window == nullptr) return 1;
    RECT rect = {};
    GetWindowRect(window, &rect);
    std::printf("iconic=%d %ld %ld %ld %ld\n", IsIconic(window) ? 1 : 0, rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top);
    return 0;
}

int Count(int argc, char** argv) {
    if (argc < 3) return 2;
    std::printf("%u\n", static_cast<unsigned>(Find(argv[2], false).size()));
    return 0;
}

int Post(int argc, char** argv) {
    if (argc < 4) return 2;
    std::vector<HWND> found = Find(argv[2], false);
    if (found.empty()) return 1;
    const UINT message = static_cast<UINT>(std::strtoul(argv[3], nullptr, 0));
    const WPARAM wParam = argc > 4 ? static_cast<WPARAM>(std::strtoull(argv[4], nullptr, 0)) : 0;
    return PostMessageW(found.front(), message, wParam, 0) ? 0 : 1;
}

int Send(int argc, char** argv) {
    if (argc < 4) return 2;
    std::vector<HWND> found = Find(argv[2], false);
    if (found.empty()) return 1;
    const UINT message = static_cast<UINT>(std::strtoul(argv[3], nullptr, 0));
    const WPARAM wParam = argc > 4 ? static_cast<WPARAM>(std::strtoull(argv[4], nullptr, 0)) : 0;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(found.front(), message, wParam, 0, SMTO_NORMAL, 20000, &result)) return 1;
    std::printf("%llu\n", static_cast<unsigned long long>(result));
    return 0;
}

int Event(int argc, char** argv) {
    if (argc < 3) return 2;
    UniqueHandle event(OpenEventA(SYNCHRONIZE, FALSE, argv[2]));
    if (!event) {
        std::printf("missing\n");
        return 0;
    }
    std::printf(WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0 ? "set\n" : "clear\n");
    return 0;
}

// The handle held from the start keeps the event, so a reset stays to be seen even after its
// owner has closed it: a short-lived state is caught without racing the owner's exit.
int WatchClear(int argc, char** argv) {
    if (argc < 4) return 2;
    UniqueHandle event(OpenEventA(SYNCHRONIZE, FALSE, argv[2]));
    if (!event) {
        std::printf("missing\n");
        return 1;
    }
    std::printf("watching\n");
    std::fflush(stdout);
    const ULONGLONG limit = std::strtoul(argv[3], nullptr, 0);
    const ULONGLONG start = GetTickCount64();
    while (WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0) {
        if (GetTickCount64() - start > limit) {
            std::printf("timeout\n");
            return 1;
        }
        Sleep(5);
    }
    std::printf("clear\n");
    return 0;
}

int Service(int argc, char** argv) {
    if (argc < 3) return 2;
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return 1;
    UniqueServiceHandle service(OpenServiceA(manager.get(), argv[2], SERVICE_QUERY_STATUS));
    if (!service) {
        if (GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) return 1;
        std::printf("missing\n");
        return 0;
    }
    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(service.get(), &status)) return 1;
    const DWORD state = status.dwCurrentState;
    std::printf(state == SERVICE_STOPPED ? "stopped\n" : state == SERVICE_RUNNING ? "running\n" : "pending\n");
    return 0;
}

int Set(int argc, char** argv) {
    if (argc < 3) return 2;
    UniqueHandle event(OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]));
    return event && SetEvent(event.get()) ? 0 : 1;
}

int WaitEvent(int argc, char** argv) {
    if (argc < 4) return 2;
    UniqueHandle event(CreateEventA(nullptr, TRUE, FALSE, argv[2]));
    if (!event) return 1;
    std::printf("created\n");
    std::fflush(stdout);
    const bool set = WaitForSingleObject(event.get(), static_cast<DWORD>(std::strtoul(argv[3], nullptr, 0))) == WAIT_OBJECT_0;
    std::printf(set ? "set\n" : "timeout\n");
    return set ? 0 : 1;
}

int Mapping(int argc, char** argv) {
    if (argc < 4) return 2;
    const SIZE_T size = static_cast<SIZE_T>(std::strtoul(argv[3], nullptr, 0));
    UniqueHandle mapping(OpenFileMappingA(FILE_MAP_READ, FALSE, argv[2]));
    if (!mapping) return 1;
    UniqueMappedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, size));
    if (!view) return 1;
    const unsigned char* bytes = static_cast<const unsigned char*>(view.get());
    for (SIZE_T i = 0; i < size; ++i) std::printf("%02x", bytes[i]);
    std::printf("\n");
    return 0;
}

int File(int argc, char** argv) {
    if (argc < 3) return 2;
    const DWORD attributes = GetFileAttributesA(argv[2]);
    UniqueHandle file(CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    const DWORD error = file ? 0 : GetLastError();
    std::printf("attributes=0x%lx open=", static_cast<unsigned long>(attributes));
    if (file) std::printf("ok\n");
    else if (error == ERROR_SHARING_VIOLATION) std::printf("sharing\n");
    else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) std::printf("missing\n");
    else std::printf("error-%lu\n", static_cast<unsigned long>(error));
    return 0;
}

int SlowWrite(int argc, char** argv) {
    if (argc < 5) return 2;
    UniqueHandle file(CreateFileA(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 1;
    std::vector<char> bytes(std::strtoul(argv[3], nullptr, 0));
    uint32_t state = 0x2545F491;
    for (char& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<char>(state >> 24);
    }
    DWORD written = 0;
    if (bytes.empty() || !WriteFile(file.get(), bytes.data(), 1, &written, nullptr)) return 1;
    // This stands for the writer's own pace: the reader side waits on the file, not on time.
    Sleep(std::strtoul(argv[4], nullptr, 0));
    const DWORD rest = static_cast<DWORD>(bytes.size() - 1);
    if (!WriteFile(file.get(), bytes.data() + 1, rest, &written, nullptr) || written != rest) return 1;
    return CloseHandle(file.release()) ? 0 : 1;
}

int SetText(int argc, char** argv) {
    if (argc < 5) return 2;
    std::vector<HWND> found = Find(argv[2], false);
    if (found.empty()) return 1;
    HWND control = GetDlgItem(found.front(), static_cast<int>(std::strtol(argv[3], nullptr, 0)));
    return control != nullptr && SetWindowTextW(control, Widen(argv[4]).c_str()) ? 0 : 1;
}

int Text(int argc, char** argv) {
    if (argc < 4) return 2;
    std::vector<HWND> found = Find(argv[2], false);
    if (found.empty()) return 1;
    wchar_t text[2048] = {};
    GetDlgItemTextW(found.front(), static_cast<int>(std::strtol(argv[3], nullptr, 0)), text, 2048);
    PrintUtf8(text);
    return 0;
}

int Click(int argc, char** argv) {
    if (argc < 4) return 2;
    std::vector<HWND> found = Find(argv[2], false);
    if (found.empty()) return 1;
    const int id = static_cast<int>(std::strtol(argv[3], nullptr, 0));
    HWND control = GetDlgItem(found.front(), id);
    return PostMessageW(found.front(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control)) ? 0 : 1;
}

// A list view control of such a window, and a block of memory in its process (list view
// messages carry pointers that the target reads in its own address space).
struct RemoteList {
    HWND list = nullptr;
    UniqueHandle process;
    void* memory = nullptr;
    static constexpr size_t kBytes = 4096;

    bool Open(const char* title, const char* id) {
        std::vector<HWND> found = Find(title, false);
        if (found.empty()) return false;
        return OpenFor(GetDlgItem(found.front(), static_cast<int>(std::strtol(id, nullptr, 0))));
    }
    // The same for any window (the messages then go to `window` itself).
    bool OpenFor(HWND window) {
        list = window;
        DWORD pid = 0;
        if (list == nullptr || GetWindowThreadProcessId(list, &pid) == 0) return false;
        process.reset(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
        if (!process) return false;
        memory = VirtualAllocEx(process.get(), nullptr, kBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        return memory != nullptr;
    }
    ~RemoteList() {
        if (memory != nullptr) VirtualFreeEx(process.get(), memory, 0, MEM_RELEASE);
    }
    bool Put(const void* bytes, size_t size, size_t offset = 0) const {
        return WriteProcessMemory(process.get(), static_cast<char*>(memory) + offset, bytes, size, nullptr) != FALSE;
    }

    // A request that asks for a text lies at the buffer's start and names TextSlot() as where the
    // text goes.
    static constexpr size_t kTextOffset = 256;
    static constexpr int kTextChars = static_cast<int>((kBytes - kTextOffset) / sizeof(wchar_t));
    wchar_t* TextSlot() const { return reinterpret_cast<wchar_t*>(static_cast<char*>(memory) + kTextOffset); }

    // Sends such a request and reads the text back; empty when the window wrote none (the slot is
    // cleared first, so no earlier answer shows through). False when the memory cannot be reached.
    bool SendForText(UINT message, WPARAM wparam, const void* request, size_t size, std::wstring& text) const {
        const wchar_t none = L'\0';
        if (!Put(request, size) || !Put(&none, sizeof none, kTextOffset)) return false;
        SendMessageW(list, message, wparam, reinterpret_cast<LPARAM>(memory));
        wchar_t read[kTextChars] = {};
        if (!ReadProcessMemory(process.get(), TextSlot(), read, sizeof read - sizeof(wchar_t), nullptr)) return false;
        text = read;
        return true;
    }
};

// Asks a folder browser to select a folder by its path, as its owner's callback does; the path
// travels in the browser's own address space.
int BrowseSelect(int argc, char** argv) {
    if (argc < 4) return 2;
    std::vector<HWND> found = Find(argv[2], false);
    if (found.empty()) return 1;
    RemoteList remote;
    if (!remote.OpenFor(found.front())) return 1;
    const std::wstring path = Widen(argv[3]);
    if ((path.size() + 1) * sizeof(wchar_t) > RemoteList::kBytes) return 2;
    if (!remote.Put(path.c_str(), (path.size() + 1) * sizeof(wchar_t))) return 1;
    SendMessageW(remote.list, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote.memory));
    return 0;
}

// The text of a tree item, read through a buffer in the tree's own address space.
std::wstring TreeItemText(const RemoteList& remote, HTREEITEM item) {
    TVITEMW request = {};
    request.mask = TVIF_TEXT | TVIF_HANDLE;
    request.hItem = item;
    request.pszText = remote.TextSlot();
    request.cchTextMax = RemoteList::kTextChars;
    std::wstring text;
    remote.SendForText(TVM_GETITEMW, 0, &request, sizeof request, text);
    return text;
}

HTREEITEM NextItem(HWND tree, UINT relation, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// Depth first over the items the tree holds now; nothing is expanded on the way.
HTREEITEM FindTreeItem(const RemoteList& remote, HTREEITEM first, const std::wstring& text) {
    for (HTREEITEM item = first; item != nullptr; item = NextItem(remote.list, TVGN_NEXT, item)) {
        if (TreeItemText(remote, item) == text) return item;
        HTREEITEM inside = FindTreeItem(remote, NextItem(remote.list, TVGN_CHILD, item), text);
        if (inside != nullptr) return inside;
    }
    return nullptr;
}

int TreeSelect(int argc, char** argv) {
    if (argc < 4) return 2;
    std::vector<HWND> found = Find(argv[2], false);
    if (found.empty()) return 1;
    RemoteList remote;
    if (!remote.OpenFor(FindWindowExW(found.front(), nullptr, WC_TREEVIEWW, nullptr))) return 1;
    HTREEITEM item = FindTreeItem(remote, NextItem(remote.list, TVGN_ROOT, nullptr), Widen(argv[3]));
    for (int i = 4; item != nullptr && i < argc; ++i) {
        // Expanding fills the children, as the user's click on the item's button would.
        SendMessageW(remote.list, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        const std::wstring wanted = Widen(argv[i]);
        HTREEITEM child = NextItem(remote.list, TVGN_CHILD, item);
        while (child != nullptr && TreeItemText(remote, child) != wanted) child = NextItem(remote.list, TVGN_NEXT, child);
        item = child;
    }
    if (item == nullptr) return 1;
    SendMessageW(remote.list, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    return SendMessageW(remote.list, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) ? 0 : 1;
}

int ListCount(int argc, char** argv) {
    if (argc < 4) return 2;
    std::vector<HWND> found = Find(argv[2], false);
    if (found.empty()) return 1;
    HWND list = GetDlgItem(found.front(), static_cast<int>(std::strtol(argv[3], nullptr, 0)));
    if (list == nullptr) return 1;
    std::printf("%ld\n", static_cast<long>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)));
    return 0;
}

int ListText(int argc, char** argv) {
    if (argc < 6) return 2;
    RemoteList remote;
    if (!remote.Open(argv[2], argv[3])) return 1;
    LVITEMW item = {};
    item.iSubItem = std::atoi(argv[5]);
    item.pszText = remote.TextSlot();
    item.cchTextMax = RemoteList::kTextChars;
    std::wstring text;
    if (!remote.SendForText(LVM_GETITEMTEXTW, static_cast<WPARAM>(std::atoi(argv[4])), &item, sizeof item, text)) {
        return 1;
    }
    PrintUtf8(text);
    return 0;
}

int ListSelect(int argc, char** argv) {
    if (argc < 5) return 2;
    RemoteList remote;
    if (!remote.Open(argv[2], argv[3])) return 1;
    const int index = std::atoi(argv[4]);
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    if (!remote.Put(&item, sizeof item)) return 1;
    SendMessageW(remote.list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(remote.memory));
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    if (!remote.Put(&item, sizeof item)) return 1;
    SendMessageW(remote.list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(remote.memory));
    SendMessageW(remote.list, LVM_SETSELECTIONMARK, 0, index);
    return SendMessageW(remote.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) == index ? 0 : 1;
}

int BoxRect(int argc, char** argv) {
    if (argc < 4) return 2;
    HWND box = WaitFor(argv[2], true, static_cast<DWORD>(std::strtoul(argv[3], nullptr, 0)));
    if (box == nullptr) return 1;
    RECT rect = {};
    GetWindowRect(box, &rect);
    std::printf("box %ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return 0;
}

int Answer(int argc, char** argv) {
    if (argc < 5) return 2;
    HWND box = WaitFor(argv[2], true, static_cast<DWORD>(std::strtoul(argv[3], nullptr, 0)));
    if (box == nullptr) return 1;
    wchar_t text[2048] = {};
    GetDlgItemTextW(box, kMessageBoxTextId, text, 2048);
    PrintUtf8(text);
    const int id = static_cast<int>(std::strtol(argv[4], nullptr, 0));
    return PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0) ? 0 : 1;
}

// A control of the id anywhere below the window (a property sheet's pages are child dialogs).
struct Descendant {
    int id;
    HWND found = nullptr;
};

BOOL CALLBACK FindDescendant(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Descendant*>(param);
    if (GetDlgCtrlID(hwnd) != search->id || !IsWindowVisible(hwnd)) return TRUE;
    search->found = hwnd;
    return FALSE;
}

HWND DescendantOf(const char* title, const char* id) {
    std::vector<HWND> found = Find(title, false);
    if (found.empty()) return nullptr;
    Descendant search{static_cast<int>(std::strtol(id, nullptr, 0))};
    EnumChildWindows(found.front(), &FindDescendant, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int Tabs(int argc, char** argv) {
    if (argc < 3) return 2;
    std::vector<HWND> found = Find(argv[2], false);
    if (found.empty()) return 1;
    HWND tab = reinterpret_cast<HWND>(SendMessageW(found.front(), PSM_GETTABCONTROL, 0, 0));
    if (tab == nullptr) return 1;
    // Tab items carry pointers that the target reads in its own process.
    DWORD pid = 0;
    GetWindowThreadProcessId(tab, &pid);
    UniqueHandle process(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
    if (!process) return 1;
    constexpr size_t kChars = 256;
    void* memory = VirtualAllocEx(process.get(), nullptr, sizeof(TCITEMW) + kChars * sizeof(wchar_t),
                                  MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (memory == nullptr) return 1;
    auto* remoteText = reinterpret_cast<wchar_t*>(static_cast<char*>(memory) + sizeof(TCITEMW));
    const int count = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = remoteText;
        item.cchTextMax = kChars;
        WriteProcessMemory(process.get(), memory, &item, sizeof item, nullptr);
        SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(memory));
        wchar_t text[kChars] = {};
        ReadProcessMemory(process.get(), remoteText, text, sizeof text - sizeof(wchar_t), nullptr);
        PrintUtf8(text);
    }
    VirtualFreeEx(process.get(), memory, 0, MEM_RELEASE);
    return 0;
}

int Page(int argc, char** argv) {
    if (argc < 4) return 2;
    std::vector<HWND> found = Find(argv[2], false);
    if (found.empty()) return 1;
    return SendMessageW(found.front(), PSM_SETCURSEL, std::strtoul(argv[3], nullptr, 0), 0) ? 0 : 1;
}

int Shown(int argc, char** argv) {
    if (argc < 4) return 2;
    if (Find(argv[2], false).empty()) return 1;
    std::printf("%d\n", DescendantOf(argv[2], argv[3]) != nullptr ? 1 : 0);
    return 0;
}

int Tick(int argc, char** argv) {
    if (argc < 4) return 2;
    HWND box = DescendantOf(argv[2], argv[3]);
    if (box == nullptr) return 1;
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    return PostMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), BN_CLICKED),
                        reinterpret_cast<LPARAM>(box))
               ? 0
               : 1;
}

// Wine ends the desktop's process a second after its last user goes, and starts a new one for
// the next process that needs it, handing it that process's standard error: a test whose output
// pipe then stays open until every other window of the run is gone. A holder started first, with
// its streams elsewhere, keeps one desktop process for the whole run.
int HoldDesktop() {
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) return 1;
    std::printf("holding\n");
    std::fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--process") == 0) {
        g_process = Widen(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc < 2) return 2;
    const std::string command = argv[1];
    if (command == "box") return Box(argc, argv);
    if (command == "nobox") return NoBox(argc, argv);
    if (command == "window") return Window(argc, argv);
    if (command == "count") return Count(argc, argv);
    if (command == "post") return Post(argc, argv);
    if (command == "send") return Send(argc, argv);
    if (command == "event") return Event(argc, argv);
    if (command == "set") return Set(argc, argv);
    if (command == "wait-event") return WaitEvent(argc, argv);
    if (command == "watch-clear") return WatchClear(argc, argv);
    if (command == "mapping") return Mapping(argc, argv);
    if (command == "file") return File(argc, argv);
    if (command == "settext") return SetText(argc, argv);
    if (command == "slow-write") return SlowWrite(argc, argv);
    if (command == "click") return Click(argc, argv);
    if (command == "text") return Text(argc, argv);
    if (command == "answer") return Answer(argc, argv);
    if (command == "boxrect") return BoxRect(argc, argv);
    if (command == "browse-select") return BrowseSelect(argc, argv);
    if (command == "tree-select") return TreeSelect(argc, argv);
    if (command == "listcount") return ListCount(argc, argv);
    if (command == "listtext") return ListText(argc, argv);
    if (command == "listselect") return ListSelect(argc, argv);
    if (command == "tabs") return Tabs(argc, argv);
    if (command == "page") return Page(argc, argv);
    if (command == "shown") return Shown(argc, argv);
    if (command == "tick") return Tick(argc, argv);
    if (command == "hold-desktop") return HoldDesktop();
    if (command == "service") return Service(argc, argv);
    return 2;
}
