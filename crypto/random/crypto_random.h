#pragma once

#include <cstdint>
#include <memory>

// The platform's cryptographic random generator. Tests supply their own generator to fix the
// bytes or to fail.
class CryptoRandom {
public:
    virtual ~CryptoRandom() = default;
    // Fills `length` bytes; false when the generator failed.
    virtual bool Generate(uint8_t* output, uint32_t length) = 0;
};

// The system generator (a verification context of the full RSA provider on Windows, acquired
// once for the process's life and shared by every object); null when it cannot be acquired.
std::unique_ptr<CryptoRandom> AcquireSystemRandom();
