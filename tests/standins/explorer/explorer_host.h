#pragma once

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <functional>
#include <string>
#include <vector>

// What Explorer does with a context-menu handler, for the shell extension's tests and the
// Explorer stand-in: the selection as a CF_HDROP data object, the handler created through COM from
// its registration, Initialize, QueryContextMenu and InvokeCommand.

// A data object that offers one format: the selection as CF_HDROP (ANSI names) in global memory.
IDataObject* CreateHDropDataObject(const std::vector<std::string>& paths);

// The registered handler class.
extern const CLSID kZelmorMenuClsid;

// The top item a handler added to a menu, and its submenu.
struct MenuItemView {
    std::string caption;
    bool greyed = false;
    bool hasBitmap = false;
    std::vector<std::string> subCaptions;
    std::vector<UINT> subIds;
};
// The item at `position`; false when there is none.
bool ReadMenuItem(HMENU menu, UINT position, MenuItemView& view);

// One handler object, as Explorer holds it for one menu.
class MenuHandler {
public:
    MenuHandler() = default;
    ~MenuHandler();
    MenuHandler(const MenuHandler&) = delete;
    MenuHandler& operator=(const MenuHandler&) = delete;

    // CoCreateInstance of the registered class (in-process server).
    HRESULT Create();
    HRESULT Initialize(const std::vector<std::string>& paths);
    HRESULT Initialize(IDataObject* selection);
    HRESULT QueryContextMenu(HMENU menu, UINT position, UINT firstId, UINT flags = CMF_NORMAL);
    // The command at `offset` from the first id, given as Explorer gives a picked item.
    HRESULT Invoke(UINT offset, HWND owner = nullptr);
    HRESULT InvokeVerb(const char* verb);
    HRESULT HelpText(UINT offset, UINT type, std::string& text, UINT size = 256);
    void Release();

    IContextMenu* menu() const { return menu_; }

private:
    IShellExtInit* init_ = nullptr;
    IContextMenu* menu_ = nullptr;
};

// Dispatches the thread's messages until `done` gives true or the time runs out; the result of
// the last `done`.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);

// The extension's own answer to DllCanUnloadNow, when the module is loaded in this process.
HRESULT ZelmorCanUnloadNow();
