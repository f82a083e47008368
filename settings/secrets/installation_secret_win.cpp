#include "settings/secrets/installation_secret.h"

#include <windows.h>

#include "common/handles/unique_handle.h"
#include "crypto/keys/secure_zero.h"

namespace {

// The machine value when it is a REG_BINARY of exactly 16 bytes; anything else counts as absent.
bool ReadMachineSecret(InstallationSecret& secret) {
    UniqueRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallationSecretKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY,
                      key.put()) != ERROR_SUCCESS) {
        return false;
    }
    // One byte more than needed, so that a longer value shows as ERROR_MORE_DATA or a size of 17.
    uint8_t buffer[17] = {};
    DWORD type = 0;
    DWORD size = sizeof buffer;
    const LSTATUS status = RegQueryValueExA(key.get(), kInstallationSecretValue, nullptr, &type, buffer, &size);
    const bool usable = status == ERROR_SUCCESS && type == REG_BINARY && size == secret.size();
    if (usable) {
        for (size_t i = 0; i < secret.size(); ++i) secret[i] = buffer[i];
    }
    SecureZero(buffer, sizeof buffer);
    return usable;
}

} // namespace

InstallationSecret CurrentInstallationSecret() {
    InstallationSecret secret{};
    if (ReadMachineSecret(secret)) return secret;
    return DefaultInstallationSecret();
}
