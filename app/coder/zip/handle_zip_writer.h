#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "crypto/io/file_stream.h"

class CBufferedFileReader;
class IProgressSink;

// A ZIP archive (deflate, no password) written through minizip onto a file the caller opened and
// keeps owning. One entry at a time is added from a buffered reader.
class HandleZipWriter {
public:
    explicit HandleZipWriter(HANDLE file);
    ~HandleZipWriter();
    HandleZipWriter(const HandleZipWriter&) = delete;
    HandleZipWriter& operator=(const HandleZipWriter&) = delete;

    // Starts the archive; false when it cannot be started.
    bool Open();
    // Adds an entry of `size` bytes read from `source`, stepping `progress` (may be null) about
    // once for each hundredth read. False when the name does not fit, the source delivers fewer
    // bytes, a write fails or `stopped` (asked before each chunk) says so.
    bool AddEntry(const std::string& name, FileTime lastWrite, CBufferedFileReader& source, uint64_t size,
                  IProgressSink* progress, const std::function<bool()>& stopped = {});
    // Writes the central directory; false when that fails. The file stays open.
    bool Close();

    struct Stream {
        HANDLE file;
        bool failed;
    };

private:
    Stream m_stream;
    void* m_zip = nullptr;
};
