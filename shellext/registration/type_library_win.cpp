#include "shellext/registration/type_library.h"

#include <oleauto.h>

#include <string>

#include "common/handles/unique_handle.h"
#include "shellext/module/zelmor_ids.h"

// The per-user registration calls, which oleaut32 exports but the headers here do not declare.
extern "C" HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* lib, OLECHAR* path, OLECHAR* helpDir);
extern "C" HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind);

namespace {

std::wstring ModulePath(HINSTANCE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The type library of the module, released when it goes.
struct LoadedTypeLib {
    ~LoadedTypeLib() {
        if (lib != nullptr) lib->Release();
    }
    ITypeLib* lib = nullptr;
};

} // namespace

HRESULT RegisterModuleTypeLib(HINSTANCE module, bool perUser) {
    std::wstring path = ModulePath(module);
    if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
    LoadedTypeLib loaded;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &loaded.lib);
    if (FAILED(hr)) return hr;
    return perUser ? RegisterTypeLibForUser(loaded.lib, path.data(), nullptr)
                   : RegisterTypeLib(loaded.lib, path.data(), nullptr);
}

static bool TypeLibRegistered() {
    // The merged classes view: the user's registration, or the machine's.
    UniqueRegKey key;
    return RegOpenKeyExA(HKEY_CLASSES_ROOT, "TypeLib\\" ZELMOR_LIBID_TEXT, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

HRESULT UnregisterModuleTypeLib(HINSTANCE module, bool perUser) {
    std::wstring path = ModulePath(module);
    if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
    LoadedTypeLib loaded;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &loaded.lib);
    if (FAILED(hr)) return hr;
    TLIBATTR* attr = nullptr;
    hr = loaded.lib->GetLibAttr(&attr);
    if (FAILED(hr)) return hr;
    const TLIBATTR copy = *attr;
    loaded.lib->ReleaseTLibAttr(attr);
    hr = perUser ? UnRegisterTypeLibForUser(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid, copy.syskind)
                 : UnRegisterTypeLib(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid, copy.syskind);
    // A type library that is not registered (any more) is what was asked for.
    return FAILED(hr) && !TypeLibRegistered() ? S_OK : hr;
}
