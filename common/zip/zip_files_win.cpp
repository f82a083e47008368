/*
 * Connects the archive reader to Windows file handles and prepares the place an entry goes to.
 * Reads carry their own offset, while writes continue from the handle's file pointer, so a sink's
 * data lands in call order.
 */
#include "common/zip/zip_files.h"


HandleZipSource::HandleZipSource(HANDLE file) : file_(file) {
    LARGE_INTEGER size = {};
    // If the size cannot be had, size_ stays 0 and ReadAt then returns 0 for every offset.
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0) size_ = static_cast<uint64_t>(size.QuadPart);
}

uint32_t HandleZipSource::ReadAt(uint64_t offset, void* buffer, uint32_t size) {
    if (offset >= size_) return 0;
    // An offset in the OVERLAPPED record reads a synchronous handle at that place.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!ReadFile(file_, buffer, size, &read, &at)) return 0;
    return read;
}

bool HandleZipSink::Write(const void* data, uint32_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // WriteFile may take fewer bytes than asked, so the rest is offered again; a successful write
    // of 0 bytes counts as failure, or the loop would never end.
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file_, bytes, size, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

bool CreateFoldersUnder(const std::string& folder, const std::vector<std::string>& components, size_t count,
                        std::vector<std::string>* created) {
    std::vector<std::string> prefix;
    for (size_t i = 0; i < count && i < components.size(); ++i) {
        prefix.push_back(components[i]);
        const std::string path = JoinUnderFolder(folder, prefix);
        // Creating comes before looking, so only folders made here enter `created`; on a later
        // failure those already listed stay on disk for the caller to remove.
        if (CreateDirectoryA(path.c_str(), nullptr)) {
            if (created != nullptr) created->push_back(path);
            continue;
        }
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    }
    return true;
}

bool ApplyZipEntryTime(HANDLE file, const ZipEntry& entry) {
    FILETIME local = {}, utc = {};
    if (!DosDateTimeToFileTime(static_cast<WORD>(entry.dosDateTime >> 16), static_cast<WORD>(entry.dosDateTime),
                               &local) ||
        !LocalFileTimeToFileTime(&local, &utc)) {
        return false;
    }
    return SetFileTime(file, &utc, &utc, &utc) != FALSE;
}
