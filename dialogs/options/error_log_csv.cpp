/*
 * Decides by mode which log rows an export takes and turns a row into its CSV line.
 */
#include "dialogs/options/error_log_csv.h"

namespace {

// The text say "hi" becomes "say ""hi""", so the inner quotes do not end the field.
std::string QuotedOrNa(const std::string& text) {
    if (text.empty()) return "N/A";
    std::string field = "\"";
    for (char c : text) {
        if (c == '"') field += '"';
        field += c;
    }
    return field + '"';
}

} // namespace

bool ExportTakesMode(ErrorLogExport which, int32_t mode) {
    if (which == ErrorLogExport::kEncryption) return mode == 0;
    return mode >= 1 && mode <= 3;
}

std::string ErrorLogCsvLine(ErrorLogExport which, const LogRecord& row) {
    std::string line = row.date_time + "," + QuotedOrNa(row.message) + "," + QuotedOrNa(row.path);
    if (which == ErrorLogExport::kSecuredFolder) {
        line += "," + QuotedOrNa(row.process) + "," + (row.ip.empty() ? std::string("N/A") : row.ip);
    }
    return line + "\r\n";
}
