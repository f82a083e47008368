/*
 * Builds a ZIP archive by giving minizip a set of callbacks that read, write and seek in either a
 * file handle or a memory buffer. Open hands over the callbacks together with the address of the
 * writer's stream state, AddEntry pushes one source through in chunks, and Close writes the
 * directory. A failed read or write is noted in the stream state and is not cleared again, so
 * after one such failure later entries and Close report failure too.
 */
#include "app/coder/zip/handle_zip_writer.h"

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "crypto/codec/progress.h"
#include "crypto/io/buffered_file_reader.h"
#include "crypto/io/plain_buffer.h"
#include "crypto/keys/secure_zero.h"

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr uint32_t kProgressSteps = 100;
// The writer's name and extra-field lengths are 16-bit fields it does not check.
constexpr size_t kMaxNameLength = 0xFFFF;
constexpr int kDefaultMemLevel = 8;

using Stream = HandleZipWriter::Stream;

// Opens nothing: the stream minizip gets back is the opaque pointer, the address of m_stream. The
// name it passes is ignored.
voidpf ZCALLBACK OpenStream(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK ReadStream(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* s = static_cast<Stream*>(stream);
    if (s->memory != nullptr) {
        // A position at or past the end leaves nothing to read, and the subtraction cannot wrap
        // below zero.
        const uint64_t left = s->position < s->memory->Size() ? s->memory->Size() - s->position : 0;
        const uLong n = left < size ? static_cast<uLong>(left) : size;
        if (n > 0) std::memcpy(buffer, s->memory->Data() + s->position, n);
        s->position += n;
        return n;
    }
    DWORD done = 0;
    if (!ReadFile(s->file, buffer, size, &done, nullptr)) s->failed = true;
    return done;
}

uLong ZCALLBACK WriteStream(voidpf, voidpf stream, const void* buffer, uLong size) {
    auto* s = static_cast<Stream*>(stream);
    if (s->memory != nullptr) {
        const uint64_t end = s->position + size;
        // Growing past the room moves the archive to a larger block and wipes the old one; no
        // exception may pass through minizip, so running out is a failed write.
        if (end > s->memory->Size() && (end > SIZE_MAX || !s->memory->Resize(static_cast<size_t>(end)))) {
            s->failed = true;
            s->outOfMemory = true;
            return 0;
        }
        if (size > 0) std::memcpy(s->memory->Data() + s->position, buffer, size);
        s->position = end;
        return size;
    }
    DWORD done = 0;
    if (!WriteFile(s->file, buffer, size, &done, nullptr) || done != size) s->failed = true;
    return done;
}

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream) {
    const auto* s = static_cast<Stream*>(stream);
    if (s->memory != nullptr) return s->position;
    LARGE_INTEGER position{};
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(static_cast<Stream*>(stream)->file, zero, &position, FILE_CURRENT)) {
        return static_cast<ZPOS64_T>(-1);
    }
    return static_cast<ZPOS64_T>(position.QuadPart);
}

// In memory a position past the end is accepted as it is: a read there gives nothing, and a write
// grows the buffer.
long ZCALLBACK SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<Stream*>(stream);
    if (s->memory != nullptr) {
        uint64_t base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = s->position;
        if (origin == ZLIB_FILEFUNC_SEEK_END) base = s->memory->Size();
        s->position = base + offset;
        return 0;
    }
    DWORD method = FILE_BEGIN;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) method = FILE_CURRENT;
    if (origin == ZLIB_FILEFUNC_SEEK_END) method = FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(static_cast<Stream*>(stream)->file, distance, nullptr, method) ? 0 : -1;
}

// The caller owns the file: closing the archive leaves it open.
int ZCALLBACK CloseStream(voidpf, voidpf) { return 0; }

int ZCALLBACK StreamError(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->failed ? 1 : 0; }

// Turns a UTC file time into the local date minizip expects, with months counted from 0, so March
// (3) goes in as 2. ZIP dates start in 1980: an earlier or unconvertible time becomes 1 January
// 1980, 00:00.
void EntryDate(FileTime lastWrite, zip_fileinfo& info) {
    FILETIME utc{static_cast<DWORD>(lastWrite), static_cast<DWORD>(lastWrite >> 32)};
    FILETIME local{};
    SYSTEMTIME time{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time) || time.wYear < 1980) {
        time = SYSTEMTIME{1980, 1, 0, 1, 0, 0, 0, 0};
    }
    info.tmz_date.tm_year = time.wYear;
    info.tmz_date.tm_mon = time.wMonth - 1;
    info.tmz_date.tm_mday = time.wDay;
    info.tmz_date.tm_hour = time.wHour;
    info.tmz_date.tm_min = time.wMinute;
    info.tmz_date.tm_sec = time.wSecond;
}

}  // namespace

HandleZipWriter::HandleZipWriter(HANDLE file) : m_stream{file, nullptr, 0, false, false} {}

// The callbacks look at the memory first, so the invalid handle is not touched.
HandleZipWriter::HandleZipWriter(PlainBuffer* memory) : m_stream{INVALID_HANDLE_VALUE, memory, 0, false, false} {
    memory->Resize(0);
}

// Runs a whole trial compression and compares the counts; equal sizes count as no gain. Empty
// input gives true, as even an empty deflate stream takes 2 bytes. When zlib cannot start or
// finish, the answer is false. The size has to fit zlib's 32-bit input count.
bool HandleZipWriter::DeflateGainsNothing(const uint8_t* bytes, size_t size) {
    // The entry's own settings, so that the answer is the one the entry would give.
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, kDefaultMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        return false;
    }
    // Only the count matters: the output goes through one small block, which asks the heap for
    // nothing while memory may be short.
    uint8_t out[16 * 1024];
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = static_cast<uInt>(size);
    int rc = Z_OK;
    while (rc == Z_OK || rc == Z_BUF_ERROR) {
        // Each round overwrites the same block; total_out still adds up across rounds. With 40 KB
        // of output the block is filled twice and then partly.
        z.next_out = out;
        z.avail_out = sizeof out;
        rc = deflate(&z, Z_FINISH);
        if (rc == Z_BUF_ERROR && z.avail_out == sizeof out) break; // no progress
    }
    const uLong deflated = z.total_out;
    deflateEnd(&z);
    // The trial holds the user's content too.
    SecureZero(out, sizeof out);
    return rc == Z_STREAM_END && deflated >= size;
}

// Finishes an archive that was not closed, with the result lost. The caller's file or memory must
// therefore outlive the writer.
HandleZipWriter::~HandleZipWriter() {
    if (m_zip != nullptr) zipClose(static_cast<zipFile>(m_zip), nullptr);
}

bool HandleZipWriter::Open() {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenStream;
    functions.zread_file = ReadStream;
    functions.zwrite_file = WriteStream;
    functions.ztell64_file = TellStream;
    functions.zseek64_file = SeekStream;
    functions.zclose_file = CloseStream;
    functions.zerror_file = StreamError;
    // minizip copies the function table, so a local one will do, but it keeps this pointer for the
    // archive's whole life.
    functions.opaque = &m_stream;
    m_zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
    return m_zip != nullptr;
}

bool HandleZipWriter::AddEntry(const std::string& name, FileTime lastWrite, CBufferedFileReader& source,
                               uint64_t size, IProgressSink* progress, bool store,
                               const std::function<bool()>& stopped) {
    if (m_zip == nullptr || name.empty() || name.size() > kMaxNameLength) return false;
    // The pieces of the source pass through here: plain content, wiped when it goes.
    PlainBuffer buffer;
    if (!buffer.Resize(kChunk)) {
        m_stream.outOfMemory = true;
        return false;
    }
    zipFile zip = static_cast<zipFile>(m_zip);
    zip_fileinfo info{};
    EntryDate(lastWrite, info);
    // The 64-bit size fields have to be chosen before any data is written: from 4294967295 bytes
    // on, the size no longer fits the 32-bit field.
    const int zip64 = size >= 0xFFFFFFFFull ? 1 : 0;
    // The negative window size gives raw deflate data without a zlib header, as ZIP entries need.
    // Method 0 stores the bytes unchanged.
    if (zipOpenNewFileInZip3_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, store ? 0 : Z_DEFLATED,
                                store ? 0 : Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, kDefaultMemLevel, Z_DEFAULT_STRATEGY, nullptr,
                                0, zip64) != ZIP_OK) {
        return false;
    }
    // At least 1, or the step loop below would never end for sizes under 100. 1000 bytes give
    // steps of 10, 50 bytes give steps of 1.
    const uint64_t stepBytes = size / kProgressSteps > 0 ? size / kProgressSteps : 1;
    uint64_t done = 0;
    uint64_t nextStep = stepBytes;
    bool ok = true;
    while (done < size) {
        if (stopped && stopped()) {
            ok = false;
            break;
        }
        const size_t want = static_cast<size_t>(size - done < kChunk ? size - done : kChunk);
        const int64_t got = source.Read(buffer.Data(), 1, want);
        // The source ended before the promised size, or a read failed. With a size of 0 the loop
        // is not entered and an empty entry is added.
        if (got <= 0) {
            ok = false;
            break;
        }
        // After a failed write the rest is still read: what is left in the source afterwards
        // then tells a source that grew, not an archive that could not be written.
        if (ok && zipWriteInFileInZip(zip, buffer.Data(), static_cast<unsigned>(got)) != ZIP_OK) ok = false;
        done += static_cast<uint64_t>(got);
        // One chunk can pass several steps: a 1000-byte file arrives in a single read and makes
        // all 100 at once.
        while (progress != nullptr && done >= nextStep) {
            progress->StepIt();
            nextStep += stepBytes;
        }
    }
    // Closed after a failure too, since minizip needs the entry ended before the next one. The
    // bytes already written are not taken back, so a failed entry leaves the archive unfit for
    // use.
    if (zipCloseFileInZip(zip) != ZIP_OK) ok = false;
    ok = ok && !m_stream.failed;
    if (ok) ++m_entries;
    return ok;
}

bool HandleZipWriter::Close() {
    if (m_zip == nullptr) return false;
    const int result = zipClose(static_cast<zipFile>(m_zip), nullptr);
    // Cleared whatever the result: the destructor then does not close again, and a second Close
    // returns false.
    m_zip = nullptr;
    return result == ZIP_OK && !m_stream.failed;
}
