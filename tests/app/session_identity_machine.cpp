// The session identity between a background and a user instance, both played in this process by
// two components in their run modes (the marker's sharing and the global mapping behave across
// handles as across processes). The mapping is global to the prefix, so these cases run alone.
#include "app/session/session_identity_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/session/session_tag.h"
#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "regdb_fixture.h"
#include "app/application/run_mode.h"
#include "settings/folder/account.h"
#include "settings/options/chromlet_options.h"
#include "settings/registry/registry.h"

namespace {

namespace fs = std::filesystem;

// The accessors of one instance, over its session component.
class InstanceOptions : public CChromletOptions {
public:
    explicit InstanceOptions(ISessionIdentity& identity) : m_identity(identity) {}
    std::string GetSessionSuffix() override { return m_identity.GetSessionSuffix(); }

protected:
    std::string OptionProfileFolder() override { return std::string(); }
    std::string OptionDocumentsFolder() override { return std::string(); }

private:
    ISessionIdentity& m_identity;
};

const std::string kDigest = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";

// The account the run mode is read from; the user's unless a background call runs.
std::string& ModeUser() {
    static std::string user;
    return user;
}
std::string ReadModeUser() { return ModeUser(); }

void SetMode(const char* user) {
    ModeUser() = user;
    StoreUserName();
}

class SessionIdentityTest : public SettingsStoreTest {
protected:
    void SetUp() override {
        SettingsStoreTest::SetUp();
        m_previousSource = SetUserNameSource(&ReadModeUser);
        SetMode("alice");
        ASSERT_FALSE(MappingExists()) << "another instance holds the session mapping";
    }
    void TearDown() override {
        SetUserNameSource(m_previousSource);
        StoreUserName();
        SettingsStoreTest::TearDown();
    }

    static bool MappingExists() {
        UniqueHandle mapping(OpenFileMappingA(FILE_MAP_READ, FALSE, KESTROVAN_SHARED_SESSION_ID));
        return static_cast<bool>(mapping);
    }
    // All 12 bytes of the mapping.
    static std::string MappingBytes() {
        UniqueHandle mapping(OpenFileMappingA(FILE_MAP_READ, FALSE, KESTROVAN_SHARED_SESSION_ID));
        if (!mapping) return "<none>";
        UniqueMappedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, kSessionTagBytes));
        return std::string(static_cast<const char*>(view.get()), kSessionTagBytes);
    }
    std::string MarkerPath() const { return Folder() + "\\__s_i__d__"; }
    // The error of opening the marker for reading from another handle (0 when it opened).
    DWORD OpenMarkerError() const {
        UniqueHandle file(CreateFileA(MarkerPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
        return file ? 0 : GetLastError();
    }
    // A background call, then back to the user's mode.
    template <typename F>
    auto AsBackground(F f) {
        SetMode("SYSTEM");
        auto result = f();
        SetMode("alice");
        return result;
    }
    // The next tick of the system clock.
    static void NextTick() {
        const DWORD start = GetTickCount();
        while (GetTickCount() == start) SwitchToThread();
    }

    UserNameSource m_previousSource = nullptr;
};

TEST_F(SessionIdentityTest, BackgroundThenUserInstanceShareOneTag) {
    CSessionIdentity background;
    ASSERT_EQ(AsBackground([&] { return background.CreateMapping(); }), 1);
    EXPECT_EQ(MappingBytes(), std::string("SID00000000\0", 12));
    EXPECT_FALSE(AsBackground([&] { return background.IsUserInstanceAlive(); }));

    auto userInstance = std::make_unique<CSessionIdentity>();
    ASSERT_EQ(userInstance->Publish(), 1);
    const std::string tag = userInstance->SessionTag();
    ASSERT_EQ(tag.size(), 11u);
    EXPECT_TRUE(IsPublishedSessionTag(tag));
    EXPECT_LE(std::stoul(tag.substr(3), nullptr, 16), 0x7FFFul);
    EXPECT_EQ(MappingBytes(), tag + '\0');

    // The marker: hidden, held without sharing.
    const DWORD attributes = GetFileAttributesA(MarkerPath().c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(OpenMarkerError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(userInstance->IsUserInstanceAlive());

    EXPECT_EQ(userInstance->GetSessionSuffix(), tag);
    EXPECT_TRUE(AsBackground([&] { return background.IsUserInstanceAlive(); }));
    EXPECT_EQ(AsBackground([&] { return background.GetSessionSuffix(); }), tag);
    EXPECT_EQ(background.SessionTag(), tag);

    // With keys kept for the logon only, what the user instance stores both instances read.
    InstanceOptions userOptions(*userInstance);
    InstanceOptions backgroundOptions(background);
    WriteRegInt(kTestCompany, kTestSoftware, "Password", "save_pwd_or_key", 0);
    userOptions.SetSavedPassword2(kDigest);
    userOptions.SetSavedPasswordLength2(8);
    EXPECT_EQ(userOptions.GetSavedPassword2(), kDigest);
    EXPECT_EQ(AsBackground([&] { return backgroundOptions.GetSavedPassword2(); }), kDigest);
    EXPECT_EQ(AsBackground([&] { return backgroundOptions.GetSavedPasswordLength2(); }), 8);
    std::string stored;
    EXPECT_TRUE(ReadRegValue(kTestCompany, kTestSoftware, "Password", "hs2" + tag, stored));

    // The user instance ends: the marker holds "--" and is free; the background instance reads
    // none of the ended logon's entries, drawing a fresh tag on every tick.
    userInstance.reset();
    EXPECT_EQ(ReadFileBytes(MarkerPath()), "--");
    EXPECT_FALSE(AsBackground([&] { return background.IsUserInstanceAlive(); }));
    EXPECT_EQ(AsBackground([&] { return backgroundOptions.GetSavedPassword2(); }), "");
    const std::string first = AsBackground([&] { return background.GetSessionSuffix(); });
    NextTick();
    const std::string second = AsBackground([&] { return background.GetSessionSuffix(); });
    EXPECT_NE(first, tag);
    EXPECT_NE(first, second);
    EXPECT_EQ(MappingBytes(), tag + '\0'); // the mapping keeps the last tag
}

TEST_F(SessionIdentityTest, UserInstanceKeepsItsTagWithoutABackgroundInstance) {
    CSessionIdentity userInstance;
    EXPECT_EQ(userInstance.Publish(), 0); // no mapping
    EXPECT_EQ(OpenMarkerError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    const std::string tag = userInstance.GetSessionSuffix();
    EXPECT_TRUE(IsPublishedSessionTag(tag));
    NextTick();
    EXPECT_EQ(userInstance.GetSessionSuffix(), tag);

    // A password stored now is still found later in the run.
    InstanceOptions options(userInstance);
    WriteRegInt(kTestCompany, kTestSoftware, "Password", "save_pwd_or_key", 0);
    options.SetSavedPassword2(kDigest);
    NextTick();
    EXPECT_EQ(options.GetSavedPassword2(), kDigest);

    // A background instance that starts later gets the tag at the user instance's next call.
    CSessionIdentity background;
    ASSERT_EQ(AsBackground([&] { return background.CreateMapping(); }), 1);
    EXPECT_EQ(MappingBytes(), std::string("SID00000000\0", 12));
    EXPECT_EQ(options.GetSavedPassword2(), kDigest);
    EXPECT_EQ(MappingBytes(), tag + '\0');
    InstanceOptions backgroundOptions(background);
    EXPECT_EQ(AsBackground([&] { return backgroundOptions.GetSavedPassword2(); }), kDigest);
}

TEST_F(SessionIdentityTest, RestartedBackgroundInstanceGetsTheTagAgain) {
    auto background = std::make_unique<CSessionIdentity>();
    ASSERT_EQ(AsBackground([&] { return background->CreateMapping(); }), 1);
    CSessionIdentity userInstance;
    ASSERT_EQ(userInstance.Publish(), 1);
    const std::string tag = userInstance.SessionTag();

    // The new instance empties the mapping; the user instance fills it again at its next call.
    CSessionIdentity restarted;
    ASSERT_EQ(AsBackground([&] { return restarted.CreateMapping(); }), 1);
    background.reset();
    EXPECT_EQ(MappingBytes(), std::string("SID00000000\0", 12));
    EXPECT_EQ(userInstance.GetSessionSuffix(), tag);
    EXPECT_EQ(AsBackground([&] { return restarted.GetSessionSuffix(); }), tag);
}

TEST_F(SessionIdentityTest, NewLogonReplacesTheTagOfAnEndedOne) {
    CSessionIdentity background;
    ASSERT_EQ(AsBackground([&] { return background.CreateMapping(); }), 1);
    auto first = std::make_unique<CSessionIdentity>();
    ASSERT_EQ(first->Publish(), 1);
    const std::string firstTag = first->SessionTag();
    first.reset();
    // Ticks apart, so the second draw differs.
    NextTick();
    CSessionIdentity second;
    ASSERT_EQ(second.Publish(), 1);
    ASSERT_NE(second.SessionTag(), firstTag);
    EXPECT_EQ(MappingBytes(), second.SessionTag() + '\0');
    EXPECT_EQ(AsBackground([&] { return background.GetSessionSuffix(); }), second.SessionTag());
}

TEST_F(SessionIdentityTest, BackgroundAliveTestNeverCreatesOrEmptiesTheMarker) {
    // A marker left by an earlier run, not held: the instance is not alive and the file unchanged.
    WriteFileBytes(MarkerPath(), "old content");
    CSessionIdentity background;
    EXPECT_FALSE(AsBackground([&] { return background.IsUserInstanceAlive(); }));
    EXPECT_EQ(ReadFileBytes(MarkerPath()), "old content");

    // No marker: not alive, and none is made.
    fs::remove(MarkerPath());
    EXPECT_FALSE(AsBackground([&] { return background.IsUserInstanceAlive(); }));
    EXPECT_FALSE(fs::exists(MarkerPath()));

    // No data folder announced: not alive, and nothing made at the root of the drive.
    source_.Set("");
    const bool rootMarkerBefore = fs::exists("\\__s_i__d__");
    EXPECT_FALSE(AsBackground([&] { return background.IsUserInstanceAlive(); }));
    EXPECT_EQ(fs::exists("\\__s_i__d__"), rootMarkerBefore);
}

TEST_F(SessionIdentityTest, UserInstanceWithoutDataFolderPublishesNothing) {
    CSessionIdentity background;
    ASSERT_EQ(AsBackground([&] { return background.CreateMapping(); }), 1);
    source_.Set(Folder() + "\\missing");
    CSessionIdentity userInstance;
    EXPECT_EQ(userInstance.Publish(), 0);
    EXPECT_EQ(MappingBytes(), std::string("SID00000000\0", 12));
    EXPECT_FALSE(AsBackground([&] { return background.IsUserInstanceAlive(); }));
}

TEST_F(SessionIdentityTest, DeletionThroughTheComponent) {
    WriteRegValue(kTestCompany, kTestSoftware, "Password", "hs2SID00001234", "x");
    WriteRegValue(kTestCompany, kTestSoftware, "Password", "hs2", "y");
    CSessionIdentity identity;
    EXPECT_EQ(identity.DeleteSessionEntries({"hs2"}), 1);
    std::string value;
    EXPECT_FALSE(ReadRegValue(kTestCompany, kTestSoftware, "Password", "hs2SID00001234", value));
    EXPECT_TRUE(ReadRegValue(kTestCompany, kTestSoftware, "Password", "hs2", value));
}

} // namespace
