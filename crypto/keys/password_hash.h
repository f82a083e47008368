#pragma once

#include <cstddef>

#include "crypto/keys/key_material.h"

// The text form of a password that the key material is built from: the SHA-256 of the
// password's bytes (ANSI code page) as 64 lowercase hexadecimal characters and a terminating
// zero. The password dialogs of the program and the self-extractor produce the same form, so
// one password gives one key everywhere.
void HashPassword(const char* password, size_t length, char output[kPasswordHashTextLength + 1]);
