/*
 * Lets a test make large allocations fail across the whole program. Every replaced form of new
 * goes through Allocate, which checks the request against one shared limit; the throwing forms
 * turn its null into std::bad_alloc, the nothrow forms return it.
 */
#include "allocation_limit.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// The replaceable global allocation functions of this program, on malloc and free.

namespace {

std::atomic<size_t> g_limit{SIZE_MAX};

void* Allocate(size_t bytes) noexcept {
    if (bytes >= g_limit.load(std::memory_order_relaxed)) return nullptr;
    // malloc(0) may return null, which would look like a failure, so a request for zero bytes asks
    // for one.
    return std::malloc(bytes != 0 ? bytes : 1);
}

void* AllocateOrThrow(size_t bytes) {
    void* memory = Allocate(bytes);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

} // namespace

void SetAllocationLimit(size_t bytes) { g_limit.store(bytes); }

// Lifts the limit entirely instead of restoring an earlier one, so an inner scope also ends the
// outer scope's limit.
AllocationLimit::~AllocationLimit() { SetAllocationLimit(SIZE_MAX); }

void* operator new(size_t bytes) { return AllocateOrThrow(bytes); }
void* operator new[](size_t bytes) { return AllocateOrThrow(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
