#pragma once

#include <windows.h>

#include <string>

// The access rules the suite gives its global named objects and the relay's pipe. Peers running
// as the user (the shell extension, the dispatcher) must be able to open them.
#define KESTROVAN_OBJECT_SDDL "D:(A;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GA;;;AU)(A;OICI;GA;;;BA)"

// Who may open an object the suite creates.
enum class ObjectAccess {
    kSuite,   // the suite's rules above
    kOwnUser, // the creating process's account and LocalSystem, nobody else (a user's own pipe)
};

// The rules of kOwnUser for the calling process's account, in SDDL; empty when its token cannot
// be read.
std::string OwnUserObjectSddl();

// Fills the record: its length, handles not inheritable, and a descriptor converted from the
// rules of `access`, which the caller frees with LocalFree after the object is created. False
// when the rules could not be built (the descriptor is null then).
bool BuildSecurityAttributes(SECURITY_ATTRIBUTES& attributes, ObjectAccess access = ObjectAccess::kSuite);

// Security attributes that free their descriptor when they go.
class SuiteSecurityAttributes {
public:
    explicit SuiteSecurityAttributes(ObjectAccess access = ObjectAccess::kSuite) {
        m_built = BuildSecurityAttributes(m_attributes, access);
    }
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
