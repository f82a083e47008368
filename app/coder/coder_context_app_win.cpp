/*
 * Answers the file coder's questions from the application object's settings and session component;
 * the only state kept here is the last session suffix seen.
 */
#include "app/coder/coder_context_app.h"

#include "app/application/chromlet_app.h"
#include "app/application/message_async.h"

std::string CChromletCoderContext::SavedPasswordDigest(CoderKeyKind kind) {
    return kind == CoderKeyKind::Files ? m_app.GetSavedPassword2() : m_app.GetSavedPassword();
}

// With no identity component installed the user instance counts as alive.
bool CChromletCoderContext::IsUserInstanceAlive() {
    ISessionIdentity* identity = m_app.Components().sessionIdentity.get();
    return identity == nullptr || identity->IsUserInstanceAlive();
}

// Compare and store happen under one lock, so when two threads bring the same new suffix only one
// gets true. From the empty start, the suffixes "A", "A", "B" give true, false, true; an empty
// suffix at the start gives false.
bool CChromletCoderContext::TakeSessionIdentityChange() {
    const std::string current = m_app.GetSessionSuffix();
    std::lock_guard<std::mutex> lock(m_sessionLock);
    if (current == m_rememberedSession) return false;
    m_rememberedSession = current;
    return true;
}

int32_t CChromletCoderContext::SavePasswordSetting() { return m_app.ReadFlag(kOptSavePwdOrKey); }

void CChromletCoderContext::ResetKeyUpdate() { m_app.ResetKeyUpdate(); }

int32_t CChromletCoderContext::DeleteContainerAfterDecoding() { return m_app.ReadFlag(kOptDeleteEncFileOnDecoding); }

void CChromletCoderContext::ShowErrorBox(const std::string& text) { ShowMessageAsync(text.c_str(), MB_ICONERROR); }
