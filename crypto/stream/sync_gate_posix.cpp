/*
 * Waits on the bare mutex, which condition_variable_any accepts without a unique_lock.
 */
#include "crypto/stream/sync_gate.h"

void SyncGate::Lock() { mutex_.lock(); }

void SyncGate::Unlock() { mutex_.unlock(); }

void SyncGate::Wait() { condition_.wait(mutex_); }

void SyncGate::WakeAll() { condition_.notify_all(); }
