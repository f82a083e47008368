/*
 * Turns the filter's shared-memory reports into log rows, and also records the start time and logs
 * changed programs. A drain runs in stages: map the view, wait, copy and parse the tagged slots,
 * insert the reports in one transaction, then free the slots. Each early return before the commit
 * leaves the reports in place. The view and its handle are process-wide state, changed under one
 * lock.
 */
#include "dialogs/log_list/access_log_drain.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/handles/unique_handle.h"
#include "settings/exceptions/exception_programs.h"
#include "settings/log/log_modes.h"
#include "settings/log/log_table.h"
#include "settings/log/shared_log_slot.h"
#include "dialogs/log_list/log_options.h"
#include "settings/paths/file_path_utils.h"
#include "settings/regdb/regdb.h"

namespace {

constexpr DWORD kSlotSettleMs = 100;

// The process-wide mapping: owned by the drain's thread; the lock covers a list's destructor
// unmapping it from another thread.
std::mutex g_mappingLock;
HANDLE g_mapping = nullptr;
uint8_t* g_view = nullptr;

// The parsed copy of one slot; `index` leads back to the live slot when it is time to free it.
struct TaggedSlot {
    size_t index;
    SlotState state;
    SharedLogSlot report;
};

// Each UTF-16 unit becomes one wchar_t, which has the same width on Windows, so surrogate pairs
// survive.
std::wstring WideOf(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// Reads unit 0 and 1 once; a slot the filter is writing may change under us.
bool IsTagged(const uint8_t* slot) {
    uint8_t head[4];
    std::memcpy(head, slot, sizeof head);
    // Units are joined low byte first: bytes 0x42, 0x00 give 0x0042.
    return SharedLogTagMode(static_cast<uint16_t>(head[0] | (head[1] << 8)),
                            static_cast<uint16_t>(head[2] | (head[3] << 8))) != 0;
}

// Clears unit 0 alone; the rest of the slot keeps its old bytes.
void FreeSlot(uint8_t* slot) {
    // Unit 0 is 2-byte aligned: one release store, after every read of the slot.
    __atomic_store_n(reinterpret_cast<volatile uint16_t*>(slot), static_cast<uint16_t>(0), __ATOMIC_RELEASE);
}

// When either path is present both are set, an empty one included; with neither, the record keeps
// its initial paths.
bool InsertReport(sqlite3* db, const SharedLogSlot& report) {
    DriverLogRecord record;
    record.SetRemoteAddress(WideOf(report.address).c_str());
    if (!report.program.empty() || !report.file.empty()) {
        record.SetProcessPath(WideOf(report.program).c_str());
        record.SetFilePath(WideOf(report.file).c_str());
    }
    return InsertLogRowUnique(db, SharedLogMessage(report.mode), record.remoteAddress, record.processPath,
                              record.filePath, report.mode);
}

} // namespace

// The two globals are set together or not at all: a failed view closes the handle, so a later call
// starts afresh. `slots` counts only for the call that maps; later calls return at once.
bool MapSharedLog(size_t slots) {
    std::lock_guard<std::mutex> hold(g_mappingLock);
    if (g_mapping != nullptr || g_view != nullptr) return true;
    g_mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kSharedLogMappingName);
    if (g_mapping == nullptr) return false;
    g_view = static_cast<uint8_t*>(
        MapViewOfFile(g_mapping, FILE_MAP_ALL_ACCESS, 0, 0, kSharedLogHeaderBytes + slots * kSharedLogSlotBytes));
    if (g_view == nullptr) {
        CloseHandle(g_mapping);
        g_mapping = nullptr;
        return false;
    }
    return true;
}

// The index is not checked, so it must be below the count given to MapSharedLog. With a 2-byte
// header and 4096-byte slots, slot 3 starts at 2 + 3 × 4096 = 12290.
uint8_t* GetSharedLogSlot(size_t i) {
    std::lock_guard<std::mutex> hold(g_mappingLock);
    return g_view == nullptr ? nullptr : g_view + kSharedLogHeaderBytes + kSharedLogSlotBytes * i;
}

void UnmapSharedLog() {
    std::lock_guard<std::mutex> hold(g_mappingLock);
    if (g_view != nullptr) UnmapViewOfFile(g_view);
    if (g_mapping != nullptr) CloseHandle(g_mapping);
    g_view = nullptr;
    g_mapping = nullptr;
}

int DrainSharedLog() {
    if (!MapSharedLog(kSharedLogSlotCount)) return 0;
    // A slot being written gets time to be completed before it is read.
    Sleep(kSlotSettleMs);

    std::vector<TaggedSlot> tagged;
    std::vector<uint8_t> copy(kSharedLogSlotBytes);
    for (size_t i = 0; i < kSharedLogSlotCount; ++i) {
        uint8_t* slot = GetSharedLogSlot(i);
        if (slot == nullptr || !IsTagged(slot)) continue;
        // Parsing works on a private copy, because the live slot can change between two reads. If
        // the copy turns out untagged, the slot is left alone for a later pass.
        std::memcpy(copy.data(), slot, copy.size());
        TaggedSlot entry{i, SlotState::Untagged, {}};
        entry.state = ParseSharedLogSlot(copy.data(), copy.size(), entry.report);
        if (entry.state != SlotState::Untagged) tagged.push_back(std::move(entry));
    }

    bool anyReport = false;
    for (const TaggedSlot& entry : tagged) anyReport = anyReport || entry.state == SlotState::Report;
    // Without a report the database is not opened at all; tagged slots that hold none are freed
    // here.
    if (!anyReport) {
        for (const TaggedSlot& entry : tagged) FreeSlot(GetSharedLogSlot(entry.index));
        return 0;
    }

    RegDb db;
    if (OpenRegDbShared(db, kRegDbFileName) != SQLITE_OK) {
        if (db) CloseRegDbUnlessShared(db);
        return 0; // the slots stay filled for the next pass
    }
    // An immediate transaction takes SQLite's write lock up front, so a busy database shows here
    // and not halfway through the inserts.
    if (ExecSqlRetry(db.get(), "begin immediate transaction;") != SQLITE_OK) {
        CloseRegDbUnlessShared(db);
        return 0;
    }
    // B reports first, then T, then F, each in slot order. The pass is kept whole or not at all.
    bool inserted = true;
    for (int32_t mode : {kAccessDeniedMode, kNetworkCutMode, kRegisteredNetworkCutMode}) {
        for (const TaggedSlot& entry : tagged) {
            if (inserted && entry.state == SlotState::Report && entry.report.mode == mode) {
                inserted = InsertReport(db.get(), entry.report);
            }
        }
    }
    // A failed commit can leave the transaction open, so the rollback serves both a failed insert
    // and a failed commit.
    if (!inserted || ExecSqlRetry(db.get(), "end transaction;") != SQLITE_OK) {
        ExecSqlRetry(db.get(), "rollback transaction;");
        CloseRegDbUnlessShared(db);
        return 0;
    }
    CloseRegDbUnlessShared(db);
    for (const TaggedSlot& entry : tagged) FreeSlot(GetSharedLogSlot(entry.index));
    return 1;
}

void RecordSystemStartTime() {
    std::string now;
    // A failed query may leave text behind; clearing it makes the failure an empty value.
    if (!QueryLocalNow(now)) now.clear();
    LogOptions options;
    options.WriteText(kOptSystemStartTime, now);
}

// The changed programs are collected before the first insert, and a failed search logs nothing.
void CheckUpdatedPrograms() {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) return;
    CAckProcessMgr programs;
    std::vector<ack_and_rt_process_info> changed;
    if (programs.FindChangedPrograms(db.get(), changed)) {
        for (const ack_and_rt_process_info& program : changed) {
            InsertLogRow(db.get(), kUpdatedProgramText, program.path, kUpdatedProgramMode);
        }
    }
    CloseRegDb(db);
}
