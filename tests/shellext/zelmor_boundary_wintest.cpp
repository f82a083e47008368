// No exception leaves the menu handler's methods into Explorer: an allocation that fails while a
// command collects a big folder tree makes the command fail with E_OUTOFMEMORY, leaves no row and
// sets no event, and the next command of the same handler works. The handler is linked into this
// program (Explorer's own allocations cannot be made to fail from outside), and this program's
// allocator fails on request.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "explorer_host.h"
#include "settings/folder/regdb_folder.h"
#include "settings/regdb/regdb.h"
#include "shellext/menu/zelmor_menu.h"

namespace {

// Allocations of at least this many bytes fail while it is not 0.
std::atomic<size_t> g_failFrom{0};
std::atomic<int> g_failures{0};

} // namespace

void* operator new(std::size_t size) {
    const size_t from = g_failFrom.load();
    if (from != 0 && size >= from) {
        ++g_failures;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size != 0 ? size : 1)) return block;
    throw std::bad_alloc();
}
// The replacement new takes its blocks from malloc, so free gives them back.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

constexpr unsigned kEncryptCommand = 0;
constexpr int kFiles = 300;

std::string LocalAppData() {
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

int64_t ExplorerRows() {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) return -1;
    int64_t count = -1;
    bool found = false;
    QueryLastInt(db.get(), "select count(*) from explorer;", {}, count, found);
    CloseRegDb(db);
    return found ? count : -1;
}

TEST(ZelmorBoundary, AnAllocationFailureWhileCollectingAFolderFailsTheCommandOnly) {
    ASSERT_FALSE(LocalAppData().empty());
    // The module's reg.db folder, as its entry point installs it.
    RegDbFolderSource* previous = SetRegDbFolderSource(&ZelmorDataFolder());
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string tree = std::string(temp) + "zelmor-boundary-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(tree.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((tree + "\\sub").c_str(), nullptr));
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) {
        files.push_back(tree + (i % 2 ? "\\sub" : "") + "\\file" + std::to_string(i) + ".txt");
        FILE* file = std::fopen(files.back().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("data", file);
        std::fclose(file);
    }
    UniqueHandle encode(CreateEventA(nullptr, TRUE, FALSE, KESTROVAN_EVENT_EXPLORER_ENCODE_MENU));
    ASSERT_TRUE(encode);
    ResetEvent(encode.get());

    auto* menu = new CZelmorMenu();
    IDataObject* selection = CreateHDropDataObject({tree});
    ASSERT_EQ(menu->Initialize(nullptr, selection, nullptr), S_OK);
    selection->Release();

    CMINVOKECOMMANDINFO invoke{};
    invoke.cbSize = sizeof invoke;
    invoke.lpVerb = MAKEINTRESOURCEA(kEncryptCommand);
    // The row list grows past 16 KiB while the folder is collected; nothing before it in the
    // command allocates that much at once.
    g_failFrom = 16 * 1024;
    const HRESULT failed = menu->InvokeCommand(&invoke);
    g_failFrom = 0;
    EXPECT_EQ(failed, E_OUTOFMEMORY);
    EXPECT_GE(g_failures.load(), 1);
    EXPECT_EQ(ExplorerRows(), 0);
    EXPECT_NE(WaitForSingleObject(encode.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));

    // The same handler's next command runs whole, with no row left over from the failed one.
    EXPECT_EQ(menu->InvokeCommand(&invoke), S_OK);
    EXPECT_EQ(ExplorerRows(), kFiles);
    EXPECT_EQ(WaitForSingleObject(encode.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    menu->Release();

    for (const std::string& file : files) DeleteFileA(file.c_str());
    RemoveDirectoryA((tree + "\\sub").c_str());
    RemoveDirectoryA(tree.c_str());
    SetRegDbFolderSource(previous);
}

} // namespace
