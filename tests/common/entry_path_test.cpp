#include "common/zip/entry_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool ShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// The builder's rule and the self-extractor's meet at the same edges: what fits below the short
// folder is stored, what does not is refused, one byte either side.
TEST(EntryPath, TheBuilderStoresExactlyWhatTheSelfExtractorWritesBelowAShortFolder) {
    // "C:\x\" takes 5 bytes of the 259.
    const size_t room = kMaxEntryPathBytes - (sizeof kShortOutputFolder - 1) - 1;
    const std::string deep = Repeat('d', 200) + "\\" + Repeat('e', 40) + "\\";
    struct Case {
        const char* what;
        std::string name;
        bool stored;
    };
    const Case cases[] = {
        {"plain name", "a.txt", true},
        {"relative folders", "sel\\sub\\a.txt", true},
        {"a trailing separator in the folder", "sel\\\\a.txt", true},
        {"the whole room", deep + Repeat('f', room - deep.size()), true},
        {"one byte past the room", deep + Repeat('f', room - deep.size() + 1), false},
        {"200 + 60 bytes of folders", Repeat('a', 200) + "\\" + Repeat('b', 60) + "\\a.txt", false},
        {"a component of 255 bytes", Repeat('c', 255) + "\\a", false}, // the path is too long then
        {"a file name of 255 bytes alone", Repeat('c', 250) + ".txt", true},
        {"a folder name of 300 bytes", Repeat('c', 300) + "\\a.txt", false},
        {"a long-path prefix", "\\\\?\\C:\\x\\a.txt", false},
        {"a drive", "C:\\x\\a.txt", false},
        {"a drive-relative name", "c:x\\a.txt", false},
        {"a leading separator", "\\x\\a.txt", false},
        {"a leading slash", "/x/a.txt", false},
        {"a device name", "CON\\a.txt", false},
        {"a stream", "x\\a.txt:hidden", false},
        {"nothing", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsRestorableEntryName(c.name, ShiftJisLead), c.stored) << c.what;
        // What is stored comes back below the short folder where it was meant to.
        std::vector<std::string> parts;
        const std::string path = EntryPathUnder(kShortOutputFolder, c.name, &parts, ShiftJisLead);
        if (c.stored) {
            EXPECT_EQ(path.substr(0, 5), "C:\\x\\") << c.what;
        }
    }
}

TEST(EntryPath, TheSelfExtractorPlacesWhatFitsBelowTheChosenFolder) {
    const std::string folder = "C:\\" + Repeat('o', 150);
    const std::string fits = Repeat('n', kMaxEntryPathBytes - folder.size() - 1);
    struct Case {
        const char* what;
        std::string name;
        std::string path; // empty: not written
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"up to the limit", fits, folder + "\\" + fits, {fits}},
        {"a byte past the limit", fits + "n", "", {}},
        {"folders", "a\\..\\b\\c.txt", folder + "\\a\\b\\c.txt", {"a", "b", "c.txt"}},
        {"a drive is dropped", "D:\\c.txt", folder + "\\c.txt", {"c.txt"}},
        {"an unusable component", "a\\b?\\c", "", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> parts = {"stale"};
        EXPECT_EQ(EntryPathUnder(folder, c.name, &parts, ShiftJisLead), c.path) << c.what;
        EXPECT_EQ(parts, c.parts) << c.what;
    }
    // A drive's root as the folder: no second separator, and room for the longest name.
    std::vector<std::string> parts;
    EXPECT_EQ(EntryPathUnder("C:\\", "a\\b", &parts, ShiftJisLead), "C:\\a\\b");
    EXPECT_EQ(EntryPathUnder("C:", Repeat('x', 255), &parts, ShiftJisLead), "C:\\" + Repeat('x', 255));
    EXPECT_EQ(EntryPathUnder("C:", Repeat('x', 256), &parts, ShiftJisLead), "");
    EXPECT_EQ(parts, std::vector<std::string>{});
}

} // namespace
