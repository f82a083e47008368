#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/records/record_list.h"

// The record families of the policy channel, the user key every per-user record carries, and
// the record builders. Type numbers are those the filter side reads.

// The user key: 40 lowercase hexadecimal digits of a SHA-1 digest as UTF-16LE with its NUL.
inline constexpr uint16_t kUserKeySize = 82;
using UserKey = std::array<uint8_t, kUserKeySize>;

// A nested family: an outer record whose value is {user sub-record, payload sub-record}.
struct PolicyFamily {
    uint16_t outer;
    uint16_t user;
    uint16_t payload;
};

inline constexpr PolicyFamily kAllowedProgramFamily{3, 4, 5};
inline constexpr PolicyFamily kDisconnectProgramFamily{7, 8, 9};
inline constexpr PolicyFamily kUsbBlockFamily{20, 21, 22};
inline constexpr PolicyFamily kSecuredFolderFamily{30, 31, 32};
inline constexpr PolicyFamily kWorkFolderFamily{35, 36, 37};
inline constexpr PolicyFamily kCopyBlockFamily{39, 40, 41};
inline constexpr PolicyFamily kRecycleBinFamily{42, 43, 44};

// Records the filter side writes: the value is the device path of a folder the system uses.
inline constexpr uint16_t kSystemFolderTypes[] = {0, 38};

// Switch values of the one-owner families.
inline constexpr uint16_t kUsbCopyBlocked = 0, kUsbCopyAllowed = 1;
inline constexpr uint16_t kCopyToFoldersBlocked = 2, kCopyToFoldersAllowed = 1;
inline constexpr uint16_t kRecycleBinDisabled = 8, kRecycleBinAllowed = 4;

// The key of the given key material (the user name, or the id the relay service stored).
UserKey UserKeyFromMaterial(const uint8_t* material, size_t length);
// 82 zero bytes: the key when none can be computed.
UserKey EmptyUserKey();
// The 40 hexadecimal digits of a key as ASCII text.
void UserKeyHexText(const UserKey& key, char text[41]);

// Appends one outer record of the family: {user: key, payload: value}. False when the list would
// pass its size limit.
bool AppendFamilyRecord(RecordList& list, const PolicyFamily& family, const UserKey& key, const void* payload,
                        uint16_t payloadLength);
// The same with the user key alone (a path family whose path step failed).
bool AppendKeyOnlyRecord(RecordList& list, const PolicyFamily& family, const UserKey& key);
// Appends `inner`'s block as one record of `type` (an empty inner list gives an empty value).
bool AppendNested(RecordList& list, uint16_t type, const RecordList& inner);

// Whose record an outer value is, judged by its first sub-record of the user type.
enum class RecordOwner {
    kNone,    // no user sub-record
    kInvalid, // the user sub-record is not a terminated UTF-16 text (see IsValidWideRecord)
    kCurrent, // exactly 82 bytes equal to the current key
    kOther,   // any other key, a malformed one included
};
RecordOwner OwnerOf(const uint8_t* outerValue, uint16_t length, uint16_t userType, const UserKey& current);

// The first sub-record of `type` in an outer value; false when there is none.
bool FindSubRecord(const uint8_t* outerValue, uint16_t length, uint16_t type, uint16_t* valueLength,
                   const uint8_t** value);
