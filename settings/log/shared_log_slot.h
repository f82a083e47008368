#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The filter side's access log: a shared memory of 2 unused bytes followed by 50 slots of 2048
// little-endian UTF-16 units each. A slot is free while unit 0 is 0; the filter fills only free
// slots and tags them in units 0 and 1 (B*, T* or F*). Slots are 2-byte aligned only.
//
// A tagged slot reads: the remote address from unit 2 to the first "?" of the slot, the program's
// device path up to the first "/" after it, then the file's device path up to the first NUL
// unit or the slot's end.

inline constexpr size_t kSharedLogHeaderBytes = 2;
inline constexpr size_t kSharedLogSlotCount = 50;
inline constexpr size_t kSharedLogSlotUnits = 2048;
inline constexpr size_t kSharedLogSlotBytes = 2 * kSharedLogSlotUnits;
inline constexpr size_t kSharedLogBytes = kSharedLogHeaderBytes + kSharedLogSlotCount * kSharedLogSlotBytes;

// Log modes of the three tags.
inline constexpr int32_t kAccessDeniedMode = 1;
inline constexpr int32_t kNetworkCutMode = 2;
inline constexpr int32_t kRegisteredNetworkCutMode = 3;

enum class SlotState {
    Untagged, // free, or not one of the three tags: neither read nor changed
    Dropped,  // tagged, but without "?": freed without a report
    Report,   // tagged with a report
};

struct SharedLogSlot {
    int32_t mode = 0;
    std::u16string address;
    std::u16string program; // device path, empty when the slot has no "/" after the "?"
    std::u16string file;    // device path, likewise
};

// The log mode of a tag, or 0 when the two units are not a tag.
int32_t SharedLogTagMode(uint16_t unit0, uint16_t unit1);
// The message a row of an access-log mode carries (empty for other modes).
const char* SharedLogMessage(int32_t mode);

// Reads one slot of `bytes` bytes (more than one slot's worth is not looked at; a trailing odd
// byte is no unit). `report` is set only for SlotState::Report.
SlotState ParseSharedLogSlot(const uint8_t* slot, size_t bytes, SharedLogSlot& report);
