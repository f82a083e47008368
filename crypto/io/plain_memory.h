#pragma once

#include <cstddef>

// Where the blocks that hold a user's plain content off the disk come from. The program's is the
// C heap; tests put in one that runs out from a size on.
class IPlainMemory {
public:
    virtual ~IPlainMemory() = default;
    // A block of `size` bytes, or null when there is none: running out is an answer, not an
    // exception, so that the caller can take another road.
    virtual void* Allocate(size_t size) noexcept = 0;
    // Takes back a block of `size` bytes that Allocate gave; the caller has wiped it.
    virtual void Release(void* block, size_t size) noexcept = 0;
};

// The C heap's.
IPlainMemory& HeapPlainMemory();
