#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>

// The module object of the shell extension: its own instance handle and the lock count that
// decides whether the module may be unloaded. Every living COM object, every server lock taken
// through a class factory and the progress window each hold one lock.
class CZelmorModule {
public:
    void Init(HINSTANCE instance) noexcept { instance_ = instance; }
    HINSTANCE Instance() const noexcept { return instance_; }

    long Lock() noexcept { return ++locks_; }
    long Unlock() noexcept { return --locks_; }
    long GetLockCount() const noexcept { return locks_.load(); }

private:
    HINSTANCE instance_ = nullptr;
    std::atomic<long> locks_{0};
};

CZelmorModule& ZelmorModule();

// How long one reg.db statement waits out a busy database on Explorer's threads.
constexpr std::chrono::milliseconds kExplorerRegDbBusyLimit{1000};

// Holds one module lock for its lifetime.
class ModuleLock {
public:
    ModuleLock() noexcept { ZelmorModule().Lock(); }
    ~ModuleLock() { ZelmorModule().Unlock(); }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
};
