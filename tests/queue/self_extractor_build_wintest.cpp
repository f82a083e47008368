// One self-extractor build through the table: the ZIP file at the table's place, opened once,
// finished into a program that the stub unpacks, and nothing left of the build afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/coder/zip/handle_zip_writer.h"
#include "app/queue/self_extractor_build_win.h"
#include "app/queue/self_extractor_table.h"
#include "coder_fixture.h"
#include "settings/regdb/schema.h"
#include "stub_unpack.h"

using namespace coder_test;

namespace {

const char kSelfExtractorPassword[] = "self-extractor-password";

class SelfExtractorBuild : public CoderTest {
protected:
    void SetUp() override {
        CoderTest::SetUp();
        Exec(kExplorerTableSql);
        ASSERT_TRUE(EnsureSelfExtractorTable());
    }
    int64_t Placeholders() { return QueryInt("select count(*) from explorer where file_name like '*%';"); }
};

TEST_F(SelfExtractorBuild, OpensAtTheTablesPlaceAndFinishesIntoAProgram) {
    ASSERT_TRUE(SetSelfExtractorPath(dir_));
    ASSERT_TRUE(SetSelfExtractorName("Holiday"));
    const std::string a = Write("a.txt", Pattern(4000, 1));
    CreateDirectoryA(Path("sub").c_str(), nullptr);
    const std::string b = Write("sub\\b.bin", Pattern(9000, 2));

    std::unique_ptr<HandleZipWriter> zip;
    std::string folder;
    ASSERT_TRUE(OpenSelfExtractorZip(*coder_, zip, &folder));
    EXPECT_EQ(folder, dir_);
    EXPECT_TRUE(Exists(Path("Holiday.qpz")));
    EXPECT_EQ(Placeholders(), 1);
    // Later jobs of the same build find it open; the folder is not touched.
    std::string untouched = "untouched";
    HandleZipWriter* opened = zip.get();
    ASSERT_TRUE(OpenSelfExtractorZip(*coder_, zip, &untouched));
    EXPECT_EQ(untouched, "untouched");
    EXPECT_EQ(zip.get(), opened);

    ASSERT_TRUE(coder_->AddToSelfExtractorZip(zip.get(), a, ""));
    ASSERT_TRUE(coder_->AddToSelfExtractorZip(zip.get(), b, "sub"));
    ASSERT_TRUE(FinishSelfExtractor(*coder_, zip));
    EXPECT_FALSE(zip);
    EXPECT_EQ(Placeholders(), 0);
    EXPECT_EQ(Files(), (std::vector<std::string>{"Holiday.exe", "a.txt", "sub"}));
    StubUnpack r = UnpackWithStub(Path("Holiday.exe"), kSelfExtractorPassword);
    EXPECT_EQ(r.extract, 1) << r.texts;
    EXPECT_EQ(r.names, (std::vector<std::string>{"a.txt", "sub\\", "sub\\b.bin"}));
    EXPECT_EQ(r.files["sub\\b.bin"], ReadFileBytes(b));

    // Without an open build there is nothing to finish.
    EXPECT_FALSE(FinishSelfExtractor(*coder_, zip));
}

TEST_F(SelfExtractorBuild, NoUsableTargetOpensNothing) {
    std::unique_ptr<HandleZipWriter> zip;
    std::string folder = "kept";
    // The placeholder row names a relative folder that does not exist.
    EXPECT_FALSE(OpenSelfExtractorZip(*coder_, zip, &folder));
    ASSERT_TRUE(SetSelfExtractorPath(dir_));
    ASSERT_TRUE(SetSelfExtractorName(".."));
    EXPECT_FALSE(OpenSelfExtractorZip(*coder_, zip, &folder));
    Exec("delete from selfextractor;");
    ASSERT_TRUE(SetSelfExtractorName("pack"));  // no row to update
    EXPECT_FALSE(OpenSelfExtractorZip(*coder_, zip, &folder));
    EXPECT_FALSE(zip);
    EXPECT_EQ(folder, "kept");
    EXPECT_EQ(Placeholders(), 0);
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(SelfExtractorBuild, AFailedBuildLeavesNeitherZipNorPlaceholders) {
    ASSERT_TRUE(SetSelfExtractorPath(dir_));
    ASSERT_TRUE(SetSelfExtractorName("Empty"));
    std::unique_ptr<HandleZipWriter> zip;
    ASSERT_TRUE(OpenSelfExtractorZip(*coder_, zip, nullptr));
    // No key for self-extractors: the build cannot be encrypted.
    context_.selfExtractorDigest.clear();
    EXPECT_FALSE(FinishSelfExtractor(*coder_, zip));
    EXPECT_EQ(Placeholders(), 0);
    EXPECT_FALSE(Exists(Path("Empty.qpz")));
    EXPECT_FALSE(Exists(Path("Empty.exe")));
}

}  // namespace
