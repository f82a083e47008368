#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "common/zip/entry_path.h"
#include "common/zip/zip_reader.h"

// The Windows side of unpacking: an archive read through a file handle that is already open (so
// a file opened without sharing needs no second open), entries written to open handles, the
// folders of an entry's path, and the entry's time and attributes.

class HandleZipSource : public ZipSource {
public:
    // The handle stays owned by the caller and must outlive the source; its size is taken now.
    explicit HandleZipSource(HANDLE file);
    uint64_t Size() const override { return size_; }
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t size) override;

private:
    HANDLE file_;
    uint64_t size_ = 0;
};

class HandleZipSink : public ZipSink {
public:
    explicit HandleZipSink(HANDLE file) : file_(file) {}
    bool Write(const void* data, uint32_t size) override;

private:
    HANDLE file_;
};

// Creates the folders of the first `count` components below `folder` (those that exist are
// kept). False when one cannot be created or exists as a file. `created` (optional) receives
// the folders this call made, outermost first, so that a caller can take them back.
bool CreateFoldersUnder(const std::string& folder, const std::vector<std::string>& components, size_t count,
                        std::vector<std::string>* created = nullptr);

// Sets the entry's time (its MS-DOS local time) as the file's creation, last access and last
// write time.
bool ApplyZipEntryTime(HANDLE file, const ZipEntry& entry);
