#pragma once

#include <atomic>
#include <memory>

#include "app/drop/dropped_file.h"
#include "app/drop/drop_site.h"

// The work of one accepted drop, on a thread of its own: containers are decrypted, other files
// encrypted or packed into one self-extractor, the folder structure of dropped folders is kept
// below the output folders, emptied source folders go when the originals went, and the output
// folder is opened. Failures of single files are reported by the coder; the worker goes on.
// When `stop` is set the worker takes no further file and opens no folder. Always 0.
int DropWorkerThread(std::unique_ptr<CDropBatch> batch, IDropSite& site, const std::atomic<bool>& stop);
