#pragma once

#include <cstdint>
#include <string>

// The per-logon tag that session-bound settings entries end with: "SID" and 8 uppercase
// hexadecimal digits of a 15-bit number. "SID00000000" means that no identity is published.

inline constexpr char kNoSessionTag[] = "SID00000000";
// The tag with its terminator: the size of the shared mapping.
inline constexpr uint32_t kSessionTagBytes = 12;

std::string FormatSessionTag(uint32_t number);
// A tag drawn from the C runtime's generator seeded with `seed` (the tick count): SID00000000
// to SID00007FFF, so two draws in one tick agree.
std::string DrawSessionTag(uint32_t seed);
// A tag that the user instance can publish: drawn as above, never SID00000000.
std::string DrawPublishableSessionTag(uint32_t seed);
// A published identity: neither empty nor SID00000000.
bool IsPublishedSessionTag(const std::string& tag);
