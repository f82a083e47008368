#pragma once

#include <sqlite3.h>

#include <cstdint>

#include "settings/paths/file_path_utils.h"
#include "settings/policy/policy_records.h"

// The machine-wide switch that blocks copying to USB media (encrypted files are always allowed).
// It belongs to the first user who saves it: that user's record in the policy channel keeps
// everyone else from changing it. The chosen state is also kept in reg.db's table media_state,
// which nothing reads back.

// The object's and the table's states (the channel record says 0 blocked, 1 allowed).
inline constexpr int32_t kUsbBlocked = 1;
inline constexpr int32_t kUsbAllowed = 2;

class CRemovableMediaInfo : public ack_and_rt_process_info {
public:
    // Owner and state from the channel: the empty key and kUsbAllowed when no record says
    // otherwise. A key sub-record counts only at its exact size, a state only at two bytes.
    void ReadUsbBlockRecord(UserKey& owner, int32_t& state);
    void ReadUsbBlockRecord() { ReadUsbBlockRecord(m_owner, m_state); }
    // Publishes the state for the current user and, unless the area was empty, saves it in
    // media_state (also when another user owns the switch). 1 when the current user's record was
    // written.
    int WriteUsbBlockRecord(sqlite3* db, int32_t state);
    // The media_state row of USB media; creates the policy tables when they are missing.
    // Failures are not reported.
    void SaveMediaState(sqlite3* db, int32_t state);

    const UserKey& UsbOwner() const { return m_owner; }
    int32_t UsbState() const { return m_state; }

private:
    UserKey m_owner{};
    int32_t m_state = kUsbAllowed;
};
