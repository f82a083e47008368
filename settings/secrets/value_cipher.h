#pragma once

#include <string>

#include "settings/secrets/installation_secret.h"

// The stored form of secret settings (password digests, their lengths, key-image paths): the
// text in 16-byte blocks, zero-padded, each enciphered alone with AES-256 under SHA-256 of the
// installation secret and written as 32 lowercase hexadecimal digits. The form is deterministic:
// the same text always gives the same stored form. Plain texts end at their first zero byte.

// An empty text gives an empty stored form.
std::string EncodeSettingValue(const std::string& plain);
// Only whole 32-digit groups are deciphered; the text ends at the first zero byte. A form that is
// not hexadecimal, or was written under another secret, gives whatever its blocks decipher to.
std::string DecodeSettingValue(const std::string& stored);

// The same under a given secret.
std::string EncodeSettingValue(const InstallationSecret& secret, const std::string& plain);
std::string DecodeSettingValue(const InstallationSecret& secret, const std::string& stored);
