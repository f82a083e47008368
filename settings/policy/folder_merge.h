#pragma once

#include <cstdint>
#include <functional>

#include "settings/policy/policy_channel.h"

// Publication of the current user's secured-folder (30) and work-folder (35) records. Path
// conversions can take a while, so the list is built by the caller and published on a thread of
// its own; the caller does not wait for the channel.

// The merge itself: the records of both families under `key` are replaced by `records`, which go
// first; every other record stays. A publication older than the last one written is dropped; one
// whose block would not fit the area keeps the old block and leaves its number unclaimed, so that
// an older publication that fits is still written.
PolicyWrite MergeFolderRecords(PolicyChannel& channel, const RecordList& records, uint64_t publication,
                               const UserKey& key, bool counted = false);

// Copies `records` to the end of the list and starts MergeSkipPathsThread with the copy on the
// given channel; the thread replaces the records of `key`, the key the records were built with
// (in the background instance the current key changes with each logon handshake). `tooLarge`
// (optional) runs on that thread when the merged block would not fit the area. False (nothing
// published) when the channel is not open or closing, or the thread cannot start.
bool StartFolderMerge(PolicyChannel& channel, const RecordList& records, const UserKey& key,
                      std::function<void()> tooLarge = {});
