#pragma once

#include "settings/regdb/regdb.h"
#include "settings/folder/regdb_folder.h"
#include "test_names.h"

#include <gtest/gtest.h>

#include <string>

// Each test gets a data folder of its own (test processes run side by side in one prefix),
// installed as the process's reg.db folder for the length of the test.
class RegDbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& Folder() const { return folder_; }
    std::string DbPath() const;
    // Creates the settings schema as the user instance's start-up does.
    void CreateSchema();
    // The first column of the last row of a query on a connection of the test's own.
    int64_t QueryInt(const char* sql, SqlArgs args = {});
    std::string QueryText(const char* sql, SqlArgs args = {});
    void Exec(const char* sql, SqlArgs args = {});

    ShellRegDbFolder source_;

private:
    std::string folder_;
    RegDbFolderSource* previous_ = nullptr;
};

// A fresh empty folder below the system's temporary folder; removed with RemoveTree.
std::string MakeTempFolder(const std::string& hint);
void RemoveTree(const std::string& folder);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// A data folder with the settings schema and the suite's company and software rows, as the
// user instance leaves it after its start-up.
class SettingsStoreTest : public RegDbTest {
protected:
    void SetUp() override;
};
