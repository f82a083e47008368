#include "common/zip/zip_reader.h"

#include <unzip.h>

#include <cstring>
#include <memory>
#include <vector>

#include "settings/text/code_page.h"
#include "settings/text/path_join.h"

// minizip reads through these functions: one stream per reader, its position kept here, every
// read bounded by the source's own size.
struct ZipStream {
    ZipSource* source = nullptr;
    uint64_t position = 0;
    bool failed = false;
};

namespace {

constexpr uint32_t kChunk = 64 * 1024;
constexpr size_t kMaxNameBytes = 0xFFFF; // the name length is a 16-bit field
constexpr uint16_t kUtf8NameFlag = 0x0800;
constexpr uint32_t kDosKeptAttributes = 0x01 | 0x02 | 0x04 | 0x20;
constexpr uint32_t kDosFolderAttribute = 0x10;

voidpf ZCALLBACK StreamOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK StreamRead(voidpf, voidpf handle, void* buffer, uLong size) {
    auto* s = static_cast<ZipStream*>(handle);
    uLong total = 0;
    while (total < size) {
        const uLong want = size - total > kChunk ? kChunk : size - total;
        const uint32_t got = s->source->ReadAt(s->position, static_cast<uint8_t*>(buffer) + total,
                                               static_cast<uint32_t>(want));
        if (got == 0) break;
        s->position += got;
        total += got;
    }
    // minizip reads its header fields whole and asks for the error state only after a short
    // read: without it a field cut by the end of the bytes would read as 0 and pass.
    if (total < size) s->failed = true;
    return total;
}

uLong ZCALLBACK StreamWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK StreamTell(voidpf, voidpf handle) { return static_cast<ZipStream*>(handle)->position; }

long ZCALLBACK StreamSeek(voidpf, voidpf handle, ZPOS64_T offset, int origin) {
    auto* s = static_cast<ZipStream*>(handle);
    const uint64_t size = s->source->Size();
    uint64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s->position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = size; break;
    default: return -1;
    }
    // Only positions inside the bytes (or just at their end) exist.
    if (offset > size || base > size - offset) {
        s->failed = true;
        return -1;
    }
    s->position = base + offset;
    return 0;
}

int ZCALLBACK StreamClose(voidpf, voidpf) { return 0; }

// Only an end-of-central-directory record (with its comment): no entries, no directory.
bool IsEmptyArchive(ZipSource& source) {
    uint8_t end[22];
    const uint64_t size = source.Size();
    if (size < sizeof end || source.ReadAt(0, end, sizeof end) != sizeof end) return false;
    static const uint8_t kSignature[4] = {'P', 'K', 5, 6};
    if (std::memcmp(end, kSignature, 4) != 0) return false;
    for (int i = 4; i < 20; ++i) {
        if (end[i] != 0) return false; // disks, entry counts, directory size and offset
    }
    return size == sizeof end + (end[20] | end[21] << 8);
}

int ZCALLBACK StreamError(voidpf, voidpf handle) { return static_cast<ZipStream*>(handle)->failed ? 1 : 0; }

// A name ending in a separator; a file whose name ends in a double-byte character with trail
// byte 0x5C is no folder.
bool NamedAsFolder(const std::string& name) {
    return !name.empty() && (name.back() == '/' || EndsWithSeparator(name));
}

} // namespace

uint32_t MemoryZipSource::ReadAt(uint64_t offset, void* buffer, uint32_t size) {
    if (offset >= size_) return 0;
    const uint64_t rest = size_ - offset;
    const uint32_t n = rest < size ? static_cast<uint32_t>(rest) : size;
    std::memcpy(buffer, data_ + offset, n);
    return n;
}

bool ClaimsFolderWithData(const ZipEntry& entry) {
    if (!entry.isFolder) return false;
    if (entry.size != 0) return true;
    return !NamedAsFolder(entry.name) && entry.compressedSize != 0;
}

ZipReader::~ZipReader() { Close(); }

bool ZipReader::Open(ZipSource& source) {
    Close();
    stream_ = new ZipStream;
    stream_->source = &source;
    zlib_filefunc64_def functions = {};
    functions.zopen64_file = StreamOpen;
    functions.zread_file = StreamRead;
    functions.zwrite_file = StreamWrite;
    functions.ztell64_file = StreamTell;
    functions.zseek64_file = StreamSeek;
    functions.zclose_file = StreamClose;
    functions.zerror_file = StreamError;
    functions.opaque = stream_;
    file_ = unzOpen2_64("", &functions);
    if (file_ == nullptr) {
        // minizip takes an end record at offset 0 for none: an archive without entries, which
        // is nothing but that record, is still an archive.
        const bool empty = IsEmptyArchive(source);
        Close();
        emptyArchive_ = empty;
        return empty;
    }
    unz_global_info64 info = {};
    if (unzGetGlobalInfo64(file_, &info) != UNZ_OK) {
        Close();
        return false;
    }
    count_ = info.number_entry;
    return true;
}

void ZipReader::Close() {
    if (file_ != nullptr) unzClose(file_);
    file_ = nullptr;
    delete stream_;
    stream_ = nullptr;
    count_ = 0;
    haveCurrent_ = false;
    emptyArchive_ = false;
}

ZipStep ZipReader::First(ZipEntry* entry) {
    if (emptyArchive_) return ZipStep::End;
    number_ = 1;
    if (file_ == nullptr) return Damaged(entry);
    return ReadCurrent(unzGoToFirstFile(file_), entry);
}

ZipStep ZipReader::Next(ZipEntry* entry) {
    if (emptyArchive_) return ZipStep::End;
    ++number_;
    // After an entry that could not be read minizip ends the walk (it reports the end).
    if (file_ == nullptr) return Damaged(entry);
    return ReadCurrent(unzGoToNextFile(file_), entry);
}

ZipStep ZipReader::Damaged(ZipEntry* entry) {
    if (entry == nullptr) return ZipStep::Damaged;
    *entry = ZipEntry();
    entry->number = number_;
    if (file_ != nullptr) {
        // minizip reads the name before the fields behind it that may fail (an extra field whose
        // length runs past the directory), and not at all from a record without its signature;
        // the buffer takes the longest name a 16-bit length can state, with its terminator.
        std::vector<char> name(kMaxNameBytes + 1, '\0');
        unzGetCurrentFileInfo64(file_, nullptr, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0);
        entry->name = name.data();
    }
    return ZipStep::Damaged;
}

ZipStep ZipReader::ReadCurrent(int moved, ZipEntry* entry) {
    haveCurrent_ = false;
    if (moved == UNZ_END_OF_LIST_OF_FILE) return ZipStep::End;
    if (moved != UNZ_OK) return Damaged(entry);
    unz_file_info64 info = {};
    if (unzGetCurrentFileInfo64(file_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return Damaged(entry);
    }
    std::vector<char> name(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(file_, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK) {
        return Damaged(entry);
    }
    ZipEntry e;
    e.number = number_;
    e.name.assign(name.data(), info.size_filename);
    if (const size_t nul = e.name.find('\0'); nul != std::string::npos) e.name.resize(nul);
    if ((info.flag & kUtf8NameFlag) != 0) e.name = ConvertUtf8ToAnsi(e.name.data(), e.name.size());
    e.size = info.uncompressed_size;
    e.compressedSize = info.compressed_size;
    e.dosDateTime = static_cast<uint32_t>(info.dosDate);
    const unsigned host = static_cast<unsigned>(info.version >> 8);
    const bool windowsHost = host == 0 || host == 10 || host == 11 || host == 14;
    const uint32_t dosAttributes = windowsHost ? static_cast<uint32_t>(info.external_fa & 0xFF) : 0;
    e.attributes = dosAttributes & kDosKeptAttributes;
    e.isFolder = NamedAsFolder(e.name) || (dosAttributes & kDosFolderAttribute) != 0;
    current_ = e;
    haveCurrent_ = true;
    if (entry != nullptr) *entry = std::move(e);
    return ZipStep::Entry;
}

ZipExtract ZipReader::Extract(ZipSink& sink, const std::function<void(uint64_t, uint64_t)>& progress) {
    if (file_ == nullptr || !haveCurrent_) return ZipExtract::Damaged;
    // The entry's compressed bytes must be there before anything is read.
    if (current_.compressedSize > stream_->source->Size()) return ZipExtract::Damaged;
    if (unzOpenCurrentFile(file_) != UNZ_OK) return ZipExtract::Damaged;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kChunk]);
    uint64_t done = 0;
    ZipExtract result = ZipExtract::Ok;
    for (;;) {
        const int n = unzReadCurrentFile(file_, buffer.get(), kChunk);
        if (n < 0) {
            result = ZipExtract::Damaged;
            break;
        }
        if (n == 0) break;
        done += static_cast<uint64_t>(n);
        if (done > current_.size) { // more than the entry states: not this entry
            result = ZipExtract::Damaged;
            break;
        }
        if (!sink.Write(buffer.get(), static_cast<uint32_t>(n))) {
            result = ZipExtract::WriteFailed;
            break;
        }
        if (progress) progress(done, current_.size);
    }
    // minizip tests the CRC only when the stated size was reached; a short stream is damage too.
    const int closed = unzCloseCurrentFile(file_);
    if (result == ZipExtract::Ok && (closed != UNZ_OK || done != current_.size)) result = ZipExtract::Damaged;
    return result;
}
