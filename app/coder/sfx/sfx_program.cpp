/*
 * Patches the stub and fills the trailer's record block purely in memory, with numbers taken apart
 * and put together byte by byte, lowest first, whatever the machine's own byte order.
 */
#include "app/coder/sfx/sfx_program.h"

namespace {

constexpr size_t kLfanewOffset = 60;
constexpr size_t kStampInHeader = 8;  // PE signature (4), Machine (2), NumberOfSections (2)

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool PatchStubStamp(std::vector<uint8_t>& stub) {
    if (stub.size() < kLfanewOffset + 4) return false;
    // Added in 64 bits, so an offset near 4 GB cannot wrap round and pass the check below. An
    // offset of 0xF8 puts the stamp at 0x100.
    const uint64_t stampAt = static_cast<uint64_t>(ReadU32(stub.data() + kLfanewOffset)) + kStampInHeader;
    if (stampAt + 4 > stub.size()) return false;
    const uint64_t stamp = static_cast<uint64_t>(stub.size()) + kPayloadOffsetBase;
    if (stamp > UINT32_MAX) return false;
    for (int i = 0; i < 4; ++i) stub[static_cast<size_t>(stampAt) + i] = static_cast<uint8_t>(stamp >> (8 * i));
    return true;
}

// On failure the block may already hold the name record, so the caller has to drop it. The zero
// byte counts: "a.xnk" makes a record of 6 bytes.
bool BuildTrailerRecords(RecordList& block, const std::string& containerName, uint64_t containerSize) {
    const std::string name = containerName + '\0';
    if (name.size() > RecordList::kMaxSize) return false;
    if (block.Append(kTrailerNameRecord, static_cast<uint16_t>(name.size()), name.data()) == 0) return false;
    uint8_t size[8];
    for (int i = 0; i < 8; ++i) size[i] = static_cast<uint8_t>(containerSize >> (8 * i));
    return block.Append(kTrailerSizeRecord, sizeof size, size) != 0;
}
