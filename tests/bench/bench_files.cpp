/*
 * Fills a new file in chunks of up to 1 MiB from one generator, whose state runs on from chunk to
 * chunk.
 */
#include "tests/bench/bench_files.h"

#include <cstring>
#include <memory>
#include <vector>

#include "crypto/io/system_file.h"

bool WriteBenchFile(const std::string& path, uint64_t size, uint64_t seed) {
    std::unique_ptr<SystemFile> file = SystemFile::Create(path.c_str());
    if (!file) return false;
    std::vector<uint8_t> chunk(static_cast<size_t>(size < (1u << 20) ? size : (1u << 20)));
    uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
    for (uint64_t done = 0; done < size; done += chunk.size()) {
        for (size_t i = 0; i + 8 <= chunk.size(); i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(&chunk[i], &x, 8);
        }
        // The last chunk is cut to what is left: for 1.5 MiB the second write takes 524288 bytes.
        const uint32_t length = static_cast<uint32_t>(size - done < chunk.size() ? size - done : chunk.size());
        uint32_t written = 0;
        if (!file->Write(chunk.data(), length, &written) || written != length) return false;
    }
    return file->Close();
}
