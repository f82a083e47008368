#include "app/application/app_folders.h"

#include <windows.h>

#include <shlobj.h>
#include <userenv.h>

#include "common/handles/unique_handle.h"
#include "settings/folder/regdb_folder.h"
#include "settings/options/option_keys.h"
#include "settings/text/text_convert.h"

namespace {

constexpr DWORD kPathBufferSize = 520;

const char* const kDocumentSubfolders[] = {kEncryptedFilesSubfolder, kDecryptedFilesSubfolder,
                                           kSelfExtractorsSubfolder};

bool DocumentsFolder(std::string& folder) {
    char path[MAX_PATH] = {};
    // A profile may lack its documents folder (under Wine the SYSTEM profile has none until it is
    // made): it is created here rather than leaving every default folder unknown.
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path))) {
        return false;
    }
    // The shell may name a folder that it did not make (seen under Wine when several accounts
    // share one registry): make it here, and count a folder that still is not there as unknown
    // rather than hand out defaults below a missing folder.
    CreateDirectoryA(path, nullptr);
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    folder = path;
    return true;
}

void CreateSubfolders(const std::string& documents) {
    for (const char* subfolder : kDocumentSubfolders) CreateDirectoryA((documents + subfolder).c_str(), nullptr);
}

std::string DocumentsSubfolder(const char* subfolder) {
    const std::string documents = GetMyDocumentsFolder();
    return documents.empty() ? std::string() : documents + subfolder;
}

} // namespace

std::string GetDataFolder() {
    std::string folder;
    RegDbFolder(folder);
    return folder;
}

std::string GetMyDocumentsFolder() {
    std::string documents;
    if (!DocumentsFolder(documents)) return std::string();
    CreateSubfolders(documents);
    return documents;
}

std::string GetEncryptedFilesFolder() { return DocumentsSubfolder(kDocumentSubfolders[0]); }
std::string GetDecryptedFilesFolder() { return DocumentsSubfolder(kDocumentSubfolders[1]); }
std::string GetSelfExtractorsFolder() { return DocumentsSubfolder(kDocumentSubfolders[2]); }

bool CreateMyDocumentsFolders() {
    std::string documents;
    if (!DocumentsFolder(documents)) return false;
    CreateSubfolders(documents);
    return true;
}

std::string GetProfileFolder() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::string();
    UniqueHandle token(raw);
    char folder[kPathBufferSize] = {};
    DWORD size = kPathBufferSize;
    if (!GetUserProfileDirectoryA(token.get(), folder, &size)) return std::string();
    return folder;
}

std::string GetExeFolder() {
    char path[kPathBufferSize] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, kPathBufferSize);
    if (length == 0 || length >= kPathBufferSize) return std::string();
    const char* backslash = FindLastCharDbcs(path, '\\');
    if (backslash == nullptr) return std::string();
    return std::string(path, static_cast<size_t>(backslash - path));
}
