// Which key the coder holds, and when it loads one again.
#include <windows.h>

#include "app/coder/file_coder.h"
#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "crypto/keys/secure_zero.h"

namespace {

constexpr size_t kDigestTextLength = 64;

// The stored form of a password: SHA-256 as exactly 64 lower-case hexadecimal digits.
bool IsDigestText(const std::string& text) {
    if (text.size() != kDigestTextLength) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

int CFileCoder::EnsureKeyLoaded(int shareable, int selfExtractor) {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    CoderKeyKind needed;
    if (m_keyState == CoderKeyState::None || KeyReloadNeeded()) {
        if (selfExtractor != 0) {
            needed = CoderKeyKind::SelfExtractor;
        } else if (shareable != 0) {
            needed = CoderKeyKind::Files;
        } else {
            return 1;
        }
    } else if (m_keyState == CoderKeyState::SelfExtractorKey && shareable != 0 && selfExtractor == 0) {
        needed = CoderKeyKind::Files;
    } else if (m_keyState == CoderKeyState::FilesKey && selfExtractor != 0) {
        needed = CoderKeyKind::SelfExtractor;
    } else {
        return 1;
    }
    const int result = LoadKeyLocked(needed);
    if (result == 0) m_context.ResetKeyUpdate();
    return result;
}

int CFileCoder::LoadKeyFromPassword(CoderKeyKind kind) {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    return LoadKeyLocked(kind);
}

int CFileCoder::LoadKeyLocked(CoderKeyKind kind) {
    std::string digest = m_context.SavedPasswordDigest(kind);
    const bool loaded = IsDigestText(digest) && m_codec.SetKeyFromPassword(digest.c_str()) == 0;
    // The digest is the key's whole secret: no copy stays behind.
    SecureZero(&digest[0], digest.size());
    if (!loaded) {
        m_codec.ClearKey();
        m_keyState = CoderKeyState::None;
        return -1;
    }
    m_keyState = kind == CoderKeyKind::SelfExtractor ? CoderKeyState::SelfExtractorKey : CoderKeyState::FilesKey;
    return 0;
}

bool CFileCoder::KeyReloadNeeded() {
    // A password that is not saved beyond the logon must not outlive it: without a user instance
    // or in a new session, the key is read again (and is gone when the entries were removed).
    if (!m_context.IsUserInstanceAlive() && m_context.SavePasswordSetting() == 0) return true;
    if (m_context.TakeSessionIdentityChange() && m_context.SavePasswordSetting() == 0) return true;
    UniqueHandle event(OpenEventA(SYNCHRONIZE, FALSE, KESTROVAN_NOTIFY_KEY_UPDATE));
    if (!event) return true;
    return WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0;
}

CoderKeyState CFileCoder::GetKeyState() const {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    return m_keyState;
}
