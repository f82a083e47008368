// The module's entry point and its five exports.
#include <windows.h>
#include <olectl.h>

#include <string>

#include "common/boundary/com_boundary.h"
#include "common/handles/unique_handle.h"
#include "settings/folder/regdb_folder.h"
#include "settings/regdb/regdb.h"
#include "shellext/menu/zelmor_menu.h"
#include "shellext/module/class_factory.h"
#include "shellext/module/zelmor_ids.h"
#include "shellext/module/zelmor_module.h"
#include "shellext/registration/type_library.h"
#include "shellext/registration/zelmor_scripts.h"

namespace {

ClassFactory<CZelmorMenu> g_menuFactory;

// Set while DllInstall registers for the calling user alone.
bool g_perUser = false;

// Returns the module's full path, or an empty string on failure.
std::string ModulePathAnsi() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(ZelmorModule().Instance(), path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::string();
        // A truncated path reports the full buffer size, so only a smaller length proves that it
        // fitted. Otherwise the buffer doubles, from 260 to 520 and so on, and the call is
        // repeated.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The classes root of this registration: the machine's, or the user's own.
HRESULT OpenClassesRoot(UniqueRegKey& owned, HKEY& root) {
    if (!g_perUser) {
        root = HKEY_CLASSES_ROOT;
        return S_OK;
    }
    const LSTATUS status = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Classes", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, owned.put(), nullptr);
    // Registry functions return their error code directly and do not use GetLastError.
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    // The root is only borrowed from the owning key, so the caller must keep that owner alive
    // while using it. HKEY_CLASSES_ROOT is predefined and needs no owner.
    root = owned.get();
    return S_OK;
}

// Registration runs in the system's default locale, as the type library's registration expects.
class SystemThreadLocale {
public:
    SystemThreadLocale() : saved_(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
    // Restoring in the destructor covers the early returns in Register and Unregister, so the
    // calling thread gets its own locale back.
    ~SystemThreadLocale() { SetThreadLocale(saved_); }

private:
    LCID saved_;
};

// Writes the AppID, then the menu class, then the type library, and stops at the first failure.
// What was written by then stays for the caller to deal with.
HRESULT Register() {
    SystemThreadLocale locale;
    UniqueRegKey owned;
    HKEY root = nullptr;
    HRESULT hr = OpenClassesRoot(owned, root);
    if (FAILED(hr)) return hr;
    const std::string module = ModulePathAnsi();
    if (module.empty()) return HRESULT_FROM_WIN32(GetLastError());
    hr = RegisterScript(root, AppIdScript(), module);
    if (FAILED(hr)) return hr;
    hr = RegisterScript(root, MenuClassScript(), module);
    if (FAILED(hr)) return hr;
    return RegisterModuleTypeLib(ZelmorModule().Instance(), g_perUser);
}

// Removes the menu class first and the AppID last, so the class goes before the application entry.
// A failure stops the sequence and leaves the later entries in place.
HRESULT Unregister() {
    SystemThreadLocale locale;
    UniqueRegKey owned;
    HKEY root = nullptr;
    HRESULT hr = OpenClassesRoot(owned, root);
    if (FAILED(hr)) return hr;
    hr = UnregisterScript(root, MenuClassScript());
    if (FAILED(hr)) return hr;
    hr = UnregisterModuleTypeLib(ZelmorModule().Instance(), g_perUser);
    if (FAILED(hr)) return hr;
    return UnregisterScript(root, AppIdScript());
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Comes first because resource loading, dialogs and registration all take the instance
        // handle from the module object.
        ZelmorModule().Init(instance);
        // DllMain does nothing for thread starts and ends, so those notifications are switched
        // off.
        DisableThreadLibraryCalls(instance);
        // reg.db lives in the folder the menu handler learns from the shell on each initialisation.
        SetRegDbFolderSource(&ZelmorDataFolder());
        // Everything here runs on Explorer's threads: a database kept busy by another program
        // fails the statement instead of freezing the folder window.
        SetRegDbBusyLimit(kExplorerRegDbBusyLimit);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // The module serves one class, whose factory is a static object; handing it out takes no
    // module lock.
    if (!IsEqualCLSID(clsid, kClsidZelmorMenu)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_menuFactory.QueryInterface(riid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    // S_OK allows COM to unload the DLL, so anything that still needs its code must hold a lock.
    return ZelmorModule().GetLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    return GuardComMethod(Register);
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    return GuardComMethod(Unregister);
}

extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR commandLine) {
    // Only the exact word "user", in either letter case, selects registration for the current
    // user; a null or different command line means the machine.
    const bool perUser = commandLine != nullptr && _wcsicmp(commandLine, L"user") == 0;
    const bool saved = g_perUser;
    g_perUser = perUser;
    HRESULT hr;
    if (install) {
        hr = GuardComMethod(Register);
        // A failed installation is undone on a best-effort basis. The result of the undo is
        // ignored, so the caller sees the original error.
        if (FAILED(hr)) GuardComMethod(Unregister);
    } else {
        hr = GuardComMethod(Unregister);
    }
    // The flag is global and DllRegisterServer reads it too, through Register, so the earlier
    // value is put back.
    g_perUser = saved;
    return hr;
}
