#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sfxstub/sfx_run.h"

using namespace sfx_test;

namespace {

// This program runs in code page 932: names in ZIP entries and records are Shift-JIS, as the
// program writes them there.
TEST(StubExtractCp932, JapaneseNamesAndFolders) {
    SfxFolders f;
    const std::string folder = "写真", file = "表示.txt", inner = "ソフト\\報告書.doc"; // 表 and ソ end in 0x5C
    const Bytes zip = BuildZip({{file, {'1'}}, {folder + "\\" + inner, {'2'}}, {"..\\能力.bin", {'3'}}});
    const std::string name = "休暇.qpz";
    const Bytes program = Assemble(StubBytes(), name + ".xnk", PayloadContainer(zip, "パスワード", name));
    const RunResult r = RunStub(f, program, "パスワード");
    ASSERT_EQ(r.extract, 1) << r.prompts.Texts();
    EXPECT_TRUE(ReadFileBytes(f.out + "\\" + file) == Bytes{'1'});
    EXPECT_TRUE(ReadFileBytes(f.out + "\\" + folder + "\\" + inner) == Bytes{'2'});
    EXPECT_TRUE(ReadFileBytes(f.out + "\\能力.bin") == Bytes{'3'});
    EXPECT_EQ(GetFileAttributesA((f.out + "\\" + name).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(SfxFolders::List(f.prog).size(), 1u);
}

// The chosen folder's name ends in a character whose trail byte is 0x5C: the files go into it,
// not beside it under longer names.
TEST(StubExtractCp932, FolderNamesEndingInTrailByte0x5C) {
    for (const std::string name : {"予定表", "ソ", "能"}) {
        SfxFolders f(name);
        const Bytes zip = BuildZip({{"a.txt", {'1'}}, {"sub\\b.txt", {'2'}}});
        const Bytes program = Assemble(StubBytes(), "Holiday.xnk", PayloadContainer(zip, "pw", "Holiday.qpz"));
        const RunResult r = RunStub(f, program, "pw");
        ASSERT_EQ(r.extract, 1) << name << ": " << r.prompts.Texts();
        EXPECT_TRUE(ReadFileBytes(f.out + "\\a.txt") == Bytes{'1'}) << name;
        EXPECT_TRUE(ReadFileBytes(f.out + "\\sub\\b.txt") == Bytes{'2'}) << name;
        // Where the joined names would land without a separator.
        EXPECT_EQ(GetFileAttributesA((f.out + "a.txt").c_str()), INVALID_FILE_ATTRIBUTES) << name;
        EXPECT_EQ(GetFileAttributesA((f.out + "sub").c_str()), INVALID_FILE_ATTRIBUTES) << name;
    }
}

} // namespace

#include "sfxstub/program/select_output_folder_win.h"

namespace {

TEST(StubExtractCp932, ProposedFolderEndsAtARealBackslash) {
    HWND none = nullptr;
    CSelectOutputFolder folder(none);
    folder.Initialize("C:\\表\\Holiday.exe"); // 表 ends in 0x5C
    EXPECT_EQ(folder.GetFolder(), "C:\\表");
}

} // namespace
