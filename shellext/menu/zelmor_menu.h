#pragma once

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <string>
#include <vector>

#include "settings/folder/regdb_folder.h"
#include "shellext/queue/explorer_queue.h"

// The context-menu handler Explorer creates for each menu it builds on files and folders: it adds
// the suite's submenu, and a command fills reg.db's explorer table for the background instance,
// signals it and opens the progress window. Called on the one thread that created it.
class CZelmorMenu final : public IShellExtInit, public IContextMenu {
public:
    CZelmorMenu();
    ~CZelmorMenu();
    CZelmorMenu(const CZelmorMenu&) = delete;
    CZelmorMenu& operator=(const CZelmorMenu&) = delete;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IShellExtInit
    STDMETHODIMP Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* selection, HKEY programKey) override;

    // IContextMenu
    STDMETHODIMP QueryContextMenu(HMENU menu, UINT position, UINT firstId, UINT lastId, UINT flags) override;
    STDMETHODIMP InvokeCommand(CMINVOKECOMMANDINFO* info) override;
    STDMETHODIMP GetCommandString(UINT_PTR offset, UINT type, UINT* reserved, CHAR* buffer, UINT size) override;

private:
    HRESULT TakeSelection(IDataObject& selection);
    HRESULT RunCommand(unsigned offset);
    bool CollectRows();
    void ShowProgress(unsigned offset);

    std::atomic<ULONG> refs_{1};
    std::vector<std::string> selected_; // ANSI, in Explorer's order
    bool enabled_ = true;
    std::vector<ExplorerRow> rows_;
    HBITMAP bitmap_ = nullptr;
    std::string parentFolder_; // UTF-8 folder of the last selected path
};

// The per-user data folder the handler learns on each initialisation; reg.db opens use it.
ShellRegDbFolder& ZelmorDataFolder();

// The local application data folder with "\ChromletStore", created when missing; false (folder
// empty) when the shell cannot name the local application data folder.
bool GetUserDataFolder(std::string& folder);
