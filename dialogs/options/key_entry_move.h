#pragma once

#include <cstdint>
#include <string>

class CChromletOptions;

// Moves the ten stored key entries when the save-password option changes, values copied as
// stored (still enciphered): on (stored 0, page 1) copies each session-bound entry (plain name +
// `suffix`) to its plain name and leaves the session-bound one for the exit to delete; off
// (stored non-zero, page 0) copies each plain entry to its session-bound name and clears the
// plain one. A missing entry counts as the empty text, or 0 for the two kinds. Nothing moves when
// the option is unchanged or was never stored. Runs before the new option value is written.
void MoveKeyEntriesForSaveOption(CChromletOptions& options, int32_t pageSave, const std::string& suffix);
