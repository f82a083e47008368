/*
 * Drives a context-menu handler through COM in process and builds the data object that carries its
 * selection. The calls on MenuHandler have an order: Create fills both interface pointers,
 * Initialize passes the selection, QueryContextMenu lets the handler add its items, and a command
 * is then named by offset or verb. These calls use the pointers unchecked, so Create must have
 * succeeded first. ReadMenuItem reads back what was added, and PumpUntil keeps the calling
 * thread's windows alive while a command runs.
 */
#include "explorer_host.h"

#include <shlobj.h>

#include <atomic>
#include <cstring>

namespace {

// Starts with one reference, owned by the creator, and deletes itself when the last is released.
// It keeps its own copy of the paths, so the caller's vector may go away first.
class HDropDataObject final : public IDataObject {
public:
    explicit HDropDataObject(const std::vector<std::string>& paths) : paths_(paths) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *object = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The result is kept in a local because no member may be read once the object is deleted.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (format == nullptr || medium == nullptr) return E_INVALIDARG;
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        // DROPFILES, then each name with its terminator, then one more terminator.
        size_t bytes = sizeof(DROPFILES) + 2; // an empty list is two terminators
        // For "C:\a" and "C:\bc" this gives 20 + 2 + 5 + 6 = 33 bytes. The names fill 11 after the
        // header, and the last two stay zero and end the list.
        for (const std::string& path : paths_) bytes += path.size() + 1;
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (memory == nullptr) return E_OUTOFMEMORY;
        auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
        // An offset in bytes from the start of the structure, not a pointer, so it holds wherever
        // the block is locked.
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = FALSE;
        char* name = reinterpret_cast<char*>(drop) + sizeof(DROPFILES);
        for (const std::string& path : paths_) {
            std::memcpy(name, path.c_str(), path.size() + 1);
            name += path.size() + 1;
        }
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // With no release object the receiver owns the memory and frees it through
        // ReleaseStgMedium; each call therefore allocates a new block.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override {
        if (format->cfFormat != CF_HDROP) return DV_E_FORMATETC;
        // tymed is a set of flags, so a caller that also accepts other media still passes.
        if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        return S_OK;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out != nullptr) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    std::atomic<ULONG> refs_{1};
    std::vector<std::string> paths_;
};

} // namespace

const CLSID kZelmorMenuClsid = {0x59EACBD4, 0x89DB, 0x4BED, {0x9C, 0x3E, 0x1C, 0xA6, 0x04, 0xED, 0xD1, 0xC1}};

IDataObject* CreateHDropDataObject(const std::vector<std::string>& paths) {
    return new HDropDataObject(paths);
}

bool ReadMenuItem(HMENU menu, UINT position, MenuItemView& view) {
    char caption[512] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_STATE | MIIM_SUBMENU | MIIM_CHECKMARKS;
    info.dwTypeData = caption;
    // On input this is the buffer's size; a longer caption is cut to 511 characters and the
    // terminator.
    info.cch = sizeof caption;
    if (!GetMenuItemInfoA(menu, position, TRUE, &info)) return false;
    view.caption = caption;
    view.greyed = (info.fState & MFS_GRAYED) != 0;
    // Looks at the check-mark bitmaps only, and both must be set.
    view.hasBitmap = info.hbmpChecked != nullptr && info.hbmpUnchecked != nullptr;
    view.subCaptions.clear();
    view.subIds.clear();
    if (info.hSubMenu != nullptr) {
        const int count = GetMenuItemCount(info.hSubMenu);
        for (int i = 0; i < count; ++i) {
            char text[512] = {};
            GetMenuStringA(info.hSubMenu, i, text, sizeof text, MF_BYPOSITION);
            view.subCaptions.push_back(text);
            view.subIds.push_back(GetMenuItemID(info.hSubMenu, i));
        }
    }
    return true;
}

MenuHandler::~MenuHandler() {
    Release();
}

// Clearing the pointers lets this run again, as it does when the destructor follows an explicit
// call.
void MenuHandler::Release() {
    if (menu_ != nullptr) menu_->Release();
    if (init_ != nullptr) init_->Release();
    menu_ = nullptr;
    init_ = nullptr;
}

HRESULT MenuHandler::Create() {
    Release();
    HRESULT hr = CoCreateInstance(kZelmorMenuClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                                  reinterpret_cast<void**>(&init_));
    if (FAILED(hr)) return hr;
    // If this fails, init_ keeps its reference until the next Release.
    return init_->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu_));
}

HRESULT MenuHandler::Initialize(const std::vector<std::string>& paths) {
    IDataObject* data = CreateHDropDataObject(paths);
    const HRESULT hr = init_->Initialize(nullptr, data, nullptr);
    // Drops the creator's reference; a handler that keeps the selection holds one of its own.
    data->Release();
    return hr;
}

HRESULT MenuHandler::Initialize(IDataObject* selection) {
    return init_->Initialize(nullptr, selection, nullptr);
}

HRESULT MenuHandler::QueryContextMenu(HMENU menu, UINT position, UINT firstId, UINT flags) {
    // With firstId 100 the handler may use ids 100 to 32867.
    return menu_->QueryContextMenu(menu, position, firstId, firstId + 0x7FFF, flags);
}

HRESULT MenuHandler::Invoke(UINT offset, HWND owner) {
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = owner;
    // A value with a zero high word is read as an offset, not a string. It counts from the first
    // id: item 102 in a menu starting at 100 is offset 2.
    info.lpVerb = MAKEINTRESOURCEA(offset);
    info.nShow = SW_SHOWNORMAL;
    return menu_->InvokeCommand(&info);
}

HRESULT MenuHandler::InvokeVerb(const char* verb) {
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    info.lpVerb = verb;
    info.nShow = SW_SHOWNORMAL;
    return menu_->InvokeCommand(&info);
}

HRESULT MenuHandler::HelpText(UINT offset, UINT type, std::string& text, UINT size) {
    // The handler is told one unit less than the buffer holds, so the text stays terminated even
    // if it fills the whole size.
    std::vector<wchar_t> buffer(size + 1, L'\0');
    const HRESULT hr = menu_->GetCommandString(offset, type, nullptr, reinterpret_cast<CHAR*>(buffer.data()), size);
    if (FAILED(hr)) return hr;
    if (type == GCS_HELPTEXTW) {
        char narrow[1024] = {};
        WideCharToMultiByte(CP_ACP, 0, buffer.data(), -1, narrow, sizeof narrow, nullptr, nullptr);
        text = narrow;
    } else {
        text = reinterpret_cast<const char*>(buffer.data());
    }
    return hr;
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG msg;
        // The queue is emptied before the test, so `done` sees the effect of messages already
        // waiting, and it runs at least once even with a timeout of zero.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done()) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return false;
        // Wakes at least every 50 ms, since `done` may depend on something that posts no message.
        // With 20 ms left it waits only 20.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now < 50 ? end - now : 50), QS_ALLINPUT);
    }
}

HRESULT ZelmorCanUnloadNow() {
    // This lookup takes no reference, so asking does not itself keep the module loaded.
    HMODULE module = GetModuleHandleA("Zelmor.dll");
    if (module == nullptr) return E_FAIL;
    using CanUnload = HRESULT(STDAPICALLTYPE*)();
    auto canUnload = reinterpret_cast<CanUnload>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    return canUnload != nullptr ? canUnload() : E_FAIL;
}
