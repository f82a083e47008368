#pragma once

#include <array>
#include <cstdint>

// The 16 bytes from which the key of the stored-value cipher is derived. Every build that must
// read values written by another uses the same bytes: the machine value "InstallationSecret"
// when an administrator set one, otherwise the built-in default. Never logged or shown.
using InstallationSecret = std::array<uint8_t, 16>;

inline constexpr char kInstallationSecretKey[] = "SOFTWARE\\Kestrovan\\zQK";
inline constexpr char kInstallationSecretValue[] = "InstallationSecret";

// The built-in default; fixed for good, since stored values depend on it.
InstallationSecret DefaultInstallationSecret();

// The secret in force: the machine value (REG_BINARY of exactly 16 bytes, read through the
// 32-bit registry view so that 32- and 64-bit programs agree) when present, else the default.
// Natively there is no machine value and the default applies.
InstallationSecret CurrentInstallationSecret();
