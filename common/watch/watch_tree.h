#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/handles/unique_handle.h"
#include "common/watch/watch_event.h"

class WatchTree;

// One folder with a read of its changes pending on the completion port.
struct WatchNode {
    OVERLAPPED overlapped{};  // first: the completion hands this address back
    WatchTree* tree = nullptr;
    std::wstring path;  // no trailing backslash
    UniqueHandle folder;
    std::unique_ptr<DWORD[]> buffer;  // DWORD-aligned change records
    // The entries known to be in the folder: a change that reports one of them as new again (it
    // was found by a listing before its own record arrived) is not reported twice.
    std::set<std::wstring, PathLess> known;
    bool closing = false;  // its handle is closed; freed when its last completion arrives
};

// One watched folder, and with subfolders every folder below it, each watched on its own. Wine
// reports nothing from folders that existed below a folder watched with its subtree before the
// watch began, so the tree never relies on the system's subtree watching: it watches each folder
// itself, adds folders as they appear (reporting what they already hold), and follows renames and
// removals. Worker thread only.
class WatchTree {
public:
    static constexpr DWORD kBufferBytes = 64 * 1024;
    using Emit = std::function<void(WatchEvent&&)>;

    // `bufferBytes`: the size of each folder's buffer of change records (a multiple of 4).
    WatchTree(uint32_t id, std::wstring root, DWORD filter, bool subtree, HANDLE port, Emit emit,
              DWORD bufferBytes = kBufferBytes);
    ~WatchTree();
    WatchTree(const WatchTree&) = delete;
    WatchTree& operator=(const WatchTree&) = delete;

    // Watches the root (and the folders below it); ERROR_SUCCESS or why the root cannot be watched.
    DWORD Start();
    // A read of `node` completed.
    void OnCompletion(WatchNode* node, DWORD error, DWORD bytes);
    // Closes every folder; the nodes go as their last completions arrive.
    void Close();
    // True when no node is left, open or closing.
    bool Drained() const { return nodes_.empty() && closing_.empty(); }
    uint32_t Id() const { return id_; }

private:
    // Opens and arms `path`, then lists it; with `report`, its entries are reported as added.
    // Folders below it join the tree when the subtree is watched.
    DWORD AddFolder(const std::wstring& path, bool report);
    bool Arm(WatchNode& node);
    void ProcessRecords(WatchNode& node, const std::vector<std::pair<DWORD, std::wstring>>& records);
    void Added(WatchNode& node, const std::wstring& name);
    void Removed(WatchNode& node, const std::wstring& name);
    void Renamed(WatchNode& node, const std::wstring& oldName, const std::wstring& newName);
    // Reads the folder again after lost records: new entries reported as added, vanished ones as
    // removed.
    void Rescan(WatchNode& node);
    void CloseFolder(const std::wstring& path);
    // Closes `path` and every folder below it.
    void CloseSubtree(const std::wstring& path);
    // The same for a node whose read is not pending (it failed): it goes at once.
    void DropSubtree(WatchNode* node);
    void Report(WatchEvent::Kind kind, const std::wstring& path, bool isFolder, const std::wstring& oldPath = L"");
    static std::vector<std::wstring> List(const std::wstring& path, std::vector<bool>* isFolder);

    const uint32_t id_;
    const std::wstring root_;
    const DWORD filter_;  // what the caller asked for
    const bool subtree_;
    const HANDLE port_;
    const Emit emit_;
    const DWORD bufferBytes_;
    std::map<std::wstring, std::unique_ptr<WatchNode>, PathLess> nodes_;
    std::vector<std::unique_ptr<WatchNode>> closing_;
};
