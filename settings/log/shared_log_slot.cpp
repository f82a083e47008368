/*
 * Decodes one slot of the shared access log into a mode and three texts, without changing the
 * slot. ParseSharedLogSlot checks the tag first and then cuts at the first "?", the next "/" and
 * the NUL after that. A search that finds nothing returns its end bound, which serves both as the
 * "missing" test and as the end of the last text.
 */
#include "settings/log/shared_log_slot.h"

namespace {

constexpr char16_t kQuestion = u'?';
constexpr char16_t kSlash = u'/';

// Joins the bytes low first, whatever the host's byte order: 0x42, 0x00 gives u'B'.
char16_t UnitAt(const uint8_t* slot, size_t index) {
    return static_cast<char16_t>(slot[2 * index] | (slot[2 * index + 1] << 8));
}

// The first unit equal to `wanted` in [from, end), or `end`.
size_t Find(const uint8_t* slot, size_t from, size_t end, char16_t wanted) {
    for (size_t i = from; i < end; ++i) {
        if (UnitAt(slot, i) == wanted) return i;
    }
    return end;
}

std::u16string Units(const uint8_t* slot, size_t from, size_t end) {
    std::u16string text;
    // Both bounds are unsigned, so a reversed range would make `end - from` wrap to a huge size.
    if (end <= from) return text;
    text.reserve(end - from);
    for (size_t i = from; i < end; ++i) text += UnitAt(slot, i);
    return text;
}

} // namespace

int32_t SharedLogTagMode(uint16_t unit0, uint16_t unit1) {
    if (unit1 != u'*') return 0;
    switch (unit0) {
    case u'B': return kAccessDeniedMode;
    case u'T': return kNetworkCutMode;
    case u'F': return kRegisteredNetworkCutMode;
    default: return 0;
    }
}

const char* SharedLogMessage(int32_t mode) {
    switch (mode) {
    case kAccessDeniedMode: return "file access denied.";
    case kNetworkCutMode:
    case kRegisteredNetworkCutMode: return "The network access disconnected.";
    default: return "";
    }
}

SlotState ParseSharedLogSlot(const uint8_t* slot, size_t bytes, SharedLogSlot& report) {
    if (slot == nullptr) return SlotState::Untagged;
    const size_t units = bytes / 2 < kSharedLogSlotUnits ? bytes / 2 : kSharedLogSlotUnits;
    if (units < 2) return SlotState::Untagged;
    const int32_t mode = SharedLogTagMode(UnitAt(slot, 0), UnitAt(slot, 1));
    if (mode == 0) return SlotState::Untagged;

    // The first "?" anywhere in the slot, the tag's units included (they never are one).
    const size_t question = Find(slot, 0, units, kQuestion);
    if (question == units) return SlotState::Dropped;

    // For "B*a?p/f" the "?" is unit 3 and the "/" unit 5, which gives "a", "p" and "f". Without a
    // "/" the slot still counts as a report.
    SharedLogSlot parsed;
    parsed.mode = mode;
    parsed.address = Units(slot, 2, question);
    const size_t slash = Find(slot, question + 1, units, kSlash);
    if (slash != units) {
        parsed.program = Units(slot, question + 1, slash);
        parsed.file = Units(slot, slash + 1, Find(slot, slash + 1, units, u'\0'));
    }
    report = std::move(parsed);
    return SlotState::Report;
}
