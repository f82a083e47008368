#pragma once

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "common/records/record_list.h"
#include "settings/paths/volume_table.h"
#include "settings/policy/policy_records.h"

// One program of an exception list, and the base of the policy helpers: a program path, its PE
// header time stamp and its last write time as "YYYY:MM:DD hh:mm:ss" (UTC).
struct ack_and_rt_process_info {
    std::string path;
    uint32_t info = 0;
    std::string filetime;

    // The tables of the exception programs and of the media state.
    static bool PolicyTablesExistOn(sqlite3* db);
    static bool PolicyTablesExist();
    static void CreatePolicyTablesOn(sqlite3* db);
    static bool CreatePolicyTables();
};

// One folder of a folder-tree removal, ordered by its depth (its backslashes).
struct FolderDepthEntry {
    std::string path;
    int32_t depth = 0;
    bool operator<(const FolderDepthEntry& other) const { return depth < other.depth; }
};

// Replaces the system's volume enumeration (tests supply a table with folder mount points, which
// the test platform cannot make). nullptr restores the system's. Returns the one installed before.
using VolumeEnumerator = bool (*)(std::vector<VolumeRecord>& volumes);
VolumeEnumerator SetVolumeEnumerator(VolumeEnumerator enumerator);

// Path, device-path and file-system helpers. None of them keeps state except the folder set of
// the tree removal, which belongs to the object; an object is used by one thread at a time.
class CFilePathUtils : public ack_and_rt_process_info {
public:
    // Device paths. A device path record holds at most this many units, its NUL included.
    static constexpr size_t kPathRecordUnits = 520;

    static bool EnumVolumes(std::vector<VolumeRecord>& volumes);
    static void GetVolumeMountPoints(const wchar_t* volumeName, std::set<std::wstring>& mountPaths);
    // The device form into `out` (`outUnits` units, NUL included). False, with `out` untouched,
    // when no mount path matches or the result does not fit.
    static bool DosPathToDevicePath(const wchar_t* dosPath, wchar_t* out, size_t outUnits);
    static bool ShortDosPathToDevicePath(const wchar_t* dosPath, wchar_t* out, size_t outUnits);
    static bool DosPathToDevicePath(const std::wstring& dosPath, std::wstring& devicePath);
    static bool ShortDosPathToDevicePath(const std::wstring& dosPath, std::wstring& devicePath);
    static bool DevicePathToDosPaths(const wchar_t* devicePath, std::vector<std::wstring>& dosPaths);

    static bool AppendLongPathRecord(uint16_t type, RecordList& list, const wchar_t* path);
    static bool AppendShortPathRecord(uint16_t type, RecordList& list, const wchar_t* path);
    // Always adds two outer records {user key, long form} and {user key, short form}; a record
    // whose path step failed holds the key alone. `appended` (optional) tells whether both fitted
    // the list.
    static bool AppendUserPathRecords(uint16_t outerType, uint16_t userType, uint16_t pathType, RecordList& list,
                                      const wchar_t* path, bool* appended = nullptr);
    // The same under a given user key.
    static bool AppendUserPathRecords(const UserKey& key, uint16_t outerType, uint16_t userType, uint16_t pathType,
                                      RecordList& list, const wchar_t* path, bool* appended = nullptr);
    static bool AppendPathRecords(uint16_t type, RecordList& list, const wchar_t* path);

    // Hands a user's new folder records (families 30 and 35), built under `key`, to a merge
    // thread; `tooLarge` runs there when the merged block would not fit the channel.
    static bool StartSkipPathMerge(const RecordList& list, const UserKey& key, std::function<void()> tooLarge = {});

    // File-system helpers.
    static void GetLastWriteTime(HANDLE file, SYSTEMTIME* time);
    static bool StartsWithNoCase(const wchar_t* prefix, const wchar_t* text);
    static int CountCharDbcs(const char* text, char ch);
    // The PE header time stamp of an executable that is not a DLL; `stamp` is left as it is when
    // the file is anything else. A trailing double quote of the path is ignored.
    static void ReadPeTimeStamp(const char* path, SYSTEMTIME* lastWrite, uint32_t* stamp);
    // Buffers from CoTaskMemAlloc; the caller frees them with CoTaskMemFree.
    static HRESULT AnsiToWide(const char* text, wchar_t** out);
    static HRESULT WideToAnsi(const wchar_t* text, char** out);
    // AnsiToWide into a string; empty when the text does not convert.
    static std::wstring WideOf(const std::string& ansi);
    static void GetLastPathComponent(const char* path, char** out);

    // Removes the emptied folders of a tree, deepest first; files are never deleted and folders
    // with any attribute beside the directory bit (links among them) are neither walked nor
    // removed.
    int RemoveFolderTree(const char* folder);
    int CollectSubfolders(const char* folder);

private:
    std::multiset<FolderDepthEntry> m_folders;
};

// One access report of the filter, converted for the log.
struct DriverLogRecord : CFilePathUtils {
    std::string processPath;
    std::string filePath;
    std::string processName;
    std::string fileName;
    std::string remoteAddress;

    void SetProcessPath(const wchar_t* devicePath);
    void SetFilePath(const wchar_t* devicePath);
    void SetRemoteAddress(const wchar_t* text);
};
