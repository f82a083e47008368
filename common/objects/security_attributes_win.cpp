/*
 * Turns an access choice into the security attributes that kernel objects are created with. The
 * rules start as SDDL text, either a fixed string or one built from the process token's user, and
 * are then converted to a binary descriptor.
 */
#include "common/objects/security_attributes.h"

#include <sddl.h>

#include "common/handles/unique_handle.h"
#include "common/session/token_user.h"

std::string OwnUserObjectSddl() {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return std::string();
    std::string sid;
    if (!TokenUserSidText(token.get(), sid)) return std::string();
    // Protected, so that nothing is inherited beside the two entries.
    return "D:P(A;;GA;;;SY)(A;;GA;;;" + sid + ")";
}

bool BuildSecurityAttributes(SECURITY_ATTRIBUTES& attributes, ObjectAccess access) {
    attributes.nLength = sizeof(attributes);
    attributes.bInheritHandle = FALSE;
    attributes.lpSecurityDescriptor = nullptr;
    const std::string sddl = access == ObjectAccess::kOwnUser ? OwnUserObjectSddl() : KESTROVAN_OBJECT_SDDL;
    // Empty means the user's SID could not be read. Going on with a null descriptor would give the
    // object default access.
    if (sddl.empty()) return false;
    // The conversion allocates the descriptor, which is released with LocalFree.
    return ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                                &attributes.lpSecurityDescriptor, nullptr) != FALSE;
}

HANDLE CreateSuiteEvent(const char* name, BOOL initialState) {
    SuiteSecurityAttributes attributes;
    // Manual reset: once set, the event releases every waiter until it is reset. If the name
    // already exists, that event is opened and initialState is ignored.
    return CreateEventA(attributes.get(), TRUE, initialState, name);
}
