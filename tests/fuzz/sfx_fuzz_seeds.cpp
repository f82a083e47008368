// Writes the seeds of sfx_fuzz into a folder: record blocks, program heads and ZIP archives, each
// behind the byte that chooses its reader.
//   sfx_fuzz_seeds <folder>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/zip_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low `width` bytes of the value, lowest byte first: Put(b, 12, 2) adds 0C 00.
void Put(Bytes& b, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Builds two records, each a 2-byte length, a 2-byte type and the value. The length counts its own
// 4-byte header: the 15 characters of "Holiday.qpz.xnk" plus a NUL give 20, and the 8-byte size
// gives 12.
Bytes Records(const std::string& name, uint64_t size) {
    Bytes b{0};
    Put(b, name.size() + 5, 2);
    Put(b, 0, 2);
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    Put(b, 12, 2);
    Put(b, 1, 2);
    Put(b, size, 8);
    return b;
}

// The chooser byte takes index 0, so every offset into the 512-byte head is shifted by one. The
// value 0x80 at offset 60 points to the PE header, whose time stamp lies 8 bytes in.
Bytes Head() {
    Bytes b(513, 0);
    b[0] = 1;
    b[1] = 'M';
    b[2] = 'Z';
    b[1 + 60] = 0x80;
    const uint32_t stamp = 200000 + 1293807600u;
    for (int i = 0; i < 4; ++i) b[1 + 0x80 + 8 + i] = static_cast<uint8_t>(stamp >> (8 * i));
    return b;
}

Bytes Zip(const std::vector<ZipFixtureEntry>& entries) {
    Bytes b{2};
    const Bytes zip = BuildZip(entries);
    b.insert(b.end(), zip.begin(), zip.end());
    return b;
}

bool Write(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first so that the file is closed even after a short write; a failed close also
    // counts as failure.
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    std::filesystem::create_directories(folder);
    const std::vector<Bytes> seeds = {
        Records("Holiday.qpz.xnk", 123456),
        Records("..\\..\\x.xnk", 1),
        Head(),
        Zip({{"a.txt", Bytes(300, 'a')}, {"sub\\b.bin", NoiseBytes(700, 1), false}, {"dir/", {}}}),
        Zip({{"..\\x", {'x'}}, {"C:\\y", {'y'}}, {"\\z", {}}, {"\x95\x5C\\w", {'w'}}}),
        Zip({}),
    };
    // A seed's position in the list gives its file name, seed0 to seed5.
    for (size_t i = 0; i < seeds.size(); ++i) {
        if (!Write(folder + "/seed" + std::to_string(i), seeds[i])) return 1;
    }
    return 0;
}
