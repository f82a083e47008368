#include "common/zip/bare_name.h"
#include "common/zip/zip_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/zip_fixture.h"

namespace {

// This program runs in code page 932; its narrow literals are Shift-JIS.
TEST(ZipNamesCp932, NamesArriveInTheAnsiCodePage) {
    const std::string sjis = "表示\\ファイル.txt"; // 0x95 0x5C: a trail byte equal to "\"
    ZipFixtureEntry utf8{"\xE8\xA1\xA8\xE7\xA4\xBA\\a.txt", {'u'}};
    utf8.utf8Name = true;
    const std::vector<uint8_t> zip = BuildZip({{sjis, {'s'}}, utf8});
    MemoryZipSource source(zip.data(), zip.size());
    ZipReader reader;
    ASSERT_TRUE(reader.Open(source));
    ZipEntry e;
    ASSERT_EQ(reader.First(&e), ZipStep::Entry);
    EXPECT_EQ(e.name, sjis);
    std::vector<std::string> parts;
    ASSERT_TRUE(SplitRelativePath(e.name, &parts));
    EXPECT_EQ(parts, (std::vector<std::string>{"表示", "ファイル.txt"}));
    ASSERT_EQ(reader.Next(&e), ZipStep::Entry);
    EXPECT_EQ(e.name, "表示\\a.txt"); // converted from UTF-8
    EXPECT_EQ(ReduceToBareName("C:\\x\\表"), "表");
}

} // namespace
