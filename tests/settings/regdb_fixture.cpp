/*
 * Gives each test a database folder of its own and takes it away afterwards. SetUp makes the
 * folder and installs the source that points to it, and TearDown undoes both in reverse order. The
 * query helpers open a new connection for each call, so they see committed data and not another
 * connection's pending writes.
 */
#include "regdb_fixture.h"

#include "settings/registry/registry.h"
#include "settings/regdb/schema.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

std::string MakeTempFolder(const std::string& hint) {
    std::random_device random;
    std::ostringstream name;
    name << "sentravo-" << hint << "-" << std::hex << random() << random();
    const fs::path folder = fs::temp_directory_path() / name.str();
    fs::create_directories(folder);
    return folder.string();
}

void RemoveTree(const std::string& folder) {
    // The overload with an error code does not throw, so a file still held open leaves the folder
    // behind without failing the test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::string ReadFileBytes(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void RegDbTest::SetUp() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = MakeTempFolder(info ? info->name() : "test");
    source_.Set(folder_);
    previous_ = SetRegDbFolderSource(&source_);
}

void RegDbTest::TearDown() {
    // The installed source is a member of this fixture, so the process must stop pointing to it
    // before the fixture is destroyed.
    SetRegDbFolderSource(previous_);
    RemoveTree(folder_);
}

std::string RegDbTest::DbPath() const {
    return (fs::path(folder_) / kRegDbFileName).string();
}

void RegDbTest::CreateSchema() {
    int code = -1;
    int step = -1;
    ASSERT_TRUE(CreateSettingsSchema(kSchemaVersion, &code, &step)) << code << " at step " << step;
}

int64_t RegDbTest::QueryInt(const char* sql, SqlArgs args) {
    RegDb db;
    EXPECT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_OK);
    int64_t value = -1;
    bool found = false;
    EXPECT_EQ(QueryLastInt(db.get(), sql, args, value, found), SQLITE_OK) << sql;
    return value;
}

std::string RegDbTest::QueryText(const char* sql, SqlArgs args) {
    RegDb db;
    EXPECT_EQ(OpenRegDb(db, kRegDbFileName), SQLITE_OK);
    std::string value;
    bool found = false;
    EXPECT_EQ(QueryLastText(db.get(), sql, args, value, found), SQLITE_OK) << sql;
    return value;
}

void RegDbTest::Exec(const char* sql, SqlArgs args) {
    RegDb db;
    // Opens for creation, so it also works before the schema exists. The statement must return no
    // row, since a row would give SQLITE_ROW and fail the check.
    ASSERT_EQ(OpenRegDbForCreate(db, kRegDbFileName), SQLITE_OK);
    ASSERT_EQ(ExecSqlRetry(db.get(), sql, args), SQLITE_OK) << sql;
}

void SettingsStoreTest::SetUp() {
    RegDbTest::SetUp();
    // The order matters: the rows need their tables, and the software row needs its company.
    CreateSchema();
    ASSERT_TRUE(EnsureCompanyRow(kTestCompany));
    ASSERT_TRUE(EnsureSoftwareRow(kTestCompany, kTestSoftware));
}
