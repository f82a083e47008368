#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Settings kept in reg.db as a small registry: a company has software, software has sections,
// a section has entries and an entry has at most one text value. Names and values are ANSI texts
// here and UTF-8 in the file. Reads and writes join the shared transaction on its owner thread;
// every other call works on a connection of its own. Absence and failure alike give false.

// The stored value; false (value emptied) when the path or the value is missing or the value is
// empty.
bool ReadRegValue(const std::string& company, const std::string& software, const std::string& section,
                  const std::string& entry, std::string& value);
// The stored value, also an empty one, into a buffer of bufferSize bytes: a longer value is cut
// at a character boundary. False with the buffer emptied when the path or the value is missing.
bool ReadRegValueToBuffer(const std::string& company, const std::string& software,
                          const std::string& section, const std::string& entry, char* buffer,
                          size_t bufferSize);
// Stores the value, creating the section and entry when missing; an empty text removes an existing
// value (and stores an empty one where there was none).
bool WriteRegValue(const std::string& company, const std::string& software, const std::string& section,
                   const std::string& entry, const std::string& value);
// The value read as a decimal number: true when the value exists; a value that does not start with
// a number leaves `value` as the caller set it. False with value 0 when the value is missing.
bool ReadRegInt(const std::string& company, const std::string& software, const std::string& section,
                const std::string& entry, int32_t& value);
void WriteRegInt(const std::string& company, const std::string& software, const std::string& section,
                 const std::string& entry, int32_t value);

// The fixed rows the user instance makes sure of at start-up; true when the row exists afterwards
// (also when another process has just inserted it).
bool EnsureCompanyRow(const std::string& company);
bool EnsureSoftwareRow(const std::string& company, const std::string& software);

// The leading decimal number of a text as "%d" reads it (leading white space, an optional sign);
// numbers beyond the 32-bit range saturate. False when the text does not start with a number.
bool ParseLeadingInt(const char* text, int32_t& value);
