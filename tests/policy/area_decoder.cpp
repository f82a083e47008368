/*
 * Turns policy blocks into lists of typed records and builds such blocks from parts, so tests can
 * compare bytes with an expected layout. DecodeBlock does the reading: DecodeArea strips the
 * leading length and calls it, and Children calls it again on a record's value, one level per
 * call. On the building side, FamilyRecord nests two EncodeRecord results inside a third. The
 * decoders report malformed input as failures of the running test and still return what they could
 * read.
 */
#include "area_decoder.h"

#include <gtest/gtest.h>

namespace {
// The caller must make sure that at + 1 lies inside the buffer.
uint16_t At16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
} // namespace

std::vector<DecodedRecord> DecodeBlock(const std::vector<uint8_t>& block) {
    std::vector<DecodedRecord> records;
    size_t at = 0;
    while (at + 4 <= block.size()) {
        const uint16_t length = At16(block, at);
        // A zero length stops the walk without moving on, so the check after the loop reports
        // these bytes as left over.
        if (length == 0) break;
        EXPECT_GE(length, 4u) << "record at " << at;
        EXPECT_LE(at + length, block.size()) << "record at " << at << " runs past the block";
        // The expectations above record a failure but do not stop the function. Leaving here
        // avoids reading past the block, or moving on by less than a record head.
        if (length < 4 || at + length > block.size()) break;
        DecodedRecord record;
        record.type = At16(block, at + 2);
        record.value.assign(block.begin() + static_cast<std::ptrdiff_t>(at + 4),
                            block.begin() + static_cast<std::ptrdiff_t>(at + length));
        records.push_back(std::move(record));
        at += length;
    }
    EXPECT_EQ(at, block.size()) << "bytes left after the last record";
    return records;
}

std::vector<DecodedRecord> DecodeArea(const std::vector<uint8_t>& area) {
    EXPECT_GE(area.size(), 2u);
    if (area.size() < 2) return {};
    const uint16_t l = At16(area, 0);
    EXPECT_LE(size_t{l} + 2, area.size());
    // Clamped to the bytes present: a stated length of 10 in an area of 8 bytes decodes the 6 that
    // follow the length.
    return DecodeBlock(std::vector<uint8_t>(area.begin() + 2, area.begin() + 2 + std::min<size_t>(l, area.size() - 2)));
}

std::vector<DecodedRecord> DecodedRecord::Children() const { return DecodeBlock(value); }

std::u16string DecodedRecord::Text() const {
    std::u16string text;
    EXPECT_EQ(value.size() % 2, 0u);
    for (size_t i = 0; i + 1 < value.size(); i += 2) text += static_cast<char16_t>(At16(value, i));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), u'\0') << "no terminating NUL";
    if (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
}

uint32_t DecodedRecord::Number() const {
    uint32_t n = 0;
    // The lowest byte comes first, so 07 00 00 00 gives 7. Bytes after the fourth are ignored, and
    // an empty value gives 0.
    for (size_t i = 0; i < value.size() && i < 4; ++i) n |= uint32_t{value[i]} << (8 * i);
    return n;
}

std::vector<uint8_t> Le16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
std::vector<uint8_t> Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

std::vector<uint8_t> EncodeRecord(uint16_t type, const std::vector<uint8_t>& value) {
    // The stored length includes the 4-byte head: a 2-byte value gives 6. The sum has to fit in 16
    // bits.
    return Concat({Le16(static_cast<uint16_t>(value.size() + 4)), Le16(type), value});
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<uint8_t> Utf16z(const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::vector<uint8_t> KeyBytes(const std::string& hex40) {
    std::u16string text(hex40.begin(), hex40.end());
    std::vector<uint8_t> key = Utf16z(text);
    // 40 digits and the NUL take 41 units, which is 82 bytes already; the resize fixes the size
    // for other inputs.
    key.resize(82, 0);
    return key;
}

std::vector<uint8_t> FamilyRecord(uint16_t outer, uint16_t user, uint16_t payload, const std::vector<uint8_t>& key,
                                  const std::vector<uint8_t>& value) {
    return EncodeRecord(outer, Concat({EncodeRecord(user, key), EncodeRecord(payload, value)}));
}

long SwitchValue(const std::vector<DecodedRecord>& area, uint16_t outer, const std::vector<uint8_t>& key) {
    for (const DecodedRecord& record : area) {
        if (record.type != outer) continue;
        const std::vector<DecodedRecord> children = record.Children();
        // The record must hold exactly two children, owner first. The owner is matched by its key
        // bytes and not by its type.
        if (children.size() == 2 && children[0].value == key) return static_cast<long>(children[1].Number());
    }
    return -1;
}
