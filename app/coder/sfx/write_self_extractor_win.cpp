// Writing a self-extractor: the stub sevrik carries, patched, then the trailer and the container.
#include <windows.h>

#include <vector>

#include "app/coder/file_coder.h"
#include "app/coder/names/output_name.h"
#include "app/coder/names/unique_file.h"
#include "app/coder/sfx/sfx_program.h"
#include "common/handles/unique_handle.h"

namespace {

constexpr DWORD kCopyChunk = 4096;

bool WriteWhole(HANDLE file, const void* data, DWORD size) {
    DWORD written = 0;
    return WriteFile(file, data, size, &written, nullptr) && written == size;
}

// A copy of the stub resource of this program's own module; empty when it cannot be had.
std::vector<uint8_t> LoadStub() {
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(self, MAKEINTRESOURCEA(kStubResourceId), kStubResourceType);
    if (info == nullptr) return {};
    const DWORD size = SizeofResource(self, info);
    HGLOBAL loaded = LoadResource(self, info);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr || size == 0) return {};
    const auto* first = static_cast<const uint8_t*>(bytes);
    return std::vector<uint8_t>(first, first + size);
}

// Copies the rest of `from` into `to`; true when exactly `expected` bytes came and went.
bool CopyContainer(HANDLE from, HANDLE to, uint64_t expected) {
    std::vector<uint8_t> chunk(kCopyChunk);
    uint64_t copied = 0;
    for (;;) {
        DWORD got = 0;
        // A failed read is a failure, never the end of the file.
        if (!ReadFile(from, chunk.data(), kCopyChunk, &got, nullptr)) return false;
        if (got == 0) break;
        if (!WriteWhole(to, chunk.data(), got)) return false;
        copied += got;
    }
    return copied == expected;
}

}  // namespace

bool CFileCoder::WriteSelfExtractor(const std::string& container, bool keepTimes, std::string& outPath) {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    outPath.clear();
    std::vector<uint8_t> stub = LoadStub();
    if (stub.empty() || !PatchStubStamp(stub)) return false;
    if (container.empty()) return false;

    // Holiday.qpz.xnk gives Holiday.exe: the container's extension goes, then the one before it.
    const std::string base = SplitOutputName(container, "", false).base;
    std::string path;
    UniqueHandle output = CreateUniqueFile(SplitOutputName(base, ".exe", false), GENERIC_WRITE,
                                           FILE_ATTRIBUTE_NORMAL, path);
    if (!output) return false;
    // Until the program is complete and closed, a failure removes it; the container stays.
    auto fail = [&]() {
        output.reset();
        DeleteFileA(path.c_str());
        return false;
    };
    if (stub.size() > MAXDWORD || !WriteWhole(output.get(), stub.data(), static_cast<DWORD>(stub.size()))) {
        return fail();
    }

    UniqueHandle source(CreateFileA(container.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!source) return fail();
    FILETIME times[3] = {};
    LARGE_INTEGER size = {};
    if (!GetFileTime(source.get(), &times[0], &times[1], &times[2]) || !GetFileSizeEx(source.get(), &size)) {
        return fail();
    }

    RecordList block;
    if (!BuildTrailerRecords(block, LastPathComponent(container), static_cast<uint64_t>(size.QuadPart))) {
        return fail();
    }
    const uint16_t length = block.Size();
    const uint8_t lengthBytes[2] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    if (!WriteWhole(output.get(), lengthBytes, sizeof lengthBytes) || !WriteWhole(output.get(), block.Data(), length)) {
        return fail();
    }
    if (!CopyContainer(source.get(), output.get(), static_cast<uint64_t>(size.QuadPart))) return fail();
    source.reset();

    // The times go on after the last write; the close is the last chance for a write to fail.
    if (keepTimes) SetFileTime(output.get(), &times[0], &times[1], &times[2]);
    if (!CloseHandle(output.release())) return fail();
    // The program now carries the container whole: only now may the container go.
    DeleteFileA(container.c_str());
    m_lastSelfExtractor = path;
    outPath = path;
    return true;
}

int CFileCoder::WriteSelfExtractor(const std::string& container, bool keepTimes) {
    std::string written;
    return WriteSelfExtractor(container, keepTimes, written) ? 0 : coder_code::kSelfExtractorFailed;
}
