/*
 * Puts decrypted bytes on disk so that a failed run leaves nothing half-written under the target
 * name. Begin opens either the target or a pending file and remembers its path in m_written; the
 * caller takes the handle, writes, closes it and then calls Commit or Abandon. While m_written is
 * not empty the file counts as unfinished, and the destructor deletes it. The handle must be
 * closed first, because an unshared open file can be neither moved nor deleted.
 * WriteOldContainerOutput follows the same pending-then-move pattern, but lets the codec do the
 * writing.
 */
#include "app/coder/decrypt/decrypt_output.h"

#include "app/coder/names/unique_file.h"
#include "crypto/codec/image_codec.h"
#include "crypto/container/container_header.h"
#include "settings/text/text_convert.h"

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

FILETIME ToFileTime(FileTime t) { return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}; }

}  // namespace

DecryptOutput::~DecryptOutput() {
    if (!m_written.empty()) Abandon();
}

DecryptOutput::Open DecryptOutput::Begin(const std::string& target, bool allowOverwrite) {
    m_target = target;
    if (!allowOverwrite) {
        // CREATE_NEW tests for the file and creates it in one step, so no other program can slip a
        // file in between.
        m_file.reset(CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!m_file) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Open::Exists : Open::Failed;
        }
        // Set only after the creation succeeded: on Exists it stays empty, so the destructor
        // cannot delete the file that was already there.
        m_written = target;
        return Open::Ok;
    }
    m_file = CreateUniqueFile(OutputNameParts{target, kPendingSuffix}, GENERIC_READ | GENERIC_WRITE,
                              FILE_ATTRIBUTE_HIDDEN, m_written);
    if (!m_file) {
        m_written.clear();
        return Open::Failed;
    }
    return Open::Ok;
}

bool DecryptOutput::Commit() {
    m_file.reset();
    if (m_written.empty()) return false;
    if (m_written != m_target) {
        if (!MoveFileExA(m_written.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            Abandon();
            return false;
        }
        // The hidden attribute of the pending file travels with the move and has to be taken off.
        SetFileAttributesA(m_target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // Disarms the destructor, which would otherwise delete the finished file.
    m_written.clear();
    return true;
}

void DecryptOutput::Abandon() {
    m_file.reset();
    if (!m_written.empty()) DeleteFileA(m_written.c_str());
    m_written.clear();
}

std::string OldContainerBaseName(const std::string& containerPath) {
    std::string base = LastPathComponent(containerPath);
    const char* dot = FindLastCharDbcs(base.c_str(), '.');
    if (dot != nullptr) base.resize(static_cast<size_t>(dot - base.c_str()));
    const size_t n = base.size();
    // "photo$ab" has n = 8 and '$' at index 5, so it becomes "photo"; "$ab" has n = 3 and stays,
    // as cutting it would leave nothing.
    if (n > 3 && base[n - 3] == '$' && IsLetter(base[n - 2]) && IsLetter(base[n - 1])) base.resize(n - 3);
    return base;
}

bool SetFileTimesAt(const std::string& path, const CBaseHeader& header) {
    UniqueHandle file(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    const FILETIME creation = ToFileTime(header.GetCreationTime());
    const FILETIME lastAccess = ToFileTime(header.GetLastAccessTime());
    const FILETIME lastWrite = ToFileTime(header.GetLastWriteTime());
    return SetFileTime(file.get(), &creation, &lastAccess, &lastWrite) != FALSE;
}

int WriteOldContainerOutput(CImageCodec& codec, const std::string& output, const CBaseHeader& header,
                            const uint8_t* data, uint32_t count, bool allowOverwrite) {
    constexpr int kCannotWrite = -2;
    if (!allowOverwrite) {
        const int64_t r = codec.WriteDecodedFile(output.c_str(), header, data, count, false);
        return r < 0 ? static_cast<int>(r) : 0;
    }
    std::string pending;
    // Normal attributes: the codec creates the file over the reserved name.
    if (!CreateUniqueFile(OutputNameParts{output, kPendingSuffix}, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL, pending)) {
        return kCannotWrite;
    }
    // The handle from CreateUniqueFile was a temporary and is closed by now; overwriting must be
    // on because the reserved file already exists.
    const int64_t r = codec.WriteDecodedFile(pending.c_str(), header, data, count, true);
    if (r < 0) {
        DeleteFileA(pending.c_str());
        return kCannotWrite;
    }
    if (!MoveFileExA(pending.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(pending.c_str());
        return kCannotWrite;
    }
    return 0;
}
