#pragma once

#include <string>

// Who announced the data folder the relay stored: beside the folder (the default value of its
// machine key) the relay keeps "<SID>|<folder>" in the value "announcer", the SID being the
// announcing client's account. It writes this record first, so the folder read afterwards is never
// paired with an older announcer unless the two folders differ, which the reader checks.

inline constexpr char kRegDbAnnouncerValue[] = "announcer";

inline std::string AnnouncerRecord(const std::string& sid, const std::string& folder) { return sid + "|" + folder; }

// False when `record` has no "|" or either part is empty.
inline bool ParseAnnouncerRecord(const std::string& record, std::string& sid, std::string& folder) {
    const size_t bar = record.find('|');
    if (bar == std::string::npos || bar == 0 || bar + 1 == record.size()) return false;
    sid = record.substr(0, bar);
    folder = record.substr(bar + 1);
    return true;
}
