/*
 * Fills the salt with the bytes of a fresh system GUID; if none can be made, salt stays untouched.
 */
#include "crypto/container/container_header.h"

#include <cstring>

#include <objbase.h>
#include <windows.h>

bool NewContainerSalt(uint8_t salt[kSaltSize]) {
    GUID guid;
    if (FAILED(CoCreateGuid(&guid))) return false;
    static_assert(sizeof guid == kSaltSize, "a GUID is 16 bytes");
    std::memcpy(salt, &guid, kSaltSize); // Data1..Data3 little-endian, then Data4
    return true;
}
