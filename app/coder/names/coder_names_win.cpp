// Output names, the Windows-folder test and the intermediate ZIP test of the file coder.
#include <windows.h>

#include <shlobj.h>

#include <ctime>

#include "app/coder/file_coder.h"
#include "app/coder/names/output_name.h"
#include "app/coder/names/unique_file.h"
#include "settings/text/text_convert.h"

namespace {

// Ends the name search of MakeUniqueOutputName in a folder where candidate after candidate is
// taken.
constexpr int kMaxAttempts = 20000;

// Gives the folder in lower case, ready for comparison. An empty path counts as failure, because
// an empty needle would match every folder in ContainsDbcs.
bool KnownFolder(int csidl, std::string& folder) {
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) || path[0] == '\0') return false;
    folder = path;
    LowerAnsiInPlace(folder);
    return true;
}

// A search for `needle` that starts only at character boundaries of the ANSI text.
bool ContainsDbcs(const std::string& haystack, const std::string& needle) {
    if (needle.empty()) return true;
    for (size_t i = 0; i + needle.size() <= haystack.size();) {
        if (haystack.compare(i, needle.size(), needle) == 0) return true;
        // A lead byte takes its trail byte along, since a trail byte can have the value of an
        // ASCII character such as the backslash and would start a false match. A lead byte at the
        // very end is stepped over alone.
        i += IsDBCSLeadByte(static_cast<BYTE>(haystack[i])) && i + 1 < haystack.size() ? 2 : 1;
    }
    return false;
}

}  // namespace

// Only probes for a free name and creates nothing, so the name is not reserved; CreateUniqueFile
// does that. For "C:\a\b.txt" and ".wlk" without keepExtension it tries "C:\a\b.wlk", then names
// such as "C:\a\b$Qz.wlk".
void CFileCoder::MakeUniqueOutputName(std::string& out, const std::string& source, const std::string& newExtension,
                                      int keepExtension) {
    const OutputNameParts parts = SplitOutputName(source, newExtension, keepExtension != 0);
    CrtRand rand(static_cast<uint32_t>(std::time(nullptr)));
    out = parts.base + parts.suffix;
    for (int attempt = 0; attempt < kMaxAttempts && FileNameTaken(out); ++attempt) {
        out = UniqueNameCandidate(parts, rand);
    }
}

// The leading :: picks the free function; without it the member would call itself without end.
uint32_t CFileCoder::ComputeSeedWord(uint64_t size, FileTime creation) { return ::ComputeSeedWord(size, creation); }

bool CFileCoder::IsInWindowsFolder(const std::string& path) {
    std::string lower = path;
    LowerAnsiInPlace(lower);
    const char* separator = FindLastCharDbcs(lower.c_str(), '\\');
    if (separator == nullptr) return true;
    // The file name is cut off with its backslash, so only the folder is compared:
    // "C:\Windows\a.txt" leaves "c:\windows".
    const std::string folder = lower.substr(0, static_cast<size_t>(separator - lower.c_str()));
    std::string system;
    std::string windows;
    if (!KnownFolder(CSIDL_SYSTEM, system) || !KnownFolder(CSIDL_WINDOWS, windows)) return true;
    return ContainsDbcs(folder, system) || ContainsDbcs(folder, windows);
}

bool IsIntermediateZip(const std::string& path) {
    if (!HasIntermediateZipExtension(path)) return false;
    // Sharing for reading and writing lets the test succeed while another handle still has the
    // file open for writing.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char signature[2] = {};
    DWORD read = 0;
    const BOOL ok = ReadFile(file, signature, sizeof signature, &read, nullptr);
    CloseHandle(file);
    // A file shorter than two bytes still reads successfully, so the count is checked as well.
    return ok && read == 2 && signature[0] == 'P' && signature[1] == 'K';
}
