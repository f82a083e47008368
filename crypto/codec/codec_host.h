#pragma once

#include <cstdint>
#include <memory>

#include "crypto/codec/progress.h"

inline constexpr size_t kMachineFingerprintSize = 20;

// What the image codec needs of the program that holds it. The application supplies one; the
// codec works without (no user interface, no log, a zero machine id), which is also how the
// self-extractor and the tests that need nothing more run it.
class ICodecHost {
public:
    virtual ~ICodecHost() = default;
    // The background instance: no user interface, and containers carry a zero machine id.
    virtual bool IsSystemInstance() const = 0;
    // The machine id written into container headers (all zero when none was computed).
    virtual void GetMachineFingerprint(uint8_t fingerprint[kMachineFingerprintSize]) const = 0;
    // Writes a failure with its path to the error log.
    virtual void LogError(const char* message, const char* path) = 0;
    // A new progress dialog for the calling thread, already created modeless from its resource
    // (131) with nothing set yet (the control's range 0 to 100), or null where there is none.
    // The codec sets what the operation needs. It belongs to the calling thread: the codec
    // destroys it on that thread.
    virtual std::unique_ptr<IProgressSink> CreateProgressDialog() = 0;
    // An error box shown to the user (never called in the background instance).
    virtual void ShowErrorBox(const char* text) = 0;
};
