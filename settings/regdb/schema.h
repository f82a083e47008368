#pragma once

#include <cstdint>

// The reg.db tables, each definition executed exactly as it stands, and the version row.

inline constexpr char kCompanyTableSql[] =
    "create table company( company_id text primary key, company_name text not null unique);";
inline constexpr char kSoftwareTableSql[] =
    "create table software( software_id text primary key, software_name text not null,"
    "company_id text references company(company_id), unique( software_name, company_id) );";
inline constexpr char kSectionTableSql[] =
    "create table section( section_id text primary key, section text not null,"
    "software_id text references software(software_id), unique( section, software_id) );";
inline constexpr char kEntryTableSql[] =
    "create table entry( entry_id text primary key, entry text not null,"
    "section_id references section(section_id), unique( entry, section_id) );";
inline constexpr char kValueTableSql[] =
    "create table value( value text, entry_id references entry(entry_id) unique);";
inline constexpr char kLogTableSql[] =
    "create table log( log_id text primary key, message text, path text, process text, ip text, "
    "date_time date not null, mode integer not null);";
inline constexpr char kGuardedFoldersTableSql[] =
    "create table guarded_folders( path text not null primary key, mode integer);";
inline constexpr char kVersionTableSql[] =
    "create table version( version_no integer primary key, comment text);";
inline constexpr char kExcepexeTableSql[] =
    "create table excepexe( path text not null primary key,info text,filetime date not null,mode integer);";
inline constexpr char kMediaStateTableSql[] =
    "create table media_state( media intenger not null primary key, state integer);";
inline constexpr char kSelfExtractorTableSql[] =
    "create table selfextractor( path text not null primary key, name text);";
// The Explorer queue; the context-menu extension creates it (with selfextractor), the coder's
// self-extractor builds add their placeholder rows to it.
inline constexpr char kExplorerTableSql[] =
    "create table explorer(file_name text not null primary key, sub_dir text, mode integer check( mode=0 or "
    "mode = 1 or mode = -1), share integer check( share = 0 or share = 1 or share = 2 or share=-1) );";

// The schema version the programs write and expect.
inline constexpr int32_t kSchemaVersion = 0;
inline constexpr char kSchemaVersionComment[] = "development version";

// The step of CreateSettingsSchema that failed.
enum SchemaStep : int32_t {
    kSchemaStepOpen = 1,
    kSchemaStepBegin = 2,
    kSchemaStepCompany = 3,
    kSchemaStepSoftware = 4,
    kSchemaStepSection = 5,
    kSchemaStepEntry = 6,
    kSchemaStepValue = 7,
    kSchemaStepLog = 8,
    kSchemaStepGuardedFolders = 9,
    kSchemaStepVersionTable = 10,
    kSchemaStepCommit = 11,
    kSchemaStepVersionRow = 12,
};

// True when reg.db exists and the last row of its version table holds `expected`.
bool CheckSchemaVersion(int32_t expected);

// Creates the settings tables and the version row in one transaction (reg.db is created when
// missing; an existing log table is kept). On failure nothing is left behind, and the database
// code and the failing step go to the outputs that are given.
bool CreateSettingsSchema(int32_t version, int* databaseCode, int* failingStep);
