#pragma once

#include <cstdint>
#include <memory>

// The platform's cryptographic random generator, acquired for one use and released when the
// object goes. Tests supply their own generator to fix the bytes or to fail.
class CryptoRandom {
public:
    virtual ~CryptoRandom() = default;
    // Fills `length` bytes; false when the generator failed.
    virtual bool Generate(uint8_t* output, uint32_t length) = 0;
};

// The system generator (a verification context of the full RSA provider on Windows); null when
// it cannot be acquired.
std::unique_ptr<CryptoRandom> AcquireSystemRandom();
