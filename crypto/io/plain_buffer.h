#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/io/plain_memory.h"

// A growing block of a user's plain content. Every block it lets go of is wiped first (also the
// old one when it moves to a larger block), and growth that finds no memory fails with the
// content as it was instead of throwing.
class PlainBuffer {
public:
    explicit PlainBuffer(IPlainMemory& memory = HeapPlainMemory()) : memory_(&memory) {}
    ~PlainBuffer() { Release(); }
    PlainBuffer(PlainBuffer&& other) noexcept;
    PlainBuffer& operator=(PlainBuffer&& other) noexcept;
    PlainBuffer(const PlainBuffer&) = delete;
    PlainBuffer& operator=(const PlainBuffer&) = delete;

    // Room for `capacity` bytes without moving. False when no block that large could be had.
    bool Reserve(size_t capacity);
    // The new size; bytes added are zero. Beyond the room the content moves to a block a
    // quarter larger at least. False when no block could be had.
    bool Resize(size_t size);
    // Wipes the content and gives the block back.
    void Release() noexcept;

    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    size_t Capacity() const { return capacity_; }

private:
    IPlainMemory* memory_;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};
