#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "crypto/io/file_stream.h"

class CBufferedFileReader;
class IProgressSink;
class PlainBuffer;

// A ZIP archive (no password) written through minizip onto a file the caller opened and keeps
// owning, or into the caller's memory. One entry at a time is added from a buffered reader,
// deflated or stored.
class HandleZipWriter {
public:
    explicit HandleZipWriter(HANDLE file);
    // The archive's bytes go to `memory` (emptied first), which the caller keeps.
    explicit HandleZipWriter(PlainBuffer* memory);
    ~HandleZipWriter();
    HandleZipWriter(const HandleZipWriter&) = delete;
    HandleZipWriter& operator=(const HandleZipWriter&) = delete;

    // Starts the archive; false when it cannot be started.
    bool Open();
    // Adds an entry of `size` bytes read from `source`, deflated or, with `store`, stored as they
    // are, stepping `progress` (may be null) about once for each hundredth read. False when the
    // name does not fit, the source delivers fewer bytes, a write fails or `stopped` (asked
    // before each chunk) says so.
    bool AddEntry(const std::string& name, FileTime lastWrite, CBufferedFileReader& source, uint64_t size,
                  IProgressSink* progress, bool store = false, const std::function<bool()>& stopped = {});
    // The entries added whole so far.
    size_t Entries() const { return m_entries; }
    // True when deflating these bytes as an entry would make them no smaller.
    static bool DeflateGainsNothing(const uint8_t* bytes, size_t size);
    // Writes the central directory; false when that fails. The file stays open.
    bool Close();
    // True once memory ran out for the archive in memory or for an entry's pieces: what failed
    // was memory, not a write.
    bool OutOfMemory() const { return m_stream.outOfMemory; }

    struct Stream {
        HANDLE file;
        PlainBuffer* memory; // instead of the file when set
        uint64_t position;   // in memory
        bool failed;
        bool outOfMemory;
    };

private:
    Stream m_stream;
    void* m_zip = nullptr;
    size_t m_entries = 0;
};
