// Acting as the session's user: the token comes from the session source for the session the
// logon handshake handled; without a token nothing is done as anybody.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

#include "app/queue/session_user_identity_win.h"
#include "common/handles/unique_handle.h"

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

TEST(SessionUserIdentity, ActsWithTheHandledSessionsTokenAndReverts) {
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

TEST(SessionUserIdentity, NoTokenMeansNoWork) {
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
    EXPECT_EQ(asked, std::vector<DWORD>{2});
}

}  // namespace
