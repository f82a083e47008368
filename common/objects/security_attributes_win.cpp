#include "common/objects/security_attributes.h"

#include <sddl.h>

bool BuildSecurityAttributes(SECURITY_ATTRIBUTES& attributes) {
    attributes.nLength = sizeof(attributes);
    attributes.bInheritHandle = FALSE;
    attributes.lpSecurityDescriptor = nullptr;
    return ConvertStringSecurityDescriptorToSecurityDescriptorA(
               KESTROVAN_OBJECT_SDDL, SDDL_REVISION_1, &attributes.lpSecurityDescriptor, nullptr) != FALSE;
}

HANDLE CreateSuiteEvent(const char* name, BOOL initialState) {
    SuiteSecurityAttributes attributes;
    return CreateEventA(attributes.get(), TRUE, initialState, name);
}
