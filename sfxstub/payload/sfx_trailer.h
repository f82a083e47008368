#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a self-extractor holds behind its stub (all integers little-endian):
//   stub (S bytes; its PE TimeDateStamp, at e_lfanew + 8, holds S + kPayloadOffsetBase)
//   S       2  L: length of the record block
//   S + 2   L  records (u16 length = value length + 4, u16 type, value); length 0 ends them
//              type 0: the container's file name and a zero byte; type 1: its size, u64
//   S+2+L      the container, byte for byte
// Everything here comes from the file and is checked before it is used.

inline constexpr uint32_t kPayloadOffsetBase = 1293807600u; // 0x4D1DEFF0
inline constexpr size_t kProgramHeadSize = 512;               // what the stub reads of its head
inline constexpr size_t kTrailerNameLimit = 259;              // a record name with its zero byte
inline constexpr uint16_t kTrailerNameRecord = 0;
inline constexpr uint16_t kTrailerSizeRecord = 1;

// The offset T of the trailer from the head of the program file (its first bytes): the
// TimeDateStamp minus kPayloadOffsetBase (32-bit). 0 when fewer than kProgramHeadSize bytes are
// given or e_lfanew and the TimeDateStamp do not lie within them. The PE signature is not
// checked: the stamp is only a number here.
uint32_t PayloadOffsetFromHead(const uint8_t* head, size_t size);

// The container that a record block names.
struct SfxPayloadInfo {
    std::string name;  // reduced to a bare file name
    uint64_t size = 0;
};

// Walks a record block. False when a record runs past the block, is shorter than its head, a
// name is not zero-terminated within kTrailerNameLimit bytes or reduces to no usable file name,
// a size is not exactly 8 bytes, or the name or the size is missing. Other types are skipped.
bool ParseTrailerRecords(const uint8_t* block, size_t length, SfxPayloadInfo* info);

// The progress of the payload copy: step = size / 20; after each chunk, when threshold <= total
// <= threshold + step, one step, and the threshold moves on by step. At most 20 steps, none for
// a container below 81,920 bytes (4,096-byte chunks).
class PayloadCopyProgress {
public:
    explicit PayloadCopyProgress(uint64_t size) : step_(size / 20) {}
    // The total bytes copied so far; true when the bar steps now.
    bool After(uint64_t total);

private:
    uint64_t step_;
    uint64_t threshold_ = 0;
    int steps_ = 0;
};
