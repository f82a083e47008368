#pragma once

#include <cstdint>
#include <string>

#include "crypto/io/file_stream.h"
#include "crypto/random/crt_rand.h"

// How the coder names what it writes beside a source file, and the checks on the source that do
// not need the file system. Paths are ANSI.

// Extensions of what the coder writes.
inline constexpr char kShareableExtension[] = ".xnk";   // shareable containers
inline constexpr char kContainerExtension[] = ".wlk";   // other containers
inline constexpr char kIntermediateExtension[] = ".qpz"; // intermediate ZIP files
inline constexpr char kPendingSuffix[] = ".tmp";         // a file that replaces another once complete

// The text behind the path's last "\" or "/" (the whole path without one), stepping over
// double-byte characters.
std::string LastPathComponent(const std::string& path);

// A name as the part before its suffix and the suffix: the output is base + suffix, and a
// taken name becomes base + "$" + two letters + suffix.
struct OutputNameParts {
    std::string base;
    std::string suffix;
};

// The source's extension is the text from its last dot, unless that dot lies in a folder name or
// opens the last component (".profile" has none). Without keepExtension the extension is
// replaced by newExtension, with it newExtension follows it.
OutputNameParts SplitOutputName(const std::string& source, const std::string& newExtension, bool keepExtension);

// base + "$" + two letters drawn from a to z and A to Z + suffix.
std::string UniqueNameCandidate(const OutputNameParts& parts, CrtRand& rand);

// Sources up to this many bytes are encrypted; larger ones are refused with -16.
inline constexpr uint64_t kMaxSourceSize = 4000000000ull;
inline bool IsAcceptedSourceSize(uint64_t size) { return size <= kMaxSourceSize; }

// The header's seed word of a file of this size and creation time: a generator of its own is
// seeded with the four 32-bit halves, 100 rounds of ten low bytes of its draws go into SHA-1,
// and the first four digest bytes are read big-endian.
uint32_t ComputeSeedWord(uint64_t size, FileTime creation);

// True when the last component of the path ends in exactly ".qpz" (lower case): the name of an
// intermediate ZIP file. The content test is the caller's.
bool HasIntermediateZipExtension(const std::string& path);
