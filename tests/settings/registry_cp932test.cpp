#include "regdb_fixture.h"

#include "settings/log/log_table.h"
#include "settings/registry/registry.h"

#include <windows.h>

// Compiled to Shift-JIS and run in code page 932: narrow literals are Shift-JIS, u8 literals UTF-8.
using RegistryJapanese = SettingsStoreTest;

TEST_F(RegistryJapanese, ShiftJisInSameTextOutUtf8InTheFile) {
    ASSERT_EQ(GetACP(), 932u);
    const std::string section = "表示設定";
    const std::string entry = "保存先'フォルダ";
    const std::string value = "C:\\ユーザー\\ソ表\\暗号's";
    ASSERT_TRUE(WriteRegValue(kTestCompany, kTestSoftware, section, entry, value));

    std::string read;
    ASSERT_TRUE(ReadRegValue(kTestCompany, kTestSoftware, section, entry, read));
    EXPECT_EQ(read, value);
    char buffer[128];
    ASSERT_TRUE(ReadRegValueToBuffer(kTestCompany, kTestSoftware, section, entry, buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), value);

    // The file holds UTF-8.
    EXPECT_EQ(QueryText("select value from value;"), u8"C:\\ユーザー\\ソ表\\暗号's");
    EXPECT_EQ(QueryText("select section from section;"), u8"表示設定");
    EXPECT_EQ(QueryText("select entry from entry;"), u8"保存先'フォルダ");

    // A buffer too short for the whole value is cut between characters: "C:\" and one
    // double-byte character fit into six bytes with the terminator, a second one does not.
    ASSERT_TRUE(ReadRegValueToBuffer(kTestCompany, kTestSoftware, section, entry, buffer, 7));
    EXPECT_EQ(std::string(buffer), "C:\\ユ");
}

TEST_F(RegistryJapanese, LogRowsRoundTrip) {
    ASSERT_TRUE(LogError("暗号化に失敗しました", "C:\\ソ表\\a.txt", 0));
    std::vector<LogRecord> rows;
    ASSERT_TRUE(ReadAllLogRows(rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].message, "暗号化に失敗しました");
    EXPECT_EQ(rows[0].path, "C:\\ソ表\\a.txt");
    EXPECT_EQ(QueryText("select message from log;"), u8"暗号化に失敗しました");
}
