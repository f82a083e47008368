#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/regdb/regdb.h"
#include "settings/regdb/schema.h"

// The explorer table of reg.db: the files a context-menu command hands to the background
// instance, one row each, and the folder and name of the next self-extractor.

// The placeholder row of a selfextractor table created here ("<file name>" in Japanese).
inline constexpr char kSelfExtractorPlaceholderSql[] =
    "insert into selfextractor values('path here', '<\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE5\x90\x8D>');";

// One file to queue, texts in the ANSI code page.
struct ExplorerRow {
    std::string filePath; // full path of the file
    std::string second;   // stays empty
    std::string subDir;   // empty for a selected file; "<selected folder's name>[\<subfolder>...]"
    std::string topItem;  // empty for a selected file; the selected folder's full path
};

// True when explorer, log and selfextractor all exist.
bool QueueTablesExist();
// Drops explorer and selfextractor and creates the three tables (an existing log table is kept),
// creating reg.db when it is missing; true when that transaction committed.
bool CreateQueueTables();

// Empties the queue before a command: with the tables present, "delete from explorer;" on the
// returned connection; otherwise the tables are created and a connection opened. False when the
// delete failed or reg.db stayed busy (the command then stops); a connection that could not be
// opened is left empty and the later statements fail.
bool EmptyQueue(RegDb& db);

// Stores the self-extractor's name on a connection of its own; the result is not looked at.
void StoreSelfExtractorName(const std::string& ansiName);

// One transaction: the self-extractor folder (UTF-8) and one row per file with the command's
// mode and share. True when it committed; on any failure nothing of it stays.
bool WriteQueueRows(RegDb& db, const std::string& parentFolderUtf8, const std::vector<ExplorerRow>& rows,
                    int32_t mode, int32_t share);

// The folder that holds a path, in UTF-8, without a trailing "\" (empty without a "\").
std::string ParentFolderUtf8(const std::string& ansiPath);
// The last component of a folder path (after its last "\"), in ANSI; false without a "\".
bool FolderOwnName(const std::string& ansiPath, std::string& name);

// Appends a row for every file below folder (subfolders first where the listing meets them);
// 0 when the folder cannot be listed, else 1.
int CollectFolderFiles(const std::string& folder, const std::string& topItem, const std::string& subDir,
                       std::vector<ExplorerRow>& rows);
