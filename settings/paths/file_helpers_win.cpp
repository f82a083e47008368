/*
 * Provides the file-system and text helpers behind the path code: file times, PE time stamps, ANSI
 * and UTF-16 conversion, and removal of empty folder trees. The converters allocate with
 * CoTaskMemAlloc, and helpers that use them for intermediate text free it before returning. Tree
 * removal has two phases: CollectSubfolders fills m_folders recursively, then RemoveFolderTree
 * deletes from the deepest entry up and clears the set. That set is the only state kept between
 * calls, so a direct call of CollectSubfolders leaves its entries for the next removal.
 */
#include "settings/paths/file_path_utils.h"

#include <objbase.h>

#include <cstring>
#include <cwctype>

#include "common/handles/unique_handle.h"
#include "settings/paths/no_case.h"

namespace {

constexpr size_t kCountLimit = 520;
constexpr size_t kLastComponentLimit = 1024;
// The largest accepted offset puts the end of the file header at 462 + 4 + 20 = 486.
constexpr uint32_t kLfanewLimit = 462;
constexpr uint32_t kFileHeaderSize = 20;
constexpr size_t kPeSignatureSize = 4;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    // Each byte is widened before its shift, since a promoted int shifted by 24 could reach the
    // sign bit.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// A folder the walk may enter and remove: the directory bit and nothing else, so links
// (reparse points), read-only, hidden and system folders are left alone.
bool IsPlainFolder(DWORD attributes) { return attributes == FILE_ATTRIBUTE_DIRECTORY; }

} // namespace

void CFilePathUtils::GetLastWriteTime(HANDLE file, SYSTEMTIME* time) {
    std::memset(time, 0, sizeof *time);
    FILETIME written = {};
    if (!GetFileTime(file, nullptr, nullptr, &written) || !FileTimeToSystemTime(&written, time)) {
        // Cleared again so that a failed conversion yields an all-zero time and no partial one.
        std::memset(time, 0, sizeof *time);
    }
}

bool CFilePathUtils::StartsWithNoCase(const wchar_t* prefix, const wchar_t* text) {
    if (prefix == nullptr || text == nullptr) return false;
    return ::StartsWithNoCase(std::wstring(prefix), std::wstring(text));
}

int CFilePathUtils::CountCharDbcs(const char* text, char ch) {
    if (text == nullptr) return 0;
    int count = 0;
    for (size_t i = 0; i < kCountLimit && text[i] != '\0'; ++i) {
        // A trail byte can have the same value as `ch`, so the pair is skipped whole. A lead byte
        // directly before the NUL or the limit ends the count.
        if (IsDBCSLeadByte(static_cast<BYTE>(text[i]))) {
            if (i + 1 >= kCountLimit || text[i + 1] == '\0') break;
            ++i; // the trail byte is part of the character
            continue;
        }
        if (text[i] == ch) ++count;
    }
    return count;
}

void CFilePathUtils::ReadPeTimeStamp(const char* path, SYSTEMTIME* lastWrite, uint32_t* stamp) {
    if (path == nullptr) return;
    std::string name = path;
    if (!name.empty() && name.back() == '"') name.pop_back();
    UniqueHandle file(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    // Taken before the PE checks, so the write time is filled in for a file of any format that
    // opens.
    GetLastWriteTime(file.get(), lastWrite);

    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.get(), &size)) return;
    UniqueHandle mapping(CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) return; // an empty file cannot be mapped
    const uint8_t* view = static_cast<const uint8_t*>(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
    if (view == nullptr) return;
    // Every field read lies below byte 486; a shorter file has none of them.
    const uint64_t bytes = static_cast<uint64_t>(size.QuadPart);
    // The size is tested before the view is read, since the offset field occupies bytes 60 to 63.
    if (bytes >= 64 && view[0] == 'M' && view[1] == 'Z') {
        const uint32_t lfanew = Le32(view + 60);
        // The sum is made in 64 bits so that a large offset cannot wrap. An offset of 128 gives
        // header 132, with the time stamp at 136 and the characteristics at 150.
        const uint64_t header = uint64_t{lfanew} + kPeSignatureSize;
        if (lfanew <= kLfanewLimit && header + kFileHeaderSize <= bytes) {
            const uint16_t characteristics = Le16(view + header + 18);
            if ((characteristics & IMAGE_FILE_EXECUTABLE_IMAGE) != 0 && (characteristics & IMAGE_FILE_DLL) == 0) {
                *stamp = Le32(view + header + 4);
            }
        }
    }
    UnmapViewOfFile(view);
}

HRESULT CFilePathUtils::AnsiToWide(const char* text, wchar_t** out) {
    *out = nullptr;
    // Null text counts as success with a null result, so callers test the pointer as well as the
    // HRESULT.
    if (text == nullptr) return S_OK;
    const size_t n = std::strlen(text) + 1;
    if (n > INT32_MAX / 2) return E_OUTOFMEMORY;
    wchar_t* buffer = static_cast<wchar_t*>(CoTaskMemAlloc(2 * n));
    if (buffer == nullptr) return E_OUTOFMEMORY;
    if (MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(n), buffer, static_cast<int>(n)) == 0) {
        // The error is read before the buffer is freed, because a later call may overwrite it.
        const HRESULT error = HRESULT_FROM_WIN32(GetLastError());
        CoTaskMemFree(buffer);
        return error;
    }
    *out = buffer;
    return S_OK;
}

HRESULT CFilePathUtils::WideToAnsi(const wchar_t* text, char** out) {
    *out = nullptr;
    if (text == nullptr) return S_OK;
    const size_t n = std::wcslen(text) + 1;
    // The bound keeps 2 * n within int, the type the conversion call takes for the buffer size.
    if (n > INT32_MAX / 2) return E_OUTOFMEMORY;
    char* buffer = static_cast<char*>(CoTaskMemAlloc(2 * n));
    if (buffer == nullptr) return E_OUTOFMEMORY;
    if (WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(n), buffer, static_cast<int>(2 * n), nullptr,
                            nullptr) == 0) {
        const HRESULT error = HRESULT_FROM_WIN32(GetLastError());
        CoTaskMemFree(buffer);
        return error;
    }
    *out = buffer;
    return S_OK;
}

std::wstring CFilePathUtils::WideOf(const std::string& ansi) {
    wchar_t* wide = nullptr;
    if (FAILED(AnsiToWide(ansi.c_str(), &wide)) || wide == nullptr) return std::wstring();
    std::wstring text = wide;
    CoTaskMemFree(wide);
    return text;
}

void CFilePathUtils::GetLastPathComponent(const char* path, char** out) {
    *out = nullptr;
    wchar_t* wide = nullptr;
    if (FAILED(AnsiToWide(path, &wide)) || wide == nullptr) return;
    const size_t length = std::wcslen(wide);
    if (length < kLastComponentLimit) {
        // Searching in UTF-16 avoids mistaking a double-byte trail byte for a backslash.
        // C:\Data\a.txt gives a.txt; with no backslash, or only a leading one, the result stays
        // null.
        const wchar_t* slash = std::wcsrchr(wide, L'\\');
        if (slash != nullptr && slash != wide) WideToAnsi(slash + 1, out);
    }
    CoTaskMemFree(wide);
}

int CFilePathUtils::CollectSubfolders(const char* folder) {
    if (folder == nullptr || !IsPlainFolder(GetFileAttributesA(folder))) return 0;
    const std::string base = folder;
    WIN32_FIND_DATAA entry = {};
    HANDLE search = FindFirstFileA((base + "\\*.*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        // In a do-while loop `continue` jumps to the condition, so FindNextFileA still advances
        // past the skipped entry.
        if (!IsPlainFolder(entry.dwFileAttributes)) continue;
        if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0) continue;
        const std::string path = base + "\\" + entry.cFileName;
        // Children carry one more backslash than their parent, so C:\A has depth 1 and C:\A\B
        // depth 2; the removal order rests on this.
        m_folders.insert({path, CountCharDbcs(path.c_str(), '\\')});
        CollectSubfolders(path.c_str());
    } while (FindNextFileA(search, &entry));
    return FindClose(search) ? 1 : 0;
}

int CFilePathUtils::RemoveFolderTree(const char* folder) {
    if (folder == nullptr || folder[0] == '\0') return 0;
    // The top folder is added here because CollectSubfolders records only what lies below it.
    if (IsPlainFolder(GetFileAttributesA(folder))) m_folders.insert({folder, CountCharDbcs(folder, '\\')});
    const int result = CollectSubfolders(folder);
    // Reverse order reaches children before parents. RemoveDirectoryA refuses a folder that is not
    // empty, so one that holds a file stays, and so do its parents. The returned result reflects
    // the walk, not these removals.
    for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) RemoveDirectoryA(it->path.c_str());
    m_folders.clear();
    return result;
}
