#pragma once

#include <windows.h>

// The access rules the suite gives its global named objects and its pipes. Peers running as the
// user (the shell extension, the dispatcher) must be able to open them.
#define KESTROVAN_OBJECT_SDDL "D:(A;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GA;;;AU)(A;OICI;GA;;;BA)"

// Fills the record: its length, handles not inheritable, and a descriptor converted from the
// suite's rules, which the caller frees with LocalFree after the object is created. False when
// the conversion failed (the descriptor is null then).
bool BuildSecurityAttributes(SECURITY_ATTRIBUTES& attributes);

// Security attributes that free their descriptor when they go.
class SuiteSecurityAttributes {
public:
    SuiteSecurityAttributes() { m_built = BuildSecurityAttributes(m_attributes); }
    ~SuiteSecurityAttributes() {
        if (m_attributes.lpSecurityDescriptor != nullptr) LocalFree(m_attributes.lpSecurityDescriptor);
    }
    SuiteSecurityAttributes(const SuiteSecurityAttributes&) = delete;
    SuiteSecurityAttributes& operator=(const SuiteSecurityAttributes&) = delete;

    bool Built() const { return m_built; }
    // The attributes, or null (default security) when they could not be built.
    SECURITY_ATTRIBUTES* get() { return m_built ? &m_attributes : nullptr; }

private:
    SECURITY_ATTRIBUTES m_attributes{};
    bool m_built = false;
};

// A manual-reset named event with the suite's access rules (default security when they cannot be
// built); null when it cannot be created.
HANDLE CreateSuiteEvent(const char* name, BOOL initialState);
