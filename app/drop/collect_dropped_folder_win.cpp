/*
 * Flattens a dropped folder into batch entries. The walk lists a folder, appends a record for each
 * file it meets and calls itself for each subfolder it may enter, so the relative path grows by
 * one name per level while the top path is passed on unchanged. A subfolder that cannot be listed
 * adds nothing and does not stop the walk, since the nested result is not looked at.
 */
#include "app/drop/collect_dropped_folder.h"

#include <windows.h>

#include "common/handles/unique_handle.h"
#include "settings/text/text_convert.h"

namespace {

// Only the beginning of a long path is looked at for the folder's name.
constexpr size_t kNameSearchBytes = 520;

bool IsDotEntry(const char* name) {
    return (name[0] == '.' && name[1] == '\0') || (name[0] == '.' && name[1] == '.' && name[2] == '\0');
}

} // namespace

std::string DroppedFolderName(const std::string& folder) {
    // Searched in UTF-8, where no byte of a double-byte character can pass for a backslash.
    std::string utf8 = AnsiToUtf8(folder);
    if (utf8.size() > kNameSearchBytes) utf8.resize(kNameSearchBytes);
    const size_t slash = utf8.rfind('\\');
    if (slash == std::string::npos) return Utf8ToAnsi(utf8);
    return Utf8ToAnsi(utf8.substr(slash + 1));
}

int CollectDroppedFolder(const std::string& folder, const std::string& top, const std::string& relative,
                         CDropBatch& batch) {
    WIN32_FIND_DATAA entry = {};
    UniqueFindHandle search(FindFirstFileA((folder + "\\*.*").c_str(), &entry));
    if (!search) return 0;
    // Only the outermost call comes with an empty relative path: C:\x\Photos starts as Photos, and
    // its subfolder 2019 then gets Photos\2019.
    const std::string ownRelative = relative.empty() ? DroppedFolderName(folder) : relative;
    do {
        // The system lists "." and ".." as directories too; entering them would walk this folder
        // or its parent again.
        if (IsDotEntry(entry.cFileName)) continue;
        const std::string path = folder + "\\" + entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
            CollectDroppedFolder(path, top, ownRelative + "\\" + entry.cFileName, batch);
            continue;
        }
        CDroppedFile file;
        file.path = path;
        file.folder = folder + "\\";
        file.relativeFolder = ownRelative;
        file.top = top;
        batch.files.push_back(std::move(file));
    } while (FindNextFileA(search.get(), &entry));
    return 1;
}
