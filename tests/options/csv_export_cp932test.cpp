// The CSV exports of the error logs in the Japanese code page: the files read back as CSV with
// quotes, commas, line breaks and Japanese text inside fields, the rows of each export only, and
// the messages when there is nothing to export.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include "dialogs/options/error_log_csv.h"
#include "dialogs/options/options_sheet_win.h"
#include "dialogs/options/pref_general_win.h"
#include "dialogs/resource.h"
#include "options_fixture.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

class CsvExport : public OptionsTest {
protected:
    void AddRow(const std::string& message, const std::string& path, const std::string& process, const std::string& ip,
                int mode, const std::string& time) {
        Exec("insert into log(log_id, message, path, process, ip, mode, date_time) values(?, ?, ?, ?, ?, ?, ?);",
             {time, AnsiToUtf8Text(message), AnsiToUtf8Text(path), AnsiToUtf8Text(process), ip, mode, time});
    }
    static std::string AnsiToUtf8Text(const std::string& ansi);

    // Presses the export button of the General page with the chooser answering `path`.
    void Export(int button, const std::string& path) {
        ScriptedChoosers::savePath = path;
        DriveWhenShown(kOptionsSheetCaption, [&](HWND sheet) {
            Click(ShowPage(sheet, 0), button);
            ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        });
        ASSERT_EQ(RunOptionsSheet(nullptr, *context_), IDCANCEL);
    }
};

std::string CsvExport::AnsiToUtf8Text(const std::string& ansi) {
    const int units = ::MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &wide[0], units);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], bytes, nullptr, nullptr);
    utf8.resize(utf8.size() - 1);
    return utf8;
}

TEST_F(CsvExport, FieldsReadBackAsCsv) {
    ASSERT_EQ(::GetACP(), 932u);
    const std::string japanese = "暗号化に失敗しました";
    const std::string tricky = "said \"no\", then\r\nstopped";
    AddRow(japanese, "C:\\データ\\表.txt", "", "", 0, "2026-01-02 03:04:05");
    AddRow(tricky, "", "", "", 0, "2026-01-02 03:04:06");
    AddRow("access denied", "C:\\secured\\a,b.txt", "C:\\net\\ソフト.exe", "10.0.0.1", 1, "2026-01-02 03:04:07");
    AddRow("cut", "C:\\secured\\c.txt", "C:\\net\\b.exe", "", 3, "2026-01-02 03:04:08");
    AddRow("decrypt failed", "C:\\x", "", "", 4, "2026-01-02 03:04:09");

    const std::string encryption = Folder() + "\\encryption.csv";
    Export(IDC_EXPORT_ENCRYPTION_LOG, encryption);
    const std::string bytes = ReadFileBytes(encryption);
    EXPECT_EQ(bytes.substr(0, 21), "2026-01-02 03:04:05,\"");
    EXPECT_EQ(ParseCsv(bytes), (Records{{"2026-01-02 03:04:05", japanese, "C:\\データ\\表.txt"},
                                        {"2026-01-02 03:04:06", tricky, "N/A"}}));

    const std::string secured = Folder() + "\\secured.csv";
    Export(IDC_EXPORT_SECURED_FOLDER_LOG, secured);
    EXPECT_EQ(ParseCsv(ReadFileBytes(secured)),
              (Records{{"2026-01-02 03:04:07", "access denied", "C:\\secured\\a,b.txt", "C:\\net\\ソフト.exe", "10.0.0.1"},
                       {"2026-01-02 03:04:08", "cut", "C:\\secured\\c.txt", "C:\\net\\b.exe", "N/A"}}));
    EXPECT_TRUE(app_.boxes.empty());
}

TEST_F(CsvExport, NothingToExport) {
    // An empty log makes no file.
    const std::string none = Folder() + "\\none.csv";
    Export(IDC_EXPORT_ENCRYPTION_LOG, none);
    EXPECT_EQ(::GetFileAttributesA(none.c_str()), INVALID_FILE_ATTRIBUTES);
    // Only encryption errors: the secured-folder export makes an empty file and says so.
    AddRow("only", "C:\\a", "", "", 0, "2026-01-02 03:04:05");
    const std::string empty = Folder() + "\\empty.csv";
    Export(IDC_EXPORT_SECURED_FOLDER_LOG, empty);
    EXPECT_EQ(::GetFileAttributesA(empty.c_str()) != INVALID_FILE_ATTRIBUTES, true);
    EXPECT_EQ(ReadFileBytes(empty), "");
    // A cancelled chooser does nothing; a file that cannot be made gets the same message.
    Export(IDC_EXPORT_SECURED_FOLDER_LOG, "");
    Export(IDC_EXPORT_ENCRYPTION_LOG, Folder() + "\\missing\\x.csv");
    ASSERT_EQ(app_.boxes.size(), 3u);
    EXPECT_EQ(app_.boxes[0].text, kNoEncryptionErrorsText);
    EXPECT_EQ(app_.boxes[1].text, kNoDecryptionErrorsText);
    EXPECT_EQ(app_.boxes[2].text, kNoEncryptionErrorsText);
    EXPECT_EQ(app_.boxes[2].type, static_cast<UINT>(MB_OK));
}

TEST(CsvLine, QuotedFieldsOfAnyLength) {
    LogRecord row;
    row.date_time = "2026-01-02 03:04:05";
    row.message = std::string(2000, 'm');
    row.path = "p";
    EXPECT_EQ(ErrorLogCsvLine(ErrorLogExport::kEncryption, row),
              "2026-01-02 03:04:05,\"" + row.message + "\",\"p\"\r\n");
}

} // namespace
