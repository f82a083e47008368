/*
 * Retries a caller's step; with the default settings, six failures include 10 seconds of pauses.
 */
#include "servicekit/install/install_retry.h"

uint32_t RunWithRetries(const InstallRetry& retry) {
    uint32_t error = retry.attempt();
    for (int extra = 0; error != 0 && extra < retry.extraAttempts; ++extra) {
        retry.pause(retry.pauseMs);
        error = retry.attempt();
    }
    return error;
}
