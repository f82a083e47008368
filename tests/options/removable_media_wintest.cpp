// The USB copy switch: read from the channel, written for its owner only, and its state kept in
// media_state whether or not the current user owns the switch.
#include <gtest/gtest.h>

#include "area_decoder.h"
#include "options_fixture.h"
#include "policy_fixture.h"
#include "settings/media/removable_media_info.h"
#include "settings/regdb/regdb.h"

namespace {

const std::vector<uint8_t> kBob = KeyBytes(kBobKeyHex);
const std::vector<uint8_t> kOther = KeyBytes("0123456789abcdef0123456789abcdef01234567");
const std::vector<uint8_t> kSystemRecord = EncodeRecord(38, Utf16z(u"\\Device\\HarddiskVolume1\\Windows"));

class RemovableMedia : public SettingsStoreTest {
protected:
    // Opens a connection for each call and returns the writer's result: 1 when the channel record
    // was written, 0 when it was not. EXPECT is used because ASSERT can't appear in a function
    // that returns a value.
    int Write(int32_t state) {
        RegDb db;
        EXPECT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_OK);
        return media_.WriteUsbBlockRecord(db.get(), state);
    }
    // The bytes must fit into UserKey, as std::copy doesn't check the target's length.
    UserKey Key(const std::vector<uint8_t>& bytes) {
        UserKey key{};
        std::copy(bytes.begin(), bytes.end(), key.begin());
        return key;
    }
    // Declared before media_, so the user is switched before that object is built and restored
    // after it is destroyed.
    AsUser bob_{"Bob"};
    CRemovableMediaInfo media_;
};

TEST_F(RemovableMedia, ReadsOwnerAndStateOfTheRecord) {
    const struct {
        std::vector<uint8_t> block;
        std::vector<uint8_t> owner;
        int32_t state;
    } cases[] = {
        {{}, std::vector<uint8_t>(82, 0), kUsbAllowed},
        {kSystemRecord, std::vector<uint8_t>(82, 0), kUsbAllowed},
        {FamilyRecord(20, 21, 22, kOther, Le16(0)), kOther, kUsbBlocked},
        {FamilyRecord(20, 21, 22, kOther, Le16(7)), kOther, kUsbAllowed},
        // A state of another length is ignored.
        {FamilyRecord(20, 21, 22, kOther, Le32(0)), kOther, kUsbAllowed},
    };
    // One media_ serves all cases in turn, so every read has to replace the previous result: the
    // blocked state of the third case must not survive into the fourth.
    for (const auto& c : cases) {
        PrivateChannel channel(c.block);
        media_.ReadUsbBlockRecord();
        EXPECT_EQ(media_.UsbOwner(), Key(c.owner));
        EXPECT_EQ(media_.UsbState(), c.state);
    }
}

TEST_F(RemovableMedia, WritesForItsOwnerAndAlwaysSavesTheState) {
    {
        // Nothing published: nothing saved either.
        ASSERT_TRUE(ack_and_rt_process_info::CreatePolicyTables());
        PrivateChannel empty;
        EXPECT_EQ(Write(kUsbBlocked), 0);
        EXPECT_TRUE(empty.Block().empty());
        EXPECT_EQ(QueryInt("select count(*) from media_state;"), 0);
    }
    PrivateChannel channel(kSystemRecord);
    EXPECT_EQ(Write(kUsbBlocked), 1);
    // The new record is appended behind the system record, which stays as it was, and carries
    // Bob's key.
    EXPECT_EQ(channel.Block(), Concat({kSystemRecord, FamilyRecord(20, 21, 22, kBob, Le16(0))}));
    // The table has its own coding: blocked is 1 here but 0 in the channel record, and allowed is
    // 2 here but 1 there.
    EXPECT_EQ(QueryInt("select state from media_state where media=1;"), 1);
    EXPECT_EQ(Write(kUsbAllowed), 1);
    // The second write replaces Bob's record instead of adding another, and the table likewise
    // keeps a single row.
    EXPECT_EQ(channel.Block(), Concat({kSystemRecord, FamilyRecord(20, 21, 22, kBob, Le16(1))}));
    EXPECT_EQ(QueryInt("select count(*) from media_state;"), 1);
    EXPECT_EQ(QueryInt("select state from media_state where media=1;"), 2);

    const std::vector<uint8_t> others = FamilyRecord(20, 21, 22, kOther, Le16(1));
    channel.SetBlock(Concat({kSystemRecord, others}));
    // The switch now belongs to another key, so the write is refused and the block stays the same.
    EXPECT_EQ(Write(kUsbBlocked), 0);
    EXPECT_EQ(channel.Block(), Concat({kSystemRecord, others}));
    // The table still moves from 2 to 1: the requested state is saved although the channel was not
    // changed.
    EXPECT_EQ(QueryInt("select state from media_state where media=1;"), 1);
}

} // namespace
