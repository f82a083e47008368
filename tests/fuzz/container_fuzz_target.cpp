// Fuzz target over everything that reads container bytes from outside: header parsing, record
// lists (nested ones included), bitmap loading and container opening from a file, and the text
// index of the text search; and, for inputs tagged as payloads, the codec's decoders behind a
// valid container head (fuzz_codec.h).
//
// The entry point is libFuzzer's. The native test build links it with fuzz_driver.cpp, a small
// deterministic mutation driver that runs under the sanitizers; a build with clang's
// -fsanitize=fuzzer can link it with libFuzzer instead (see CMakeLists.txt).

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/records/record_list.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/container/container_header.h"
#include "crypto/container/header_mask.h"
#include "crypto/search/text_index.h"
#include "fuzz_codec.h"
#include "tests/crypto/bitmap_fixture.h"

namespace {

// Bytes in a heap block of exactly their size, so that any read beyond them is caught.
std::unique_ptr<uint8_t[]> ExactCopy(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(copy.get(), data, size);
    return copy;
}

void WalkRecords(const uint8_t* data, size_t size, int depth) {
    RecordList list(data, static_cast<uint16_t>(size > RecordList::kMaxSize ? RecordList::kMaxSize : size));
    uint16_t type = 0, length = 0;
    uint8_t* value = nullptr;
    int records = 0;
    while (list.ReadNext(&type, &length, &value) != 0) {
        if (++records > 70000) __builtin_trap(); // a walk that does not advance
        IsValidWideRecord(length, value);
        if (depth > 0) WalkRecords(value, length, depth - 1);
        delete[] value;
    }
}

void ParseHeader(const uint8_t* data, size_t size) {
    const uint32_t n = static_cast<uint32_t>(size);
    auto copy = ExactCopy(data, size);
    CBaseHeader a;
    a.ParseFixed(copy.get(), n);
    CBaseHeader b;
    if (b.Parse(copy.get(), n) != 0 && b.GetVersion() >= kHeaderVersion) {
        if (b.GetTotalSize() > n) __builtin_trap();
    }
    if (std::strlen(b.GetName()) > n) __builtin_trap();
}

// The input as a plain header: masked with its own salt first, so that mutations reach the
// name and record lengths and the records themselves, not only masked noise.
void ParsePlainHeader(const uint8_t* data, size_t size) {
    if (size < 1 + kSaltSize) return;
    std::vector<uint8_t> masked(data, data + size);
    HeaderMaskKeys keys;
    if (!DeriveHeaderMask(&masked[1], &keys)) return;
    const uint32_t fixed = masked[0] < kHeaderVersion ? kHeaderFixedSizeOld : kHeaderFixedSize;
    const uint32_t available = static_cast<uint32_t>(size) - kHeaderMaskFixedStart;
    ApplyFixedMask(keys, &masked[kHeaderMaskFixedStart], available < fixed - 17 ? available : fixed - 17);
    if (size > fixed) ApplyNameMask(keys, &masked[fixed], static_cast<uint32_t>(size - fixed));
    ParseHeader(masked.data(), masked.size());
}

// The text search's reading of an index: the block's count and every compared byte come from
// the file. A zero key table makes each encoded word zero bytes, so zero runs in the input hit.
void SearchTextIndex(const std::string& path, const CTImage& image) {
    static const std::vector<uint8_t> zeroTable(kKeyTableSize, 0);
    const uint8_t word[] = {3, 0, 0, 0, 0xFF, 0, 0, 0};
    MatchEncodedWord(word, sizeof word, image);
    SearchContainerFile(path.c_str(), "abc", zeroTable.data());
}

std::string ScratchPath(const char* extension) {
    return "container_fuzz_" + std::to_string(getpid()) + extension;
}

void LoadAsFiles(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    for (const char* extension : {".wlk", ".jpg"}) {
        const std::string path = ScratchPath(extension);
        if (!WriteFileBytes(path, bytes)) return;
        CTImage whole;
        if (whole.Load(path.c_str()) && whole.GetDataSize() != 0) {
            // What the text search does with a loaded image.
            ParseHeader(whole.GetData(), static_cast<size_t>(whole.GetDataSize()));
            SearchTextIndex(path, whole);
        }
        CTImage head;
        head.LoadHead(path.c_str(), kHeaderFixedSize);
        CTImage stream;
        CBaseHeader header;
        if (stream.OpenEncrypted(path.c_str(), &header)) {
            const int64_t filler = ContainerFillerBytes(header.GetSide(), header.GetDataLength());
            if (filler >= 0) stream.Seek(filler);
            uint8_t block[4096];
            for (int i = 0; i < 64 && stream.Read(block, 1, sizeof block) > 0; ++i) {
            }
            stream.GetReadSize();
        }
        std::remove(path.c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (DecodeIfPayload(data, size)) return 0;
    ParseHeader(data, size);
    ParsePlainHeader(data, size);
    WalkRecords(data, size, 2);
    LoadAsFiles(data, size);
    return 0;
}
