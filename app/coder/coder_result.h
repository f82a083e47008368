#pragma once

#include <cstddef>
#include <string>

// Results of file operations (0 success, a negative code one failure) and how a failure reaches
// the error log.

using CoderResult = int;

// The codes the coder itself produces (the codec's own are documented with it).
namespace coder_code {
inline constexpr CoderResult kNoPath = -1;            // also: the original kept (interactive road)
inline constexpr CoderResult kCannotOpen = -2;        // also: an unpacked entry could not be written
inline constexpr CoderResult kOriginalKept = -3;      // queue road
inline constexpr CoderResult kEmptySource = -8;
inline constexpr CoderResult kNoEncryptionKey = -10;
inline constexpr CoderResult kCannotWrite = -15;
inline constexpr CoderResult kTooLarge = -16;
inline constexpr CoderResult kSelfExtractorFailed = -24;
inline constexpr CoderResult kZipFailed = -27;
inline constexpr CoderResult kZipMissing = -28;
inline constexpr CoderResult kZipUnopened = -29;
inline constexpr CoderResult kEntryExists = -31;
inline constexpr CoderResult kNotZip = -32;
inline constexpr CoderResult kNotReadToEnd = -33;
inline constexpr CoderResult kOutputExists = -35;
inline constexpr CoderResult kCannotCreate = -36;
inline constexpr CoderResult kNoDecryptionKey = -37;
}  // namespace coder_code

// Every message fits this buffer, the codec's own failure texts included.
inline constexpr size_t kCoderMessageSize = 520;

// The message of a failure code. -22 carries the codec's own failure text, passed in
// `codecText`; a code without a text of its own gets the unclassified text with its number.
// Empty for 0 and positive codes, which are not failures.
std::string CoderResultMessage(int code, const std::string& codecText);

// Writes the message of a failure code with the path of the file concerned to the error log
// (mode 0), which also tells the user instance that a row arrived. Nothing for 0 and positive
// codes. A failed insert is not reported further.
void ReportCoderResult(int code, const std::string& path, const std::string& codecText);
