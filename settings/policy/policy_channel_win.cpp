/*
 * Connects to the filter side's event, mutex and mapping, and runs reads and writes of the shared
 * area under that mutex. Read and Write build a Lock, which counts the operation in active_ unless
 * the caller already has, waits for the mutex and undoes its steps when it goes out of scope.
 * Close refuses new operations and waits for active_ to reach 0. The free functions send their
 * work to the installed channel, or else the process's own, and derive the user key that marks
 * whose records are whose.
 */
#include "settings/policy/policy_channel.h"

#include <chrono>
#include <cstring>

#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "settings/folder/account.h"

PolicyChannelNames DefaultPolicyChannelNames() {
    return {KESTROVAN_SKIP_PATH_EVENT, KESTROVAN_SKIP_PATH_MUTEX, KESTROVAN_SHARED_MEM_SKIP_PATH};
}

PolicyChannelNames SuffixedPolicyChannelNames(const std::string& suffix) {
    PolicyChannelNames names = DefaultPolicyChannelNames();
    names.event += suffix;
    names.mutex += suffix;
    names.mapping += suffix;
    return names;
}

PolicyChannel::PolicyChannel(PolicyChannelNames names) : names_(std::move(names)) {}

// Waits without a bound, since a thread still counted would otherwise use a destroyed object.
// After an earlier Close that timed out, open_ is still true, so this one waits again and
// releases.
PolicyChannel::~PolicyChannel() { Close(INFINITE); }

bool PolicyChannel::TryOpen() {
    std::lock_guard<std::mutex> guard(stateLock_);
    if (open_) return true;
    UniqueHandle event(OpenEventA(EVENT_MODIFY_STATE, FALSE, names_.event.c_str()));
    UniqueHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, names_.mutex.c_str()));
    UniqueHandle mapping(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, names_.mapping.c_str()));
    // The members are set only once all steps have worked, so a failed attempt leaves the channel
    // as it was and can be repeated.
    if (!event || !mutex || !mapping) return false;
    void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kPolicyViewSize);
    if (view == nullptr) return false;
    event_ = event.release();
    mutex_ = mutex.release();
    mapping_ = mapping.release();
    view_ = static_cast<uint8_t*>(view);
    open_ = true;
    closing_ = false;
    closed_ = false;
    return true;
}

void PolicyChannel::Open() {
    while (!TryOpen()) Sleep(kPolicyOpenRetryMs);
}

bool PolicyChannel::IsOpen() const {
    std::lock_guard<std::mutex> guard(stateLock_);
    return open_ && !closing_;
}

void PolicyChannel::ReleaseObjects() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
    for (HANDLE* h : {&event_, &mutex_, &mapping_}) {
        if (*h != nullptr) CloseHandle(*h);
        *h = nullptr;
    }
    view_ = nullptr;
}

void PolicyChannel::Close(DWORD waitMs) {
    std::unique_lock<std::mutex> guard(stateLock_);
    if (!open_) return;
    closing_ = true;
    const auto idle = [this] { return active_ == 0; };
    // The wait gives up stateLock_, so EndOperation can get in. INFINITE has a branch of its own
    // because as a number of milliseconds it would be a bound of about 49 days.
    const bool drained = waitMs == INFINITE ? (idle_.wait(guard, idle), true)
                                            : idle_.wait_for(guard, std::chrono::milliseconds(waitMs), idle);
    // Set after the wait, so a merge counted before closing can still write during it.
    closed_ = true;
    // An operation still waiting for the mutex after the bound keeps the objects alive: they go
    // with the process, and that operation finds the channel closed and writes nothing.
    if (!drained) return;
    ReleaseObjects();
    open_ = false;
}

bool PolicyChannel::BeginOperation() {
    std::lock_guard<std::mutex> guard(stateLock_);
    // Test and count happen under one lock, so Close either sees this operation or has already
    // refused it.
    if (!open_ || closing_) return false;
    ++active_;
    return true;
}

void PolicyChannel::EndOperation() {
    std::lock_guard<std::mutex> guard(stateLock_);
    if (--active_ == 0) idle_.notify_all();
}

// Holds the named mutex for one read or write: resets the event first, releases the mutex and
// sets the event at the end. Usable only when the wait gave the mutex (also when its previous
// owner ended without releasing it) and the channel has not been closed meanwhile. An operation
// handed over before closing began (a folder merge) is already counted and may still finish
// within the closing wait.
class PolicyChannel::Lock {
public:
    Lock(PolicyChannel& channel, bool counted) : channel_(channel) {
        if (!counted) {
            if (!channel_.BeginOperation()) return;
            ownsCount_ = true;
        }
        // Marked before the wait, so the event is set again even if the wait fails.
        entered_ = true;
        ResetEvent(channel_.event_);
        const DWORD wait = WaitForSingleObject(channel_.mutex_, INFINITE);
        held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        if (held_) {
            // closed_ is read only now because the wait may outlast Close's bound. Nothing here
            // waits for the named mutex with stateLock_ held, so taking them in this order cannot
            // deadlock.
            std::lock_guard<std::mutex> guard(channel_.stateLock_);
            usable_ = !channel_.closed_;
        }
    }
    // The count goes last: dropping it first would let Close shut the handles that the two steps
    // before it use.
    ~Lock() {
        if (held_) ReleaseMutex(channel_.mutex_);
        if (entered_) SetEvent(channel_.event_);
        if (ownsCount_) channel_.EndOperation();
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool usable() const { return usable_; }

private:
    PolicyChannel& channel_;
    bool ownsCount_ = false;
    bool entered_ = false;
    bool held_ = false;
    bool usable_ = false;
};

// A zero wait tests the mutex without blocking, and a mutex obtained that way is given back at
// once. A thread that already holds it would get it again and read as not busy.
bool PolicyChannel::IsBusy() {
    if (!BeginOperation()) return false;
    const DWORD wait = WaitForSingleObject(mutex_, 0);
    const bool busy = wait == WAIT_TIMEOUT;
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ReleaseMutex(mutex_);
    EndOperation();
    return busy;
}

bool PolicyChannel::Read(std::vector<uint8_t>& block) {
    block.clear();
    Lock lock(*this, false);
    if (!lock.usable()) return false;
    const uint8_t* bytes = nullptr;
    uint16_t length = 0;
    if (!AreaBlock(view_, kPolicyViewSize, &bytes, &length)) return false;
    block.assign(bytes, bytes + length);
    return true;
}

PolicyWrite PolicyChannel::Write(const Merge& merge, bool counted) {
    // Held until the function returns, so the block that merge saw is the block being replaced,
    // and each return below releases the mutex.
    Lock lock(*this, counted);
    if (!lock.usable()) return PolicyWrite::kNoChannel;
    const uint8_t* bytes = nullptr;
    uint16_t length = 0;
    if (!AreaBlock(view_, kPolicyViewSize, &bytes, &length)) return PolicyWrite::kEmpty;
    const std::vector<uint8_t> old(bytes, bytes + length);
    RecordList merged;
    switch (merge(old.data(), length, merged)) {
    case MergeStep::kDecline:
        return PolicyWrite::kDeclined;
    case MergeStep::kTooLarge:
        return PolicyWrite::kTooLarge;
    case MergeStep::kWrite:
        break;
    }
    // A list's size is a uint16_t, so at most 65,535 bytes plus the 2-byte length go into a view
    // of 163,840 and the store fits.
    StoreAreaBlock(view_, kPolicyViewSize, merged.Data(), merged.Size());
    return PolicyWrite::kWritten;
}

namespace {

std::atomic<PolicyChannel*> g_installed{nullptr};

PolicyChannel& ProcessChannel() {
    // Never destroyed: merge threads may still hold it while the process ends.
    static PolicyChannel* channel = new PolicyChannel();
    return *channel;
}

constexpr char kBusyText[] = "The file system is busy.  Please wait for a moment and try again.";
constexpr char kSystemAccount[] = "SYSTEM";
constexpr size_t kUserNameLimit = 256;
constexpr DWORD kUserIdCapacity = 256;

// Compares without regard to ASCII case: "System" matches, while "SYSTEM1" fails on its length of
// 7 against 6.
bool IsSystemName(const std::string& name) {
    if (name.size() != sizeof kSystemAccount - 1) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kSystemAccount[i]) return false;
    }
    return true;
}

// Hashes the bytes before the first NUL, the NUL left out, and at most `limit` of them: a 300-byte
// name counts by its first 256.
UserKey KeyOfText(const char* text, size_t limit) {
    size_t length = 0;
    while (length < limit && text[length] != '\0') ++length;
    return UserKeyFromMaterial(reinterpret_cast<const uint8_t*>(text), length);
}

} // namespace

PolicyChannel& CurrentPolicyChannel() {
    PolicyChannel* installed = g_installed.load();
    return installed != nullptr ? *installed : ProcessChannel();
}

PolicyChannel* SetPolicyChannel(PolicyChannel* channel) { return g_installed.exchange(channel); }

void OpenPolicyChannel() { CurrentPolicyChannel().Open(); }
void ClosePolicyChannel() { CurrentPolicyChannel().Close(); }
bool IsPolicyChannelBusy() { return CurrentPolicyChannel().IsBusy(); }
const char* PolicyChannelBusyText() { return kBusyText; }

UserKey UserKeyForAccount(const std::string& userName, const char* idKey) {
    if (!IsSystemName(userName)) return KeyOfText(userName.c_str(), kUserNameLimit);
    UniqueRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, idKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.put()) != ERROR_SUCCESS) {
        return EmptyUserKey();
    }
    // The byte beyond what the query may fill stays zero, so an id stored without its NUL still
    // ends. A value over 256 bytes fails the query and gives the empty key.
    char id[kUserIdCapacity + 1] = {};
    DWORD size = kUserIdCapacity;
    if (RegQueryValueExA(key.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(id), &size) != ERROR_SUCCESS) {
        return EmptyUserKey();
    }
    return KeyOfText(id, size < kUserIdCapacity ? size : kUserIdCapacity);
}

UserKey CurrentUserKey() {
    // The process's account as decided at its start: a background thread that acts as a session's
    // user still publishes under the key of the announced id.
    return UserKeyForAccount(IsSystemAccount() ? std::string(kSystemAccount) : RunningUserName(), kUserIdKey);
}

void UserIdHash(uint8_t key[kUserKeySize]) {
    const UserKey current = CurrentUserKey();
    std::memcpy(key, current.data(), kUserKeySize);
}

namespace {

int WriteWithRule(const RecordList& records, const MergeRule& rule, PolicyWrite* outcome = nullptr) {
    // Worked out before the mutex is taken, so other users of the area do not wait on a registry
    // read.
    const UserKey key = CurrentUserKey();
    bool ownedByOther = false;
    const PolicyWrite result = CurrentPolicyChannel().Write(
        [&](const uint8_t* old, uint16_t length, RecordList& merged) {
            switch (MergeBlock(old, length, records, rule, key, merged)) {
            case MergeOutcome::kTooLarge:
                return PolicyChannel::MergeStep::kTooLarge;
            case MergeOutcome::kOwnedByOther:
                // The block is still written, without the current user's old record of the family,
                // so kWritten alone would not show that the new record was left out.
                ownedByOther = true;
                break;
            case MergeOutcome::kWritten:
                break;
            }
            return PolicyChannel::MergeStep::kWrite;
        });
    if (outcome != nullptr) *outcome = result;
    return result == PolicyWrite::kWritten && !ownedByOther ? 1 : 0;
}

} // namespace

// The false keeps other records with invalid keys in place, unlike the folder merge, which drops
// them from its families.
int WritePerUserRecords(const RecordList& records, const PolicyFamily& family, PolicyWrite* outcome) {
    return WriteWithRule(records, MergeRule{MergeKind::kPerUser, {family}, false}, outcome);
}

int WriteOneOwnerRecord(const RecordList& records, const PolicyFamily& family, PolicyWrite* outcome) {
    return WriteWithRule(records, MergeRule{MergeKind::kOneOwner, {family}, false}, outcome);
}
