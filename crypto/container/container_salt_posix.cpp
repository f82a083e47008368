#include "crypto/container/container_header.h"

#include <sys/random.h>

// A random (version 4) GUID in the memory order a Windows GUID has.
bool NewContainerSalt(uint8_t salt[kSaltSize]) {
    size_t got = 0;
    while (got < kSaltSize) {
        const ssize_t n = getrandom(salt + got, kSaltSize - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    salt[7] = static_cast<uint8_t>((salt[7] & 0x0F) | 0x40); // high byte of Data3: version 4
    salt[8] = static_cast<uint8_t>((salt[8] & 0x3F) | 0x80); // variant
    return true;
}
