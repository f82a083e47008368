#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The background instance's side of the filter's access log: the shared memory
// "Global\KESTROVAN_SHARED_MEM_LOG" (opened, never created) and its drain into the log table.
// Only the log update thread of the background instance drains, so the process-wide mapping and
// the slots have one reader.

inline constexpr char kSharedLogMappingName[] = "Global\\KESTROVAN_SHARED_MEM_LOG";

// Opens and maps the first 2 + `slots` × 4096 bytes once per process; true when mapped.
bool MapSharedLog(size_t slots);
// Slot i of the mapped view (null when nothing is mapped).
uint8_t* GetSharedLogSlot(size_t i);
// Unmaps the view and closes the mapping; the next drain opens it again.
void UnmapSharedLog();

// Copies every tagged slot into the log table as a row of mode 1, 2 or 3 and frees the slot.
// 1 when rows were committed, otherwise 0. The slots are freed only once their rows are
// committed (or, for a slot without "?", once it was looked at), so a database that cannot be
// written loses no report: the next pass takes them again.
int DrainSharedLog();

// Writes the database's local time to "log"/"system_start_time" (removed when it cannot be
// read): the log lists start with the rows logged from then on.
void RecordSystemStartTime();

// Logs a mode-5 row for every allowed program whose executable changed since it was registered.
void CheckUpdatedPrograms();
