#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "app/queue/file_work_identity.h"
#include "common/session/session_source.h"

// The user of the session the background instance serves: the session its logon handshake
// handled last (the user nalbo runs as), or the console's active session before any handshake.
// Each Begin takes the user's token afresh, so a new logon is followed.
class SessionUserIdentity : public IFileWorkIdentity {
public:
    // `lastHandled`: the main window's last handled session (-1 none); it outlives this object.
    SessionUserIdentity(std::unique_ptr<SessionSource> sessions, const std::atomic<int32_t>& lastHandled);

    bool Begin() override;
    void End() override;

private:
    std::unique_ptr<SessionSource> m_sessions;
    const std::atomic<int32_t>& m_lastHandled;
};
