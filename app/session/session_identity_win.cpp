#include "app/session/session_identity_win.h"

#include <windows.h>

#include <cstring>

#include "app/application/run_mode.h"
#include "app/session/session_entries.h"
#include "app/session/session_tag.h"
#include "common/objects/object_names.h"
#include "common/objects/security_attributes.h"
#include "settings/folder/regdb_folder.h"

namespace {

constexpr char kMarkerContent[] = "--";

// <data folder>\__s_i__d__; empty when no data folder is known.
std::string MarkerPath() {
    std::string folder;
    RegDbFolder(folder);
    if (folder.empty()) return std::string();
    return folder + "\\" + kSessionMarkerFileName;
}

// The mapping's text, at most 11 characters.
std::string ReadMappingText(HANDLE mapping) {
    UniqueMappedView view(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kSessionTagBytes));
    if (!view) return std::string();
    const char* text = static_cast<const char*>(view.get());
    return std::string(text, strnlen(text, kSessionTagBytes - 1));
}

bool WriteMappingText(HANDLE mapping, const std::string& tag) {
    UniqueMappedView view(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kSessionTagBytes));
    if (!view) return false;
    char* text = static_cast<char*>(view.get());
    std::memset(text, 0, kSessionTagBytes);
    std::memcpy(text, tag.c_str(), tag.size() < kSessionTagBytes ? tag.size() : kSessionTagBytes - 1);
    return true;
}

} // namespace

CSessionIdentity::CSessionIdentity() = default;
CSessionIdentity::~CSessionIdentity() = default;

int CSessionIdentity::CreateMapping() {
    SuiteSecurityAttributes security;
    if (!security.Built()) return 0;
    // An existing mapping (left by an instance that is still ending) is used as it is.
    UniqueHandle mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, security.get(), PAGE_READWRITE, 0,
                                            kSessionTagBytes, KESTROVAN_SHARED_SESSION_ID));
    if (!mapping) return 0;
    if (!WriteMappingText(mapping.get(), kNoSessionTag)) return 0;
    m_mapping = std::move(mapping);
    return 1;
}

int CSessionIdentity::Publish() {
    const std::string path = MarkerPath();
    if (path.empty()) return 0;
    UniqueHandle marker(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!marker) return 0;
    DWORD written = 0;
    WriteFile(marker.get(), kMarkerContent, sizeof kMarkerContent - 1, &written, nullptr);
    m_marker = std::move(marker);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_ownTag.empty()) m_ownTag = DrawPublishableSessionTag(GetTickCount());
    }
    return PublishOwnTag(true) ? 1 : 0;
}

bool CSessionIdentity::PublishOwnTag(bool replace) {
    UniqueHandle mapping(OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, KESTROVAN_SHARED_SESSION_ID));
    if (!mapping) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    const std::string current = ReadMappingText(mapping.get());
    if (current == m_ownTag) {
        m_sessionTag = m_ownTag;
        return true;
    }
    // At start the tag of an earlier logon is replaced; later only a mapping that holds no
    // identity (a background instance started anew) is filled again.
    if (!replace && IsPublishedSessionTag(current)) return false;
    if (!WriteMappingText(mapping.get(), m_ownTag)) return false;
    m_sessionTag = m_ownTag;
    return true;
}

bool CSessionIdentity::IsUserInstanceAlive() {
    if (!IsSystemInstance()) return true;
    const std::string path = MarkerPath();
    if (path.empty()) return false;
    // Only opened, never created or truncated, and not through a link: the folder was named by
    // an announcement. Held unshared by a running user instance, the open meets a sharing
    // violation.
    UniqueHandle marker(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (marker) return false;
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

std::string CSessionIdentity::GetSessionSuffix() {
    return IsSystemInstance() ? BackgroundSuffix() : UserSuffix();
}

std::string CSessionIdentity::UserSuffix() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_ownTag.empty()) m_ownTag = DrawPublishableSessionTag(GetTickCount());
    }
    // Republished whenever the mapping holds no identity, so a background instance that started
    // (again) after this one reads this logon's entries.
    PublishOwnTag(false);
    std::lock_guard<std::mutex> lock(m_lock);
    return m_ownTag;
}

std::string CSessionIdentity::BackgroundSuffix() {
    if (IsUserInstanceAlive()) {
        UniqueHandle mapping(OpenFileMappingA(FILE_MAP_READ, FALSE, KESTROVAN_SHARED_SESSION_ID));
        if (mapping) {
            const std::string tag = ReadMappingText(mapping.get());
            std::lock_guard<std::mutex> lock(m_lock);
            m_sessionTag = tag;
            if (IsPublishedSessionTag(tag)) return tag;
        }
    }
    return DrawFallback();
}

std::string CSessionIdentity::DrawFallback() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_fallbackTag = DrawSessionTag(GetTickCount());
    return m_fallbackTag;
}

int CSessionIdentity::DeleteSessionEntries(const std::set<std::string>& prefixes) {
    return DeleteSessionBoundEntries(prefixes);
}

std::string CSessionIdentity::SessionTag() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sessionTag;
}
