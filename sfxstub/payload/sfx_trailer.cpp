/*
 * Reads the trailer's position and records out of raw bytes and decides when the copy moves the
 * bar. Integers are put together byte by byte, so neither alignment nor the machine's byte order
 * matters, and each record's length is checked against what remains of the block before its value
 * is read.
 */
#include "sfxstub/payload/sfx_trailer.h"

#include "common/zip/bare_name.h"

namespace {

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

} // namespace

uint32_t PayloadOffsetFromHead(const uint8_t* head, size_t size) {
    if (size < kProgramHeadSize) return 0;
    const uint64_t peOffset = Le32(head + 60);
    const uint64_t stampAt = peOffset + 8;
    // The largest PE offset that passes is 500, as 500 + 8 + 4 = 512; the 64-bit sum cannot wrap
    // for a huge one.
    if (stampAt + 4 > kProgramHeadSize) return 0;
    return Le32(head + stampAt) - kPayloadOffsetBase;
}

bool ParseTrailerRecords(const uint8_t* block, size_t length, SfxPayloadInfo* info) {
    bool haveName = false, haveSize = false;
    SfxPayloadInfo found;
    size_t at = 0;
    while (at < length) {
        if (length - at < 4) return false;
        const uint16_t recordLength = Le16(block + at);
        const uint16_t type = Le16(block + at + 2);
        if (recordLength == 0) break;
        // At least 4 keeps valueLength from wrapping below zero and makes the walk advance.
        if (recordLength < 4 || recordLength > length - at) return false;
        const uint8_t* value = block + at + 4;
        const size_t valueLength = recordLength - 4u;
        if (type == kTrailerNameRecord) {
            if (valueLength == 0 || valueLength > kTrailerNameLimit) return false;
            size_t nul = 0;
            while (nul < valueLength && value[nul] != 0) ++nul;
            if (nul == valueLength) return false;
            found.name = ReduceToBareName(std::string(reinterpret_cast<const char*>(value), nul));
            if (found.name.empty()) return false;
            haveName = true;
        } else if (type == kTrailerSizeRecord) {
            if (valueLength != 8) return false;
            found.size = static_cast<uint64_t>(Le32(value)) | static_cast<uint64_t>(Le32(value + 4)) << 32;
            haveSize = true;
        }
        at += recordLength;
    }
    if (!haveName || !haveSize) return false;
    *info = std::move(found);
    return true;
}

// With 100,000 bytes the step is 5,000: totals 4,096 to 20,480 each move the bar and bring the
// threshold to 25,000, so 24,576 is skipped.
bool PayloadCopyProgress::After(uint64_t total) {
    // Without the cap a size that is no multiple of the chunk would reach a 21st step at its end.
    if (steps_ == 20 || total < threshold_ || total - threshold_ > step_) return false;
    threshold_ += step_;
    ++steps_;
    return true;
}
