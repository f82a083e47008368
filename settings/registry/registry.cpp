/*
 * Stores and reads text and integer settings under a path of company, software, section and entry
 * names, kept as linked rows in reg.db. Names are converted to UTF-8, each level's identifier is
 * looked up with the parent's identifier, and the entry's identifier leads to the value row.
 * Writing creates missing section and entry rows but needs the company and software rows to exist,
 * so EnsureCompanyRow and then EnsureSoftwareRow come first. Reads and writes of values join the
 * shared transaction on its owner thread; the two Ensure functions open their own connection.
 */
#include "settings/registry/registry.h"

#include "settings/regdb/regdb.h"
#include "settings/registry/row_id.h"
#include "settings/text/text_convert.h"

#include <climits>
#include <cstdio>

namespace {

// A registry path with its names in UTF-8, as they are stored.
struct RegPath {
    RegPath(const std::string& company, const std::string& software, const std::string& section,
            const std::string& entry)
        : company(AnsiToUtf8(company)), software(AnsiToUtf8(software)), section(AnsiToUtf8(section)),
          entry(AnsiToUtf8(entry)) {}
    std::string company, software, section, entry;
};

// One level below the software: the statements that count, select and insert its rows.
struct ChildTable {
    // All three share one argument order: the name and then the parent's identifier, with the new
    // row's own identifier in front for the insert.
    const char* count;
    const char* select;
    const char* insert;
};

constexpr ChildTable kSection = {
    "select count( section_id ) from section where section=? and software_id=?;",
    "select section_id from section where section=? and software_id=?;",
    "insert into section values(?, ?, ?);",
};

constexpr ChildTable kEntry = {
    "select count( entry_id ) from entry where entry=? and section_id=?;",
    "select entry_id from entry where entry=? and section_id=?;",
    "insert into entry values(?, ?, ?);",
};

// The identifier of the query's last row; it must have the identifier form.
bool SelectId(sqlite3* db, const char* sql, SqlArgs args, std::string& id) {
    bool found = false;
    // A query that succeeds without a row leaves `id` unset by it, so `found` is needed besides
    // the result code.
    return QueryLastText(db, sql, args, id, found) == SQLITE_OK && found && IsRowId(id);
}

bool CompanyId(sqlite3* db, const std::string& companyUtf8, std::string& id) {
    return SelectId(db, "select company_id from company where company_name = ?;", {companyUtf8}, id);
}

// The row named `name` below `parentId`; a missing one is created when `create` is set.
bool FindChild(sqlite3* db, const ChildTable& table, const std::string& name,
               const std::string& parentId, bool create, std::string& id) {
    int64_t count = 0;
    bool found = false;
    if (QueryLastInt(db, table.count, {name, parentId}, count, found) != SQLITE_OK) {
        return false;
    }
    // Counting first separates a missing row from an unusable one. If the row exists but its
    // identifier has the wrong form, the lookup fails here instead of trying an insert that the
    // unique name and parent pair would reject.
    if (count > 0) {
        return SelectId(db, table.select, {name, parentId}, id);
    }
    if (!create) {
        return false;
    }
    id = NewRowId();
    return !id.empty() && ExecSqlRetry(db, table.insert, {id, name, parentId}) == SQLITE_OK;
}

// company -> software -> section -> entry.
bool FindEntryId(sqlite3* db, const RegPath& path, bool create, std::string& entryId) {
    // Each lookup needs the identifier found before it, and the && chain stops at the first
    // failure. Outside a shared transaction each insert commits by itself, so a new section row
    // stays even if creating the entry then fails.
    std::string companyId, softwareId, sectionId;
    return CompanyId(db, path.company, companyId) &&
           SelectId(db, "select software_id from software where software_name = ? and company_id=?;",
                    {path.software, companyId}, softwareId) &&
           FindChild(db, kSection, path.section, softwareId, create, sectionId) &&
           FindChild(db, kEntry, path.entry, sectionId, create, entryId);
}

// The stored (UTF-8) value of the path; false when the path or the value row is missing.
bool ReadStoredValue(const RegPath& path, std::string& utf8) {
    RegDb db;
    if (OpenRegDbShared(db, kRegDbFileName) != SQLITE_OK) {
        return false;
    }
    std::string entryId;
    bool found = false;
    return FindEntryId(db.get(), path, false, entryId) &&
           QueryLastText(db.get(), "select value from value where entry_id=?;", {entryId}, utf8,
                         found) == SQLITE_OK &&
           found;
}

} // namespace

// A stored empty text gives false here, the same as a missing one. ReadRegValueToBuffer tells the
// two apart by returning true for the stored empty text.
bool ReadRegValue(const std::string& company, const std::string& software, const std::string& section,
                  const std::string& entry, std::string& value) {
    value.clear();
    std::string utf8;
    if (!ReadStoredValue(RegPath(company, software, section, entry), utf8)) {
        return false;
    }
    value = Utf8ToAnsi(utf8);
    return !value.empty();
}

bool ReadRegValueToBuffer(const std::string& company, const std::string& software,
                          const std::string& section, const std::string& entry, char* buffer,
                          size_t bufferSize) {
    std::string utf8;
    const bool found = ReadStoredValue(RegPath(company, software, section, entry), utf8);
    // The copy runs in both cases, so a missing value passes on an empty text instead of leaving
    // the buffer's old content.
    CopyAnsiCut(found ? Utf8ToAnsi(utf8) : std::string(), buffer, bufferSize);
    return found;
}

bool WriteRegValue(const std::string& company, const std::string& software, const std::string& section,
                   const std::string& entry, const std::string& value) {
    RegDb db;
    if (OpenRegDbShared(db, kRegDbFileName) != SQLITE_OK) {
        return false;
    }
    std::string entryId;
    if (!FindEntryId(db.get(), RegPath(company, software, section, entry), true, entryId)) {
        return false;
    }
    int64_t count = 0;
    bool found = false;
    if (QueryLastInt(db.get(), "select count(*) from value where entry_id=?;", {entryId}, count,
                     found) != SQLITE_OK) {
        return false;
    }
    const std::string utf8 = AnsiToUtf8(value);
    int rc;
    // An existing row is updated in place, since entry_id is unique in the value table and a
    // second insert would be refused. An empty new value removes the row instead.
    if (count > 0 && !utf8.empty()) {
        rc = ExecSqlRetry(db.get(), "update value set value=? where entry_id=?;", {utf8, entryId});
    } else if (count > 0) {
        rc = ExecSqlRetry(db.get(), "delete from value where entry_id=?;", {entryId});
    } else {
        rc = ExecSqlRetry(db.get(), "insert into value values(?, ?);", {utf8, entryId});
    }
    return rc == SQLITE_OK;
}

// Reads a number at the start of a null-terminated text and ignores what follows: " -12px" gives
// -12. Without a digit after the optional sign, as in "+-5", it returns false and leaves `value`
// alone.
bool ParseLeadingInt(const char* text, int32_t& value) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    if (*p < '0' || *p > '9') {
        return false;
    }
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Digits stop being added once the magnitude exceeds 2147483648, which keeps the 64-bit
        // number from overflowing while the loop still consumes the rest. "99999999999" stops at
        // 9999999999 and is then clamped to 2147483647; with a minus sign it becomes -2147483648.
        if (magnitude <= int64_t{INT32_MAX} + 1) {
            magnitude = magnitude * 10 + (*p - '0');
        }
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    value = static_cast<int32_t>(signedValue < INT32_MIN ? INT32_MIN
                                 : signedValue > INT32_MAX ? INT32_MAX
                                                           : signedValue);
    return true;
}

bool ReadRegInt(const std::string& company, const std::string& software, const std::string& section,
                const std::string& entry, int32_t& value) {
    // Text beyond the buffer is cut before parsing. A missing value sets 0, whereas an unparsable
    // one does not, so callers should initialize `value`.
    char buffer[128];
    if (!ReadRegValueToBuffer(company, software, section, entry, buffer, sizeof buffer)) {
        value = 0;
        return false;
    }
    ParseLeadingInt(buffer, value); // a text that is no number keeps the caller's value
    return true;
}

void WriteRegInt(const std::string& company, const std::string& software, const std::string& section,
                 const std::string& entry, int32_t value) {
    // The longest result, "-2147483648", takes 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    WriteRegValue(company, software, section, entry, text);
}

bool EnsureCompanyRow(const std::string& company) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) {
        return false;
    }
    const std::string name = AnsiToUtf8(company);
    int64_t count = 0;
    bool found = false;
    if (QueryLastInt(db.get(), "select count(*) from company where company_name = ?;", {name}, count,
                     found) != SQLITE_OK) {
        return false;
    }
    if (count >= 1) {
        return true;
    }
    const std::string id = NewRowId();
    const int rc = id.empty() ? SQLITE_ERROR
                              : ExecSqlRetry(db.get(), "insert into company values(?, ?);", {id, name});
    // company_name is unique, so a constraint failure means that the name arrived between the
    // count and the insert, which is as good as success.
    return rc == SQLITE_OK || rc == SQLITE_CONSTRAINT; // another process may have just inserted it
}

bool EnsureSoftwareRow(const std::string& company, const std::string& software) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) {
        return false;
    }
    std::string companyId;
    if (!CompanyId(db.get(), AnsiToUtf8(company), companyId)) {
        return false;
    }
    // No count comes first: the insert is simply tried, and for an existing pair the new
    // identifier is discarded with the refused row. The company row must exist already, or the
    // function has returned false above.
    const std::string id = NewRowId();
    const int rc = id.empty() ? SQLITE_ERROR
                              : ExecSqlRetry(db.get(), "insert into software values(?, ?, ?);",
                                             {id, AnsiToUtf8(software), companyId});
    return rc == SQLITE_OK || rc == SQLITE_CONSTRAINT; // the pair is unique: it exists
}
