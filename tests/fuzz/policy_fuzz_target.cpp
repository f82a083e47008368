// Fuzz target over the policy channel's area as another process may leave it: any bytes, any L.
// The input is the whole view, held in a block of exactly its size, so a read past the view is
// caught; the block is read as the readers do and merged as every writer does.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "settings/policy/policy_area.h"
#include "settings/policy/policy_records.h"

namespace {

const MergeRule kRules[] = {
    {MergeKind::kPerUser, {kSecuredFolderFamily, kWorkFolderFamily}, true},
    {MergeKind::kPerUser, {kAllowedProgramFamily}, false},
    {MergeKind::kPerUser, {kDisconnectProgramFamily}, false},
    {MergeKind::kOneOwner, {kUsbBlockFamily}, false},
    {MergeKind::kOneOwner, {kCopyBlockFamily}, false},
    {MergeKind::kOneOwner, {kRecycleBinFamily}, false},
};

// The current user's records of the rule's families in a block.
int CurrentUsersRecords(const uint8_t* block, uint16_t length, const MergeRule& rule, const UserKey& key) {
    int count = 0;
    ForEachRecord(block, length, [&](uint16_t type, const uint8_t* value, uint16_t valueLength) {
        for (const PolicyFamily& f : rule.families) {
            if (f.outer == type && OwnerOf(value, valueLength, f.user, key) == RecordOwner::kCurrent) ++count;
        }
    });
    return count;
}

void Check(const uint8_t* block, uint16_t length, const UserKey& key) {
    // The readers: every family's sub-records.
    ForEachRecord(block, length, [&](uint16_t, const uint8_t* value, uint16_t valueLength) {
        uint16_t subLength = 0;
        const uint8_t* sub = nullptr;
        for (uint16_t t : {31, 32, 40, 41, 43, 44}) {
            if (FindSubRecord(value, valueLength, t, &subLength, &sub) && (sub < value || sub + subLength > value + valueLength)) {
                __builtin_trap();
            }
        }
        ForEachRecord(value, valueLength, [](uint16_t, const uint8_t* v, uint16_t n) { IsValidWideRecord(n, v); });
    });
    // The writers: one new record of the current user per family.
    for (const MergeRule& rule : kRules) {
        RecordList added;
        const uint8_t payload[4] = {1, 0, 0, 0};
        for (const PolicyFamily& f : rule.families) AppendFamilyRecord(added, f, key, payload, sizeof payload);
        RecordList merged;
        const MergeOutcome outcome = MergeBlock(block, length, added, rule, key, merged);
        if (outcome == MergeOutcome::kTooLarge) continue;
        const int mine = CurrentUsersRecords(merged.Data(), merged.Size(), rule, key);
        const int expected = outcome == MergeOutcome::kOwnedByOther ? 0 : static_cast<int>(rule.families.size());
        if (mine != expected) __builtin_trap(); // an old record of the current user survived, or ours is lost
        std::vector<uint8_t> view(2 + merged.Size());
        if (!StoreAreaBlock(view.data(), view.size(), merged.Data(), merged.Size())) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> view(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(view.get(), data, size);
    const UserKey key = UserKeyFromMaterial(reinterpret_cast<const uint8_t*>("Bob"), 3);
    const uint8_t* block = nullptr;
    uint16_t length = 0;
    if (AreaBlock(view.get(), size, &block, &length)) {
        if (block < view.get() || block + length > view.get() + size) __builtin_trap();
        const std::vector<uint8_t> copy(block, block + length); // what the read protocol takes
        Check(copy.data(), length, key);
    }
    // The same bytes as a whole block, so that mutations reach the records themselves.
    Check(view.get(), static_cast<uint16_t>(size > RecordList::kMaxSize ? RecordList::kMaxSize : size), key);
    return 0;
}
