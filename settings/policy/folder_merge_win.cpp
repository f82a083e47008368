/*
 * Hands a finished list of folder records to a thread of its own, which merges it into the policy
 * area. StartFolderMerge copies the records into a job, counts an operation on the channel, takes
 * a publication number and starts the thread. The thread then owns the job and ends the operation
 * itself, which keeps the channel from releasing its objects under it.
 */
#include "settings/policy/folder_merge.h"

#include <process.h>

#include <memory>
#include <new>

#include "common/boundary/boundary_guard.h"

namespace {

struct MergeJob {
    PolicyChannel* channel;
    RecordList records;
    uint64_t publication;
    UserKey key;
    std::function<void()> tooLarge;
};

unsigned __stdcall MergeSkipPathsThread(void* param) {
    std::unique_ptr<MergeJob> job(static_cast<MergeJob*>(param));
    const bool merged = GuardBoundaryRun([&job] {
        const PolicyWrite result = MergeFolderRecords(*job->channel, job->records, job->publication, job->key, true);
        // Still counted as under way, so that closing the channel also waits for the report.
        if (result == PolicyWrite::kTooLarge && job->tooLarge) job->tooLarge();
    });
    // The thread's last use of the channel: once the count drops, a waiting Close may release the
    // objects.
    job->channel->EndOperation();
    return merged ? 0 : 1;
}

} // namespace

PolicyWrite MergeFolderRecords(PolicyChannel& channel, const RecordList& records, uint64_t publication,
                               const UserKey& key, bool counted) {
    const MergeRule rule{MergeKind::kPerUser, {kSecuredFolderFamily, kWorkFolderFamily}, true};
    return channel.Write(
        [&](const uint8_t* old, uint16_t length, RecordList& merged) {
            // Two publications may overtake each other on their way to the mutex: the older one
            // must not replace what the newer one wrote.
            if (!channel.MayPublish(publication)) return PolicyChannel::MergeStep::kDecline;
            if (MergeBlock(old, length, records, rule, key, merged) == MergeOutcome::kTooLarge) {
                return PolicyChannel::MergeStep::kTooLarge;
            }
            // With 4 as the last written, a 6 that is too large returns above and leaves 4, so a
            // late 5 still passes MayPublish.
            channel.ClaimPublication(publication);
            return PolicyChannel::MergeStep::kWrite;
        },
        counted);
}

bool StartFolderMerge(PolicyChannel& channel, const RecordList& records, const UserKey& key,
                      std::function<void()> tooLarge) {
    std::unique_ptr<MergeJob> job(new (std::nothrow) MergeJob{&channel, RecordList(), 0, key, std::move(tooLarge)});
    if (!job) return false;
    bool copied = true;
    ForEachRecord(records.Data(), records.Size(), [&](uint16_t type, const uint8_t* value, uint16_t length) {
        if (copied && job->records.Append(type, length, value) == 0) copied = false;
    });
    // A failed copy leaves before anything is counted; after this line a failure must call
    // EndOperation.
    if (!copied || !channel.BeginOperation()) return false;
    job->publication = channel.NextPublication();
    const uintptr_t thread = _beginthreadex(nullptr, 0, &MergeSkipPathsThread, job.get(), 0, nullptr);
    if (thread == 0) {
        channel.EndOperation();
        return false;
    }
    // The running thread may have freed the job already, so only the pointer is given up here.
    job.release();
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return true;
}
