#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "common/handles/unique_handle.h"

class CBaseHeader;
class CImageCodec;

// A file that a decryption writes. Without overwriting, the target itself is created new and is
// removed again when the decryption fails. With overwriting, the bytes go to a hidden file beside
// the target that replaces it only once it is complete: a wrong password, a damaged container or
// a full disk never cost the file that was there.
class DecryptOutput {
public:
    enum class Open { Ok, Exists, Failed };

    DecryptOutput() = default;
    ~DecryptOutput();
    DecryptOutput(const DecryptOutput&) = delete;
    DecryptOutput& operator=(const DecryptOutput&) = delete;

    Open Begin(const std::string& target, bool allowOverwrite);
    // The open file (read and write access, not shared) for the writer that takes it over.
    HANDLE ReleaseHandle() { return m_file.release(); }
    // After the file was closed: puts it in place. False when that fails (it is removed then).
    bool Commit();
    // Removes what was written.
    void Abandon();

private:
    UniqueHandle m_file;
    std::string m_target;
    std::string m_written; // the file being written; empty once committed or abandoned
};

// The container's file name without folder and extension, less a trailing "$" and two letters
// (the suffix a taken output name gets) when the name is longer than three characters.
std::string OldContainerBaseName(const std::string& containerPath);

// Sets the header's three times on a file.
bool SetFileTimesAt(const std::string& path, const CBaseHeader& header);

// Writes the decoded content of a container below version 4 (through the codec, which sets the
// header's times): 0, -35 when the file exists and overwriting is off, or -2 when it cannot be
// written. An existing file is replaced only by a completely written one.
int WriteOldContainerOutput(CImageCodec& codec, const std::string& output, const CBaseHeader& header,
                            const uint8_t* data, uint32_t count, bool allowOverwrite);
