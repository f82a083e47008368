// The drop worker's progress arithmetic, drop actions and output-folder rule.
#include <gtest/gtest.h>

#include "app/drop/drop_layout.h"
#include "settings/text/path_join.h"

namespace {

// Of these values only 2 sets the self-extractor flag, and it sets share as well; 3 and -1 count
// as plain sharing, and 0 sets neither.
TEST(DropLayout, DropActionGivesShareAndSelfExtractorFlags) {
    const struct {
        int32_t stored, share, selfExtractor;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 1, 0}, {-1, 1, 0}};
    for (const auto& c : cases) {
        const DropAction action = DropActionOf(c.stored);
        EXPECT_EQ(action.share, c.share) << c.stored;
        EXPECT_EQ(action.selfExtractor, c.selfExtractor) << c.stored;
    }
}

TEST(DropLayout, ProgressRangeAndBuildSteps) {
    const struct {
        int files;
        bool selfExtractor;
        // With a self-extractor, upper is the files plus a tenth of them, at least one: 100 gives
        // 110. The steps fit upper / 10 and share about 200 ms: 110 gives 11 steps of 200 / 11 =
        // 18 ms.
        int upper, buildSteps, pauseMs;
    } cases[] = {
        {25, true, 27, 2, 100},  // two more steps about 100 ms apart
        {0, true, 1, 0, 0},      // an empty build still has its step
        {5, true, 6, 0, 0},      // below ten: no extra steps, and no division by zero
        {100, true, 110, 11, 18},
        {25, false, 25, 2, 100},
        {0, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const int upper = OverallProgressUpper(c.files, c.selfExtractor);
        EXPECT_EQ(upper, c.upper) << c.files;
        // Takes the upper bound, not the flag, so 25 files without a self-extractor also give 2
        // steps.
        EXPECT_EQ(BuildStepCount(upper), c.buildSteps) << c.files;
        EXPECT_EQ(BuildStepPauseMs(upper), c.pauseMs) << c.files;
    }
}

TEST(DropLayout, DroppedFolderStructureGoesBelowTheBase) {
    const struct {
        const char *folder, *top, *expected;
    } cases[] = {
        {"C:\\x\\Photos\\2019\\", "C:\\x\\Photos", "E:\\enc\\Photos\\2019\\"},
        {"C:\\x\\Photos\\", "C:\\x\\Photos", "E:\\enc\\Photos\\"},
        {"C:\\x\\Photos\\a\\b\\", "C:\\x\\Photos", "E:\\enc\\Photos\\a\\b\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(PreparedOutputFolder("E:\\enc", c.folder, c.top), c.expected) << c.folder;
}

TEST(DropLayout, TrailingBackslashGoesOnce) {
    EXPECT_EQ(WithoutTrailingSeparator("C:\\a\\"), "C:\\a");
    EXPECT_EQ(WithoutTrailingSeparator("C:\\a"), "C:\\a");
    // An empty path has no last character to test and must come back empty.
    EXPECT_EQ(WithoutTrailingSeparator(""), "");
}

} // namespace
