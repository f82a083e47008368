// A deterministic mutation driver for LLVMFuzzerTestOneInput where libFuzzer is not linked.
//
//   container_fuzz [--runs N] [--payload-runs P] [--seconds S] [--seed X] [--write-seeds DIR] [FILE...]
//
// Starts from built-in seeds (a whole container, an old-version header, record lists, a bitmap
// and a JPEG), the target's payload seeds if it has any (fuzz_corpora.h) and any FILEs given, in
// two corpora mutated apart. Runs N mutated inputs of the first (default 20,000) and P of the
// payloads (default 2,000), or with S given, each corpus for half of S seconds. The same seed
// always gives the same inputs. With --runs 0 --payload-runs 0 each FILE is run once, to
// reproduce a finding. --write-seeds stores both corpora as one corpus for libFuzzer.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/records/record_list.h"
#include "crypto/container/container_header.h"
#include "fuzz_corpora.h"
#include "tests/crypto/bitmap_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kMaxInput = 1 << 16;

struct Random {
    uint64_t state;
    uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
};

Bytes Container(bool compressed, const char* name, uint8_t version) {
    const uint8_t key[20] = {7}, machine[20] = {};
    CBaseHeader h;
    h.SetAesStream(true);
    h.SetCompressed(compressed);
    const uint32_t dataLength = 150;
    const uint8_t* header = h.Build(key, dataLength, 1, name, 1, 2, 3, machine, false);
    Bytes bytes(header, header + h.GetTotalSize());
    bytes[0] = version;
    const ContainerLayout l = ContainerLayoutOf(h.GetTotalSize(), dataLength);
    BitmapShape shape;
    shape.width = shape.height = h.GetSide();
    bytes.resize(bytes.size() + static_cast<size_t>(l.fillerBytes) + dataLength, 0x5A);
    return BitmapBytes(shape, bytes);
}

// An image taller than wide whose index block (after the square) holds zero runs.
Bytes TallImageWithIndex() {
    BitmapShape shape;
    shape.width = 8;
    shape.height = 10;
    Bytes pixels(8 * 10 * 3, 0x21);
    const uint8_t block[] = {12, 0, 0, 0, 0xFF, 1, 0, 0, 0, 2, 0, 0, 3, 0, 0, 0, 4};
    std::memcpy(&pixels[8 * 8 * 3], block, sizeof block);
    return BitmapBytes(shape, pixels);
}

std::vector<Bytes> BuiltInSeeds() {
    std::vector<Bytes> seeds;
    seeds.push_back(Container(false, "a.txt", 4));
    seeds.push_back(Container(true, "report.qpz", 4));
    seeds.push_back(Container(false, "", 3));
    const Bytes whole = Container(true, "n", 4);
    seeds.emplace_back(whole.begin() + kBitmapHeadersSize, whole.end()); // a header alone
    RecordList inner, outer;
    const uint8_t key[82] = {'k', 0};
    inner.Append(31, sizeof key, key);
    inner.Append(32, 4, "p\0\0\0");
    outer.Append(30, inner.Size(), inner.Data());
    outer.Append(3, 1, "\1");
    outer.Append(9, 0, nullptr);
    seeds.emplace_back(outer.Data(), outer.Data() + outer.Size());
    seeds.push_back(BitmapBytes(BitmapShape(), Bytes(48, 0x33)));
    seeds.push_back(TallImageWithIndex());
    seeds.push_back({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 1, 2, 0xFF, 0xDA, 1, 0xFF, 0, 2, 0xFF, 0xD2, 3,
                     0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xDA, 5, 0xFF, 0xD9});
    return seeds;
}

void PutLe(Bytes& b, size_t at, uint64_t value, size_t width) {
    for (size_t i = 0; i < width && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Mutate(Bytes& b, const std::vector<Bytes>& corpus, Random& r) {
    static const uint64_t kInteresting[] = {0, 1, 2, 3, 4, 5, 16, 24, 32, 54, 69, 97, 0x7F, 0x80, 0xFF,
                                            0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000,
                                            0xFFFFFFFF};
    const int count = 1 + static_cast<int>(r.Below(8));
    for (int i = 0; i < count; ++i) {
        const size_t at = r.Below(b.size() + 1);
        switch (r.Below(9)) {
        case 0: if (at < b.size()) b[at] ^= static_cast<uint8_t>(1u << r.Below(8)); break;
        case 1: if (at < b.size()) b[at] = static_cast<uint8_t>(r.Next()); break;
        case 2: PutLe(b, at, kInteresting[r.Below(sizeof kInteresting / sizeof *kInteresting)], 1 + r.Below(4)); break;
        case 3: PutLe(b, at, b.size() - at + r.Below(5) - 2, 2 + 2 * r.Below(2)); break; // a length near the rest
        case 4: b.resize(at); break;
        case 5: b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + 1 + r.Below(16)))); break;
        case 6: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), 1 + r.Below(16), static_cast<uint8_t>(r.Next())); break;
        case 7: { // splice in a piece of another input
            const Bytes& other = corpus[r.Below(corpus.size())];
            const size_t from = r.Below(other.size() + 1), n = r.Below(other.size() - from + 1);
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), other.begin() + static_cast<std::ptrdiff_t>(from),
                     other.begin() + static_cast<std::ptrdiff_t>(from + n));
            break;
        }
        default: if (at < b.size()) b[at] = 0xFF; break;
        }
        if (b.size() > kMaxInput) b.resize(kMaxInput);
    }
}

Bytes ReadWhole(const std::string& path) { return ReadFileBytes(path); }

// Runs `runs` mutations of the corpus's inputs, or until `seconds` have passed when given.
uint64_t Fuzz(const std::vector<Bytes>& corpus, uint64_t runs, double seconds, Random& r) {
    if (corpus.empty()) return 0;
    const auto start = std::chrono::steady_clock::now();
    uint64_t done = 0;
    for (; done < runs || (seconds > 0 && done < UINT64_MAX); ++done) {
        if (seconds > 0 && done % 16 == 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds) {
            break;
        }
        Bytes input = corpus[r.Below(corpus.size())];
        Mutate(input, corpus, r);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    return done;
}

} // namespace

__attribute__((weak)) std::vector<Bytes> FuzzPayloadSeeds() { return {}; }
__attribute__((weak)) bool FuzzIsPayload(const uint8_t*, size_t) { return false; }

int main(int argc, char** argv) {
    uint64_t runs = 20000, payloadRuns = 2000, seed = 1;
    double seconds = 0;
    std::string seedDir;
    std::vector<Bytes> corpus = BuiltInSeeds();
    std::vector<Bytes> payloads = FuzzPayloadSeeds();
    std::vector<Bytes> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--runs" && more) runs = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--payload-runs" && more) payloadRuns = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--seed" && more) seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--seconds" && more) seconds = std::strtod(argv[++i], nullptr);
        else if (a == "--write-seeds" && more) seedDir = argv[++i];
        else if (std::filesystem::is_directory(a)) {
            for (const auto& e : std::filesystem::directory_iterator(a)) files.push_back(ReadWhole(e.path().string()));
        } else files.push_back(ReadWhole(a));
    }
    if (!seedDir.empty()) {
        std::filesystem::create_directories(seedDir);
        size_t n = 0;
        for (const auto* set : {&corpus, &payloads}) {
            for (const Bytes& b : *set) WriteFileBytes(seedDir + "/seed" + std::to_string(n++), b);
        }
        return 0;
    }
    for (const Bytes& f : files) {
        LLVMFuzzerTestOneInput(f.data(), f.size());
        (FuzzIsPayload(f.data(), f.size()) ? payloads : corpus).push_back(f);
    }
    for (const auto* set : {&corpus, &payloads}) {
        for (const Bytes& s : *set) LLVMFuzzerTestOneInput(s.data(), s.size());
    }

    Random r{seed * 0x9E3779B97F4A7C15ULL + 1};
    const uint64_t done = Fuzz(corpus, runs, seconds / 2, r);
    const uint64_t payloadsDone = Fuzz(payloads, payloadRuns, seconds / 2, r);
    std::printf("%s: %llu mutated inputs, %llu mutated payloads, seed %llu\n", argv[0],
                static_cast<unsigned long long>(done), static_cast<unsigned long long>(payloadsDone),
                static_cast<unsigned long long>(seed));
    return 0;
}
