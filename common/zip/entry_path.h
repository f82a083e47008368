#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/zip/bare_name.h"

// Where the self-extractor writes an archive entry, and so which entries it can give back at all.
// The builder stores only what the self-extractor can write; both hold to these rules.

// The self-extractor writes through the narrow file functions, which take paths of MAX_PATH - 1
// bytes at most.
inline constexpr size_t kMaxEntryPathBytes = 259;
// File systems take file and folder names of 255 characters at most; counted in bytes here, so
// a double-byte name is held to the stricter count.
inline constexpr size_t kMaxEntryComponentBytes = 255;
// The shortest folder a user would extract into: a one-letter folder below a drive's root.
inline constexpr char kShortOutputFolder[] = "C:\\x";

// folder + "\" + the components joined with "\" (a folder ending in a separator gets no second
// one; a double-byte character's trail byte 0x5C is none).
std::string JoinUnderFolder(const std::string& folder, const std::vector<std::string>& components);

// The path the self-extractor writes the entry stored as `name` to below `folder`, with its
// checked components (see SplitRelativePath) in `parts`. Empty, and `parts` empty, when nothing
// usable is left of the name, a component is longer than kMaxEntryComponentBytes or the path
// would be longer than kMaxEntryPathBytes.
std::string EntryPathUnder(const std::string& folder, std::string_view name, std::vector<std::string>* parts,
                           LeadByteTest isLead = IsProcessAnsiLeadByte);

// Whether an entry stored as `name` comes back where it was meant to from a self-extractor run
// into a folder as short as kShortOutputFolder: a relative path (no drive, no leading separator)
// that EntryPathUnder places there.
bool IsRestorableEntryName(std::string_view name, LeadByteTest isLead = IsProcessAnsiLeadByte);
