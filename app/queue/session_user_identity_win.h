#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/queue/account_resolver.h"
#include "app/queue/file_work_identity.h"
#include "common/session/session_source.h"

inline constexpr char kOwnerUnknownText[] =
    "The owner of the data folder cannot be read: the background instance works on none of its files.";
inline constexpr char kNoOwnerSessionText[] =
    "No logon session of the data folder's owner was found: the background instance works on none of its files.";

// The owner of the reg.db the background instance works from: the account that owns its data
// folder, which the relay accepted only from that account. The background instance acts as that
// account and as no other: it takes a token only from a logon session of the same account (the
// SIDs compared), looking first at the session its logon handshake handled last (or the console's
// before any handshake), then at every other session. Without such a session nothing is done and
// the log says why, once until it works again. Each Begin looks afresh, so a new logon or a new
// announcement is followed.
class SessionUserIdentity : public IFileWorkIdentity {
public:
    // `lastHandled`: the main window's last handled session (-1 none); it outlives this object.
    // Without `accounts` the system's answers are used.
    SessionUserIdentity(std::unique_ptr<SessionSource> sessions, const std::atomic<int32_t>& lastHandled,
                        std::unique_ptr<AccountResolver> accounts = nullptr);

    bool Begin() override;
    void End() override;

private:
    enum class Refusal { None, OwnerUnknown, NoSession };
    // The token of a session of `owner`, or none.
    bool FindOwnerToken(const std::string& owner, HANDLE* token);
    void Report(Refusal refusal, const std::string& folder);

    std::unique_ptr<SessionSource> m_sessions;
    const std::atomic<int32_t>& m_lastHandled;
    std::unique_ptr<AccountResolver> m_accounts;
    std::mutex m_reportLock; // guards m_reported: the encoder and the decoder share the identity
    Refusal m_reported = Refusal::None;
};
