/*
 * Keeps one block from a memory source and moves the content when it outgrows that block. Resize
 * decides how much to ask for and Reserve does the move. Wiping covers the whole capacity, not
 * just the size, because a shrink leaves its old bytes in the block.
 */
#include "crypto/io/plain_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "crypto/keys/secure_zero.h"

namespace {

class HeapMemory final : public IPlainMemory {
public:
    // malloc(0) may return null, which callers would take for running out of memory.
    void* Allocate(size_t size) noexcept override { return std::malloc(size != 0 ? size : 1); }
    void Release(void* block, size_t) noexcept override { std::free(block); }
};

} // namespace

IPlainMemory& HeapPlainMemory() {
    static HeapMemory heap;
    return heap;
}

// The source ends up empty but keeps its memory source, so its destructor frees nothing and it can
// be filled again.
PlainBuffer::PlainBuffer(PlainBuffer&& other) noexcept
    : memory_(other.memory_), data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PlainBuffer& PlainBuffer::operator=(PlainBuffer&& other) noexcept {
    // Without this test a self-move would release the content it should keep.
    if (this != &other) {
        Release();
        memory_ = other.memory_;
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

bool PlainBuffer::Reserve(size_t capacity) {
    if (capacity <= capacity_) return true;
    auto* block = static_cast<uint8_t*>(memory_->Allocate(capacity));
    // Nothing has changed yet, so the old block and its content survive a failure.
    if (block == nullptr) return false;
    if (size_ > 0) std::memcpy(block, data_, size_);
    // The old block goes wiped: it held the same plain content.
    if (data_ != nullptr) {
        SecureZero(data_, capacity_);
        memory_->Release(data_, capacity_);
    }
    data_ = block;
    capacity_ = capacity;
    return true;
}

bool PlainBuffer::Resize(size_t size) {
    if (size > capacity_) {
        // From a capacity of 4096, a request for 4097 gives 5120 and one for 9000 gives 9000. The
        // test keeps the sum from overflowing.
        const size_t grown = capacity_ <= SIZE_MAX - capacity_ / 4 ? capacity_ + capacity_ / 4 : size;
        if (!Reserve(grown > size ? grown : size)) return false;
    }
    // Growing within the block would otherwise bring back bytes from before a shrink.
    if (size > size_) std::memset(data_ + size_, 0, size - size_);
    size_ = size;
    return true;
}

void PlainBuffer::Release() noexcept {
    if (data_ != nullptr) {
        SecureZero(data_, capacity_);
        memory_->Release(data_, capacity_);
    }
    data_ = nullptr;
    size_ = capacity_ = 0;
}
