#pragma once

#include <cstddef>

// Zeroes memory that held secrets in a way the optimiser may not drop as a dead store.
inline void SecureZero(void* p, size_t n) {
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (n-- > 0) *v++ = 0;
}
