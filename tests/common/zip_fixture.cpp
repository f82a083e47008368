/*
 * Builds small ZIP archives with minizip and finds or overwrites fields in their bytes. An archive
 * is written to a temporary file in the current directory, read back into memory, and the file is
 * removed. The offset helpers read header fields without checking bounds, so they need a whole
 * archive with no archive comment.
 */
#include "tests/common/zip_fixture.h"

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Put together byte by byte, so neither alignment nor the machine's byte order matters: 21 6C 8E
// 5A gives 0x5A8E6C21.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

} // namespace

std::vector<uint8_t> BuildZip(const std::vector<ZipFixtureEntry>& entries) {
    static int counter = 0;
    // Test cases of one program run side by side as processes of their own.
    const std::string path = "zip_fixture_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + ".zip";
    std::remove(path.c_str());
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) return {};
    bool ok = true;
    for (const ZipFixtureEntry& e : entries) {
        zip_fileinfo info = {};
        info.dosDate = e.dosDateTime;
        info.external_fa = e.externalAttributes;
        const int method = e.deflate ? Z_DEFLATED : 0;
        // After a first failure the remaining writes are skipped through ok. The negative window
        // bits ask for raw deflate data, the form a ZIP entry holds.
        ok = ok && zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                           Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                           Z_DEFAULT_STRATEGY, nullptr, 0, e.versionMadeBy,
                                           e.utf8Name ? 0x0800 : 0, 0) == ZIP_OK;
        ok = ok && (e.data.empty() ||
                    zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())) == ZIP_OK);
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose stands first in the condition so that the archive is closed even after a failure;
    // the other order would skip it.
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    std::remove(path.c_str());
    return ok ? bytes : std::vector<uint8_t>();
}

size_t CentralDirectoryOffset(const std::vector<uint8_t>& zip) {
    // The end record is the last 22 bytes (no comment); its u32 at 16 is the directory's offset.
    return Le32(zip, zip.size() - 22 + 16);
}

// Walks from one local header to the next: 30 fixed bytes, the name, the extra field, then the
// compressed data. A first entry "one.bin" of 3000 stored bytes without an extra field has its
// data at 37 and the next header at 3037. The index must be below the number of entries, and the
// local headers must state the compressed sizes.
size_t LocalDataOffset(const std::vector<uint8_t>& zip, size_t index) {
    size_t at = 0;
    for (size_t i = 0;; ++i) {
        const size_t data = at + 30 + Le16(zip, at + 26) + Le16(zip, at + 28);
        if (i == index) return data;
        at = data + Le32(zip, at + 18);
    }
}

std::vector<uint8_t> ZipWithMaxedField(MaxedField field) {
    std::vector<uint8_t> zip = BuildZip({{"first.txt", {'1'}}, {"second.txt", {'2'}}});
    if (zip.empty()) return zip;
    const size_t end = zip.size() - 22;
    const size_t central = CentralDirectoryOffset(zip);
    auto put = [&zip](size_t at) { zip[at] = zip[at + 1] = 0xFF; };
    switch (field) {
    // Both counts change together, so they still agree with each other.
    case MaxedField::EntryCount:
        put(end + 8);  // on this disk
        put(end + 10); // in all
        break;
    case MaxedField::NameLength: put(central + 28); break;
    case MaxedField::ExtraLength: put(central + 30); break;
    }
    return zip;
}
