/*
 * Builds and walks a block of length-prefixed records kept in one malloc'd buffer. Appending grows
 * the block and writes at append_, while reading copies out the record at cursor_ and moves the
 * cursor past it, so the two offsets advance independently. Lengths are widened to 32 bits before
 * they are added or compared, so a sum past 65,535 is noticed instead of wrapping.
 */
#include "common/records/record_list.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

uint16_t LoadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void StoreLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

} // namespace

RecordList::RecordList(const void* bytes, uint16_t length) {
    if (length == 0 || bytes == nullptr) return;
    data_ = static_cast<uint8_t*>(std::malloc(length));
    if (data_ == nullptr) return; // out of memory: reads as an empty list
    std::memcpy(data_, bytes, length);
    size_ = length;
}

RecordList::~RecordList() { Release(); }

RecordList::RecordList(RecordList&& other) noexcept
    : size_(other.size_), data_(other.data_), append_(other.append_), cursor_(other.cursor_) {
    // The source is emptied so that its destructor frees nothing; both lists would otherwise free
    // the same block.
    other.data_ = nullptr;
    other.size_ = other.append_ = other.cursor_ = 0;
}

RecordList& RecordList::operator=(RecordList&& other) noexcept {
    if (this != &other) {
        Release();
        size_ = other.size_;
        data_ = other.data_;
        append_ = other.append_;
        cursor_ = other.cursor_;
        other.data_ = nullptr;
        other.size_ = other.append_ = other.cursor_ = 0;
    }
    return *this;
}

void RecordList::Release() {
    std::free(data_);
    data_ = nullptr;
}

uint16_t RecordList::Append(uint16_t type, uint16_t length, const void* value) {
    const uint32_t record = uint32_t{length} + kHeadSize;
    const uint32_t grown = uint32_t{size_} + record;
    // The 16-bit size and length fields cannot describe more; refuse rather than wrap.
    if (record > kMaxSize || grown > kMaxSize) return 0;
    if (length != 0 && value == nullptr) return 0;
    // A failed realloc leaves the old block in place, so data_ is replaced after the check and a
    // refused append changes nothing.
    uint8_t* block = static_cast<uint8_t*>(std::realloc(data_, grown));
    if (block == nullptr) return 0;
    data_ = block;
    size_ = static_cast<uint16_t>(grown);
    uint8_t* at = data_ + append_;
    // The stored length includes the head: a 3-byte value gives 7, written as 07 00, and in an
    // empty list the next record starts at offset 7.
    StoreLe16(at, static_cast<uint16_t>(record));
    StoreLe16(at + 2, type);
    if (length != 0) std::memcpy(at + kHeadSize, value, length);
    append_ = static_cast<uint16_t>(append_ + record);
    return append_;
}

uint16_t RecordList::ReadNext(uint16_t* type, uint16_t* length, uint8_t** value) {
    *length = 0;
    *value = nullptr;
    const uint32_t at = cursor_;
    // A lone trailing byte cannot hold a length field: the list ends there.
    if (at + 2 > size_) return 0;
    const uint16_t record = LoadLe16(data_ + at);
    if (record == 0) {
        // The cursor steps over the zero length itself, so a further call reads what follows it.
        cursor_ = static_cast<uint16_t>(at + 2);
        return 0;
    }
    // Shorter than its own head, or running past the block: the rest cannot be trusted.
    if (record < kHeadSize || at + record > size_) {
        // With the cursor at the end, later calls stop at the first bounds check.
        cursor_ = size_;
        return 0;
    }
    const uint16_t m = static_cast<uint16_t>(record - kHeadSize);
    uint8_t* copy = new (std::nothrow) uint8_t[m == 0 ? 1 : m];
    if (copy == nullptr) return 0; // cursor unchanged: the record can be read again
    if (m != 0) std::memcpy(copy, data_ + at + kHeadSize, m);
    *type = LoadLe16(data_ + at + 2);
    *length = m;
    *value = copy;
    cursor_ = static_cast<uint16_t>(at + record);
    return cursor_;
}

bool IsValidWideRecord(uint16_t length, const void* value) {
    if (length <= 2 || value == nullptr) return false;
    // An odd length is rounded down: 7 bytes make 3 units, and the bytes at offsets 4 and 5 must
    // be zero.
    const uint32_t units = length / 2u;
    if (units > 520) return false;
    const uint8_t* last = static_cast<const uint8_t*>(value) + (units - 1) * 2;
    return last[0] == 0 && last[1] == 0;
}
