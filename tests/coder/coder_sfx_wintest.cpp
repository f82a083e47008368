// Self-extractors written by the coder: taken apart by the layout, unpacked by the real stub, and
// the build road with its placeholder rows. This program carries the stub resource as sevrik does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/coder/sfx/sfx_program.h"
#include "app/coder/zip/handle_zip_writer.h"
#include "coder_fixture.h"
#include "settings/regdb/schema.h"
#include "tests/sfxstub/sfx_layout.h"
#include "stub_unpack.h"

using namespace coder_test;

namespace {

const char kSelfExtractorPassword[] = "self-extractor-password";

sfx_test::Bytes ToBytes(const std::string& s) { return sfx_test::Bytes(s.begin(), s.end()); }

sfx_test::Bytes StubResource() {
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(self, MAKEINTRESOURCEA(kStubResourceId), kStubResourceType);
    if (info == nullptr) return {};
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(self, info)));
    return sfx_test::Bytes(bytes, bytes + SizeofResource(self, info));
}

class CoderSfx : public CoderTest {
protected:
    void SetUp() override {
        CoderTest::SetUp();
        Exec(kExplorerTableSql);
    }

    // Checks the program against the layout and the container it was made of.
    void ExpectLayout(const std::string& program, const std::string& containerName, const std::string& container) {
        const sfx_test::Bytes stub = StubResource();
        ASSERT_FALSE(stub.empty());
        const sfx_test::Bytes file = ToBytes(ReadFileBytes(program));
        const sfx_test::Parts parts = sfx_test::TakeApart(file);
        ASSERT_TRUE(parts.ok) << parts.why;
        EXPECT_EQ(parts.stubSize, stub.size());
        EXPECT_EQ(parts.stamp, stub.size() + 1293807600u);
        // The stub is the resource, but for the stamp.
        sfx_test::Bytes expected = stub;
        sfx_test::WriteStamp(expected, parts.stamp);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin()));
        EXPECT_EQ(parts.blockLength, (4 + containerName.size() + 1) + (4 + 8));
        ASSERT_EQ(parts.records.size(), 2u);
        EXPECT_EQ(parts.records[0].type, 0);
        EXPECT_EQ(parts.records[0].value, ToBytes(containerName + '\0'));
        EXPECT_EQ(parts.records[1].type, 1);
        EXPECT_EQ(parts.records[1].value, sfx_test::StandardRecords(containerName, container.size())[1].value);
        EXPECT_EQ(file.size(), stub.size() + 2 + parts.blockLength + container.size());
        EXPECT_TRUE(parts.container == ToBytes(container));
    }

    int64_t Placeholders() { return QueryInt("select count(*) from explorer where file_name like '*%';"); }
};

// A container of two whole 4096-byte chunks: copied completely, nothing appended; the program
// gets the container's times and replaces it.
TEST_F(CoderSfx, WritesTheProgramAndThenDeletesTheContainer) {
    const std::string bytes = Pattern(8192, 7);
    const std::string container = Write("Holiday.qpz.xnk", bytes);
    ASSERT_TRUE(SetTimes(container, 130000000000000000ull, 130000000010000000ull, 130000000020000000ull));
    std::string program;
    ASSERT_TRUE(coder_->WriteSelfExtractor(container, true, program));
    EXPECT_EQ(program, Path("Holiday.exe"));
    EXPECT_EQ(coder_->GetSelfExtractorPath(), program);
    EXPECT_FALSE(Exists(container));
    FileTime c = 0, a = 0, w = 0;
    ASSERT_TRUE(GetTimes(program, &c, &a, &w));
    // Wine keeps no creation time: it reads back as the last write.
    EXPECT_TRUE(c == 130000000000000000ull || c == 130000000020000000ull);
    EXPECT_EQ(a, 130000000010000000ull);
    EXPECT_EQ(w, 130000000020000000ull);
    ExpectLayout(program, "Holiday.qpz.xnk", bytes);

    // A second one beside the first gets a name of its own; the first is untouched.
    const std::string first = ReadFileBytes(program);
    const std::string again = Write("Holiday.qpz.xnk", "x");
    std::string second;
    ASSERT_TRUE(coder_->WriteSelfExtractor(again, false, second));
    EXPECT_EQ(second.size(), Path("Holiday$XY.exe").size());
    EXPECT_EQ(second.rfind(Path("Holiday$"), 0), 0u);
    EXPECT_EQ(ReadFileBytes(program), first);
    ExpectLayout(second, "Holiday.qpz.xnk", "x");
}

// Failures leave the container where it was and no program behind.
TEST_F(CoderSfx, AFailedWriteKeepsTheContainerAndLeavesNoProgram) {
    std::string program = "unchanged";
    EXPECT_FALSE(coder_->WriteSelfExtractor(Path("missing.qpz.xnk"), false, program));
    EXPECT_TRUE(program.empty());
    EXPECT_FALSE(coder_->WriteSelfExtractor("", false, program));
    // A container held open without read sharing cannot be copied.
    const std::string held = Write("held.qpz.xnk", "abc");
    UniqueHandle lock(CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    EXPECT_FALSE(coder_->WriteSelfExtractor(held, false, program));
    lock.reset();
    EXPECT_TRUE(Exists(held));
    EXPECT_EQ(Files(), (std::vector<std::string>{"held.qpz.xnk"}));
}

// The whole road: files collected in the hidden ZIP file, encrypted, wrapped; then the real stub
// unpacks them, folders included. Nothing of the build stays but the program.
TEST_F(CoderSfx, ABuildBecomesAProgramThatTheStubUnpacks) {
    const std::string a = Write("a.txt", Pattern(5000, 1));
    CreateDirectoryA(Path("sub").c_str(), nullptr);
    const std::string b = Write("sub\\b.bin", Pattern(70000, 2));
    const std::string empty = Write("empty.txt", "");
    const std::string zipPath = Path("Holiday.qpz");

    std::unique_ptr<HandleZipWriter> zip;
    ASSERT_TRUE(coder_->OpenSelfExtractorZip(zip, zipPath));
    HandleZipWriter* opened = zip.get();
    EXPECT_TRUE(coder_->OpenSelfExtractorZip(zip, zipPath));  // a second open does nothing
    EXPECT_EQ(zip.get(), opened);
    EXPECT_EQ(GetFileAttributesA(zipPath.c_str()) & FILE_ATTRIBUTE_HIDDEN, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(Placeholders(), 1);

    EXPECT_TRUE(coder_->AddToSelfExtractorZip(zip.get(), a, ""));
    EXPECT_TRUE(coder_->AddToSelfExtractorZip(zip.get(), b, "sub"));
    // Files that cannot go in are reported one by one and left out.
    struct Refused {
        std::string file;
        HandleZipWriter* zip;
        const char* message;
    };
    const Refused refused[] = {
        {Path("missing.txt"), zip.get(), "The system failed to open the file. (2)"},
        {empty, zip.get(), nullptr},
        {a, nullptr, nullptr},
    };
    for (const Refused& r : refused) {
        const size_t rows = Logs().size();
        EXPECT_FALSE(coder_->AddToSelfExtractorZip(r.zip, r.file, "")) << r.file;
        ASSERT_EQ(Logs().size(), rows + 1) << r.file;
        EXPECT_EQ(Logs().back().path, r.file);
        if (r.message != nullptr) {
            EXPECT_EQ(Logs().back().message, r.message);
        }
    }
    EXPECT_EQ(Logs().rbegin()[1].message, CoderResultMessage(-8, ""));
    EXPECT_EQ(Logs().back().message, CoderResultMessage(-27, ""));

    ASSERT_TRUE(coder_->CloseSelfExtractorZip(zip));
    EXPECT_FALSE(zip);
    EXPECT_FALSE(coder_->CloseSelfExtractorZip(zip));
    EXPECT_EQ(coder_->BuildSelfExtractorFromZip(), 0);
    EXPECT_TRUE(coder_->DiscardSelfExtractorZip());
    EXPECT_EQ(Placeholders(), 0);
    const std::string program = coder_->GetSelfExtractorPath();
    EXPECT_EQ(program, Path("Holiday.exe"));
    EXPECT_EQ(Files(), (std::vector<std::string>{"Holiday.exe", "a.txt", "empty.txt", "sub"}));

    const sfx_test::Parts parts = sfx_test::TakeApart(ToBytes(ReadFileBytes(program)));
    ASSERT_TRUE(parts.ok) << parts.why;
    EXPECT_EQ(parts.records[0].value, ToBytes(std::string("Holiday.qpz.xnk") + '\0'));

    StubUnpack r = UnpackWithStub(program, kSelfExtractorPassword);
    EXPECT_EQ(r.extract, 1) << r.texts;
    EXPECT_EQ(r.names, (std::vector<std::string>{"a.txt", "sub\\", "sub\\b.bin"}));
    EXPECT_EQ(r.files["a.txt"], ReadFileBytes(a));
    EXPECT_EQ(r.files["sub\\b.bin"], ReadFileBytes(b));
}

// Another file encrypted while the build runs changes the last output: the build still wraps its
// own ZIP file, and the other container is left alone.
TEST_F(CoderSfx, AnEncryptionDuringTheBuildDoesNotBecomeItsPayload) {
    const std::string a = Write("a.txt", Pattern(3000, 3));
    const std::string other = Write("other.txt", "other");
    std::unique_ptr<HandleZipWriter> zip;
    ASSERT_TRUE(coder_->OpenSelfExtractorZip(zip, Path("Holiday.qpz")));
    ASSERT_TRUE(coder_->AddToSelfExtractorZip(zip.get(), a, ""));
    ASSERT_TRUE(coder_->CloseSelfExtractorZip(zip));
    ASSERT_EQ(coder_->EncryptFileWithReport(other, 1, 0, 0, "", 0, 0, 0), 0);
    EXPECT_EQ(coder_->GetLastOutputPath(), Path("other.xnk"));
    EXPECT_EQ(coder_->BuildSelfExtractorFromZip(), 0);
    EXPECT_TRUE(coder_->DiscardSelfExtractorZip());
    EXPECT_EQ(Files(), (std::vector<std::string>{"Holiday.exe", "a.txt", "other.txt", "other.xnk"}));
    const sfx_test::Parts parts = sfx_test::TakeApart(ToBytes(ReadFileBytes(Path("Holiday.exe"))));
    ASSERT_TRUE(parts.ok) << parts.why;
    EXPECT_EQ(parts.records[0].value, ToBytes(std::string("Holiday.qpz.xnk") + '\0'));
    StubUnpack r = UnpackWithStub(Path("Holiday.exe"), kSelfExtractorPassword);
    EXPECT_EQ(r.names, (std::vector<std::string>{"a.txt"})) << r.texts;
}

// One placeholder row for every ten rows of the table, at least one; deleting them leaves the
// table's own rows.
TEST_F(CoderSfx, PlaceholderRowsFollowTheTableSize) {
    const struct {
        int rows;
        int64_t placeholders;
    } cases[] = {{0, 1}, {9, 1}, {25, 2}};
    for (const auto& c : cases) {
        Exec("delete from explorer;");
        for (int i = 0; i < c.rows; ++i) {
            Exec("insert into explorer values(?, '', 0, 1);", {"C:\\f" + std::to_string(i)});
        }
        ASSERT_TRUE(coder_->InsertBookkeepingRows()) << c.rows;
        EXPECT_EQ(Placeholders(), c.placeholders) << c.rows;
        EXPECT_EQ(QueryInt("select count(*) from explorer where file_name like '*%' and sub_dir='' and mode=-1 and "
                           "share=2;"),
                  c.placeholders);
        EXPECT_EQ(QueryText("select file_name from explorer where file_name like '*%' order by file_name;"),
                  "*" + std::to_string(c.placeholders - 1));
        ASSERT_TRUE(coder_->DeleteBookkeepingRows());
        EXPECT_EQ(Placeholders(), 0);
        EXPECT_EQ(QueryInt("select count(*) from explorer;"), c.rows);
    }
}

}  // namespace
