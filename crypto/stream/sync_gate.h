#pragma once

#ifndef _WIN32
#include <condition_variable>
#include <mutex>
#endif

// A lock with one condition to wait on. On Windows the slim reader/writer lock and condition
// variable, which need no kernel object; elsewhere the standard ones.
class SyncGate {
public:
    SyncGate() = default;
    SyncGate(const SyncGate&) = delete;
    SyncGate& operator=(const SyncGate&) = delete;

    void Lock();
    void Unlock();
    // With the lock held: releases it until woken, then holds it again. Wakes may be spurious;
    // callers test their condition in a loop.
    void Wait();
    void WakeAll();

private:
#ifdef _WIN32
    void* lock_ = nullptr;      // SRWLOCK, SRWLOCK_INIT
    void* condition_ = nullptr; // CONDITION_VARIABLE, CONDITION_VARIABLE_INIT
#else
    std::mutex mutex_;
    std::condition_variable_any condition_;
#endif
};

// Holds a gate's lock for a scope.
class GateLock {
public:
    explicit GateLock(SyncGate& gate) : gate_(gate) { gate_.Lock(); }
    ~GateLock() { gate_.Unlock(); }
    GateLock(const GateLock&) = delete;
    GateLock& operator=(const GateLock&) = delete;

private:
    SyncGate& gate_;
};
