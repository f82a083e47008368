#pragma once

#include <atomic>
#include <memory>

#include "app/drop/dropped_file.h"
#include "app/drop/drop_site.h"

// A self-extractor written outside the self-extractors folder that could not be moved there; the
// row's path says where it is.
inline constexpr char kSelfExtractorNotMovedText[] =
    "The self-extraction file could not be moved into the self-extraction folder.  It stays at this path, and the "
    "files it holds were not deleted.";

// The work of one accepted drop, on a thread of its own: containers are decrypted, other files
// encrypted or packed into one self-extractor, the folder structure of dropped folders is kept
// below the output folders, emptied source folders go when the originals went, and the output
// folder is opened. Failures of single files are reported by the coder; the worker goes on.
// When `stop` is set the worker takes no further file and opens no folder. Always 0.
int DropWorkerThread(std::unique_ptr<CDropBatch> batch, IDropSite& site, const std::atomic<bool>& stop);
