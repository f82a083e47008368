#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One file of a drop.
struct CDroppedFile {
    std::string path;
    // The folder that holds the file, with a trailing backslash; for a file of a dropped folder
    // the worker puts the file's output folder here.
    std::string folder;
    // For a file of a dropped folder: the folder's own name and the subfolders down to the file,
    // joined with "\" (its folder inside a self-extractor). Empty for a file dropped by itself.
    std::string relativeFolder;
    // The dropped folder the file was found in; empty for a file dropped by itself.
    std::string top;
};

// One drop, as the window thread accepted it. The worker owns it to its end. What the worker
// needs of the window's state is copied here when the drop is accepted, so a later change of the
// options on the window thread never meets a worker half-way.
struct CDropBatch {
    std::vector<CDroppedFile> files;
    int32_t containers = 0;
    int32_t others = 0;

    // The drop action as the handler read it.
    int32_t share = 0;
    int32_t selfExtractor = 0;
    int32_t interactive = 0;
    std::string decryptedFolder;
    std::string encryptedFolder;
};
