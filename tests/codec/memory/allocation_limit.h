#pragma once

#include <cstddef>

// The test program's global allocation fails for requests of `bytes` or more while a limit is
// set, as allocation fails when a process runs out of address space. SIZE_MAX lifts it.
void SetAllocationLimit(size_t bytes);

// Sets a limit for its lifetime.
class AllocationLimit {
public:
    explicit AllocationLimit(size_t bytes) { SetAllocationLimit(bytes); }
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};
