// Placeholder rows of the explorer table that keep the Explorer progress dialog's row count above
// zero while a self-extractor is built after its last file row went.
#include <string>

#include "app/coder/file_coder.h"
#include "settings/regdb/regdb.h"

namespace {

constexpr int64_t kRowsPerPlaceholder = 10;

// A Windows file name cannot hold an asterisk, so "*0", "*1" and so on are no real file's name.
// Inserting and deleting both build their names here, from the same indexes.
std::string PlaceholderName(int32_t index) { return "*" + std::to_string(index); }

// One placeholder for each full ten rows, and at least one: 0 to 19 rows give 1, 57 give 5.
int32_t BookkeepingRowCount(int64_t explorerRows) {
    return explorerRows < kRowsPerPlaceholder ? 1 : static_cast<int32_t>(explorerRows / kRowsPerPlaceholder);
}

}  // namespace

bool CFileCoder::InsertBookkeepingRows() {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    // Zero until the rows are committed, so after a failure here DeleteBookkeepingRows has no
    // names to go through.
    m_bookkeepingRows = 0;
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != 0) return false;
    int64_t count = 0;
    bool found = false;
    if (QueryLastInt(db.get(), "select count(*) from explorer;", {}, count, found) != 0 || !found) return false;
    const int32_t rows = BookkeepingRowCount(count);
    // The write lock is taken up front; the rows then go in together or not at all.
    if (ExecSqlRetry(db.get(), "begin immediate transaction;") != 0) return false;
    for (int32_t i = 0; i < rows; ++i) {
        if (ExecSqlRetry(db.get(), "insert into explorer values(?, '', -1, 2);", {PlaceholderName(i)}) != 0) {
            ExecSqlRetry(db.get(), "rollback transaction;");
            return false;
        }
    }
    if (ExecSqlRetry(db.get(), "end transaction;") != 0) {
        // A failed commit can leave the transaction open, so it is ended here.
        ExecSqlRetry(db.get(), "rollback transaction;");
        return false;
    }
    m_bookkeepingRows = rows;
    return true;
}

bool CFileCoder::DeleteBookkeepingRows() {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != 0) return false;
    if (ExecSqlRetry(db.get(), "begin immediate transaction;") != 0) return false;
    for (int32_t i = 0; i < m_bookkeepingRows; ++i) {
        // Share 2 and mode -1 are what the placeholders were inserted with; a row of that name
        // with other values stays.
        if (ExecSqlRetry(db.get(), "delete from explorer where file_name=? and share=2 and mode=-1;",
                         {PlaceholderName(i)}) != 0) {
            ExecSqlRetry(db.get(), "rollback transaction;");
            return false;
        }
    }
    if (ExecSqlRetry(db.get(), "end transaction;") != 0) {
        ExecSqlRetry(db.get(), "rollback transaction;");
        return false;
    }
    return true;
}
