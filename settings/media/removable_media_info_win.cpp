/*
 * Reads and publishes the USB copy switch as a nested record of the policy channel. Reading walks
 * the outer records and, inside the USB family, picks out the owner key and the state. Writing
 * builds the same family for the current user, passes it to WriteOneOwnerRecord and then copies
 * the state to the database. A write leaves the object's own owner and state as they were until
 * the next read.
 */
#include "settings/media/removable_media_info.h"

#include <cstring>
#include <vector>

#include "settings/policy/policy_area.h"
#include "settings/policy/policy_channel.h"
#include "settings/regdb/regdb.h"

namespace {

// The only kind of media the table records.
constexpr int32_t kUsbMedia = 1;

} // namespace

void CRemovableMediaInfo::ReadUsbBlockRecord(UserKey& owner, int32_t& state) {
    // Set first, so that a failed channel read leaves the defaults and not the caller's old
    // values.
    owner = EmptyUserKey();
    state = kUsbAllowed;
    std::vector<uint8_t> block;
    if (!CurrentPolicyChannel().Read(block)) return;
    ForEachRecord(block.data(), static_cast<uint16_t>(block.size()),
                  [&](uint16_t type, const uint8_t* value, uint16_t length) {
                      if (type != kUsbBlockFamily.outer) return;
                      ForEachRecord(value, length, [&](uint16_t subType, const uint8_t* sub, uint16_t subLength) {
                          if (subType == kUsbBlockFamily.user && subLength == kUserKeySize) {
                              std::memcpy(owner.data(), sub, kUserKeySize);
                          } else if (subType == kUsbBlockFamily.payload && subLength == 2) {
                              // The state is stored low byte first; a value other than
                              // kUsbCopyBlocked reads as allowed.
                              const uint16_t stored = static_cast<uint16_t>(sub[0] | (sub[1] << 8));
                              state = stored == kUsbCopyBlocked ? kUsbBlocked : kUsbAllowed;
                          }
                      });
                  });
}

int CRemovableMediaInfo::WriteUsbBlockRecord(sqlite3* db, int32_t state) {
    // A state other than kUsbBlocked is published as allowed.
    const uint16_t value = state == kUsbBlocked ? kUsbCopyBlocked : kUsbCopyAllowed;
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    RecordList records;
    if (!AppendFamilyRecord(records, kUsbBlockFamily, CurrentUserKey(), bytes, sizeof bytes)) return 0;
    // Starts as kNoChannel, so an outcome that is never filled in counts as unpublished.
    PolicyWrite outcome = PolicyWrite::kNoChannel;
    const int written = WriteOneOwnerRecord(records, kUsbBlockFamily, &outcome);
    // Nothing was published: the area is empty or there is no channel.
    if (outcome == PolicyWrite::kEmpty || outcome == PolicyWrite::kNoChannel) return 0;
    SaveMediaState(db, state);
    return written;
}

void CRemovableMediaInfo::SaveMediaState(sqlite3* db, int32_t state) {
    if (db == nullptr) return;
    if (!PolicyTablesExistOn(db)) CreatePolicyTablesOn(db);
    int64_t count = 0;
    bool found = false;
    if (QueryLastInt(db, "select count(*) from media_state where media=?;", {kUsbMedia}, count, found) != SQLITE_OK) {
        return;
    }
    // count(*) gives a row even when nothing matches, so the count decides between update and
    // insert.
    if (found && count > 0) {
        ExecSqlRetry(db, "update media_state set state=? where media=?;", {state, kUsbMedia});
    } else {
        ExecSqlRetry(db, "insert into media_state values(?, ?);", {kUsbMedia, state});
    }
}
