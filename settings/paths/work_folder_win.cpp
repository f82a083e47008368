/*
 * Builds the work folder's path, creates it on disk and makes randomly named subfolders beneath
 * it. The subfolder maker asks for the work folder first, so the parent is attempted before the
 * child. The buffer overloads call the string ones and copy the result out.
 */
#include "settings/paths/work_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>

#include "settings/text/text_convert.h"

namespace {

constexpr char kWorkFolderName[] = "\\Chromlet";
constexpr char kFallbackFolder[] = "C:\\Temp";
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kDrawLimit = 1000;

} // namespace

std::string GetWorkFolder() {
    char path[MAX_PATH] = {};
    std::string folder;
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)) && path[0]) {
        path[MAX_PATH - 1] = '\0';
        folder = std::string(path) + kWorkFolderName;
    } else {
        folder = kFallbackFolder;
    }
    CreateDirectoryA(folder.c_str(), nullptr); // an existing folder is fine
    return folder;
}

void GetWorkFolder(char* out, size_t outSize) { CopyAnsiCut(GetWorkFolder(), out, outSize); }

std::string MakeTempWorkSubfolder() {
    const std::string parent = GetWorkFolder();
    // The clock seeds the draw, so two calls in one tick can get the same letters.
    // CreateDirectoryA settles it: the second call finds the name taken and draws on.
    std::srand(GetTickCount());
    for (int draw = 0; draw < kDrawLimit; ++draw) {
        std::string path = parent + "\\";
        for (int i = 0; i < 4; ++i) path += kLetters[std::rand() % 52];
        if (CreateDirectoryA(path.c_str(), nullptr)) return path;
        // Another error, such as a missing parent, would hit the next name too, so drawing stops.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return std::string();
    }
    return std::string();
}

void MakeTempWorkSubfolder(char* out, size_t outSize) {
    const std::string path = MakeTempWorkSubfolder();
    // A path that does not fit is no usable folder: the caller gets the empty text.
    CopyAnsiCut(path.size() < outSize ? path : std::string(), out, outSize);
}
