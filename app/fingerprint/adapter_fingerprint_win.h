#pragma once

#include "app/application/components.h"
#include "app/fingerprint/machine_fingerprint.h"

// The application's machine fingerprint component: computed from the address text the collector
// gives (the first Ethernet adapter's in the program). Without one the fingerprint keeps its
// value, all zero at start.
class CAdapterFingerprint final : public IMachineFingerprint {
public:
    explicit CAdapterFingerprint(MacAddressCollector collector);
    void Compute(std::array<uint8_t, 20>& fingerprint) override;

private:
    MacAddressCollector collector_;
};
