/*
 * Converts between DOS and device paths on Windows and packs device paths into policy records.
 * Each conversion builds a fresh volume table, from the installed enumerator or from EnumVolumes,
 * and hands it to the matchers DosToDevicePath and DeviceToDosPaths. The record builders work in
 * pairs: the long form is matched against the table as it is, the short form against one whose
 * mount paths are shortened too. The report setters for paths run the other way, from a device
 * path to its first DOS path in ANSI. The only shared state is the atomic enumerator pointer.
 */
#include "settings/paths/file_path_utils.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "settings/policy/folder_merge.h"
#include "settings/policy/policy_channel.h"
#include "settings/text/text_convert.h"

namespace {

constexpr DWORD kVolumeNameUnits = 260;
constexpr DWORD kMountListUnits = 261;
constexpr DWORD kShortMountUnits = 519;
constexpr DWORD kLongPathUnits = 1024;
constexpr DWORD kShortPathUnits = 260;

std::atomic<VolumeEnumerator> g_enumerator{nullptr};

// The callers here ignore the result: a table left empty matches no path, so the conversion itself
// then returns false.
bool Volumes(std::vector<VolumeRecord>& volumes) {
    const VolumeEnumerator enumerator = g_enumerator.load();
    return enumerator != nullptr ? enumerator(volumes) : CFilePathUtils::EnumVolumes(volumes);
}

bool CopyOut(const std::wstring& text, wchar_t* out, size_t outUnits) {
    // The size must leave room for the NUL: 519 units fit a buffer of 520, while 520 units are
    // refused before anything is written.
    if (out == nullptr || text.size() >= outUnits) return false;
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return true;
}

// The 8.3 form of a path; empty when the system gives none.
std::wstring ShortForm(const wchar_t* path, DWORD units) {
    std::wstring buffer(units, L'\0');
    const DWORD length = GetShortPathNameW(path, &buffer[0], units);
    // On success the length leaves out the NUL; when the buffer is too small it is the size
    // needed, NUL included. A value of `units` or more therefore means there is no usable text.
    if (length == 0 || length >= units) return std::wstring();
    buffer.resize(length);
    return buffer;
}

bool AppendPathRecord(uint16_t type, RecordList& list, const std::wstring& devicePath) {
    // At most 519 units and a NUL pass, which is 1040 bytes on Windows, so the cast to 16 bits
    // loses nothing.
    if (devicePath.size() >= CFilePathUtils::kPathRecordUnits) return false;
    const uint16_t bytes = static_cast<uint16_t>((devicePath.size() + 1) * sizeof(wchar_t));
    return list.Append(type, bytes, devicePath.c_str()) != 0;
}

} // namespace

VolumeEnumerator SetVolumeEnumerator(VolumeEnumerator enumerator) { return g_enumerator.exchange(enumerator); }

bool CFilePathUtils::EnumVolumes(std::vector<VolumeRecord>& volumes) {
    volumes.clear();
    wchar_t name[kVolumeNameUnits] = {};
    HANDLE search = FindFirstVolumeW(name, kVolumeNameUnits);
    if (search == INVALID_HANDLE_VALUE) return false;
    // Leaving the loop early keeps the volumes collected so far, and every break still reaches
    // FindVolumeClose. The result is false only when the search cannot start.
    for (;;) {
        const size_t length = wcsnlen(name, kVolumeNameUnits);
        if (length < 5 || std::wcsncmp(name, L"\\\\?\\", 4) != 0 || name[length - 1] != L'\\') break;
        name[length - 1] = L'\0';
        wchar_t device[kVolumeNameUnits] = {};
        const DWORD queried = QueryDosDeviceW(name + 4, device, kVolumeNameUnits);
        // Put back because GetVolumePathNamesForVolumeNameW requires the trailing backslash.
        name[length - 1] = L'\\';
        if (queried == 0) break;
        VolumeRecord volume;
        // The query can return several NUL-terminated names in one buffer; the first is the one
        // kept.
        volume.deviceName.assign(device, wcsnlen(device, kVolumeNameUnits));
        GetVolumeMountPoints(name, volume.mountPaths);
        volumes.push_back(std::move(volume));
        if (!FindNextVolumeW(search, name, kVolumeNameUnits)) break;
    }
    FindVolumeClose(search);
    return true;
}

void CFilePathUtils::GetVolumeMountPoints(const wchar_t* volumeName, std::set<std::wstring>& mountPaths) {
    std::vector<wchar_t> names(kMountListUnits, L'\0');
    DWORD returned = 0;
    while (!GetVolumePathNamesForVolumeNameW(volumeName, names.data(), static_cast<DWORD>(names.size()),
                                             &returned)) {
        // Retry only when the system asks for a larger buffer than this one; otherwise the loop
        // could repeat forever at the same size.
        if (GetLastError() != ERROR_MORE_DATA || returned <= names.size()) return;
        names.assign(returned, L'\0');
    }
    // A list of NUL-terminated names ending with an empty one, within the buffer.
    size_t at = 0;
    while (at < names.size() && names[at] != L'\0') {
        const size_t length = wcsnlen(&names[at], names.size() - at);
        if (at + length >= names.size()) break; // no terminator inside the buffer
        InsertMountPath(mountPaths, &names[at]);
        at += length + 1;
    }
}

bool CFilePathUtils::DosPathToDevicePath(const std::wstring& dosPath, std::wstring& devicePath) {
    std::vector<VolumeRecord> volumes;
    Volumes(volumes);
    return DosToDevicePath(volumes, dosPath, devicePath);
}

bool CFilePathUtils::ShortDosPathToDevicePath(const std::wstring& dosPath, std::wstring& devicePath) {
    std::vector<VolumeRecord> volumes;
    Volumes(volumes);
    // The mount paths are shortened as well, since a short path such as D:\LONGMO~1\F.TXT does not
    // begin with the mount path D:\LongMount. A mount path without a short form stays in the table
    // as it is.
    for (VolumeRecord& volume : volumes) {
        std::set<std::wstring> shortPaths;
        for (const std::wstring& mount : volume.mountPaths) {
            const std::wstring shortPath = ShortForm(mount.c_str(), kShortMountUnits);
            shortPaths.insert(shortPath.empty() ? mount : shortPath);
        }
        volume.mountPaths = std::move(shortPaths);
    }
    return DosToDevicePath(volumes, dosPath, devicePath);
}

bool CFilePathUtils::DosPathToDevicePath(const wchar_t* dosPath, wchar_t* out, size_t outUnits) {
    std::wstring device;
    return dosPath != nullptr && DosPathToDevicePath(std::wstring(dosPath), device) && CopyOut(device, out, outUnits);
}

bool CFilePathUtils::ShortDosPathToDevicePath(const wchar_t* dosPath, wchar_t* out, size_t outUnits) {
    std::wstring device;
    return dosPath != nullptr && ShortDosPathToDevicePath(std::wstring(dosPath), device) &&
           CopyOut(device, out, outUnits);
}

bool CFilePathUtils::DevicePathToDosPaths(const wchar_t* devicePath, std::vector<std::wstring>& dosPaths) {
    if (devicePath == nullptr) return false;
    std::vector<VolumeRecord> volumes;
    Volumes(volumes);
    return DeviceToDosPaths(volumes, devicePath, dosPaths);
}

bool CFilePathUtils::AppendLongPathRecord(uint16_t type, RecordList& list, const wchar_t* path) {
    if (path == nullptr || path[0] == L'\0') return false;
    std::wstring dosPath = path;
    // A tilde hints at an 8.3 name, so only then is the file system asked to expand the path. If
    // that fails, as it does for a path that does not exist, the text is converted as given.
    if (dosPath.find(L'~') != std::wstring::npos) {
        std::wstring longPath(kLongPathUnits, L'\0');
        const DWORD length = GetLongPathNameW(path, &longPath[0], kLongPathUnits);
        if (length != 0 && length < kLongPathUnits) dosPath.assign(longPath.c_str(), length);
    }
    std::wstring device;
    return DosPathToDevicePath(dosPath, device) && AppendPathRecord(type, list, device);
}

bool CFilePathUtils::AppendShortPathRecord(uint16_t type, RecordList& list, const wchar_t* path) {
    if (path == nullptr || path[0] == L'\0') return false;
    // A failed short form is empty. Its length then differs from the path's, no mount path begins
    // an empty text, and the function returns false without adding a record.
    const std::wstring shortPath = ShortForm(path, kShortPathUnits);
    // The same length means the same text as far as the filter is concerned: no second record.
    if (shortPath.size() == std::wcslen(path)) return true;
    std::wstring device;
    return ShortDosPathToDevicePath(shortPath, device) && AppendPathRecord(type, list, device);
}

bool CFilePathUtils::AppendUserPathRecords(uint16_t outerType, uint16_t userType, uint16_t pathType,
                                           RecordList& list, const wchar_t* path, bool* appended) {
    return AppendUserPathRecords(CurrentUserKey(), outerType, userType, pathType, list, path, appended);
}

bool CFilePathUtils::AppendUserPathRecords(const UserKey& key, uint16_t outerType, uint16_t userType,
                                           uint16_t pathType, RecordList& list, const wchar_t* path, bool* appended) {
    // Each inner list is completed before it goes into the outer one, because its size and data
    // are passed at that moment. The return value is stricter than `appended`: it also needs both
    // path steps to succeed.
    RecordList longInner;
    longInner.Append(userType, kUserKeySize, key.data());
    const bool longDone = AppendLongPathRecord(pathType, longInner, path);
    const bool longAdded = list.Append(outerType, longInner.Size(), longInner.Data()) != 0;
    RecordList shortInner;
    shortInner.Append(userType, kUserKeySize, key.data());
    const bool shortDone = AppendShortPathRecord(pathType, shortInner, path);
    const bool shortAdded = list.Append(outerType, shortInner.Size(), shortInner.Data()) != 0;
    if (appended != nullptr) *appended = longAdded && shortAdded;
    return longDone && shortDone && longAdded && shortAdded;
}

bool CFilePathUtils::AppendPathRecords(uint16_t type, RecordList& list, const wchar_t* path) {
    // Both results are stored first so that the short record is still tried when the long one
    // fails; joining the calls with && would skip it.
    const bool longDone = AppendLongPathRecord(type, list, path);
    const bool shortDone = AppendShortPathRecord(type, list, path);
    return longDone && shortDone;
}

bool CFilePathUtils::StartSkipPathMerge(const RecordList& list, const UserKey& key, std::function<void()> tooLarge) {
    return StartFolderMerge(CurrentPolicyChannel(), list, key, std::move(tooLarge));
}

namespace {

// The first DOS form of a device path in ANSI, and the text after its last backslash.
void ConvertReportPath(const wchar_t* devicePath, std::string& path, std::string& name) {
    if (devicePath == nullptr) return;
    std::vector<std::wstring> candidates;
    // Success means at least one candidate, which front() below relies on. The early returns leave
    // `path` and `name` as they were.
    if (!CFilePathUtils::DevicePathToDosPaths(devicePath, candidates)) return;
    char* ansi = nullptr;
    if (FAILED(CFilePathUtils::WideToAnsi(candidates.front().c_str(), &ansi)) || ansi == nullptr) return;
    path = ansi;
    CoTaskMemFree(ansi);
    // A trail byte of a double-byte character may equal the backslash: step over them.
    const char* slash = FindLastCharDbcs(path.c_str(), '\\');
    name = slash == nullptr ? path : std::string(slash + 1);
}

} // namespace

void DriverLogRecord::SetProcessPath(const wchar_t* devicePath) { ConvertReportPath(devicePath, processPath, processName); }

void DriverLogRecord::SetFilePath(const wchar_t* devicePath) { ConvertReportPath(devicePath, filePath, fileName); }

// The text is not a path, so it skips the volume table and is only converted to ANSI; null or
// unconvertible text leaves the field unchanged.
void DriverLogRecord::SetRemoteAddress(const wchar_t* text) {
    if (text == nullptr) return;
    char* ansi = nullptr;
    if (FAILED(WideToAnsi(text, &ansi)) || ansi == nullptr) return;
    remoteAddress = ansi;
    CoTaskMemFree(ansi);
}
