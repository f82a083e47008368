/*
 * Keeps the folder and name of the next self-extractor in the table selfextractor and derives the
 * path of its collection ZIP file from them. Texts are stored as UTF-8 and handed out as ANSI, so
 * each write and read converts. The setters only update existing rows, which is why the table is
 * created together with a placeholder row.
 */
#include "app/queue/self_extractor_table.h"

#include "common/zip/bare_name.h"
#include "settings/regdb/regdb.h"
#include "settings/regdb/schema.h"
#include "settings/text/text_convert.h"

namespace {

constexpr char kCountTableSql[] =
    "select count(name) from sqlite_master where type='table' and name = 'selfextractor';";
// Without a row the updates would change nothing and ReadSelfExtractorTarget would return false.
constexpr char kPlaceholderRowSql[] = "insert into selfextractor values('path here', 'name here');";

// `sql` must hold exactly one placeholder, which receives the converted text.
bool UpdateAllRows(const char* sql, const std::string& ansi) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != 0) return false;
    const std::string utf8 = AnsiToUtf8(ansi);
    return ExecSqlRetry(db.get(), sql, {utf8}) == SQLITE_OK;
}

}  // namespace

bool EnsureSelfExtractorTable() {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != 0) return false;
    int64_t count = 0;
    bool found = false;
    if (QueryLastInt(db.get(), kCountTableSql, {}, count, found) != SQLITE_OK) return false;
    // Table names are unique in a schema, so the count is 0 or 1.
    if (found && count == 1) return true;
    // Made in one transaction, so a failure leaves no table without its row.
    if (ExecSqlRetry(db.get(), "begin immediate transaction;") != SQLITE_OK) return false;
    ExecSqlRetry(db.get(), kSelfExtractorTableSql);
    ExecSqlRetry(db.get(), kPlaceholderRowSql);
    if (ExecSqlRetry(db.get(), "end transaction;") == SQLITE_OK) return true;
    ExecSqlRetry(db.get(), "rollback transaction;");
    return false;
}

bool SetSelfExtractorPath(const std::string& path) {
    return UpdateAllRows("update selfextractor set path=?;", path);
}

bool SetSelfExtractorName(const std::string& name) {
    return UpdateAllRows("update selfextractor set name=?;", name);
}

bool ReadSelfExtractorTarget(std::string& folder, std::string& name) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != 0) return false;
    Statement stmt;
    if (PrepareRetry(db.get(), stmt, "select path, name from selfextractor;") != SQLITE_OK) return false;
    bool any = false;
    std::string lastFolder, lastName;
    int step = SQLITE_ROW;
    while ((step = StepRetry(stmt)) == SQLITE_ROW) {
        const char* path = ColumnText(stmt, 0);
        const char* text = ColumnText(stmt, 1);
        // Each row overwrites the one before, so the last one stepped wins.
        lastFolder = Utf8ToAnsi(std::string(path ? path : ""));
        lastName = Utf8ToAnsi(std::string(text ? text : ""));
        any = true;
    }
    // The outputs are assigned only after a complete read, so a failure leaves the caller's
    // strings as they were.
    if (FinalizeStmt(stmt) != SQLITE_OK || step != SQLITE_DONE || !any) return false;
    folder = lastFolder;
    name = lastName;
    return true;
}

std::string SelfExtractorZipPath(const std::string& folder, const std::string& name) {
    const std::string bare = ReduceToBareName(name);
    // An empty folder is refused too, since the path would otherwise begin with the backslash and
    // point at the drive's root.
    if (bare.empty() || folder.empty()) return std::string();
    // Folder "C:\Out" and bare name "setup" give "C:\Out\setup.qpz".
    return folder + "\\" + bare + ".qpz";
}
