#pragma once

#include <mutex>
#include <set>
#include <string>

#include "app/application/components.h"
#include "common/handles/unique_handle.h"

inline constexpr char kSessionMarkerFileName[] = "__s_i__d__";

// The per-logon session identity of sevrik. The background instance creates the 12-byte mapping
// "Global\KESTROVAN_SHARED_SESSION_ID" holding "SID00000000" and keeps it for its life; the user
// instance draws its tag once, keeps it for its life, writes it into the mapping, and proves it is
// alive by holding the hidden marker file "__s_i__d__" in its data folder open without sharing.
// The background instance uses the published tag only while that marker is held, and otherwise a
// fresh tag on every call, so it never reads the entries of an ended logon.
class CSessionIdentity : public ISessionIdentity {
public:
    CSessionIdentity();
    ~CSessionIdentity() override;

    int CreateMapping() override;
    int Publish() override;
    bool IsUserInstanceAlive() override;
    std::string GetSessionSuffix() override;
    int DeleteSessionEntries(const std::set<std::string>& prefixes) override;

    // The last tag published or read from the mapping.
    std::string SessionTag();

private:
    std::string UserSuffix();
    std::string BackgroundSuffix();
    std::string DrawFallback();
    // Writes the user instance's tag into the mapping when the mapping exists and either `replace`
    // is set or it holds no identity; true when the mapping holds the tag afterwards.
    bool PublishOwnTag(bool replace);

    std::mutex m_lock; // guards the three texts below
    std::string m_sessionTag;
    std::string m_fallbackTag;
    std::string m_ownTag; // user instance: drawn once, kept for the process's life

    UniqueHandle m_mapping; // background instance
    UniqueHandle m_marker;  // user instance, held until the process ends
};
