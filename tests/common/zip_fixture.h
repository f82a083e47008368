#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/noise_bytes.h"

// ZIP archives for the tests, written with minizip's writer: each entry as given (name bytes
// untouched, so hostile names can be written), stored or deflated.
struct ZipFixtureEntry {
    std::string name;
    std::vector<uint8_t> data;
    bool deflate = true;
    uint32_t dosDateTime = 0x5A8E6C21; // 2025-04-14 13:33:02 local time
    uint32_t externalAttributes = 0x20;
    uint16_t versionMadeBy = 0x0014;   // MS-DOS host
    bool utf8Name = false;
};

// The archive's bytes; empty when minizip refused (the test then fails on its own check).
std::vector<uint8_t> BuildZip(const std::vector<ZipFixtureEntry>& entries);

// Offsets inside a built archive, for damaging it on purpose.
size_t CentralDirectoryOffset(const std::vector<uint8_t>& zip); // first central record
size_t LocalDataOffset(const std::vector<uint8_t>& zip, size_t index); // entry data

// The archive of "first.txt" and "second.txt" with one 16-bit field set to 0xFFFF: the end
// record's entry counts, or the first central record's name or extra-field length.
enum class MaxedField { EntryCount, NameLength, ExtraLength };
std::vector<uint8_t> ZipWithMaxedField(MaxedField field);
