#pragma once

#include <windows.h>

#include <string>

// Registration from tables: each entry names a key below the classes root and, optionally, a
// text value to write there. "%MODULE%" in a value stands for the module's full path.

enum class RegKeyRule {
    kPlain,       // written on registration, removed (with what is below it) on unregistration
    kNeverRemove, // created when missing, never removed: keys that other programs share
    kForceRemove, // removed (with what is below it) before it is written, and on unregistration
};

struct RegScriptEntry {
    const char* key;
    const char* valueName; // nullptr: the key's default value
    const char* data;      // nullptr: the key alone
    RegKeyRule rule;
};

struct RegScript {
    const RegScriptEntry* entries;
    size_t count;
};

// Writes the script's keys and values below root; the first failure's HRESULT, else S_OK.
HRESULT RegisterScript(HKEY root, const RegScript& script, const std::string& modulePath);
// Removes what the script wrote, last entry first, keeping the shared keys. A key that is
// already gone is no failure.
HRESULT UnregisterScript(HKEY root, const RegScript& script);
