/*
 * Finds the container behind the stub, checks that its record block and stated size fit in the
 * program file, and copies it to a new hidden file beside the program. One read handle moves
 * forward through length, records and container, so the reads must keep that order. The member
 * copyPath_ links the steps: it is set as soon as the copy exists, callers open the copy by it,
 * and DeleteCopy removes that file and clears it.
 */
#include "sfxstub/payload/payload_copy_win.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "common/handles/unique_handle.h"
#include "crypto/codec/progress.h"
#include "settings/text/text_convert.h"
#include "sfxstub/extract/new_file_win.h"
#include "sfxstub/payload/sfx_trailer.h"

namespace {

constexpr DWORD kChunk = 4096;
constexpr size_t kPathLimit = MAX_PATH; // 260: the whole copy path stays below it

bool ReadExactly(HANDLE file, void* buffer, DWORD size) {
    DWORD read = 0;
    // ReadFile also succeeds near the end of a file with fewer bytes, so the count is compared
    // too.
    return ReadFile(file, buffer, size, &read, nullptr) && read == size;
}

std::string ModulePath() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path that does not fit comes back cut, with length MAX_PATH; it counts as unknown rather
    // than naming another file.
    if (length == 0 || length >= MAX_PATH) return std::string();
    return std::string(path, length);
}

} // namespace

unsigned GetPayloadOffset(const char* programPath) {
    UniqueHandle file(CreateFileA(programPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return 0;
    uint8_t head[kProgramHeadSize];
    if (!ReadExactly(file.get(), head, sizeof head)) return 0;
    return PayloadOffsetFromHead(head, sizeof head);
}

int CFunctions::ExtractPayload(IProgressSink* bar) {
    copyPath_.clear();
    if (programPath_.empty()) programPath_ = ModulePath();
    const uint32_t offset = GetPayloadOffset(programPath_.c_str());
    UniqueHandle program(CreateFileA(programPath_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                     nullptr));
    if (!program) return 0;

    // The record block and the container must lie within the file before anything is made.
    LARGE_INTEGER fileSize = {};
    if (!GetFileSizeEx(program.get(), &fileSize)) return 1;
    const uint64_t size = static_cast<uint64_t>(fileSize.QuadPart);
    LARGE_INTEGER at = {};
    at.QuadPart = offset;
    uint8_t lengthBytes[2];
    // The sums are made in 64 bits: an offset of 0xFFFFFFFF plus 2 would wrap to 1 in 32 bits and
    // pass the size test.
    if (offset == 0 || uint64_t{offset} + 2 > size || !SetFilePointerEx(program.get(), at, nullptr, FILE_BEGIN) ||
        !ReadExactly(program.get(), lengthBytes, 2)) {
        return 1;
    }
    const uint16_t blockLength = static_cast<uint16_t>(lengthBytes[0] | lengthBytes[1] << 8);
    std::vector<uint8_t> block(blockLength);
    if (uint64_t{offset} + 2 + blockLength > size || (blockLength != 0 && !ReadExactly(program.get(), block.data(), blockLength))) {
        return 1;
    }
    SfxPayloadInfo payload;
    if (!ParseTrailerRecords(block.data(), block.size(), &payload)) return 1;
    // A stated size beyond the file's end is no container of this program: no copy.
    const uint64_t behind = size - (uint64_t{offset} + 2 + blockLength);
    if (payload.size > behind) return 1;

    // A backslash byte can be the second half of a double-byte character, so a plain byte search
    // could cut the folder inside a character.
    const char* slash = FindLastCharDbcs(programPath_.c_str(), '\\');
    const std::string folder = slash != nullptr ? programPath_.substr(0, static_cast<size_t>(slash - programPath_.c_str()) + 1)
                                                : std::string();
    std::string copyPath;
    UniqueHandle copy = CreateNewFile(folder + payload.name, FILE_ATTRIBUTE_HIDDEN, kPathLimit, &copyPath);
    if (!copy) return 1;
    copyPath_ = copyPath;

    PayloadCopyProgress progress(payload.size);
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[kChunk]);
    uint64_t total = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(program.get(), chunk.get(), kChunk, &read, nullptr) || read == 0) break;
        DWORD keep = read;
        const bool last = total + read >= payload.size;
        // Bytes behind the container are left out: for 10,000 bytes the third chunk starts at
        // total 8,192 and keeps 1,808.
        if (last) keep = static_cast<DWORD>(payload.size - total);
        total += keep;
        DWORD written = 0;
        if (keep != 0 && (!WriteFile(copy.get(), chunk.get(), keep, &written, nullptr) || written != keep)) break;
        // StepIt may dispatch window messages, so dialog code can run in the middle of the copy.
        if (bar != nullptr && progress.After(total)) bar->StepIt();
        if (last) break;
    }
    // A copy that ends early or cannot be closed cleanly does not open as a container.
    if (!CloseHandle(copy.release())) DeleteFileA(copyPath_.c_str());
    return 1;
}

void CFunctions::DeleteCopy() {
    if (!copyPath_.empty()) DeleteFileA(copyPath_.c_str());
    copyPath_.clear();
}
