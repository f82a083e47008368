// Acting as the owner of the reg.db: the token comes from the session source, first for the
// session the logon handshake handled, and only when its user owns the data folder; without such
// a token nothing is done as anybody.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "app/queue/session_user_identity_win.h"
#include "common/handles/unique_handle.h"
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

// A data folder of the test's own: refusals are logged in its reg.db.
class SessionUserIdentityTest : public SettingsStoreTest {};

TEST_F(SessionUserIdentityTest, ActsWithTheHandledSessionsTokenAndReverts) {
    std::vector<DWORD> asked;
    auto source = std::make_unique<TokenSource>();
    source->asked = &asked;
    std::atomic<int32_t> lastHandled{3};
    SessionUserIdentity identity(std::move(source), lastHandled);
    ASSERT_FALSE(ThreadHasToken());
    ASSERT_TRUE(identity.Begin());
    EXPECT_TRUE(ThreadHasToken());
    identity.End();
    EXPECT_FALSE(ThreadHasToken());
    // A later logon is followed: the token is taken afresh for each piece of work.
    lastHandled = 5;
    {
        FileWorkScope scope(identity);
        EXPECT_TRUE(scope.Acting());
        EXPECT_TRUE(ThreadHasToken());
    }
    EXPECT_FALSE(ThreadHasToken());
    EXPECT_EQ(asked, (std::vector<DWORD>{3, 5}));
}

TEST_F(SessionUserIdentityTest, NoTokenMeansNoWork) {
    std::vector<DWORD> asked;
    auto source = std::make_unique<TokenSource>();
    source->asked = &asked;
    source->error = ERROR_NO_TOKEN;
    std::atomic<int32_t> lastHandled{2};
    SessionUserIdentity identity(std::move(source), lastHandled);
    {
        FileWorkScope scope(identity);
        EXPECT_FALSE(scope.Acting());
        EXPECT_FALSE(ThreadHasToken());
    }
    // The other sessions are asked for one of the owner's too.
    EXPECT_EQ(asked, (std::vector<DWORD>{2, 1}));
}

// The handled session's user is taken only when it owns the data folder; otherwise a session of
// the owner is looked for among the others, and without one nobody is acted as.
TEST_F(SessionUserIdentityTest, TakesATokenOnlyFromASessionOfTheFolderOwner) {
    struct Case {
        const char* name;
        std::map<DWORD, std::string> users;
        const char* owner;
        bool acting;
        std::vector<DWORD> asked;
        const char* why; // the row logged once for a refusal
    };
    const Case cases[] = {
        {"handled session is the owner's", {{1, "A"}, {2, "B"}}, "A", true, {1}, nullptr},
        {"another session is the owner's", {{1, "A"}, {2, "B"}}, "B", true, {1, 2}, nullptr},
        {"no session of the owner", {{1, "A"}}, "B", false, {1}, kNoOwnerSessionText},
        {"owner unknown", {{1, "A"}}, "", false, {}, kOwnerUnknownText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sessions = std::make_unique<NamedSessions>();
        NamedSessions* source = sessions.get();
        sessions->users = c.users;
        auto accounts = std::make_unique<NamedAccounts>(*sessions, c.owner);
        std::atomic<int32_t> handled{1};
        SessionUserIdentity identity(std::move(sessions), handled, std::move(accounts));
        {
            FileWorkScope scope(identity);
            EXPECT_EQ(scope.Acting(), c.acting);
            EXPECT_EQ(ThreadHasToken(), c.acting);
        }
        EXPECT_FALSE(ThreadHasToken());
        EXPECT_EQ(source->Asked(), c.asked);
        // Asked again, a refusal is not logged again.
        FileWorkScope again(identity);
        EXPECT_EQ(again.Acting(), c.acting);
        EXPECT_EQ(QueryInt("select count(*) from log;"), c.why ? 1 : 0);
        if (c.why) {
            EXPECT_EQ(QueryText("select message || '|' || path from log;"), std::string(c.why) + "|" + Folder());
        }
        Exec("delete from log;");
    }
}

}  // namespace
