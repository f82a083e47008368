// Fuzz target over one slot of the filter side's access log as another process may leave it.
// The first byte picks a tag put before the rest (or none, so the raw bytes are the slot), so
// most inputs reach the parsing behind the tag. The slot is held in a block of exactly its size,
// so a read past it is caught.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "settings/log/shared_log_slot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char16_t kTags[][2] = {{u'B', u'*'}, {u'T', u'*'}, {u'F', u'*'}};
    const size_t choice = data[0] % 4;
    ++data;
    --size;
    const size_t head = choice < 3 ? 4 : 0;
    const size_t bytes = head + size < kSharedLogSlotBytes + 3 ? head + size : kSharedLogSlotBytes + 3;
    std::unique_ptr<uint8_t[]> slot(new uint8_t[bytes == 0 ? 1 : bytes]);
    if (head != 0) {
        for (int i = 0; i < 2; ++i) {
            slot[2 * i] = static_cast<uint8_t>(kTags[choice][i]);
            slot[2 * i + 1] = 0;
        }
    }
    if (bytes > head) std::memcpy(slot.get() + head, data, bytes - head);

    SharedLogSlot report;
    const SlotState state = ParseSharedLogSlot(slot.get(), bytes, report);
    if (state != SlotState::Report) return 0;
    // What a report carries always comes from the slot, in order, with its separators.
    const size_t units = bytes / 2 < kSharedLogSlotUnits ? bytes / 2 : kSharedLogSlotUnits;
    const size_t used = 2 + report.address.size() + 1 + (report.program.empty() && report.file.empty()
                                                             ? 0 : report.program.size() + 1 + report.file.size());
    if (used > units) std::abort();
    if (report.mode < 1 || report.mode > 3) std::abort();
    if (report.address.find(u'?') != std::u16string::npos) std::abort();
    if (report.program.find(u'/') != std::u16string::npos) std::abort();
    if (report.file.find(u'\0') != std::u16string::npos) std::abort();
    return 0;
}
