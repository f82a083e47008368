#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "settings/policy/policy_records.h"

// The policy channel's shared area and the merges its writers make. The area is
// u16 L (little-endian) followed by an L-byte record block; L = 0 means the filter side has not
// filled it yet. Everything here works on bytes and copies, so it is the same in every process
// and in the tests; the Windows half (the named objects and the lock protocol) is PolicyChannel.

// The part of the shared mapping every process maps.
inline constexpr uint32_t kPolicyViewSize = 0x28000;

// The record block of a view of `viewSize` bytes. False (the area counts as empty) when L is 0,
// or when the view cannot hold the length field or the block L names.
bool AreaBlock(const uint8_t* view, size_t viewSize, const uint8_t** block, uint16_t* length);
// Writes L and the block. False, with the view untouched, when the view cannot hold them.
bool StoreAreaBlock(uint8_t* view, size_t viewSize, const uint8_t* block, uint16_t length);

// How a writer's new records replace the current user's old ones.
enum class MergeKind {
    // Per-user families: the new records first, then every kept record in its old order.
    kPerUser,
    // One-owner switches: the kept records, then the new record at the end, unless a kept
    // record of the family belongs to another user.
    kOneOwner,
};

struct MergeRule {
    MergeKind kind = MergeKind::kPerUser;
    std::vector<PolicyFamily> families; // the families the writer replaces
    // The folder merge also drops records whose user sub-record is not a valid key text.
    bool dropInvalidKeys = false;
};

enum class MergeOutcome {
    kWritten,      // the new block holds the writer's records
    kOwnedByOther, // one-owner switch held by another user: the block is still written back
    kTooLarge,     // the merged block would pass 65,535 bytes: nothing may be written
};

// Merges the writer's records into an old block. `merged` receives the new block unless the
// outcome is kTooLarge.
MergeOutcome MergeBlock(const uint8_t* oldBlock, uint16_t oldLength, const RecordList& newRecords,
                        const MergeRule& rule, const UserKey& currentKey, RecordList& merged);

// Every outer record of an area block, walked with the record list's bounds; `visit` gets the
// type and value of each.
template <class Visit> void ForEachRecord(const uint8_t* block, uint16_t length, Visit visit) {
    RecordList list(block, length);
    uint16_t type = 0, valueLength = 0;
    uint8_t* value = nullptr;
    while (list.ReadNext(&type, &valueLength, &value) != 0) {
        visit(type, static_cast<const uint8_t*>(value), valueLength);
        delete[] value;
    }
}
