/*
 * Clears the work folder two levels deep: it lists the subfolders, asks the caller's `fate` about
 * each file directly inside them, and then tries to remove each subfolder. Files lying in the work
 * folder itself and folders nested deeper are not touched. Each listing is complete before
 * anything from it is deleted, so deletions cannot disturb a running search.
 */
#include "app/application/work_folder_sweep.h"

#include <windows.h>

#include <vector>

#include "common/handles/unique_handle.h"

namespace {

// Matches exactly "." and ".."; names such as ".a" or "..." are ordinary entries.
bool IsDotEntry(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

// The names directly in a folder that are (or are not) folders, "." and ".." left out.
std::vector<std::string> List(const std::string& pattern, bool folders) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    UniqueFindHandle find(FindFirstFileA(pattern.c_str(), &data));
    // A failed search gives an empty list, the same as no match, so a work folder that does not
    // exist sweeps to true.
    if (!find.valid()) return names;
    do {
        const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!IsDotEntry(data.cFileName) && isFolder == folders) names.emplace_back(data.cFileName);
    } while (FindNextFileA(find.get(), &data));
    return names;
}

} // namespace

bool SweepWorkFolder(const std::string& workFolder, const std::function<CopyAtExit(const std::string& file)>& fate) {
    bool allGone = true;
    const std::vector<std::string> subfolders = List(workFolder + "\\*", true);
    for (const std::string& name : subfolders) {
        const std::string subfolder = workFolder + "\\" + name;
        for (const std::string& fileName : List(subfolder + "\\*.*", false)) {
            const std::string file = subfolder + "\\" + fileName;
            switch (fate(file)) {
            case CopyAtExit::Delete:
                // Fails for instance on a read-only file or one a program holds open; the sweep
                // goes on with the rest.
                if (!DeleteFileA(file.c_str())) allGone = false;
                break;
            case CopyAtExit::KeepChanged:
                allGone = false;
                break;
            case CopyAtExit::KeepForeign:
                break;
            }
        }
    }
    // RemoveDirectoryA refuses a folder that is not empty, which is what protects kept files. The
    // result is ignored: a subfolder holding one KeepForeign file stays, yet the sweep can still
    // return true.
    for (const std::string& name : subfolders) RemoveDirectoryA((workFolder + "\\" + name).c_str());
    return allGone;
}
