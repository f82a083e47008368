#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/queue/account_resolver.h"
#include "app/queue/file_work_identity.h"
#include "common/handles/unique_handle.h"
#include "common/session/session_source.h"

inline constexpr char kOwnerUnknownText[] =
    "The account that announced the data folder is not known: the background instance works on none of its files.";
inline constexpr char kNoOwnerSessionText[] =
    "No logon session of the account that announced the data folder was found: the background instance works on none "
    "of its files.";

// The owner of the reg.db the background instance works from: the account the relay saw announce
// its data folder (and accepted only as that account's own), as the relay recorded it beside the
// folder. Who owns the folder on disk does not count: an administrator's folders are often owned
// by the Administrators group. The record counts only while its folder is the announced one.
// The background instance acts as that account and as no other: it takes a token only from a
// logon session of the same account (the SIDs compared), looking first at the session its logon
// handshake handled last (or the console's before any handshake), then at every other session.
// Without such a session nothing is done and the log says why, once until it works again.
// The token, or the lack of a session, is kept until the announced folder, the handled session or
// the session list changes (the window counts its session notifications): a job costs no lookup.
class SessionUserIdentity : public IFileWorkIdentity {
public:
    // `lastHandled`: the main window's last handled session (-1 none); `sessionChanges`: its count
    // of session notifications; both outlive this object. Without `accounts` the system's answers
    // are used.
    SessionUserIdentity(std::unique_ptr<SessionSource> sessions, const std::atomic<int32_t>& lastHandled,
                        const std::atomic<uint32_t>& sessionChanges, std::unique_ptr<AccountResolver> accounts = nullptr);

    bool Begin() override;
    void End() override;

private:
    enum class Refusal { None, OwnerUnknown, NoSession };
    // What a lookup was made for: its answer holds while all of these stay.
    struct Basis {
        std::string folder;
        int32_t lastHandled = -1;
        uint32_t sessionChanges = 0;
        bool operator==(const Basis& other) const {
            return folder == other.folder && lastHandled == other.lastHandled && sessionChanges == other.sessionChanges;
        }
    };
    // An impersonation token of a session of the account that announced `basis.folder`, or none
    // and why.
    UniqueHandle LookUpToken(const Basis& basis, Refusal& refusal);
    // The token of a session of `owner`, or none.
    bool FindOwnerToken(const std::string& owner, int32_t lastHandled, HANDLE* token);

    std::unique_ptr<SessionSource> m_sessions;
    const std::atomic<int32_t>& m_lastHandled;
    const std::atomic<uint32_t>& m_sessionChanges;
    std::unique_ptr<AccountResolver> m_accounts;
    std::mutex m_lock; // guards the members below: the instance's workers share the identity
    bool m_looked = false;
    Basis m_basis;        // of the last lookup
    UniqueHandle m_token; // its answer: acted with by every Begin until the basis changes
    Refusal m_reported = Refusal::None;
};
