// Fuzz target over what the self-extractor reads from outside: the head of its program file, the
// record block behind the stub, and the ZIP archive it unpacks (entries walked, extracted and
// their names reduced to paths). The first byte of an input chooses the reader; the driver's
// seeds for it come from sfx_fuzz_seeds.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/zip/bare_name.h"
#include "common/zip/zip_reader.h"
#include "sfxstub/payload/sfx_trailer.h"

namespace {

std::unique_ptr<uint8_t[]> ExactCopy(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(copy.get(), data, size);
    return copy;
}

// Counts what an entry gives and refuses more than a few megabytes (a small archive can claim
// or inflate to far more).
class CappedSink : public ZipSink {
public:
    bool Write(const void*, uint32_t size) override {
        total += size;
        return total <= (4u << 20);
    }
    uint64_t total = 0;
};

bool IsShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

void CheckComponents(const std::string& name) {
    for (LeadByteTest lead : {static_cast<LeadByteTest>(IsShiftJisLead), static_cast<LeadByteTest>(nullptr)}) {
        std::vector<std::string> parts;
        const bool ok = lead != nullptr ? SplitRelativePath(name, &parts, lead)
                                        : SplitRelativePath(name, &parts, [](unsigned char) { return false; });
        if (ok == parts.empty()) __builtin_trap();
        for (const std::string& p : parts) {
            if (p.empty() || p == "." || p == ".." || p.find(':') != std::string::npos) __builtin_trap();
            if (lead == nullptr && (p.find('\\') != std::string::npos || p.find('/') != std::string::npos)) __builtin_trap();
        }
        const std::string bare = lead != nullptr ? ReduceToBareName(name, lead) : ReduceToBareName(name, [](unsigned char) { return false; });
        if (bare.size() > name.size()) __builtin_trap();
    }
}

void ReadTrailer(const uint8_t* data, size_t size) {
    auto copy = ExactCopy(data, size);
    SfxPayloadInfo info;
    if (ParseTrailerRecords(copy.get(), size, &info)) {
        if (info.name.empty() || info.name.size() >= kTrailerNameLimit) __builtin_trap();
        CheckComponents(info.name);
    }
    PayloadCopyProgress progress(info.size);
    int steps = 0;
    for (uint64_t total = 4096; total <= 200 * 4096; total += 4096) steps += progress.After(total) ? 1 : 0;
    if (steps > 20) __builtin_trap();
}

void ReadHead(const uint8_t* data, size_t size) {
    auto copy = ExactCopy(data, size);
    PayloadOffsetFromHead(copy.get(), size);
}

void ReadZip(const uint8_t* data, size_t size) {
    auto copy = ExactCopy(data, size);
    MemoryZipSource source(copy.get(), size);
    ZipReader reader;
    if (!reader.Open(source)) return;
    ZipEntry entry;
    int entries = 0;
    for (ZipStep step = reader.First(&entry); step != ZipStep::End && entries < 1000; step = reader.Next(&entry), ++entries) {
        if (step != ZipStep::Entry) continue;
        CheckComponents(entry.name);
        CappedSink sink;
        const ZipExtract result = reader.Extract(sink);
        if (result == ZipExtract::Ok && sink.total != entry.size) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    switch (data[0] & 3) {
    case 0: ReadTrailer(data + 1, size - 1); break;
    case 1: ReadHead(data + 1, size - 1); break;
    default: ReadZip(data + 1, size - 1); break;
    }
    CheckComponents(std::string(reinterpret_cast<const char*>(data + 1), size - 1 > 300 ? 300 : size - 1));
    return 0;
}
