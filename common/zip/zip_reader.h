#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Reading ZIP archives (stored or deflated entries) with minizip, from any byte source: an open
// file handle, so that an archive opened without sharing needs no second open by name, or bytes
// in memory. Every size the archive states is checked against the bytes really there or really
// produced; a ZIP file from outside cannot make the reader allocate, skip or write more.
//
// Entry names are raw: join them to a folder only through SplitRelativePath or ReduceToBareName
// (common/zip/bare_name.h).

// Random access to the archive's bytes. Implementations: MemoryZipSource below, and on Windows
// HandleZipSource (common/zip/zip_handle.h).
class ZipSource {
public:
    virtual ~ZipSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads up to `size` bytes at `offset` into `buffer`; the count read (0 at the end or on
    // a failure).
    virtual uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t size) = 0;
};

class MemoryZipSource : public ZipSource {
public:
    MemoryZipSource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    uint64_t Size() const override { return size_; }
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t size) override;

private:
    const uint8_t* data_;
    size_t size_;
};

// Where an entry's bytes go. Write returns false when the bytes could not all be written.
class ZipSink {
public:
    virtual ~ZipSink() = default;
    virtual bool Write(const void* data, uint32_t size) = 0;
};

struct ZipEntry {
    uint64_t number = 0;         // its place in the archive, from 1
    std::string name;            // ANSI; converted from UTF-8 when the entry is marked so
    bool isFolder = false;       // a folder entry: name ends in a separator or the folder attribute
    uint64_t size = 0;           // uncompressed size as stated
    uint64_t compressedSize = 0; // as stated; never more than the archive holds when extracted
    uint32_t dosDateTime = 0;    // MS-DOS date (high word) and time (low word), local time
    uint32_t attributes = 0;     // read-only, hidden, system and archive bits from a DOS or
                                 // Windows host, else 0
};

// A folder entry that carries data: one named as a folder (its name ends in a separator) or with
// the folder attribute whose uncompressed size is above zero, and the folder attribute on an entry
// named like a file with any stored bytes. Neither a plain folder nor a plain file (only crafted
// archives hold one): unpackers refuse it rather than make it a folder and drop its data without
// a word. A named folder whose writer stored a deflate stream of nothing for it (compressed size 2,
// uncompressed size 0) is a plain folder.
bool ClaimsFolderWithData(const ZipEntry& entry);

struct ZipStream;

enum class ZipStep { Entry, End, Damaged };

enum class ZipExtract {
    Ok,
    Damaged,     // the entry's data cannot be read, is not inflated whole, or fails its CRC
    WriteFailed, // the sink refused bytes
};

class ZipReader {
public:
    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens the archive over `source`, which must outlive the reader (or its Close). False when
    // the bytes are not a ZIP archive.
    bool Open(ZipSource& source);
    void Close();
    bool IsOpen() const { return file_ != nullptr || emptyArchive_; }

    // The entry count from the end of the central directory (as stated; walking the entries
    // shows how many are really there).
    uint64_t EntryCount() const { return count_; }

    // Moves to the first or the next entry and reads its information. After a Damaged step the
    // walk may go on with Next; minizip cannot always find the entry behind a damaged one and
    // then reports the end. A Damaged step still gives the entry's number and as much of its
    // stored name as could be read (up to its stated length or a zero byte; raw, never
    // converted), so that it can be told which entry failed.
    ZipStep First(ZipEntry* entry);
    ZipStep Next(ZipEntry* entry);

    // Streams the current entry's data into `sink`. `progress` (optional) receives the bytes
    // produced so far and the entry's size after each piece.
    ZipExtract Extract(ZipSink& sink, const std::function<void(uint64_t done, uint64_t size)>& progress = {});

private:
    ZipStep ReadCurrent(int moved, ZipEntry* entry);
    ZipStep Damaged(ZipEntry* entry);

    void* file_ = nullptr; // unzFile
    ZipStream* stream_ = nullptr;
    uint64_t count_ = 0;
    uint64_t number_ = 0; // of the entry the walk is at
    ZipEntry current_;
    bool haveCurrent_ = false;
    bool emptyArchive_ = false;
};
