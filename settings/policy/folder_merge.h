#pragma once

#include <cstdint>

#include "settings/policy/policy_channel.h"

// Publication of the current user's secured-folder (30) and work-folder (35) records. Path
// conversions can take a while, so the list is built by the caller and published on a thread of
// its own; the caller does not wait for the channel.

// The merge itself: the current user's records of both families are replaced by `records`, which
// go first; every other record stays. A publication older than the last one written is dropped.
PolicyWrite MergeFolderRecords(PolicyChannel& channel, const RecordList& records, uint64_t publication,
                               const UserKey& key, bool counted = false);

// Copies `records` to the end of the list and starts MergeSkipPathsThread with the copy on the
// given channel. False (nothing published) when the channel is not open or closing, or the thread
// cannot start.
bool StartFolderMerge(PolicyChannel& channel, const RecordList& records);
