#pragma once

#include <string>

// The relay's machine values: the default text value of HKLM\<root>\<name> in the 32-bit
// registry view, which the background instance reads (its reg.db folder and its user id).

inline constexpr char kMachineValuesRoot[] = "SOFTWARE\\Kestrovan";
inline constexpr char kRegDbPathValueKey[] = "zQK_reg";
inline constexpr char kRegIdValueKey[] = "zQK_id";

// Writes `value` unless the stored text already equals it ignoring ASCII letter case. A missing,
// empty (below 2 bytes) or over-long stored value is always replaced. True only when written.
bool StoreMachineValue(const std::string& root, const char* name, const std::string& value);
// Makes `value` the text value `valueName` of HKLM\<root>\<name> (32-bit view), compared exactly
// with what is stored. True when it is stored.
bool SetMachineNamedValue(const std::string& root, const char* name, const char* valueName, const std::string& value);
