#pragma once

#include <cstdint>
#include <functional>

// Installing or removing a service can fail while the system is still busy with an earlier
// removal or another installer: the kit tries again a few times before it gives up.

constexpr int kInstallExtraAttempts = 5;
constexpr uint32_t kInstallRetryPauseMs = 2000;

struct InstallRetry {
    std::function<uint32_t()> attempt;        // one try; 0 on success, else the system error code
    std::function<void(uint32_t)> pause;      // waits this many milliseconds
    int extraAttempts = kInstallExtraAttempts;
    uint32_t pauseMs = kInstallRetryPauseMs;
};

// Tries once, then after each failure pauses and tries again, at most `extraAttempts` more times.
// The error code of the last try (0 when one succeeded).
uint32_t RunWithRetries(const InstallRetry& retry);
