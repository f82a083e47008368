/*
 * Reads and stores the area's length-prefixed block and works out what a writer's merge leaves in
 * it. MergeBlock walks the old records once, drops those the writer replaces, copies the rest, and
 * puts the new ones before or after them as the rule says. No lock is taken here, so the caller
 * must keep the memory it passes in from changing meanwhile.
 */
#include "settings/policy/policy_area.h"

#include <algorithm>
#include <cstring>

bool AreaBlock(const uint8_t* view, size_t viewSize, const uint8_t** block, uint16_t* length) {
    *block = nullptr;
    *length = 0;
    if (view == nullptr || viewSize < 2) return false;
    const uint16_t l = static_cast<uint16_t>(view[0] | (view[1] << 8));
    // Bytes 34 12 give 0x1234, or 4660, and need a view of at least 4662. Subtracting from
    // viewSize cannot wrap after the check above.
    if (l == 0 || size_t{l} > viewSize - 2) return false;
    *block = view + 2;
    *length = l;
    return true;
}

bool StoreAreaBlock(uint8_t* view, size_t viewSize, const uint8_t* block, uint16_t length) {
    if (view == nullptr || viewSize < 2 || size_t{length} > viewSize - 2) return false;
    if (length != 0) std::memmove(view + 2, block, length);
    view[0] = static_cast<uint8_t>(length);
    view[1] = static_cast<uint8_t>(length >> 8);
    return true;
}

namespace {

const PolicyFamily* FamilyOf(const MergeRule& rule, uint16_t type) {
    auto found = std::find_if(rule.families.begin(), rule.families.end(),
                              [type](const PolicyFamily& f) { return f.outer == type; });
    return found == rule.families.end() ? nullptr : &*found;
}

bool AppendAll(RecordList& to, const RecordList& from) {
    bool ok = true;
    // The walk cannot be stopped from inside, so after the first failed append the remaining
    // records are passed over.
    ForEachRecord(from.Data(), from.Size(), [&](uint16_t type, const uint8_t* value, uint16_t length) {
        if (ok && to.Append(type, length, value) == 0) ok = false;
    });
    return ok;
}

} // namespace

MergeOutcome MergeBlock(const uint8_t* oldBlock, uint16_t oldLength, const RecordList& newRecords,
                        const MergeRule& rule, const UserKey& currentKey, RecordList& merged) {
    RecordList out;
    bool ok = true;
    bool ownedByOther = false;
    if (rule.kind == MergeKind::kPerUser) ok = AppendAll(out, newRecords);
    // A return skips the record, while a break goes on to the append below. With user A current
    // and only family 30 replaced, an old block of 30 for A, 3 for A and 30 for B keeps the last
    // two.
    ForEachRecord(oldBlock, oldLength, [&](uint16_t type, const uint8_t* value, uint16_t length) {
        const PolicyFamily* family = FamilyOf(rule, type);
        if (family != nullptr) {
            switch (OwnerOf(value, length, family->user, currentKey)) {
            case RecordOwner::kNone:
            case RecordOwner::kCurrent:
                return; // replaced by the writer's records
            case RecordOwner::kInvalid:
                if (rule.dropInvalidKeys) return;
                // A kept record with an invalid key blocks a one-owner switch just as another
                // user's does.
                ownedByOther = true;
                break;
            case RecordOwner::kOther:
                ownedByOther = true;
                break;
            }
        }
        if (ok && out.Append(type, length, value) == 0) ok = false;
    });
    if (rule.kind == MergeKind::kOneOwner && !ownedByOther && ok) ok = AppendAll(out, newRecords);
    if (!ok) return MergeOutcome::kTooLarge;
    merged = std::move(out);
    return rule.kind == MergeKind::kOneOwner && ownedByOther ? MergeOutcome::kOwnedByOther : MergeOutcome::kWritten;
}
