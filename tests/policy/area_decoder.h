#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An independent reading of the policy area, written from its layout alone (u16 L, then records
// of u16 length including the 4-byte head, u16 type, value; all little-endian), so the tests
// check the bytes the channel code writes without trusting its own parser.
struct DecodedRecord {
    uint16_t type = 0;
    std::vector<uint8_t> value;
    std::vector<DecodedRecord> Children() const; // the value read as a nested block
    // The value as UTF-16LE text up to its NUL (the NUL must be the last unit).
    std::u16string Text() const;
    uint32_t Number() const; // a 2- or 4-byte little-endian value
};

// Decodes a block; a malformed one (a record running past it) fails the calling test.
std::vector<DecodedRecord> DecodeBlock(const std::vector<uint8_t>& block);
// Decodes an area: L and the block behind it.
std::vector<DecodedRecord> DecodeArea(const std::vector<uint8_t>& area);

// The payload of the first family record of `outer` owned by `key`; -1 when there is none.
long SwitchValue(const std::vector<DecodedRecord>& area, uint16_t outer, const std::vector<uint8_t>& key);

// Builders for fixtures, also written from the layout.
std::vector<uint8_t> EncodeRecord(uint16_t type, const std::vector<uint8_t>& value);
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts);
std::vector<uint8_t> Utf16z(const std::u16string& text);
// The 82-byte key of the given 40 hexadecimal digits.
std::vector<uint8_t> KeyBytes(const std::string& hex40);
// A nested family record {user: key, payload}.
std::vector<uint8_t> FamilyRecord(uint16_t outer, uint16_t user, uint16_t payload, const std::vector<uint8_t>& key,
                                  const std::vector<uint8_t>& value);
std::vector<uint8_t> Le16(uint16_t v);
std::vector<uint8_t> Le32(uint32_t v);

// SHA-1 of "Bob", the key of the user Bob.
inline constexpr char kBobKeyHex[] = "da6645f6e22bf5f75974dc7eed5fcd6160d6b51e";
