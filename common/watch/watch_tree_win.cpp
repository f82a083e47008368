/*
 * Turns completed directory reads into added, removed, modified, renamed and error events, and
 * keeps a map from folder path to watch node in step with the disk. AddFolder opens a folder, arms
 * its read, lists it and recurses. Each completion then enters through OnCompletion, which copies
 * the records out, arms the next read and passes the records on to Added, Removed and Renamed.
 * Those methods share each node's `known` names, which decide whether a change is news. A node
 * whose read is pending moves from `nodes_` to `closing_` when it is closed and is freed by its
 * last completion, so completions must be pumped until Drained is true.
 */
#include "common/watch/watch_tree.h"

#include <algorithm>

namespace {

constexpr DWORD kNameFilters = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

// A path whose attributes cannot be read, such as an entry that is already gone, counts as no
// folder.
bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The backslash test keeps siblings apart: with folder `C:\w\a`, `C:\w\a\x` is below it but
// `C:\w\ab` is not, since index 6 holds `b`. The folder itself is not below itself, so callers
// that want it too compare for equality as well.
bool IsBelow(const std::wstring& path, const std::wstring& folder) {
    if (path.size() <= folder.size() || path[folder.size()] != L'\\') return false;
    return ::CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                                  static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
    return folder.empty() || folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

// The records of one completed read, copied out so that the buffer can be armed again at once.
std::vector<std::pair<DWORD, std::wstring>> ParseRecords(const uint8_t* bytes, DWORD size) {
    std::vector<std::pair<DWORD, std::wstring>> records;
    DWORD offset = 0;
    while (offset + sizeof(FILE_NOTIFY_INFORMATION) <= size) {
        const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(bytes + offset);
        // FileNameLength counts bytes, not characters, and the name is not null-terminated. It is
        // capped at what is left of the read: with 40 bytes at offset 0 and the name starting at
        // byte 12, at most 28 bytes, or 14 characters, are taken.
        const DWORD nameBytes = std::min<DWORD>(info->FileNameLength, size - offset - offsetof(FILE_NOTIFY_INFORMATION, FileName));
        records.emplace_back(info->Action, std::wstring(info->FileName, nameBytes / sizeof(WCHAR)));
        if (info->NextEntryOffset == 0) break;
        offset += info->NextEntryOffset;
    }
    return records;
}

}  // namespace

WatchTree::WatchTree(uint32_t id, std::wstring root, DWORD filter, bool subtree, HANDLE port, Emit emit,
                     DWORD bufferBytes)
    : id_(id), root_(std::move(root)), filter_(filter), subtree_(subtree), port_(port), emit_(std::move(emit)),
      bufferBytes_(bufferBytes) {}

// A pending read still points into its node's OVERLAPPED and buffer, so the tree may be destroyed
// only after Close and once Drained is true.
WatchTree::~WatchTree() = default;

// What the root already holds is recorded as known but not reported.
DWORD WatchTree::Start() { return AddFolder(root_, false); }

void WatchTree::Close() {
    for (auto& [path, node] : nodes_) {
        node->closing = true;
        node->folder.reset();  // the pending read completes as cancelled
        // The node is kept rather than freed, because the cancelled read still completes with the
        // address of its OVERLAPPED.
        closing_.push_back(std::move(node));
    }
    nodes_.clear();
}

void WatchTree::CloseFolder(const std::wstring& path) {
    auto it = nodes_.find(path);
    if (it == nodes_.end()) return;
    it->second->closing = true;
    it->second->folder.reset();
    closing_.push_back(std::move(it->second));
    nodes_.erase(it);
}

void WatchTree::CloseSubtree(const std::wstring& path) {
    // The paths are copied first, since CloseFolder erases from the map being walked.
    std::vector<std::wstring> gone;
    for (const auto& [p, node] : nodes_) {
        if (IsBelow(p, path) || ::CompareStringOrdinal(p.c_str(), -1, path.c_str(), -1, TRUE) == CSTR_EQUAL) gone.push_back(p);
    }
    for (const std::wstring& p : gone) CloseFolder(p);
}

// Nodes of folders below stay in `closing_` until their own cancelled reads complete; only `node`
// is freed here. Callers must copy what they need from it beforehand.
void WatchTree::DropSubtree(WatchNode* node) {
    const std::wstring path = node->path;
    CloseSubtree(path);
    // This node has no read pending: no completion will come for it.
    closing_.erase(std::remove_if(closing_.begin(), closing_.end(), [&](const auto& n) { return n.get() == node; }),
                   closing_.end());
}

bool WatchTree::Arm(WatchNode& node) {
    // The structure still holds the result of the previous read and must be cleared before it is
    // used again. No read may be pending on the node at this point.
    node.overlapped = OVERLAPPED{};
    // The folder names are always watched below a watched subtree: the tree follows them.
    const DWORD filter = filter_ | (subtree_ ? FILE_NOTIFY_CHANGE_DIR_NAME : 0);
    return ::ReadDirectoryChangesW(node.folder.get(), node.buffer.get(), bufferBytes_, FALSE, filter, nullptr,
                                   &node.overlapped, nullptr) != FALSE;
}

// `isFolder` is appended to in step with the names, so it must come in empty for the indexes to
// match. A folder that cannot be listed gives no names.
std::vector<std::wstring> WatchTree::List(const std::wstring& path, std::vector<bool>* isFolder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    UniqueFindHandle find(::FindFirstFileW(Join(path, L"*").c_str(), &entry));
    if (!find) return names;
    do {
        if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0) continue;
        names.push_back(entry.cFileName);
        isFolder->push_back((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (::FindNextFileW(find.get(), &entry));
    return names;
}

DWORD WatchTree::AddFolder(const std::wstring& path, bool report) {
    if (nodes_.count(path) != 0) return ERROR_SUCCESS;
    auto node = std::make_unique<WatchNode>();
    node->tree = this;
    node->path = path;
    // Sharing delete access lets others rename or remove the folder while it is watched. Backup
    // semantics are required to open a directory at all, and the overlapped flag makes its reads
    // asynchronous.
    node->folder.reset(::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!node->folder) return ::GetLastError();
    // The open above also succeeds for a plain file, so that case is turned away here.
    if (!IsFolder(path)) return ERROR_DIRECTORY;
    node->buffer.reset(new (std::nothrow) DWORD[bufferBytes_ / sizeof(DWORD)]);
    if (!node->buffer) return ERROR_NOT_ENOUGH_MEMORY;
    // The handle must be tied to the port before the first read, or that read's completion would
    // not arrive there.
    if (::CreateIoCompletionPort(node->folder.get(), port_, 0, 0) == nullptr) return ::GetLastError();
    // Armed before the listing: what arrives in between is in both and reported once.
    if (!Arm(*node)) return ::GetLastError();
    WatchNode& added = *node;
    // With the read pending the node must stay allocated, so the map takes ownership before
    // anything else happens.
    nodes_[path] = std::move(node);

    std::vector<bool> folders;
    const std::vector<std::wstring> names = List(path, &folders);
    for (size_t i = 0; i < names.size(); ++i) {
        if (!added.known.insert(names[i]).second) continue;
        const std::wstring full = Join(path, names[i]);
        if (report) Report(WatchEvent::kAdded, full, folders[i]);
        // A subfolder that cannot be watched does not fail its parent: the result is ignored and
        // the listing goes on.
        if (folders[i] && subtree_) AddFolder(full, report);
    }
    return ERROR_SUCCESS;
}

void WatchTree::Report(WatchEvent::Kind kind, const std::wstring& path, bool isFolder, const std::wstring& oldPath) {
    const DWORD wanted = isFolder ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME;
    // Arm may ask for folder names the caller did not want, so those events are dropped here,
    // after the tree has already followed the change. Modified events pass unchecked.
    if (kind != WatchEvent::kModified && (filter_ & wanted) == 0) return;
    WatchEvent event;
    event.kind = kind;
    event.watchId = id_;
    event.path = path;
    event.oldPath = oldPath;
    emit_(std::move(event));
}

void WatchTree::OnCompletion(WatchNode* node, DWORD error, DWORD bytes) {
    if (node->closing) {
        closing_.erase(std::remove_if(closing_.begin(), closing_.end(), [&](const auto& n) { return n.get() == node; }),
                       closing_.end());
        return;
    }
    // A successful read of zero bytes means the changes did not fit the buffer, the same loss that
    // ERROR_NOTIFY_ENUM_DIR reports. The folder itself is still readable, so the watch goes on.
    const bool lost = error == ERROR_NOTIFY_ENUM_DIR || (error == ERROR_SUCCESS && bytes == 0);
    if (error != ERROR_SUCCESS && !lost) {
        // The folder went or cannot be read any more.
        WatchEvent event;
        event.kind = WatchEvent::kError;
        event.watchId = id_;
        event.path = node->path;
        event.error = error;
        // This frees `node`, which is why the event was filled in first.
        DropSubtree(node);
        emit_(std::move(event));
        return;
    }
    const auto records = lost ? std::vector<std::pair<DWORD, std::wstring>>()
                              : ParseRecords(reinterpret_cast<const uint8_t*>(node->buffer.get()), bytes);
    // The next read starts before the records are handled, so changes made meanwhile are
    // collected. It may overwrite the buffer at once, hence the copy in `records`.
    if (!Arm(*node)) {
        WatchEvent event;
        event.kind = WatchEvent::kError;
        event.watchId = id_;
        event.path = node->path;
        event.error = ::GetLastError();
        DropSubtree(node);
        emit_(std::move(event));
        return;
    }
    if (lost) {
        WatchEvent event;
        event.kind = WatchEvent::kError;
        event.watchId = id_;
        event.path = node->path;
        event.error = ERROR_NOTIFY_ENUM_DIR;
        emit_(std::move(event));
        Rescan(*node);
        return;
    }
    ProcessRecords(*node, records);
}

void WatchTree::ProcessRecords(WatchNode& node, const std::vector<std::pair<DWORD, std::wstring>>& records) {
    // The node may be closed while its records are handled (its folder renamed away or removed
    // by one of them): keep the path, look the node up again where it matters.
    const std::wstring folder = node.path;
    std::wstring pendingOld;
    bool hasOld = false;
    for (const auto& [action, name] : records) {
        auto it = nodes_.find(folder);
        if (it == nodes_.end()) return;
        WatchNode& current = *it->second;
        // A rename counts as one only when the new name directly follows the old one. Any other
        // record in between means the entry left this folder.
        if (hasOld && action != FILE_ACTION_RENAMED_NEW_NAME) {
            Removed(current, pendingOld);  // moved out of the folder
            hasOld = false;
        }
        switch (action) {
        case FILE_ACTION_ADDED: Added(current, name); break;
        case FILE_ACTION_REMOVED: Removed(current, name); break;
        case FILE_ACTION_MODIFIED: Report(WatchEvent::kModified, Join(folder, name), false); break;
        case FILE_ACTION_RENAMED_OLD_NAME:
            pendingOld = name;
            hasOld = true;
            break;
        case FILE_ACTION_RENAMED_NEW_NAME:
            if (hasOld) {
                Renamed(current, pendingOld, name);
                hasOld = false;
            } else {
                Added(current, name);  // moved in from outside the folder
            }
            break;
        default: break;
        }
    }
    auto it = nodes_.find(folder);
    // An old name that ends the batch is not carried over to the next one; a new name arriving
    // there is handled as added.
    if (hasOld && it != nodes_.end()) Removed(*it->second, pendingOld);
}

void WatchTree::Added(WatchNode& node, const std::wstring& name) {
    if (!node.known.insert(name).second) return;  // already reported by a listing
    const std::wstring full = Join(node.path, name);
    const bool folder = IsFolder(full);
    Report(WatchEvent::kAdded, full, folder);
    // A folder that appears brings what it holds: its entries are reported too, since they came
    // before its own watch could see them.
    if (folder && subtree_) AddFolder(full, true);
}

void WatchTree::Removed(WatchNode& node, const std::wstring& name) {
    if (node.known.erase(name) == 0) return;
    const std::wstring full = Join(node.path, name);
    // The entry is gone from disk and can no longer be asked what it was, so a node under its path
    // is what marks it as a folder.
    const bool folder = nodes_.count(full) != 0;
    if (folder) CloseSubtree(full);
    Report(WatchEvent::kRemoved, full, folder);
}

void WatchTree::Renamed(WatchNode& node, const std::wstring& oldName, const std::wstring& newName) {
    const std::wstring oldFull = Join(node.path, oldName);
    const std::wstring newFull = Join(node.path, newName);
    const bool knewOld = node.known.erase(oldName) != 0;
    node.known.insert(newName);
    const bool folder = IsFolder(newFull);
    // The old name was never announced, so a rename would refer to something the receiver has not
    // heard of; the entry is reported as new instead.
    if (!knewOld) {
        Report(WatchEvent::kAdded, newFull, folder);
        if (folder && subtree_) AddFolder(newFull, true);
        return;
    }
    if (folder && subtree_) {
        // The folder handles stay valid across a rename; only the paths below change.
        std::vector<std::wstring> moved;
        for (const auto& [p, n] : nodes_) {
            if (IsBelow(p, oldFull) || ::CompareStringOrdinal(p.c_str(), -1, oldFull.c_str(), -1, TRUE) == CSTR_EQUAL)
                moved.push_back(p);
        }
        // Only the map key and the stored path change; the node keeps its address, so its pending
        // read stays valid. Renaming `C:\w\a` to `C:\w\b` turns `C:\w\a\x` into `C:\w\b` plus
        // `\x`. The paths were gathered first because this loop alters the map.
        for (const std::wstring& p : moved) {
            auto n = std::move(nodes_[p]);
            nodes_.erase(p);
            n->path = newFull + p.substr(oldFull.size());
            nodes_[n->path] = std::move(n);
        }
        // The renamed folder had no node yet, so watching starts now, without reporting its
        // contents as added.
        if (moved.empty()) AddFolder(newFull, false);
    }
    Report(WatchEvent::kRenamed, newFull, folder, oldFull);
}

void WatchTree::Rescan(WatchNode& node) {
    const std::wstring folder = node.path;
    std::vector<bool> folders;
    const std::vector<std::wstring> names = List(folder, &folders);
    std::set<std::wstring, PathLess> present(names.begin(), names.end());
    // Removed erases from `known`, so the vanished names are gathered before any is handled. With
    // `a` and `b` known and `b` and `c` listed, `a` is reported as removed, `b` is skipped by
    // Added as known, and `c` is reported as added.
    std::vector<std::wstring> vanished;
    for (const std::wstring& name : node.known) {
        if (present.count(name) == 0) vanished.push_back(name);
    }
    for (const std::wstring& name : vanished) {
        auto it = nodes_.find(folder);
        if (it != nodes_.end()) Removed(*it->second, name);
    }
    for (const std::wstring& name : names) {
        auto it = nodes_.find(folder);
        if (it != nodes_.end()) Added(*it->second, name);
    }
}
