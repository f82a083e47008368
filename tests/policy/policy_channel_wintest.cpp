// The channel across processes: this test program is the suite's side, the stand-in program the
// filter side that owns the objects.
#include "area_decoder.h"
#include "policy_fixture.h"

#include <gtest/gtest.h>

#include <thread>

#include "settings/policy/folder_merge.h"
#include "settings/policy/policy_channel.h"

namespace {

// The length is cut to 16 bits, the width a block length has in the area, so the bytes passed in
// must not exceed 65535. The callers here pass one record each.
RecordList ListOf(const std::vector<uint8_t>& bytes) { return RecordList(bytes.data(), static_cast<uint16_t>(bytes.size())); }

const std::vector<uint8_t> kBob = KeyBytes(kBobKeyHex);

} // namespace

class ChannelAcrossProcesses : public ::testing::Test {
protected:
    void StartStandin(const std::string& extra) {
        suffix_ = UniqueSuffix();
        ASSERT_TRUE(standin_.Start("--suffix " + suffix_ + " " + extra)) << StandinProgram();
        channel_ = std::make_unique<PolicyChannel>(SuffixedPolicyChannelNames(suffix_));
        ASSERT_TRUE(channel_->TryOpen());
        // WritePerUserRecords and WriteOneOwnerRecord take no channel argument, so the channel has
        // to be installed for the process before they are called.
        previous_ = SetPolicyChannel(channel_.get());
    }
    // The previous channel goes back in first, so that the process-wide pointer does not refer to
    // a destroyed channel.
    void TearDown() override {
        SetPolicyChannel(previous_);
        channel_.reset();
    }

    AsUser bob_{"Bob"};
    std::string suffix_;
    FilterStandin standin_;
    std::unique_ptr<PolicyChannel> channel_;
    PolicyChannel* previous_ = nullptr;
};

TEST_F(ChannelAcrossProcesses, ReadsTheSystemFoldersAndPublishesBesideThem) {
    StartStandin("--system 0 \\Device\\HarddiskVolume1\\Windows --system 38 \\Device\\HarddiskVolume1\\Program");
    std::vector<uint8_t> block;
    ASSERT_TRUE(channel_->Read(block));
    std::vector<DecodedRecord> records = DecodeBlock(block);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].type, 0u);
    EXPECT_EQ(records[0].Text(), u"\\Device\\HarddiskVolume1\\Windows");
    EXPECT_EQ(records[1].type, 38u);

    RecordList allowed;
    // The bytes are in little-endian order: 78 56 34 92 is read back as 0x92345678 below. The high
    // bit is set, so a signed reading would show up as a mismatch.
    const uint8_t stamp[4] = {0x78, 0x56, 0x34, 0x92};
    ASSERT_TRUE(AppendFamilyRecord(allowed, kAllowedProgramFamily, CurrentUserKey(), stamp, 4));
    EXPECT_EQ(WritePerUserRecords(allowed, kAllowedProgramFamily), 1);

    // What the filter side finds: Bob's record first, its own records kept behind it.
    records = DecodeBlock(standin_.Dump());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].type, 3u);
    // The decoded value leaves out the outer 4-byte header, hence the + 4. The sum is 4 for the
    // outer header, 4 + 82 for the user sub-record and 4 + 4 for the stamp, which makes 98.
    EXPECT_EQ(records[0].value.size() + 4, 98u);
    const std::vector<DecodedRecord> sub = records[0].Children();
    ASSERT_EQ(sub.size(), 2u);
    EXPECT_EQ(sub[0].type, 4u);
    EXPECT_EQ(sub[0].value, kBob);
    EXPECT_EQ(sub[1].type, 5u);
    EXPECT_EQ(sub[1].Number(), 0x92345678u);
    EXPECT_EQ(records[1].type, 0u);
    EXPECT_EQ(records[2].type, 38u);
}

TEST(ChannelOpen, OpeningWaitsUntilTheFilterSideHasMadeItsObjects) {
    const std::string suffix = UniqueSuffix();
    PolicyChannel channel(SuffixedPolicyChannelNames(suffix));
    EXPECT_FALSE(channel.TryOpen());
    std::thread opener([&] { channel.Open(); });
    FilterStandin standin;
    ASSERT_TRUE(standin.Start("--suffix " + suffix));
    opener.join();
    EXPECT_TRUE(channel.IsOpen());
}

// Without --system arguments the length L stays 0, which means that the filter side has not filled
// its area yet. Writers must not put a first block there themselves: both report 0, the folder
// merge reports kEmpty, and the dump at the end shows that nothing was stored.
TEST_F(ChannelAcrossProcesses, AnEmptyAreaStaysEmptyAndReadersAnswerTheirDefaults) {
    StartStandin("");
    // The vector starts with one byte so that the test can tell a Read that clears its output on
    // failure from one that leaves it alone.
    std::vector<uint8_t> block = {1};
    EXPECT_FALSE(channel_->Read(block));
    EXPECT_TRUE(block.empty());
    RecordList records;
    const uint8_t on[2] = {2, 0};
    ASSERT_TRUE(AppendFamilyRecord(records, kCopyBlockFamily, CurrentUserKey(), on, 2));
    EXPECT_EQ(WriteOneOwnerRecord(records, kCopyBlockFamily), 0);
    EXPECT_EQ(WritePerUserRecords(records, kAllowedProgramFamily), 0);
    EXPECT_EQ(MergeFolderRecords(*channel_, records, channel_->NextPublication(), CurrentUserKey()), PolicyWrite::kEmpty);
    EXPECT_TRUE(standin_.Dump().empty());
}

// The order matters here: the mutex is held by the other process before the writer starts, the
// event shows when the writer is inside its write, and the mutex is released only after the test
// has seen that the area is unchanged.
TEST_F(ChannelAcrossProcesses, TheHeldMutexMakesTheChannelBusyAndWritersWaitForIt) {
    StartStandin("--system 38 \\Device\\HarddiskVolume1\\Windows");
    EXPECT_FALSE(channel_->IsBusy());
    ASSERT_EQ(standin_.Command("hold"), "held");
    EXPECT_TRUE(channel_->IsBusy());

    RecordList records;
    const uint8_t stamp[4] = {1, 0, 0, 0};
    ASSERT_TRUE(AppendFamilyRecord(records, kAllowedProgramFamily, CurrentUserKey(), stamp, 4));
    // The writer resets the channel's event when it starts and sets it when it ends.
    UniqueHandle event(OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, SuffixedPolicyChannelNames(suffix_).event.c_str()));
    ASSERT_TRUE(event);
    // The event has to be signalled before the writer starts. Its change to unsignalled is then
    // proof that the writer has begun, and the later timeout cannot come from an event that was
    // unset all along.
    ASSERT_TRUE(SetEvent(event.get()));
    // -1 is neither of the results 0 and 1 that these tests expect from the writer, so the check
    // after the join shows that the call really returned.
    int written = -1;
    std::thread writer([&] { written = WritePerUserRecords(records, kAllowedProgramFamily); });
    // The deadline keeps a writer that does not reset the event from hanging the loop. The event
    // is then still set and the timeout check below fails.
    const ULONGLONG end = GetTickCount64() + 10000;
    while (WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0 && GetTickCount64() < end) Sleep(5);
    // Inside its write, it does not end while the filter holds the mutex, and writes nothing.
    EXPECT_EQ(WaitForSingleObject(event.get(), 500), WAIT_TIMEOUT);
    EXPECT_EQ(DecodeBlock(standin_.Dump()).size(), 1u);
    ASSERT_EQ(standin_.Command("release"), "released");
    writer.join();
    EXPECT_EQ(written, 1);
    EXPECT_EQ(DecodeBlock(standin_.Dump()).size(), 2u);
    EXPECT_FALSE(channel_->IsBusy());
}

TEST_F(ChannelAcrossProcesses, AnAbandonedMutexIsTakenOverNormally) {
    StartStandin("--system 38 \\Device\\HarddiskVolume1\\Windows");
    ASSERT_EQ(standin_.Command("hold"), "held");
    // The stand-in ends while it holds the mutex; the reader still gets the area.
    std::thread ender([&] { standin_.Command("abandon"); });
    std::vector<uint8_t> block;
    EXPECT_TRUE(channel_->Read(block));
    ender.join();
    EXPECT_EQ(DecodeBlock(block).size(), 1u);
}

// Close has a time limit, so a merge can outlive it. Such a merge must notice the close once it
// finally gets the mutex and leave the area alone. The test forces this order by keeping the mutex
// through the whole close.
TEST(PolicyChannelClose, ClosingWaitsBoundedlyAndAMergeThatComesLaterWritesNothing) {
    AsUser bob("Bob");
    PrivateChannel area(EncodeRecord(38, Utf16z(u"\\Device\\HarddiskVolume1\\Windows")));
    const std::vector<uint8_t> before = area.Block();
    // This thread holds the mutex, so the merge thread waits for it beyond the close.
    ASSERT_EQ(WaitForSingleObject(area.Mutex(), INFINITE), WAIT_OBJECT_0);

    RecordList folders;
    ASSERT_TRUE(AppendKeyOnlyRecord(folders, kSecuredFolderFamily, CurrentUserKey()));
    ASSERT_TRUE(StartFolderMerge(area.channel(), folders, CurrentUserKey()));
    // The 200 milliseconds run out because the mutex is released only further down.
    area.channel().Close(200); // returns although the merge still waits
    EXPECT_FALSE(area.channel().IsOpen());
    EXPECT_FALSE(StartFolderMerge(area.channel(), folders, CurrentUserKey())); // nothing starts after the close

    // The reset must come before the release. The event was created signalled, so without a reset
    // the wait below would succeed at once, and a reset after the release could wipe out the
    // merge's own signal.
    ResetEvent(area.Event());
    ReleaseMutex(area.Mutex());
    // The merge sets the event when it has given up; it wrote nothing.
    ASSERT_EQ(WaitForSingleObject(area.Event(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(area.Block(), before);
}

// Merges can reach the area in a different order from the one in which they were requested. Both
// numbers are drawn first and the second is merged first, which plays that case without threads.
// The late merge is declined, and the block keeps the newer folder in front of the system record.
TEST(PolicyChannelClose, AnOlderPublicationNeverReplacesANewerOne) {
    AsUser bob("Bob");
    PrivateChannel area(EncodeRecord(38, Utf16z(u"\\Device\\HarddiskVolume1\\Windows")));
    const std::vector<uint8_t> older = FamilyRecord(30, 31, 32, kBob, Utf16z(u"\\Device\\HarddiskVolume1\\old"));
    const std::vector<uint8_t> newer = FamilyRecord(30, 31, 32, kBob, Utf16z(u"\\Device\\HarddiskVolume1\\new"));
    const uint64_t first = area.channel().NextPublication();
    const uint64_t second = area.channel().NextPublication();
    EXPECT_EQ(MergeFolderRecords(area.channel(), ListOf(newer), second, CurrentUserKey()), PolicyWrite::kWritten);
    EXPECT_EQ(MergeFolderRecords(area.channel(), ListOf(older), first, CurrentUserKey()), PolicyWrite::kDeclined);
    EXPECT_EQ(area.Block(), Concat({newer, EncodeRecord(38, Utf16z(u"\\Device\\HarddiskVolume1\\Windows"))}));
}

// A publication number must block older ones only after its records have been written. If a
// refused merge counted too, the user would end up with neither list.
TEST(PolicyChannelClose, ANewerPublicationTooLargeLeavesTheWayToAnOlderOneThatFits) {
    AsUser bob("Bob");
    const std::vector<uint8_t> theirs =
        FamilyRecord(30, 31, 32, KeyBytes("0123456789abcdef0123456789abcdef01234567"), Utf16z(std::u16string(500, u'x')));
    // One of these records takes roughly 1,100 bytes, so the loop stops at 59 copies and leaves
    // between 400 and 1,000 bytes free. The large record does not fit into that, the small one of
    // about 150 bytes does.
    std::vector<uint8_t> area;
    while (area.size() + theirs.size() <= 65535 - 400) area = Concat({area, theirs});
    PrivateChannel channel(area);
    const std::vector<uint8_t> small = FamilyRecord(30, 31, 32, kBob, Utf16z(u"\\Device\\HarddiskVolume1\\a"));
    const std::vector<uint8_t> large = FamilyRecord(30, 31, 32, kBob, Utf16z(std::u16string(500, u'y')));
    const uint64_t older = channel.channel().NextPublication();
    const uint64_t newer = channel.channel().NextPublication();
    EXPECT_EQ(MergeFolderRecords(channel.channel(), ListOf(large), newer, CurrentUserKey()), PolicyWrite::kTooLarge);
    EXPECT_EQ(MergeFolderRecords(channel.channel(), ListOf(small), older, CurrentUserKey()), PolicyWrite::kWritten);
    EXPECT_EQ(channel.Block(), Concat({small, area}));
}

// This loop fills up to the 65535 limit itself. After 59 copies fewer than 1,000 bytes remain, and
// Bob's record of about the same size as the others is refused. The area must then be byte for
// byte what it was, with no partial write.
TEST(PolicyChannelClose, AMergeTooLargeForTheAreaKeepsTheOldBlock) {
    AsUser bob("Bob");
    const std::vector<uint8_t> theirs =
        FamilyRecord(30, 31, 32, KeyBytes("0123456789abcdef0123456789abcdef01234567"), Utf16z(std::u16string(500, u'x')));
    std::vector<uint8_t> full;
    while (full.size() + theirs.size() <= 65535) full = Concat({full, theirs});
    PrivateChannel area(full);
    const std::vector<uint8_t> mine = FamilyRecord(30, 31, 32, kBob, Utf16z(std::u16string(500, u'y')));
    EXPECT_EQ(MergeFolderRecords(area.channel(), ListOf(mine), area.channel().NextPublication(), CurrentUserKey()),
              PolicyWrite::kTooLarge);
    EXPECT_EQ(area.Block(), full);
}

// The key lives under HKEY_LOCAL_MACHINE, so the test needs a process that may write there. Both
// spellings of the system account must lead to the stored id, while any missing value gives the
// empty key.
TEST(UserIdHash, TheBackgroundInstanceUsesTheStoredIdAndTheUserInstanceTheName) {
    const std::string key = "SOFTWARE\\Kestrovan\\PolicyTest" + UniqueSuffix();
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    const UserKey missing = UserKeyForAccount("SYSTEM", key.c_str()); // no value yet
    // The size 4 counts the three letters and the NUL. The result must equal Bob's key all the
    // same, so the NUL is not hashed as part of the id.
    ASSERT_EQ(RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("Bob"), 4), ERROR_SUCCESS);
    const UserKey stored = UserKeyForAccount("system", key.c_str());
    RegCloseKey(handle);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_32KEY, 0);

    EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), kBob);
    // The registry key is already deleted at this point, so the equal result can come only from
    // the account name.
    EXPECT_EQ(UserKeyForAccount("Bob", key.c_str()), stored);
    EXPECT_EQ(missing, EmptyUserKey());
    EXPECT_STREQ(PolicyChannelBusyText(), "The file system is busy.  Please wait for a moment and try again.");
}
