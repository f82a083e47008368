#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The machine id written into every container header: SHA-1 of a fixed 16-byte prefix followed
// by the first Ethernet adapter's address text ("00-11-22-33-44-55"). No reader checks it.

inline constexpr size_t kFingerprintSize = 20;
inline constexpr size_t kFingerprintPrefixSize = 16;
// The fixed prefix: the same in every build, or machines would change their id with the build.
extern const uint8_t kMachineFingerprintPrefix[kFingerprintPrefixSize];

// Appends address texts to the list; false (and nothing appended) when there is none. The
// program passes CollectMacAddressText; tests pass a fixed text.
using MacAddressCollector = bool (*)(std::vector<std::string>& texts);

// Held by the application object; all zero until computed. The background instance never
// computes it, so its containers carry zeros.
class CMachineFingerprint {
public:
    // Computes the fingerprint from the collector's first text. False, and the fingerprint kept,
    // when the collector gives no text or a digest step fails.
    bool Compute(MacAddressCollector collector);
    const uint8_t* GetBytes() const { return bytes_; }

private:
    uint8_t bytes_[kFingerprintSize] = {};
};

// The address text of six address bytes: upper-case hexadecimal pairs joined by '-'.
std::string FormatMacAddressText(const uint8_t address[6]);
