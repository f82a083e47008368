// The merges of the channel's writers, checked byte for byte with the layout decoder.
#include "area_decoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "settings/policy/policy_area.h"
#include "settings/policy/policy_records.h"

namespace {

const std::vector<uint8_t> kMe = KeyBytes(kBobKeyHex);
const std::vector<uint8_t> kOther = KeyBytes("0123456789abcdef0123456789abcdef01234567");

// Copies a fixed number of bytes, the full 82 of a key, so shorter input is not allowed here. The
// short and long keys of the tests below go into records as plain vectors instead.
UserKey Key(const std::vector<uint8_t>& bytes) {
    UserKey key;
    std::memcpy(key.data(), bytes.data(), key.size());
    return key;
}

std::vector<uint8_t> Bytes(const RecordList& list) { return std::vector<uint8_t>(list.Data(), list.Data() + list.Size()); }

RecordList ListOf(const std::vector<uint8_t>& block) { return RecordList(block.data(), static_cast<uint16_t>(block.size())); }

// In this family 30 is the outer record, 31 holds the user key and 32 the folder path.
std::vector<uint8_t> Folder(const std::vector<uint8_t>& key, const std::u16string& path) {
    return FamilyRecord(30, 31, 32, key, Utf16z(path));
}

// The current user is kMe in every call, so kOther stands for somebody else throughout. The
// outcome is checked here, and the merged bytes go back to the caller for an exact comparison.
std::vector<uint8_t> Merge(const std::vector<uint8_t>& old, const std::vector<uint8_t>& added, const MergeRule& rule,
                           MergeOutcome expected = MergeOutcome::kWritten) {
    RecordList merged;
    RecordList news = ListOf(added);
    EXPECT_EQ(MergeBlock(old.data(), static_cast<uint16_t>(old.size()), news, rule, Key(kMe), merged), expected);
    return Bytes(merged);
}

// The last member decides about keys of the right length without a final NUL: true drops such
// records, false keeps them as another user's. Both folder families are listed, so one merge
// replaces the user's records of both.
const MergeRule kFolderMerge{MergeKind::kPerUser, {kSecuredFolderFamily, kWorkFolderFamily}, true};
const MergeRule kAllowedWriter{MergeKind::kPerUser, {kAllowedProgramFamily}, false};
// In a one-owner family the block holds the switch for a single user, and the merge has to find
// out first whether that is the current one.
const MergeRule kCopySwitch{MergeKind::kOneOwner, {kCopyBlockFamily}, false};

} // namespace

// The key holds the digest as text and not as raw bytes: 20 bytes of SHA-1 give 40 hex digits, and
// with the NUL that is 41 UTF-16 units or 82 bytes. The name is hashed as its three plain bytes,
// without a NUL.
TEST(UserKey, BobIsTheHexOfSha1OfHisNameInUtf16WithNul) {
    const UserKey key = UserKeyFromMaterial(reinterpret_cast<const uint8_t*>("Bob"), 3);
    EXPECT_EQ(std::vector<uint8_t>(key.begin(), key.end()), kMe);
    char hex[41];
    UserKeyHexText(key, hex);
    EXPECT_STREQ(hex, kBobKeyHex);
    // An empty id still hashes (SHA-1 of nothing); only an unreadable one gives the zero key.
    UserKeyHexText(UserKeyFromMaterial(nullptr, 0), hex);
    EXPECT_STREQ(hex, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    const UserKey empty = EmptyUserKey();
    EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](uint8_t b) { return b == 0; }));
}

// Every record starts with two little-endian 16-bit numbers, its length including this 4-byte
// header and its type. The user sub-record is 4 + 82 = 86 (0x56), the switch 4 + 2 = 6, and the
// outer record 4 + 86 + 6 = 96 (0x60). A wrong length here would make a reader step to the wrong
// place for the next record.
TEST(PolicyRecords, BobsUsbSwitchRecordHasTheLayoutTheFilterReads) {
    RecordList list;
    const uint8_t blocked[2] = {0, 0};
    ASSERT_TRUE(AppendFamilyRecord(list, kUsbBlockFamily, Key(kMe), blocked, 2));
    const std::vector<uint8_t> expected =
        Concat({{0x60, 0x00, 0x14, 0x00}, {0x56, 0x00, 0x15, 0x00}, kMe, {0x06, 0x00, 0x16, 0x00, 0x00, 0x00}});
    EXPECT_EQ(Bytes(list), expected);

    RecordList keyOnly;
    ASSERT_TRUE(AppendKeyOnlyRecord(keyOnly, kSecuredFolderFamily, Key(kMe)));
    // Without a value sub-record just the two headers and the key remain: 4 + 4 + 82 = 90.
    EXPECT_EQ(keyOnly.Size(), 90u);
}

// The new list replaces the user's whole old list: two old folders go although one comes in. What
// survives keeps its old order behind the new record, including the system record, which belongs
// to no user.
TEST(PolicyMerge, FolderMergePutsTheNewRecordsFirstAndKeepsOthers) {
    const std::vector<uint8_t> system = EncodeRecord(38, Utf16z(u"\\Device\\HarddiskVolume1\\Windows"));
    const std::vector<uint8_t> old = Concat({system, Folder(kOther, u"\\Device\\X\\theirs"),
                                             Folder(kMe, u"\\Device\\X\\old1"), Folder(kMe, u"\\Device\\X\\old2")});
    const std::vector<uint8_t> added = Folder(kMe, u"\\Device\\X\\new");
    EXPECT_EQ(Merge(old, added, kFolderMerge), Concat({added, system, Folder(kOther, u"\\Device\\X\\theirs")}));
}

TEST(PolicyMerge, FolderMergeDropsRecordsWithoutAValidKeyAndReplacesBothFamilies) {
    // The length is a valid 82 bytes, but the last two are not zero, so the missing NUL is the one
    // thing wrong with this key.
    const std::vector<uint8_t> unterminated(82, 'a');
    const std::vector<uint8_t> old = Concat({
        EncodeRecord(30, EncodeRecord(32, Utf16z(u"\\Device\\X\\nokey"))),
        Folder(unterminated, u"\\Device\\X\\badkey"),
        FamilyRecord(35, 36, 37, kMe, Utf16z(u"\\Device\\X\\work")),
        FamilyRecord(35, 36, 37, kOther, Utf16z(u"\\Device\\X\\theirwork")),
        EncodeRecord(99, {1, 2, 3}), // a type nobody here knows
    });
    // An empty list of new records clears the user's folders. Bob's work folder goes because its
    // family is in the rule, while the other user's record and the unknown type come through byte
    // for byte.
    EXPECT_EQ(Merge(old, {}, kFolderMerge),
              Concat({FamilyRecord(35, 36, 37, kOther, Utf16z(u"\\Device\\X\\theirwork")), EncodeRecord(99, {1, 2, 3})}));
    // Another writer keeps an unterminated key: it is not the current user's.
    const MergeRule plain{MergeKind::kPerUser, {kSecuredFolderFamily}, false};
    // The record without any key is dropped under this rule as well, which accounts for the whole
    // difference in size. Bob's work folder stays this time, as type 35 is not in the rule's
    // families.
    EXPECT_EQ(Merge(old, {}, plain).size(), old.size() - EncodeRecord(30, EncodeRecord(32, Utf16z(u"\\Device\\X\\nokey"))).size());
}

// Comparing just the common part of two keys would take both odd records for Bob's, since one
// begins with his full key and the other is the first 40 bytes of it. The values 1 to 4 tell the
// records apart in the result.
TEST(PolicyMerge, KeysCountAsTheCurrentUsersOnlyAtExactly82Bytes) {
    std::vector<uint8_t> longer = kMe;
    longer.insert(longer.end(), {0, 0}); // the same 82 bytes and two more
    const std::vector<uint8_t> shorter(kMe.begin(), kMe.begin() + 40);
    const std::vector<uint8_t> old = Concat({FamilyRecord(3, 4, 5, longer, Le32(1)), FamilyRecord(3, 4, 5, shorter, Le32(2)),
                                             FamilyRecord(3, 4, 5, kMe, Le32(3))});
    const std::vector<uint8_t> added = FamilyRecord(3, 4, 5, kMe, Le32(4));
    EXPECT_EQ(Merge(old, added, kAllowedWriter),
              Concat({added, FamilyRecord(3, 4, 5, longer, Le32(1)), FamilyRecord(3, 4, 5, shorter, Le32(2))}));
}

// Unlike the per-user merges, this one puts the new record at the end of the block and not at the
// front.
TEST(PolicyMerge, OneOwnerSwitchGoesLastAndStaysWithItsOwner) {
    const std::vector<uint8_t> folder = Folder(kOther, u"\\Device\\X\\f");
    const std::vector<uint8_t> mine = FamilyRecord(39, 40, 41, kMe, Le16(1));
    const std::vector<uint8_t> newer = FamilyRecord(39, 40, 41, kMe, Le16(2));
    // Owned by the current user: replaced by one record at the end of the block.
    EXPECT_EQ(Merge(Concat({mine, folder}), newer, kCopySwitch), Concat({folder, newer}));
    // No record yet: the writer becomes the owner.
    EXPECT_EQ(Merge(folder, newer, kCopySwitch), Concat({folder, newer}));
    // Owned by another user: no new record, theirs stays, and a stale one of ours goes.
    const std::vector<uint8_t> theirs = FamilyRecord(39, 40, 41, kOther, Le16(1));
    // Our stale record stands before theirs, so ownership cannot be settled on the first record of
    // the family. The outcome says that the new switch was not taken, yet the merged block still
    // differs from the old one by the removed record.
    EXPECT_EQ(Merge(Concat({mine, theirs, folder}), newer, kCopySwitch, MergeOutcome::kOwnedByOther),
              Concat({theirs, folder}));
}

TEST(PolicyMerge, ABlockThatWouldPass65535BytesIsRefused) {
    // Old records of another user fill the block nearly to its limit.
    std::vector<uint8_t> old;
    // One record is roughly 1,100 bytes, so 59 copies fit under the limit and fewer than 1,000
    // bytes stay free. The new record is about as large as the old ones and would pass 65535, the
    // most a 16-bit length can state.
    const std::vector<uint8_t> theirs = Folder(kOther, std::u16string(500, u'x'));
    while (old.size() + theirs.size() <= 65535) old = Concat({old, theirs});
    RecordList merged;
    RecordList news = ListOf(Folder(kMe, std::u16string(500, u'y')));
    EXPECT_EQ(MergeBlock(old.data(), static_cast<uint16_t>(old.size()), news, kFolderMerge, Key(kMe), merged),
              MergeOutcome::kTooLarge);
    // A refused merge leaves its output empty, so there is no partial block that a caller could
    // store.
    EXPECT_EQ(merged.Size(), 0u);
}

// The block starts after the 2-byte length, so a view of 64 bytes can hold 62 at most. A view of 1
// byte cannot even hold the length and must be refused before it is read.
TEST(PolicyArea, EmptyAreasAndLengthsPastTheViewHoldNoBlock) {
    const uint8_t* block = nullptr;
    uint16_t length = 0;
    std::vector<uint8_t> view(64, 0);
    EXPECT_FALSE(AreaBlock(view.data(), view.size(), &block, &length)); // L = 0: not filled yet
    view[0] = 62;
    EXPECT_TRUE(AreaBlock(view.data(), view.size(), &block, &length));
    EXPECT_EQ(length, 62u);
    EXPECT_EQ(block, view.data() + 2);
    view[0] = 63; // one byte more than the view holds
    EXPECT_FALSE(AreaBlock(view.data(), view.size(), &block, &length));
    EXPECT_FALSE(AreaBlock(view.data(), 1, &block, &length));

    const std::vector<uint8_t> data = {1, 2, 3};
    // Three bytes of data need 2 + 3 = 5 bytes of view. With 4 the store is refused, with 5 it
    // fits exactly, and the length is written as 3, 0 in front of the data.
    EXPECT_FALSE(StoreAreaBlock(view.data(), 4, data.data(), 3));
    EXPECT_TRUE(StoreAreaBlock(view.data(), 5, data.data(), 3));
    EXPECT_EQ(std::vector<uint8_t>(view.begin(), view.begin() + 5), (std::vector<uint8_t>{3, 0, 1, 2, 3}));
}

TEST(PolicyRecords, OwnerOfReadsOnlyInsideTheValue) {
    // A user sub-record whose length runs past the outer value: no owner can be read.
    const std::vector<uint8_t> value = {0x56, 0x00, 31, 0, 'a', 0};
    // The sub-record claims 0x56 = 86 bytes while the value has 6. Trusting that length would read
    // the key from beyond the buffer, so the answer is that there is no owner.
    EXPECT_EQ(OwnerOf(value.data(), static_cast<uint16_t>(value.size()), 31, Key(kMe)), RecordOwner::kNone);
    // Here the user sub-record fills the value to its last byte, which must still be accepted. The
    // same bytes then give kCurrent or kOther depending on the key they are compared with.
    const std::vector<uint8_t> valid = EncodeRecord(31, kMe);
    EXPECT_EQ(OwnerOf(valid.data(), static_cast<uint16_t>(valid.size()), 31, Key(kMe)), RecordOwner::kCurrent);
    EXPECT_EQ(OwnerOf(valid.data(), static_cast<uint16_t>(valid.size()), 31, Key(kOther)), RecordOwner::kOther);
}
