#pragma once

#include <cstdint>

// A growable block of typed records: each record is a little-endian u16 length (value length
// plus the 4-byte head), a u16 type and the value. A record length of 0 ends the list for a
// reader even when bytes follow. A value may itself be the block of another list (nesting).
//
// Lists built over bytes from outside (container headers, self-extractor trailers, the policy
// channel) are read with bounds checks: a record that is shorter than its own head or runs past
// the block ends the walk.
class RecordList {
public:
    static constexpr uint32_t kMaxSize = 0xFFFF;
    static constexpr uint16_t kHeadSize = 4;

    RecordList() = default;
    // A list for reading over a private copy of `length` bytes (no block when length is 0).
    RecordList(const void* bytes, uint16_t length);
    ~RecordList();

    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;
    RecordList(RecordList&& other) noexcept;
    RecordList& operator=(RecordList&& other) noexcept;

    // Appends one record; returns the new append offset, or 0 when the record was refused
    // (the list would pass 65,535 bytes, or memory ran out). The list is unchanged then.
    uint16_t Append(uint16_t type, uint16_t length, const void* value);

    // Reads the record at the read cursor into a new buffer the caller frees with delete[].
    // Returns the cursor behind the record, or 0 when there is no further record (then length
    // is 0, value null and type untouched).
    uint16_t ReadNext(uint16_t* type, uint16_t* length, uint8_t** value);

    uint16_t Size() const { return size_; }
    // Owned by the list; valid until the next Append or the list's end. Null while empty.
    const uint8_t* Data() const { return data_; }

private:
    void Release();

    uint16_t size_ = 0;
    uint8_t* data_ = nullptr; // malloc'd, grown with realloc
    uint16_t append_ = 0;
    uint16_t cursor_ = 0;
};

// True when the value is a NUL-terminated UTF-16 text that fits a 520-unit path buffer:
// more than 2 bytes, at most 520 units, and the unit at index length/2 - 1 is 0.
bool IsValidWideRecord(uint16_t length, const void* value);
