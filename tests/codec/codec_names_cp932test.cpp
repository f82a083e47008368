// Runs in the Japanese code page: the literals below are Shift-JIS in the binary.
#include <gtest/gtest.h>

#include <windows.h>

#include "crypto/container/bitmap_image.h"
#include "crypto/container/container_header.h"
#include "crypto/codec/file_kind.h"
#include "tests/codec/codec_fixture.h"

using namespace codec_test;

TEST(CodecNamesCp932, RunsInTheJapaneseCodePage) { ASSERT_EQ(GetACP(), 932u); }

// 表, ソ and 能 end in the byte 0x5C, the backslash: the stored name must still be the whole
// last component, and the file must come back under it.
TEST(CodecNamesCp932, ShiftJisNamesRoundTrip) {
    TestFolder dir("cp932_names");
    auto codec = MakeCodec();
    const std::string name = "表ソ 能力 報告書.txt";
    const std::string source = dir.Path(name), container = dir.Path("表ソ.wlk");
    const auto content = Pattern(12345, 932);
    ASSERT_TRUE(WriteFileBytes(source, content));
    ASSERT_EQ(EncryptToContainer(*codec, source, container), 1);

    CTImage image;
    CBaseHeader header;
    ASSERT_TRUE(image.OpenEncrypted(container.c_str(), &header));
    EXPECT_EQ(std::string(header.GetName()), name);
    image.Close();

    const std::string output = dir.Path(std::string("復元 ") + header.GetName());
    const DecryptResult r = DecryptContainer(*codec, container, output);
    ASSERT_GE(r.code, 0) << r.text;
    EXPECT_TRUE(ReadFileBytes(output) == content);
}

// Trail bytes in the letter range (ア is 83 41: "A") are not lower-cased.
TEST(CodecNamesCp932, FileKindLeavesTrailBytesAlone) {
    std::string path = "C:\\アイ\\ソ表.WLK";
    EXPECT_EQ(GetFileKind(path), kFileKindContainer);
    EXPECT_EQ(path, "c:\\アイ\\ソ表.wlk");
    std::string other = "C:\\ア.XNK";
    EXPECT_EQ(GetFileKind(other), kFileKindShareable);
    EXPECT_EQ(other, "c:\\ア.xnk");
}
