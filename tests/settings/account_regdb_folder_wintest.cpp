#include "regdb_fixture.h"

#include "common/handles/unique_handle.h"
#include "settings/folder/account.h"
#include "settings/folder/account_regdb_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <random>
#include <thread>

namespace {

std::string SystemName() { return "SyStEm"; }
std::string UserName() { return "alice"; }

std::string g_localAppData;
bool FakeLocalAppData(std::string& folder) {
    folder = g_localAppData;
    return true;
}
bool NoLocalAppData(std::string&) {
    return false;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A machine key of this test's own (processes run side by side), in both registry views.
class MachineKey {
public:
    MachineKey() {
        std::random_device random;
        name_ = "SOFTWARE\\Kestrovan\\zQK_reg_test_" + std::to_string(random());
    }
    ~MachineKey() {
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, name_.c_str(), KEY_WOW64_32KEY, 0);
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, name_.c_str(), KEY_WOW64_64KEY, 0);
    }
    const char* name() const { return name_.c_str(); }
    void Set(REGSAM view, DWORD type, const void* data, DWORD size) {
        UniqueRegKey key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, name_.c_str(), 0, nullptr, 0,
                                  KEY_SET_VALUE | view, nullptr, key.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key.get(), nullptr, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    }
    void SetText(REGSAM view, const std::string& text) {
        Set(view, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }

private:
    std::string name_;
};

// Runs as the program does: the run mode decided once from the name the source gives.
void DecideAs(UserNameSource source) {
    SetUserNameSource(source);
    DecideRunMode();
}

class DataFolder : public RegDbTest {
protected:
    void TearDown() override {
        DecideAs(nullptr);
        RegDbTest::TearDown();
    }
};

} // namespace

TEST_F(DataFolder, SystemAccountIsRecognisedInAnyLetterCase) {
    EXPECT_FALSE(ProcessUserName().empty());
    struct Case {
        UserNameSource source;
        bool system;
    };
    const Case cases[] = {
        {[] { return std::string("SYSTEM"); }, true},
        {[] { return std::string("system"); }, true},
        {SystemName, true},
        {UserName, false},
        {[] { return std::string("SYSTEMS"); }, false},
        {[] { return std::string("SYSTE"); }, false},
        {[] { return std::string(); }, false},
    };
    for (const Case& c : cases) {
        DecideAs(c.source);
        EXPECT_EQ(IsSystemAccount(), c.system) << CurrentUserName();
        EXPECT_EQ(RunningUserName(), c.source());
    }
    DecideAs(nullptr);
    EXPECT_EQ(CurrentUserName(), ProcessUserName());
    EXPECT_EQ(RunningUserName(), ProcessUserName());
}

TEST_F(DataFolder, UserAccountUsesLocalAppDataAndCreatesTheStore) {
    DecideAs(UserName);
    g_localAppData = Folder();
    AccountRegDbFolder account(kRegDbFolderKey, FakeLocalAppData);
    const std::string expected = Folder() + "\\ChromletStore";
    EXPECT_EQ(account.Folder(), expected);
    EXPECT_TRUE(IsFolder(expected));
    EXPECT_EQ(account.Folder(), expected); // again: the existing folder is fine

    // Through the access layer: reg.db lands in the store.
    SetRegDbFolderSource(&account);
    RegDb db;
    EXPECT_EQ(OpenRegDbForCreate(db, kRegDbFileName), SQLITE_OK);
    EXPECT_TRUE(std::filesystem::exists(expected + "\\reg.db"));

    // The real shell folder.
    char shell[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, shell)));
    std::string real;
    ASSERT_TRUE(ShellLocalAppData(real));
    EXPECT_EQ(real, shell);
}

TEST_F(DataFolder, WithoutLocalAppDataTheFolderIsTemp) {
    DecideAs(UserName);
    AccountRegDbFolder account(kRegDbFolderKey, NoLocalAppData);
    EXPECT_EQ(account.Folder(), "C:\\Temp");
    EXPECT_TRUE(IsFolder("C:\\Temp"));
}

TEST_F(DataFolder, SystemAccountReadsTheMachineValueOfThe32BitView) {
    DecideAs(SystemName);
    MachineKey key;
    AccountRegDbFolder account(key.name(), NoLocalAppData);
    EXPECT_EQ(account.Folder(), ""); // no key yet

    key.SetText(KEY_WOW64_64KEY, "C:\\wrong\\view");
    EXPECT_EQ(account.Folder(), "");
    key.SetText(KEY_WOW64_32KEY, Folder());
    EXPECT_EQ(account.Folder(), Folder());

    SetRegDbFolderSource(&account);
    RegDb db;
    EXPECT_EQ(OpenRegDbForCreate(db, kRegDbFileName), SQLITE_OK);
    EXPECT_TRUE(std::filesystem::exists(DbPath()));
}

TEST_F(DataFolder, SystemAccountRefusesValuesThatDoNotFit) {
    DecideAs(SystemName);
    MachineKey key;
    AccountRegDbFolder account(key.name(), NoLocalAppData);
    SetRegDbFolderSource(&account);
    RegDb db;

    // No terminator stored: still read whole.
    const std::string bare = "C:\\no\\terminator";
    key.Set(KEY_WOW64_32KEY, REG_SZ, bare.data(), static_cast<DWORD>(bare.size()));
    EXPECT_EQ(account.Folder(), bare);

    // The buffer holds 519 characters and the terminator.
    const std::string longest(kMachineFolderBufferSize - 1, 'd');
    key.SetText(KEY_WOW64_32KEY, longest);
    EXPECT_EQ(account.Folder(), longest);
    // A folder that fits the value but not the path limit: every open gives 1.
    EXPECT_EQ(OpenRegDbForCreate(db, kRegDbFileName), SQLITE_ERROR);

    // One character more, stored with or without its terminator: refused, never cut.
    const std::string tooLong(kMachineFolderBufferSize, 'd');
    key.SetText(KEY_WOW64_32KEY, tooLong);
    EXPECT_EQ(account.Folder(), "");
    key.Set(KEY_WOW64_32KEY, REG_SZ, tooLong.data(), static_cast<DWORD>(tooLong.size()));
    EXPECT_EQ(account.Folder(), "");

    const DWORD number = 7;
    key.Set(KEY_WOW64_32KEY, REG_DWORD, &number, sizeof number);
    EXPECT_EQ(account.Folder(), "");
    EXPECT_EQ(OpenRegDbForCreate(db, kRegDbFileName), SQLITE_ERROR);
    EXPECT_FALSE(db);
}

namespace {

// What GetUserNameA gives on a thread of the background instance while it impersonates a
// session's user for file work; the process itself runs as SYSTEM.
thread_local const char* t_impersonated = nullptr;
std::string SystemUnlessImpersonating() {
    return t_impersonated ? t_impersonated : "SYSTEM";
}

} // namespace

TEST_F(DataFolder, BackgroundInstanceKeepsItsFolderOnAnImpersonatingThread) {
    DecideAs(SystemUnlessImpersonating);
    MachineKey key;
    key.SetText(KEY_WOW64_32KEY, Folder());
    g_localAppData = Folder() + "\\alice";
    AccountRegDbFolder account(key.name(), FakeLocalAppData);
    SetRegDbFolderSource(&account);

    std::string nameThere, folderThere, dbFolderThere;
    bool systemThere = false;
    std::thread worker([&] {
        // Real impersonation changes nothing under Wine; the source stands for it.
        const bool impersonating = ImpersonateSelf(SecurityImpersonation) != FALSE;
        t_impersonated = "alice";
        nameThere = CurrentUserName();
        systemThere = IsSystemAccount();
        folderThere = account.Folder();
        RegDbFolder(dbFolderThere);
        t_impersonated = nullptr;
        if (impersonating) RevertToSelf();
    });
    worker.join();

    EXPECT_EQ(nameThere, "alice"); // asking again would name the user...
    EXPECT_TRUE(systemThere);      // ...yet the run mode is the process's
    EXPECT_EQ(folderThere, Folder());
    EXPECT_EQ(dbFolderThere, Folder());
    EXPECT_FALSE(IsFolder(g_localAppData + "\\ChromletStore")); // nothing made in the user's folder
}
