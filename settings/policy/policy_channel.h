#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "settings/policy/policy_area.h"

// The policy channel: the shared area through which the suite tells the filter side what to
// enforce. The filter side (nalbo) creates its three named objects; the suite only opens them.
// Every reader holds the named mutex for its whole copy and every writer for its whole read,
// merge and write-back; each resets the channel event at its start and sets it at its end. The
// named mutex is the only lock on the area, between processes and between this process's
// threads alike.

struct PolicyChannelNames {
    std::string event;
    std::string mutex;
    std::string mapping;
};
// The names the filter side creates.
PolicyChannelNames DefaultPolicyChannelNames();
// The same names followed by `suffix`: a private channel (tests, several channels side by side).
PolicyChannelNames SuffixedPolicyChannelNames(const std::string& suffix);

inline constexpr DWORD kPolicyOpenRetryMs = 100;
// How long closing waits for reads, writes and folder merges still under way.
inline constexpr DWORD kPolicyCloseWaitMs = 5000;

enum class PolicyWrite {
    kWritten,   // the merged block is in the area
    kEmpty,     // the area was empty: nothing written
    kDeclined,  // the merge chose to write nothing (the old block stays)
    kTooLarge,  // the merged block would pass 65,535 bytes: the old block stays
    kNoChannel, // not open, closing, or the mutex wait failed
};

class PolicyChannel {
public:
    explicit PolicyChannel(PolicyChannelNames names = DefaultPolicyChannelNames());
    // Closes and waits for every operation still under way.
    ~PolicyChannel();
    PolicyChannel(const PolicyChannel&) = delete;
    PolicyChannel& operator=(const PolicyChannel&) = delete;

    // Opens the three objects and maps the view; waits in 100 ms steps, without limit, until the
    // filter side has created them.
    void Open();
    // One attempt; true when the channel is open.
    bool TryOpen();
    // No operation starts afterwards; waits up to `waitMs` for those under way (folder merges
    // included), then releases the objects. Objects still in use after the wait are left to the
    // end of the process.
    void Close(DWORD waitMs = kPolicyCloseWaitMs);
    bool IsOpen() const;

    // True when someone else holds the mutex at this moment.
    bool IsBusy();

    // The read protocol: a private copy of the record block; false when the area is empty or the
    // channel cannot be used.
    bool Read(std::vector<uint8_t>& block);

    // The write protocol. `merge` runs while the mutex is held, over a copy of the old block, and
    // fills the new one; it returns what to do.
    enum class MergeStep { kWrite, kDecline, kTooLarge };
    using Merge = std::function<MergeStep(const uint8_t* oldBlock, uint16_t oldLength, RecordList& merged)>;
    // `counted`: the caller already holds an operation (BeginOperation), as a folder merge does.
    PolicyWrite Write(const Merge& merge, bool counted = false);

    // Folder publications are numbered when they are handed over; a merge whose number is below
    // the last one written is older than what the area holds and writes nothing.
    uint64_t NextPublication() { return ++publications_; }
    // Called under the mutex: true when publication `number` is not older than the last one
    // written. Claiming it (once its block is known to fit) makes it the last written.
    bool MayPublish(uint64_t number) const { return number >= lastPublished_; }
    void ClaimPublication(uint64_t number) { lastPublished_ = number; }

    // Keeps the channel from closing while an operation (a merge thread) is under way. False when
    // the channel is closing or closed.
    bool BeginOperation();
    void EndOperation();

private:
    class Lock;
    void ReleaseObjects();

    PolicyChannelNames names_;
    HANDLE event_ = nullptr;
    HANDLE mutex_ = nullptr;
    HANDLE mapping_ = nullptr;
    uint8_t* view_ = nullptr;

    mutable std::mutex stateLock_; // guards open_, closing_, closed_ and active_
    std::condition_variable idle_;
    bool open_ = false;
    bool closing_ = false; // no operation starts
    bool closed_ = false;  // no operation touches the area
    int active_ = 0;

    std::atomic<uint64_t> publications_{0};
    uint64_t lastPublished_ = 0; // under the named mutex
};

// The process's channel: the one the program opens at start and closes at shutdown. A test may
// install its own (not owned); nullptr restores the process's.
PolicyChannel& CurrentPolicyChannel();
PolicyChannel* SetPolicyChannel(PolicyChannel* channel);

void OpenPolicyChannel();
void ClosePolicyChannel();
bool IsPolicyChannelBusy();
const char* PolicyChannelBusyText();

// The current user's key: SHA-1 of the user name, or for the background instance (SYSTEM) of the
// id the relay service stored for the logged-on user; 82 zero bytes when that cannot be read.
inline constexpr char kUserIdKey[] = "SOFTWARE\\Kestrovan\\zQK_id";
UserKey CurrentUserKey();
void UserIdHash(uint8_t key[kUserKeySize]);
// The key rule for a given account name, reading the id from HKLM\<idKey> (32-bit view).
UserKey UserKeyForAccount(const std::string& userName, const char* idKey);

// The family writers' two protocols on the current channel with the current user's key. Both
// answer 1 when the current user's records were written, 0 otherwise (empty area, another owner,
// a block that would be too large, no channel). `outcome` (optional) receives what became of the
// area.
int WritePerUserRecords(const RecordList& records, const PolicyFamily& family, PolicyWrite* outcome = nullptr);
int WriteOneOwnerRecord(const RecordList& records, const PolicyFamily& family, PolicyWrite* outcome = nullptr);
