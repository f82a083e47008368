/*
 * Runs the gate on a slim lock taken exclusively and a condition variable, viewed through casts of
 * the header's two pointers.
 */
#include "crypto/stream/sync_gate.h"

#include <windows.h>

// Both kernel-free objects are one pointer wide, zero when initialised.
static_assert(sizeof(SRWLOCK) == sizeof(void*), "SRWLOCK is one pointer");
static_assert(sizeof(CONDITION_VARIABLE) == sizeof(void*), "CONDITION_VARIABLE is one pointer");

void SyncGate::Lock() { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&lock_)); }

void SyncGate::Unlock() { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&lock_)); }

// With no timeout, a return means a wake or a spurious one; flags 0 matches the exclusive hold.
void SyncGate::Wait() {
    SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&condition_), reinterpret_cast<PSRWLOCK>(&lock_),
                              INFINITE, 0);
}

void SyncGate::WakeAll() { WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&condition_)); }
