/*
 * Walks a folder tree depth first and gathers file paths in one shared list, calling itself for
 * each real subfolder. Only a failed first search is reported.
 */
#include "app/watch/folder_files.h"

#include <windows.h>

#include <cstring>

#include "common/handles/unique_handle.h"
#include "settings/text/path_join.h"

bool CollectFilesBelow(const std::string& folder, std::vector<std::string>& files) {
    WIN32_FIND_DATAA entry;
    UniqueFindHandle find(FindFirstFileA(JoinPath(folder, "*.*").c_str(), &entry));
    if (!find) return false;
    do {
        // Following either of these entries would list the same folder or its parent again,
        // without end.
        if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0) continue;
        const std::string path = JoinPath(folder, entry.cFileName);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // A link to a folder above would never end.
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) CollectFilesBelow(path, files);
        } else {
            // Files already gathered stay in the list when a subfolder cannot be listed, since the
            // nested result is not used.
            files.push_back(path);
        }
    } while (FindNextFileA(find.get(), &entry));
    return true;
}
