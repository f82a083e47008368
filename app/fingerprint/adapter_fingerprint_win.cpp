/*
 * A temporary CMachineFingerprint does the hashing, and its 20 bytes reach the caller's array only
 * after it succeeds, so a failure cannot leave a half-written value.
 */
#include "app/fingerprint/adapter_fingerprint_win.h"

#include <cstring>

CAdapterFingerprint::CAdapterFingerprint(MacAddressCollector collector) : collector_(collector) {}

void CAdapterFingerprint::Compute(std::array<uint8_t, 20>& fingerprint) {
    static_assert(sizeof fingerprint == kFingerprintSize, "the application keeps the whole fingerprint");
    CMachineFingerprint computed;
    if (computed.Compute(collector_)) std::memcpy(fingerprint.data(), computed.GetBytes(), kFingerprintSize);
}
