/*
 * Walks a folder tree depth first, turning each file into a queue row. The disk path and subDir
 * grow together at each level, while topItem passes down unchanged.
 */
#include "shellext/queue/explorer_queue.h"

#include <windows.h>

#include <cstring>

#include "common/handles/unique_handle.h"

int CollectFolderFiles(const std::string& folder, const std::string& topItem, const std::string& subDir,
                       std::vector<ExplorerRow>& rows) {
    WIN32_FIND_DATAA entry;
    UniqueFindHandle find(FindFirstFileA((folder + "\\*.*").c_str(), &entry));
    if (!find) return 0;
    do {
        // Recursing into "." would list the same folder again without end.
        if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0) continue;
        const std::string path = folder + "\\" + entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The result is ignored: an unlistable subfolder adds no rows and its siblings still
            // follow.
            CollectFolderFiles(path, topItem, subDir + "\\" + entry.cFileName, rows);
        } else {
            rows.push_back({path, std::string(), subDir, topItem});
        }
    } while (FindNextFileA(find.get(), &entry));
    return 1;
}
