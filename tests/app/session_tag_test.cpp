#include "app/session/session_tag.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(SessionTag, FormatAndMeaning) {
    EXPECT_EQ(FormatSessionTag(0), "SID00000000");
    EXPECT_EQ(FormatSessionTag(0x7FFF), "SID00007FFF");
    EXPECT_EQ(FormatSessionTag(0xABC), "SID00000ABC");
    EXPECT_FALSE(IsPublishedSessionTag("SID00000000"));
    EXPECT_FALSE(IsPublishedSessionTag(""));
    EXPECT_TRUE(IsPublishedSessionTag("SID00000001"));
}

TEST(SessionTag, DrawsAreFifteenBitAndFollowTheSeed) {
    std::set<std::string> tags;
    for (uint32_t seed = 0; seed < 2000; ++seed) {
        const std::string tag = DrawSessionTag(seed);
        ASSERT_EQ(tag.size(), 11u);
        ASSERT_EQ(tag.compare(0, 7, "SID0000"), 0) << tag;
        ASSERT_LE(std::stoul(tag.substr(3), nullptr, 16), 0x7FFFul);
        EXPECT_EQ(DrawSessionTag(seed), tag); // one tick, one tag
        tags.insert(tag);
    }
    // Neighbouring ticks give different tags.
    EXPECT_GT(tags.size(), 1990u);
    // The C runtime's first draw for seed 1 is 41.
    EXPECT_EQ(DrawSessionTag(1), "SID00000029");
}

TEST(SessionTag, PublishableDrawsAreNeverNone) {
    // Find a seed whose first draw is 0: the publishable draw takes the next one instead.
    uint32_t seed = 0;
    while (DrawSessionTag(seed) != "SID00000000") ++seed;
    EXPECT_TRUE(IsPublishedSessionTag(DrawPublishableSessionTag(seed)));
    EXPECT_EQ(DrawPublishableSessionTag(seed + 1), DrawSessionTag(seed + 1));
}

} // namespace
