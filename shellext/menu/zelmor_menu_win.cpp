/*
 * Implements the Explorer side of the submenu. Initialize copies the selected paths, settles the
 * data folder and decides whether the menu is offered; QueryContextMenu then builds the submenu,
 * greyed while the background work is busy or absent. InvokeCommand turns the selection into queue
 * rows, writes them to the database and sets the event for the chosen command. The selection, the
 * enabled flag and the collected rows live in the object between these calls, so Initialize has to
 * come first.
 */
#include "shellext/menu/zelmor_menu.h"

#include <shellapi.h>

#include "common/boundary/com_boundary.h"
#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "common/pipe/pipe_client.h"
#include "dialogs/sfx_name/file_name_check.h"
#include "settings/folder/account_regdb_folder.h"
#include "shellext/menu/menu_commands.h"
#include "shellext/menu/excluded_folders.h"
#include "shellext/module/zelmor_module.h"
#include "shellext/name_entry/self_extractor_name_entry.h"
#include "shellext/progress/progress_dlg.h"
#include "shellext/resources/resource.h"

namespace {

constexpr UINT kNameBufferSize = 32767;
constexpr char kAnnouncePrefix[] = "USER/PUT/REGDB_PATH/";

// QueryContextMenu reports through the code part of a success HRESULT how many ids it took, which
// Explorer uses to number the next handler's items. Three commands give the value 3, so callers
// must test with SUCCEEDED and not compare with S_OK.
HRESULT IdsUsed(unsigned count) {
    return MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, count);
}

enum class EventState { kMissing, kSet, kClear };

// Separates an event that cannot be opened from one that is merely not signalled, because the menu
// shows these as different states.
EventState TestEvent(const char* name) {
    UniqueHandle event(OpenEventA(SYNCHRONIZE, FALSE, name));
    if (!event) return EventState::kMissing;
    // The busy signals are manual-reset: testing without waiting leaves them as they are.
    return WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0 ? EventState::kSet : EventState::kClear;
}

// The selection's medium, locked for the length of a block and released with it.
class LockedMedium {
public:
    explicit LockedMedium(STGMEDIUM& medium) : medium_(medium), data_(GlobalLock(medium.hGlobal)) {}
    ~LockedMedium() {
        // The unlock has to come before the release, which may free the memory. The release also
        // runs when the lock failed, since GetData had already handed the medium over.
        if (data_ != nullptr) GlobalUnlock(medium_.hGlobal);
        ReleaseStgMedium(&medium_);
    }
    LockedMedium(const LockedMedium&) = delete;
    LockedMedium& operator=(const LockedMedium&) = delete;
    bool Held() const { return data_ != nullptr; }

private:
    STGMEDIUM& medium_;
    void* data_;
};

void SetNamedEvent(const char* name) {
    // The event is opened, never created: if no other process holds it, there is nobody to wake
    // and the call does nothing.
    UniqueHandle event(OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name));
    if (event) SetEvent(event.get());
}

} // namespace

ShellRegDbFolder& ZelmorDataFolder() {
    // Built on the first call and kept for the life of the module, so the address DllMain hands
    // out stays valid.
    static ShellRegDbFolder folder;
    return folder;
}

bool GetUserDataFolder(std::string& folder) {
    folder.clear();
    std::string local;
    // Without its own folder the user has no reg.db here: no fixed folder stands in for it.
    if (!ShellLocalAppData(local) || local.empty()) return false;
    folder = local + kStoreFolderName;
    // The result is ignored because the folder normally exists already; true therefore means that
    // the path is known, not that the directory could be created.
    CreateDirectoryA(folder.c_str(), nullptr);
    return true;
}

CZelmorMenu::CZelmorMenu() {
    // Each handler object keeps the DLL loaded until its destructor drops this lock.
    ZelmorModule().Lock();
}

CZelmorMenu::~CZelmorMenu() {
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    ZelmorModule().Unlock();
}

STDMETHODIMP CZelmorMenu::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    // The class inherits IUnknown twice, through both interfaces. Answering IUnknown through
    // IShellExtInit every time gives the object the single identity pointer COM requires.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellExtInit)) {
        *object = static_cast<IShellExtInit*>(this);
    } else if (IsEqualIID(riid, IID_IContextMenu)) {
        *object = static_cast<IContextMenu*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CZelmorMenu::AddRef() {
    return ++refs_;
}

STDMETHODIMP_(ULONG) CZelmorMenu::Release() {
    // The count is kept in a local because the member is gone after the delete.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP CZelmorMenu::Initialize(PCIDLIST_ABSOLUTE, IDataObject* selection, HKEY) {
    if (selection == nullptr) return E_INVALIDARG;
    return GuardComMethod([&] { return TakeSelection(*selection); });
}

HRESULT CZelmorMenu::TakeSelection(IDataObject& selection) {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(selection.GetData(&format, &medium))) return E_INVALIDARG;
    {
        LockedMedium locked(medium);
        if (!locked.Held()) return E_INVALIDARG;
        HDROP drop = static_cast<HDROP>(medium.hGlobal);
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        if (count == 0) return E_INVALIDARG;
        std::string name(kNameBufferSize, '\0');
        for (UINT i = 0; i < count; ++i) {
            // The returned length leaves out the terminator, so the path is copied by length from
            // a buffer that is reused for each item. Zero means the name could not be read, and
            // that item is skipped.
            const UINT length = DragQueryFileA(drop, i, name.data(), kNameBufferSize);
            if (length == 0) continue;
            selected_.emplace_back(name.data(), length);
        }
    }
    // Only the last path decides the parent folder and whether the menu is allowed. It is empty
    // when no name could be read.
    const std::string last = selected_.empty() ? std::string() : selected_.back();
    parentFolder_ = ParentFolderUtf8(last);

    std::string dataFolder;
    if (!GetUserDataFolder(dataFolder)) {
        // Initialisation still succeeds without a data folder; the cleared flag makes
        // QueryContextMenu add nothing.
        enabled_ = false;
        return S_OK;
    }
    ZelmorDataFolder().Set(dataFolder);
    // The relay service learns the folder of this user's reg.db; its reply does not matter. A relay
    // that does not answer in time counts as absent: Explorer's thread must not wait for it.
    SendPipeRequest(KESTROVAN_SERVICE_PIPE, (kAnnouncePrefix + dataFolder).c_str(), nullptr,
                    PipeServerRule::kRelayService, kExplorerPipeExchangeMs);
    enabled_ = MenuAllowedFor(last, enabled_);
    return S_OK;
}

STDMETHODIMP CZelmorMenu::QueryContextMenu(HMENU menu, UINT position, UINT firstId, UINT, UINT flags) {
    return GuardComMethod([&]() -> HRESULT {
        // With CMF_DEFAULTONLY the shell wants only the default action, which this menu never
        // supplies.
        if (!enabled_ || (flags & CMF_DEFAULTONLY)) return IdsUsed(0);
        HMENU popup = CreatePopupMenu();
        if (popup == nullptr) return IdsUsed(0);
        for (unsigned i = 0; i < kMenuCommandCount; ++i) {
            // The id is firstId plus the table index, so the offset Explorer later passes to
            // InvokeCommand or GetCommandString selects the same table entry.
            AppendMenuA(popup, MF_STRING, firstId + i, MenuCommandAt(i).caption);
        }
        // Loaded once per object. A menu does not own its item bitmaps, so the handle has to
        // outlive the menu and is deleted in the destructor.
        if (bitmap_ == nullptr) {
            bitmap_ = static_cast<HBITMAP>(LoadImageA(ZelmorModule().Instance(), MAKEINTRESOURCEA(IDB_ZELMOR_MENU),
                                                      IMAGE_BITMAP, 0, 0, LR_LOADTRANSPARENT));
        }
        const char* caption = kTopItemReady;
        UINT state = MF_ENABLED;
        // A set event means idle and a clear one means busy. The decoder is tested first and alone
        // decides whether the service counts as available. With the decoder set and the encoder
        // clear, the item reads "Encrypting..." and is greyed; a missing encoder event leaves it
        // ready.
        const EventState decoder = TestEvent(KESTROVAN_DECODER_THREAD_WORKING);
        if (decoder == EventState::kMissing) {
            caption = kTopItemUnavailable;
            state = MF_GRAYED;
        } else if (decoder == EventState::kClear) {
            caption = kTopItemDecrypting;
            state = MF_GRAYED;
        } else if (TestEvent(KESTROVAN_ENCODER_THREAD_WORKING) == EventState::kClear) {
            caption = kTopItemEncrypting;
            state = MF_GRAYED;
        }
        if (!InsertMenuA(menu, position, MF_BYPOSITION | MF_POPUP | MF_STRING | state,
                         reinterpret_cast<UINT_PTR>(popup), caption)) {
            // A successful insertion hands the popup to the parent menu, which destroys it. After
            // a failed one it still belongs to this method.
            DestroyMenu(popup);
            return IdsUsed(0);
        }
        SetMenuItemBitmaps(menu, position, MF_BYPOSITION, bitmap_, bitmap_);
        return IdsUsed(kMenuCommandCount);
    });
}

STDMETHODIMP CZelmorMenu::GetCommandString(UINT_PTR offset, UINT type, UINT*, CHAR* buffer, UINT size) {
    return GuardComMethod([&]() -> HRESULT {
        if (offset >= kMenuCommandCount || (type != GCS_HELPTEXTA && type != GCS_HELPTEXTW)) return E_INVALIDARG;
        if (buffer == nullptr || size == 0) return E_INVALIDARG;
        const char* help = MenuCommandAt(static_cast<unsigned>(offset)).helpText;
        if (type == GCS_HELPTEXTA) {
            lstrcpynA(buffer, help, static_cast<int>(size));
            return S_OK;
        }
        // The length -1 makes the count include the terminator, so zero can only mean failure. The
        // size given by the shell counts characters, and lstrcpynW cuts the text to it and
        // terminates it.
        const int length = MultiByteToWideChar(CP_THREAD_ACP, 0, help, -1, nullptr, 0);
        if (length <= 0) return E_INVALIDARG;
        std::wstring wide(static_cast<size_t>(length), L'\0');
        MultiByteToWideChar(CP_THREAD_ACP, 0, help, -1, wide.data(), length);
        lstrcpynW(reinterpret_cast<wchar_t*>(buffer), wide.c_str(), static_cast<int>(size));
        return S_OK;
    });
}

STDMETHODIMP CZelmorMenu::InvokeCommand(CMINVOKECOMMANDINFO* info) {
    if (info == nullptr) return E_INVALIDARG;
    // A verb given as text is no command of this menu.
    if (!IS_INTRESOURCE(info->lpVerb)) return E_INVALIDARG;
    const unsigned offset = LOWORD(reinterpret_cast<UINT_PTR>(info->lpVerb));
    if (offset >= kMenuCommandCount) return E_INVALIDARG;
    // A huge folder tree may exhaust memory while its files are collected: the command then
    // fails, and Explorer goes on.
    const HRESULT hr = GuardComMethod([this, offset] { return RunCommand(offset); });
    // Rows collected before the failure are dropped, or a later command on this object would write
    // them along with its own.
    if (FAILED(hr)) rows_.clear();
    return hr;
}

HRESULT CZelmorMenu::RunCommand(unsigned offset) {
    const MenuCommand& command = MenuCommandAt(offset);
    RegDb db;
    // The queue is emptied before the name is asked for, so cancelling the dialog leaves no
    // earlier rows behind. Every early exit from here on returns S_OK, as the command has ended
    // without an error for Explorer to handle.
    if (!EmptyQueue(db)) return S_OK;

    if (offset == kSelfExtractorCommand) {
        CCSelfExtractorNameEntry entry;
        if (entry.Show(GetActiveWindow()) != IDOK) return S_OK;
        if (entry.name().empty()) {
            MessageBoxA(GetActiveWindow(), "The file name is missing.", "Error", MB_ICONQUESTION);
            return S_OK;
        }
        if (!IsValidFileName(entry.name().c_str())) {
            MessageBoxA(GetActiveWindow(),
                        "A file name cannot contain any of the following characters.\r\n\\ / : * ? \" < > |", "Error",
                        MB_ICONINFORMATION);
            return S_OK;
        }
        StoreSelfExtractorName(entry.name());
    }

    if (!CollectRows()) return S_OK;
    if (!WriteQueueRows(db, parentFolder_, rows_, command.mode, command.share)) return S_OK;
    // An empty selection, or folders that yielded no files, ends here with no event set and no
    // window.
    if (!rows_.empty()) ShowProgress(offset);
    return S_OK;
}

bool CZelmorMenu::CollectRows() {
    for (const std::string& path : selected_) {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        // One unreadable path abandons the whole command before anything is written to the queue.
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const std::string text = "Sentravo could not read file attributes of the following file\r\n" + path;
            MessageBoxA(nullptr, text.c_str(), "Error", MB_ICONERROR | MB_TOPMOST | MB_TASKMODAL);
            return false;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            std::string name;
            if (FolderOwnName(path, name)) CollectFolderFiles(path, path, name, rows_);
        } else {
            rows_.push_back({path, std::string(), std::string(), std::string()});
        }
    }
    return true;
}

void CZelmorMenu::ShowProgress(unsigned offset) {
    const MenuCommand& command = MenuCommandAt(offset);
    CProgressDlg* progress = CProgressDlg::Open(static_cast<uint32_t>(rows_.size()));
    // Set after the window is opened but before the null check: the rows are already stored, so
    // the work is started even without a progress window.
    SetNamedEvent(command.event);
    if (progress == nullptr) return;
    HWND window = progress->hwnd();
    SetWindowTextA(window, command.progressCaption);
    POINT cursor{};
    GetCursorPos(&cursor);
    RECT frame{};
    GetWindowRect(window, &frame);
    // Puts the window's bottom right corner at the cursor. With the cursor at 900,700 and a window
    // of 400 by 150, the top left corner lands at 500,550.
    SetWindowPos(window, HWND_TOPMOST, cursor.x - (frame.right - frame.left), cursor.y - (frame.bottom - frame.top), 0, 0,
                 SWP_NOSIZE);
    ShowWindow(window, SW_SHOW);
}
