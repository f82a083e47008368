/*
 * Checks how names for output files are built and which source sizes are accepted. SplitOutputName
 * divides a name into base and suffix, whose plain joining is the normal result;
 * UniqueNameCandidate takes the same parts and puts a random tag between them. Separate cases
 * cover the seed word and the extension of intermediate ZIP files.
 */
#include "app/coder/names/output_name.h"

#include <gtest/gtest.h>

#include <set>

TEST(OutputName, ExtensionIsReplacedOrKept) {
    struct Case {
        const char* source;
        const char* extension;
        bool keep;
        const char* expected;
    } cases[] = {
        {"C:\\d\\a.b.c", ".xnk", false, "C:\\d\\a.b.xnk"},
        {"C:\\d\\a.b.c", ".xnk", true, "C:\\d\\a.b.c.xnk"},
        {"C:\\d\\.profile", ".xnk", false, "C:\\d\\.profile.xnk"},
        {"C:\\d\\.profile", ".xnk", true, "C:\\d\\.profile.xnk"},
        {"C:\\d\\report.docx", ".qpz", true, "C:\\d\\report.docx.qpz"},
        {"C:\\d\\noext", ".wlk", true, "C:\\d\\noext.wlk"},
        // A dot in a folder name is not an extension.
        {"C:\\x.y\\name", ".wlk", false, "C:\\x.y\\name.wlk"},
        {"C:/x.y/name", ".wlk", false, "C:/x.y/name.wlk"},
        // A bare name with an extension, and a name that is only a dot at the start.
        {"a.txt", ".wlk", false, "a.wlk"},
        {".hidden", ".wlk", false, ".hidden.wlk"},
    };
    for (const Case& c : cases) {
        const OutputNameParts parts = SplitOutputName(c.source, c.extension, c.keep);
        EXPECT_EQ(parts.base + parts.suffix, c.expected) << c.source << " keep " << c.keep;
    }
}

TEST(OutputName, TakenNamesGetADollarAndTwoLettersBeforeTheSuffix) {
    // Keeping the extension moves it into the suffix, so the tag lands before .docx and not after
    // it. The base C:\d\report has 11 characters: index 11 is the dollar, 12 and 13 are the
    // letters, and the suffix starts at 14.
    const OutputNameParts parts = SplitOutputName("C:\\d\\report.docx", ".xnk", true);
    CrtRand rand(1234);
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string name = UniqueNameCandidate(parts, rand);
        ASSERT_EQ(name.size(), std::string("C:\\d\\report$Kq.docx.xnk").size()) << name;
        EXPECT_EQ(name.substr(0, 12), "C:\\d\\report$");
        EXPECT_EQ(name.substr(14), ".docx.xnk");
        for (char letter : name.substr(12, 2)) EXPECT_TRUE(isalpha(static_cast<unsigned char>(letter))) << name;
        seen.insert(name);
    }
    // The letters vary: a run of candidates is not one name over and over.
    EXPECT_GT(seen.size(), 100u);
}

TEST(OutputName, SizeLimitIsFourMilliardBytes) {
    EXPECT_TRUE(IsAcceptedSourceSize(1));
    EXPECT_TRUE(IsAcceptedSourceSize(4000000000ull));
    EXPECT_FALSE(IsAcceptedSourceSize(4000000001ull));
    // Cut to 32 bits this size would be 5 and pass, so the check has to use the full 64-bit value.
    EXPECT_FALSE(IsAcceptedSourceSize(0x100000000ull + 5));
}

TEST(OutputName, SeedWordDependsOnSizeAndCreationTimeOnly) {
    // Values of the first build: the seed word is stored in containers, so it must not drift.
    struct Case {
        uint64_t size;
        FileTime creation;
        uint32_t expected;
    } cases[] = {
        {1, 0, 0x30c0a795u},
        {4000000000ull, 0x01DA0A0B0C0D0E0Full, 0xa6700401u},
        {123456, 0x01D9000000000001ull, 0xafafbe13u},
    };
    for (const Case& c : cases) EXPECT_EQ(ComputeSeedWord(c.size, c.creation), c.expected) << c.size;
    EXPECT_NE(ComputeSeedWord(1, 0), ComputeSeedWord(2, 0));
    EXPECT_NE(ComputeSeedWord(1, 0), ComputeSeedWord(1, 1));
    // Only the upper half of the creation time differs here; its low 32 bits are zero in both
    // calls, so the upper half must enter the word too.
    EXPECT_NE(ComputeSeedWord(1, 0), ComputeSeedWord(1, 1ull << 32));
}

TEST(OutputName, IntermediateExtensionIsExactlyLowerCaseQpz) {
    EXPECT_TRUE(HasIntermediateZipExtension("C:\\d\\report.docx.qpz"));
    EXPECT_FALSE(HasIntermediateZipExtension("C:\\d\\x.QPZ"));
    EXPECT_FALSE(HasIntermediateZipExtension("C:\\d\\x.qpzz"));
    // The .qpz belongs to a folder here, and the next name lacks the dot.
    EXPECT_FALSE(HasIntermediateZipExtension("C:\\d.qpz\\x"));
    EXPECT_FALSE(HasIntermediateZipExtension("C:\\d\\qpz"));
}
