#pragma once

#include <string>

#include "app/drop/dropped_file.h"

// Appends every file below `folder` to the batch, walking its subfolders in the order the file
// system gives them, deepest first where they come. `top` is the dropped folder; `relative` the
// folder's path inside it (empty for the dropped folder itself). 1 when the folder could be
// listed, else 0. Linked folders (reparse points) are not entered: a link back up the tree would
// otherwise be walked without end.
int CollectDroppedFolder(const std::string& folder, const std::string& top, const std::string& relative,
                         CDropBatch& batch);

// The folder's own name: the text after the last backslash of its path.
std::string DroppedFolderName(const std::string& folder);
