/*
 * Polls the session list until a session is active, testing the stop signal before each read.
 */
#include "Ravlo/session/active_session.h"

#include <vector>

#include "Ravlo/launch/stop_wait.h"

DWORD FindActiveSession(SessionSource& sessions, HANDLE stop) {
    std::vector<SessionEntry> list;
    for (;;) {
        if (IsStopped(stop)) return kNoSession;
        if (!sessions.ListSessions(list)) return kNoSession;
        DWORD found = kNoSession;
        for (const SessionEntry& entry : list) {
            // There is no break: with sessions 1 and then 3 active, the result is 3.
            if (entry.active) found = entry.id;
        }
        if (found != kNoSession) return found;
        if (!PauseUnlessStopped(stop, kSessionPollMs)) return kNoSession;
    }
}
