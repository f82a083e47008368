/*
 * Polls the session list until an entry is active. The stop signal is tested before each listing
 * and during each pause; of several active entries, the last one listed wins.
 */
#include "common/session/active_session.h"

#include <vector>

#include "common/session/stop_wait.h"

DWORD FindActiveSession(SessionSource& sessions, HANDLE stop, DWORD pauseMs) {
    std::vector<SessionEntry> list;
    for (;;) {
        if (IsStopped(stop)) return kNoSession;
        if (!sessions.ListSessions(list)) return kNoSession;
        DWORD found = kNoSession;
        for (const SessionEntry& entry : list) {
            if (entry.active) found = entry.id;
        }
        if (found != kNoSession) return found;
        if (!PauseUnlessStopped(stop, pauseMs)) return kNoSession;
    }
}
