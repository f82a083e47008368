#include "settings/policy/policy_records.h"

#include <cstring>

#include "crypto/digest/sha1.h"

UserKey UserKeyFromMaterial(const uint8_t* material, size_t length) {
    UserKey key = EmptyUserKey();
    uint8_t digest[kSha1DigestSize] = {};
    if (length > UINT32_MAX || Sha1(length == 0 ? reinterpret_cast<const uint8_t*>("") : material,
                                     static_cast<uint32_t>(length), digest) != kSha1Success) {
        return key;
    }
    static const char kHex[] = "0123456789abcdef";
    for (uint32_t i = 0; i < kSha1DigestSize; ++i) {
        key[4 * i] = static_cast<uint8_t>(kHex[digest[i] >> 4]);
        key[4 * i + 2] = static_cast<uint8_t>(kHex[digest[i] & 0x0F]);
    }
    return key; // the high bytes and the terminating unit stay zero
}

UserKey EmptyUserKey() {
    UserKey key;
    key.fill(0);
    return key;
}

void UserKeyHexText(const UserKey& key, char text[41]) {
    for (size_t i = 0; i < 40; ++i) text[i] = static_cast<char>(key[2 * i]);
    text[40] = '\0';
}

bool AppendNested(RecordList& list, uint16_t type, const RecordList& inner) {
    return list.Append(type, inner.Size(), inner.Data()) != 0;
}

bool AppendFamilyRecord(RecordList& list, const PolicyFamily& family, const UserKey& key, const void* payload,
                        uint16_t payloadLength) {
    RecordList inner;
    if (inner.Append(family.user, kUserKeySize, key.data()) == 0) return false;
    if (inner.Append(family.payload, payloadLength, payload) == 0) return false;
    return AppendNested(list, family.outer, inner);
}

bool AppendKeyOnlyRecord(RecordList& list, const PolicyFamily& family, const UserKey& key) {
    RecordList inner;
    if (inner.Append(family.user, kUserKeySize, key.data()) == 0) return false;
    return AppendNested(list, family.outer, inner);
}

namespace {

uint16_t LoadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

} // namespace

bool FindSubRecord(const uint8_t* outerValue, uint16_t length, uint16_t type, uint16_t* valueLength,
                   const uint8_t** value) {
    // Walked in place with the record list's rules: a length of 0 ends the walk, a record shorter
    // than its head or running past the value ends it too.
    uint32_t at = 0;
    while (outerValue != nullptr && at + RecordList::kHeadSize <= length) {
        const uint16_t record = LoadLe16(outerValue + at);
        if (record < RecordList::kHeadSize || at + record > length) return false;
        if (LoadLe16(outerValue + at + 2) == type) {
            *valueLength = static_cast<uint16_t>(record - RecordList::kHeadSize);
            *value = outerValue + at + RecordList::kHeadSize;
            return true;
        }
        at += record;
    }
    return false;
}

RecordOwner OwnerOf(const uint8_t* outerValue, uint16_t length, uint16_t userType, const UserKey& current) {
    uint16_t keyLength = 0;
    const uint8_t* key = nullptr;
    if (!FindSubRecord(outerValue, length, userType, &keyLength, &key)) return RecordOwner::kNone;
    if (!IsValidWideRecord(keyLength, key)) return RecordOwner::kInvalid;
    // A key counts as the current user's only at its exact size: a shorter or longer value is
    // someone else's record and is never compared past its end.
    if (keyLength == kUserKeySize && std::memcmp(key, current.data(), kUserKeySize) == 0) {
        return RecordOwner::kCurrent;
    }
    return RecordOwner::kOther;
}
