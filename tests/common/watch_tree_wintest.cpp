// The watcher's tree of folders driven directly on a completion port, with change buffers too
// small for what arrives: records are lost, and the folder read again reports every new file once.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/watch/watch_tree.h"

namespace {

// The test is its own completion loop: nothing takes completions off the port until all 200 files
// exist, so changes pile up against a buffer with room for about one record. Paths are counted,
// not just noted: a file reported twice gives 2 where 1 is expected, and the maps can no longer
// become equal.
TEST(WatchTree, LostRecordsAreRecoveredByReadingTheFolderAgain) {
    const std::string name = "watchtree_lost";
    std::filesystem::remove_all(name);
    std::filesystem::create_directories(name + "\\sub");
    wchar_t full[MAX_PATH];
    GetFullPathNameW(std::filesystem::path(name).wstring().c_str(), MAX_PATH, full, nullptr);
    const std::wstring root = full;

    UniqueHandle port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    // The tree's callback fills these by reference, so they are declared before the tree and
    // outlive it.
    std::map<std::wstring, int> added;
    int lost = 0;
    WatchTree tree(7, root, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME, true, port.get(),
                   [&](WatchEvent&& e) {
                       if (e.kind == WatchEvent::kAdded) ++added[e.path];
                       if (e.kind == WatchEvent::kError && e.error == ERROR_NOTIFY_ENUM_DIR) ++lost;
                   },
                   64);  // room for about one record
    ASSERT_EQ(tree.Start(), static_cast<DWORD>(ERROR_SUCCESS));
    std::map<std::wstring, int> expected;
    for (int i = 0; i < 200; ++i) {
        // Odd numbers go into the subfolder and even ones into the root, 100 files each: 3 gives
        // \sub\file_number_3.txt, 4 gives \file_number_4.txt.
        const std::wstring path = root + (i % 2 ? L"\\sub\\" : L"\\") + L"file_number_" + std::to_wstring(i) + L".txt";
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        CloseHandle(f);
        expected[path] = 1;
    }
    const DWORD start = GetTickCount();
    while (added != expected && GetTickCount() - start < 20000) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL ok = GetQueuedCompletionStatus(port.get(), &bytes, &key, &overlapped, 1000);
        // Nothing was dequeued within the second. A failed read still brings its OVERLAPPED, and
        // that one must reach the tree with its error.
        if (overlapped == nullptr) continue;
        // The cast needs the OVERLAPPED to sit at the very start of its WatchNode.
        tree.OnCompletion(reinterpret_cast<WatchNode*>(overlapped), ok ? ERROR_SUCCESS : GetLastError(), bytes);
    }
    EXPECT_EQ(added, expected);
    EXPECT_GT(lost, 0) << "no records were lost: the recovery was not exercised";

    // Closing: every cancelled read comes back and the tree drains.
    tree.Close();
    // The time still runs from the start of the loop above, so the 30 seconds cover both loops.
    while (!tree.Drained() && GetTickCount() - start < 30000) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL ok = GetQueuedCompletionStatus(port.get(), &bytes, &key, &overlapped, 1000);
        if (overlapped != nullptr) tree.OnCompletion(reinterpret_cast<WatchNode*>(overlapped), ok ? 0 : GetLastError(), bytes);
    }
    EXPECT_TRUE(tree.Drained());
    std::filesystem::remove_all(name);
}

}  // namespace
