#pragma once

#include <string>

// A new row identifier: a random version-4 UUID written as its 16 bytes in order, each as two
// lowercase hexadecimal digits (32 characters). Empty when no random source was available.
std::string NewRowId();

// True for a text of exactly 32 characters: the only identifiers a lookup accepts.
bool IsRowId(const std::string& id);
