#pragma once

// Self-extractors for the tests, put together and taken apart straight from the file layout:
//   stub (S bytes, its PE TimeDateStamp at e_lfanew + 8 patched to S + 1293807600)
//   u16 L, L bytes of records (u16 length = value length + 4, u16 type, value;
//   type 0 the container's file name and a zero byte, type 1 its size as u64), the container.

#include <cstdint>
#include <string>
#include <vector>

namespace sfx_test {

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kStampBase = 1293807600u;

// One record of the block, as written.
struct Record {
    uint16_t type;
    Bytes value;
};

// The record block of a container of that name and size.
std::vector<Record> StandardRecords(const std::string& containerName, uint64_t containerSize);

// stub + L + records + container; the stub's stamp patched to S + kStampBase.
Bytes Assemble(const Bytes& stub, const std::vector<Record>& records, const Bytes& container);
Bytes Assemble(const Bytes& stub, const std::string& containerName, const Bytes& container);

// A self-extractor taken apart. `ok` is false when the bytes do not follow the layout (then
// `why` says where).
struct Parts {
    bool ok = false;
    std::string why;
    uint32_t eLfanew = 0;
    uint32_t stamp = 0;      // the TimeDateStamp as found
    uint64_t stubSize = 0;   // stamp - kStampBase
    uint16_t blockLength = 0;
    std::vector<Record> records;
    Bytes container;         // what follows the block
};
Parts TakeApart(const Bytes& file);

// The stub's bytes with its stamp at e_lfanew + 8 read or changed.
uint32_t ReadStamp(const Bytes& stub);
void WriteStamp(Bytes& stub, uint32_t stamp);

} // namespace sfx_test
