// Acting as the owner of the reg.db: the token comes from the session source, first for the
// session the logon handshake handled, and only when its user is the account the relay recorded
// as the announcer of the data folder, whoever owns the folder on disk; without such a token
// nothing is done as anybody. The token is kept until the announcement or the sessions change.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <map>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "app/queue/session_user_identity_win.h"
#include "common/handles/unique_handle.h"
#include "common/session/token_user.h"
#include "settings/folder/regdb_announcer.h"
#include "settings/regdb/schema.h"
#include "named_sessions.h"
#include "regdb_fixture.h"

namespace {

class TokenSource : public SessionSource {
public:
    DWORD error = 0;
    std::vector<DWORD>* asked = nullptr;
    bool ListSessions(std::vector<SessionEntry>& sessions) override {
        sessions = {{1, true}};
        return true;
    }
    DWORD QueryUserToken(DWORD sessionId, HANDLE* token) override {
        asked->push_back(sessionId);
        *token = nullptr;
        if (error != 0) return error;
        // The process's own token stands for the user's (one account under Wine).
        return OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, token) ? 0 : GetLastError();
    }
    bool CreateEnvironment(HANDLE, void**) override { return false; }
    void DestroyEnvironment(void*) override {}
    DWORD CreateProcessAsUser(HANDLE, const std::wstring&, std::wstring&, DWORD, void*, STARTUPINFOW&,
                              PROCESS_INFORMATION&) override {
        return ERROR_NOT_SUPPORTED;
    }
};

bool ThreadHasToken() {
    UniqueHandle token;
    return OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()) != FALSE;
}

std::string ProcessUserSid() {
    UniqueHandle token;
    std::vector<BYTE> user;
    std::string sid;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()) && ReadTokenUser(token.get(), user)) {
        SidText(TokenUserSid(user), sid);
    }
    return sid;
}

// A machine key of the test's own where the relay would keep the data folder and its announcer.
class AnnouncerKey {
public:
    AnnouncerKey() : name_("SOFTWARE\\Kestrovan\\IdentityTest" + std::to_string(GetCurrentProcessId())) {}
    ~AnnouncerKey() { RegDeleteKeyExA(HKEY_LOCAL_MACHINE, name_.c_str(), KEY_WOW64_32KEY, 0); }
    bool Set(const std::string& record) {
        UniqueRegKey key;
        return RegCreateKeyExA(HKEY_LOCAL_MACHINE, name_.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                               key.put(), nullptr) == ERROR_SUCCESS &&
               RegSetValueExA(key.get(), kRegDbAnnouncerValue, 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(record.c_str()),
                              static_cast<DWORD>(record.size() + 1)) == ERROR_SUCCESS;
    }
    const char* name() const { return name_.c_str(); }

private:
    std::string name_;
};

// A data folder of the test's own: refusals are logged in the reg.db of the folder announced.
class SessionUserIdentityTest : public SettingsStoreTest {
protected:
    // The data folder "<profiles>\<user>", with a log table, made the announced one.
    std::string Announce(const std::string& profiles, const std::string& user) {
        const std::string folder = profiles + "\\" + user;
        CreateDirectoryA(profiles.c_str(), nullptr);
        const bool made = CreateDirectoryA(folder.c_str(), nullptr) != FALSE;
        source_.Set(folder);
        if (made) Exec(kLogTableSql);
        return folder;
    }
    std::vector<std::string> LogRows() {
        std::vector<std::string> rows;
        const int64_t count = QueryInt("select count(*) from log;");
        for (int64_t i = 0; i < count; ++i) {
            rows.push_back(QueryText("select message || '|' || path from log order by rowid limit 1 offset ?;", {i}));
        }
        return rows;
    }
    static std::vector<std::string> Refusal(const char* text, const std::string& folder) {
        return text ? std::vector<std::string>{std::string(text) + "|" + folder} : std::vector<std::string>{};
    }
};

// The program's own lookups: the relay's record in a machine key, and the user of the process's
// token (the one account under Wine).
TEST_F(SessionUserIdentityTest, ActsWithTheHandledSessionsTokenAndReverts) {
    AnnouncerKey key;
    std::vector<DWORD> asked;
    auto source = std::make_unique<TokenSource>();
    source->asked = &asked;
    std::atomic<int32_t> lastHandled{3};
    std::atomic<uint32_t> sessionChanges{0};
    SessionUserIdentity identity(std::move(source), lastHandled, sessionChanges,
                                 std::make_unique<Win32AccountResolver>(key.name()));
    // No record: nobody is acted as, and the record is read again at the next job.
    EXPECT_FALSE(identity.Begin());
    EXPECT_FALSE(ThreadHasToken());
    EXPECT_EQ(LogRows(), Refusal(kOwnerUnknownText, Folder()));
    ASSERT_TRUE(key.Set(AnnouncerRecord(ProcessUserSid(), Folder())));
    ASSERT_TRUE(identity.Begin());
    EXPECT_TRUE(ThreadHasToken());
    identity.End();
    EXPECT_FALSE(ThreadHasToken());
    // A later logon is followed: the token is looked up again once, not for every piece of work.
    lastHandled = 5;
    for (int job = 0; job < 3; ++job) {
        FileWorkScope scope(identity);
        EXPECT_TRUE(scope.Acting());
        EXPECT_TRUE(ThreadHasToken());
    }
    EXPECT_FALSE(ThreadHasToken());
    EXPECT_EQ(asked, (std::vector<DWORD>{3, 5}));
    EXPECT_EQ(LogRows(), Refusal(kOwnerUnknownText, Folder()));
}

TEST_F(SessionUserIdentityTest, NoTokenMeansNoWork) {
    std::vector<DWORD> asked;
    auto source = std::make_unique<TokenSource>();
    source->asked = &asked;
    source->error = ERROR_NO_TOKEN;
    std::atomic<int32_t> lastHandled{2};
    std::atomic<uint32_t> sessionChanges{0};
    auto sessions = std::make_unique<NamedSessions>();
    SessionUserIdentity identity(std::move(source), lastHandled, sessionChanges,
                                 std::make_unique<NamedAccounts>(*sessions, "A", Folder()));
    {
        FileWorkScope scope(identity);
        EXPECT_FALSE(scope.Acting());
        EXPECT_FALSE(ThreadHasToken());
    }
    // The other sessions are asked for one of the owner's too.
    EXPECT_EQ(asked, (std::vector<DWORD>{2, 1}));
}

// Whose session is acted with, over two jobs: the account the relay recorded as announcing the
// data folder; the handshake handled session 1. Every folder here is owned by the test's own
// account, which is neither A nor B, as a folder owned by BUILTIN\Administrators is no session
// user's: the owner does not count. (Wine keeps the creating account as a folder's owner.)
TEST_F(SessionUserIdentityTest, ActsOnlyAsTheAccountThatAnnouncedTheDataFolder) {
    struct Case {
        const char* name;
        std::map<DWORD, std::string> users; // who is logged on to which session
        const char* announced;              // who announced the data folder of the first job
        const char* thenAnnounced;          // of the second job; nullptr: unchanged
        bool recordLags;                    // the second folder is read before its record
        const char* refused;                // the refusal of the first job, or nullptr
        const char* thenRefused;            // of the second
        std::vector<DWORD> asked;           // sessions asked for a token in both jobs
    };
    const Case cases[] = {
        {"the announcer on the handled session", {{1, "A"}, {2, "B"}}, "A", nullptr, false, nullptr, nullptr, {1}},
        {"the announcer on another session", {{1, "B"}, {2, "A"}}, "A", nullptr, false, nullptr, nullptr, {1, 2}},
        {"the announcer logged off, another logged on", {{1, "B"}}, "A", nullptr, false, kNoOwnerSessionText,
         kNoOwnerSessionText, {1}},
        {"two sessions of the announcer", {{1, "B"}, {2, "A"}, {3, "A"}}, "A", nullptr, false, nullptr, nullptr, {1, 2}},
        {"the announcement changes user between two jobs", {{1, "A"}, {2, "B"}}, "A", "B", false, nullptr, nullptr,
         {1, 1, 2}},
        {"the announcement changes to a user logged off", {{1, "A"}}, "A", "B", false, nullptr, kNoOwnerSessionText,
         {1, 1}},
        {"the new folder read before its record", {{1, "A"}, {2, "B"}}, "A", "B", true, nullptr, kOwnerUnknownText, {1}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string profiles = Folder() + "\\case" + std::to_string(++number);
        const std::string first = Announce(profiles, c.announced);
        auto sessions = std::make_unique<NamedSessions>();
        NamedSessions* source = sessions.get();
        sessions->users = c.users;
        auto accounts = std::make_unique<NamedAccounts>(*sessions, c.announced, first);
        NamedAccounts* relay = accounts.get();
        std::atomic<int32_t> handled{1};
        std::atomic<uint32_t> sessionChanges{0};
        SessionUserIdentity identity(std::move(sessions), handled, sessionChanges, std::move(accounts));
        {
            FileWorkScope scope(identity);
            EXPECT_EQ(scope.Acting(), c.refused == nullptr);
            EXPECT_EQ(ThreadHasToken(), c.refused == nullptr);
        }
        EXPECT_FALSE(ThreadHasToken());
        std::string second = first;
        if (c.thenAnnounced) {
            second = Announce(profiles, c.thenAnnounced);
            if (!c.recordLags) relay->Announce(c.thenAnnounced, second);
        }
        {
            FileWorkScope scope(identity);
            EXPECT_EQ(scope.Acting(), c.thenRefused == nullptr);
            EXPECT_EQ(ThreadHasToken(), c.thenRefused == nullptr);
        }
        EXPECT_EQ(source->Asked(), c.asked);
        // A refusal is logged once, in the reg.db of the folder it concerns.
        source_.Set(first);
        EXPECT_EQ(LogRows(), Refusal(c.refused, first));
        if (second != first) {
            source_.Set(second);
            EXPECT_EQ(LogRows(), Refusal(c.thenRefused, second));
        }
    }
}

// A logoff and a new logon are followed as the window counts its session notifications; without
// one, the token found stays.
TEST_F(SessionUserIdentityTest, LooksAgainWhenTheSessionsChange) {
    auto sessions = std::make_unique<NamedSessions>();
    NamedSessions* source = sessions.get();
    sessions->users = {{1, "A"}, {2, "B"}};
    auto accounts = std::make_unique<NamedAccounts>(*sessions, "A", Folder());
    std::atomic<int32_t> handled{1};
    std::atomic<uint32_t> sessionChanges{0};
    SessionUserIdentity identity(std::move(sessions), handled, sessionChanges, std::move(accounts));
    // Two jobs after the sessions became `users` (and the window was told): acting in both or in
    // neither.
    const auto twoJobs = [&](std::map<DWORD, std::string> users) {
        source->users = std::move(users);
        ++sessionChanges;
        const bool first = FileWorkScope(identity).Acting();
        EXPECT_EQ(FileWorkScope(identity).Acting(), first);
        return first;
    };
    EXPECT_TRUE(twoJobs({{1, "A"}, {2, "B"}}));
    EXPECT_FALSE(twoJobs({{2, "B"}}));           // A logs off
    EXPECT_TRUE(twoJobs({{2, "B"}, {3, "A"}}));  // and on again, to session 3
    EXPECT_FALSE(twoJobs({{2, "B"}}));           // off again: the refusal is logged again, once
    EXPECT_EQ(source->Asked(), (std::vector<DWORD>{1, 1, 2, 1, 2, 3, 1, 2}));
    const std::string refusal = std::string(kNoOwnerSessionText) + "|" + Folder();
    EXPECT_EQ(LogRows(), (std::vector<std::string>{refusal, refusal}));
}

}  // namespace
