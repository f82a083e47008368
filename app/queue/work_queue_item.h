#pragma once

#include <cstdint>
#include <deque>
#include <string>

// One queued file job of the background encoder: from an Explorer row or a watched folder.
struct WorkQueueItem {
    std::string path;      // the file to encrypt (ANSI)
    std::string driveRoot; // the first three characters of the path, or the watched drive's root
    std::string subDir;    // the row's sub_dir: the folder of the file's entry in a self-extractor
    int32_t originKind = 1;
    int32_t share = 0;         // 1: shareable container (".xnk")
    int32_t fromExplorer = 0;  // 1: an Explorer row goes when the job ends
    int32_t selfExtractor = 0; // 1: collect into the self-extractor ZIP instead
    int32_t compress = 0;
    int32_t deleteOriginal = 0;
    int32_t keepExtension = 0;
    int32_t keepTimes = 0;
    int32_t retryCount = 0; // raised each time the file could not be opened
    // The explorer row's file_name as stored (UTF-8): the row is deleted by it, since a name
    // outside the ANSI code page does not come back from `path`.
    std::string explorerName;
};

// The main window's job queue; guarded by the window's queue mutex. Producers append at the
// back, the encoder takes the front.
using WorkQueue = std::deque<WorkQueueItem>;
