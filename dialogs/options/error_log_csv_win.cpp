/*
 * Reads the whole log first, then writes the rows that the export takes, one line at a time, and
 * counts them.
 */
#include "dialogs/options/error_log_csv.h"

#include <windows.h>

#include <vector>

#include "common/handles/unique_handle.h"

int WriteErrorLogCsv(ErrorLogExport which, const std::string& path) {
    std::vector<LogRecord> rows;
    // Checked before the file is created, so an existing file is not emptied when there is nothing
    // to read.
    if (!ReadAllLogRows(rows) || rows.empty()) return 0;
    UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 0;
    int count = 0;
    for (const LogRecord& row : rows) {
        if (!ExportTakesMode(which, row.mode)) continue;
        const std::string line = ErrorLogCsvLine(which, row);
        DWORD written = 0;
        // A short write counts as a failure too, and the count so far is dropped.
        if (!::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
            written != line.size()) {
            return 0;
        }
        ++count;
    }
    return count;
}
