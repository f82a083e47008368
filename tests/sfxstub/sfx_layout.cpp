/*
 * Builds and dissects self-extractor images in memory. An image is the stub, a 16-bit block
 * length, the block of typed records and then the container, all numbers little-endian. The stub's
 * size is hidden in the PE header's time stamp as an offset from kStampBase, which is how
 * TakeApart finds where the stub ends. Assemble and TakeApart are inverses, so a change to the
 * layout has to be made in both.
 */
#include "tests/sfxstub/sfx_layout.h"

namespace sfx_test {

namespace {

// Does no bounds check: the caller makes sure that at + 3 lies inside the bytes.
uint32_t Le32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(b[at + 3]) << 24;
}

void PutLe(Bytes& b, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

// Offset 60 of the DOS header holds the position of the PE header, and the time stamp lies 8 bytes
// into that.
uint32_t ReadStamp(const Bytes& stub) { return Le32(stub, Le32(stub, 60) + 8); }

void WriteStamp(Bytes& stub, uint32_t stamp) {
    const size_t at = Le32(stub, 60) + 8;
    for (int i = 0; i < 4; ++i) stub[at + i] = static_cast<uint8_t>(stamp >> (8 * i));
}

// Type 0 is the container's name with a closing zero byte, type 1 its size in 8 bytes.
std::vector<Record> StandardRecords(const std::string& containerName, uint64_t containerSize) {
    Record name{0, Bytes(containerName.begin(), containerName.end())};
    name.value.push_back(0);
    Record size{1, {}};
    PutLe(size.value, containerSize, 8);
    return {name, size};
}

Bytes Assemble(const Bytes& stub, const std::vector<Record>& records, const Bytes& container) {
    Bytes out = stub;
    WriteStamp(out, static_cast<uint32_t>(stub.size()) + kStampBase);
    Bytes block;
    for (const Record& r : records) {
        // The length counts the 4 header bytes too: a.zip with its zero is 6 bytes, so 10 is
        // written. Lengths are 16-bit, so a record and the whole block must each stay below 65536
        // bytes.
        PutLe(block, r.value.size() + 4, 2);
        PutLe(block, r.type, 2);
        block.insert(block.end(), r.value.begin(), r.value.end());
    }
    PutLe(out, block.size(), 2);
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), container.begin(), container.end());
    return out;
}

Bytes Assemble(const Bytes& stub, const std::string& containerName, const Bytes& container) {
    return Assemble(stub, StandardRecords(containerName, container.size()), container);
}

// Stops at the first inconsistency and puts the reason in why; fields read up to then stay filled
// in.
Parts TakeApart(const Bytes& file) {
    Parts p;
    if (file.size() < 64) {
        p.why = "no DOS header";
        return p;
    }
    p.eLfanew = Le32(file, 60);
    // The sum is made in 64 bits so that a huge offset cannot wrap round and pass. The 12 bytes
    // reach to the end of the stamp.
    if (uint64_t{p.eLfanew} + 12 > file.size() || file[p.eLfanew] != 'P' || file[p.eLfanew + 1] != 'E') {
        p.why = "no PE header at e_lfanew";
        return p;
    }
    p.stamp = Le32(file, p.eLfanew + 8);
    p.stubSize = static_cast<uint32_t>(p.stamp - kStampBase);
    if (p.stubSize + 2 > file.size()) {
        p.why = "the stamp points past the file";
        return p;
    }
    const size_t s = static_cast<size_t>(p.stubSize);
    p.blockLength = static_cast<uint16_t>(file[s] | file[s + 1] << 8);
    if (s + 2 + p.blockLength > file.size()) {
        p.why = "the record block runs past the file";
        return p;
    }
    for (size_t at = s + 2; at < s + 2 + p.blockLength;) {
        const uint16_t length = static_cast<uint16_t>(file[at] | file[at + 1] << 8);
        const uint16_t type = static_cast<uint16_t>(file[at + 2] | file[at + 3] << 8);
        // A length below 4 could not cover its own header, and 0 would keep the loop at the same
        // place for ever.
        if (length < 4 || at + length > s + 2 + p.blockLength) {
            p.why = "a record runs past the block";
            return p;
        }
        p.records.push_back({type, Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                         file.begin() + static_cast<std::ptrdiff_t>(at + length))});
        at += length;
    }
    p.container.assign(file.begin() + static_cast<std::ptrdiff_t>(s + 2 + p.blockLength), file.end());
    p.ok = true;
    return p;
}

} // namespace sfx_test
