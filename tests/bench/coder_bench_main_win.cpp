// Throughput of the file coder: one large file through the whole road (key load, output name,
// container, times) with and without compression, beside the image codec alone doing the same
// container; and many small files through the coder beside copying them with CopyFile in the
// same run. Prints MB/s (10^6 bytes per second), files per second and the ratios.
//
//   coder_bench [--size MiB] [--files N[,N...]] [--file-size KiB] [--repeat N] [--dir folder]

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/coder/file_coder.h"
#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/io/buffered_file_reader.h"
#include "crypto/io/system_file.h"
#include "tests/bench/bench_coder_context.h"
#include "tests/bench/bench_files.h"
#include "tests/bench/bench_platform.h"

namespace {

// SHA-256 of "bench-password".
constexpr char kDigest[] = "6d397920601179bfee73d0f5b09eae83563dcf88d710a757ebaf6fdceef5196d";

struct Options {
    uint64_t sizeMiB = 256;
    std::vector<int> fileCounts{100, 1000, 3000};
    uint64_t fileKiB = 4;
    int repeat = 3;
    std::string folder = TempFolder();
};

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--size" && hasValue) {
            o->sizeMiB = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--files" && hasValue) {
            o->fileCounts.clear();
            for (const char* p = argv[++i]; *p != '\0';) {
                char* end = nullptr;
                o->fileCounts.push_back(static_cast<int>(std::strtol(p, &end, 10)));
                if (end == p || o->fileCounts.back() <= 0) return false;
                p = *end == ',' ? end + 1 : end;
            }
        } else if (a == "--file-size" && hasValue) {
            o->fileKiB = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--repeat" && hasValue) {
            o->repeat = std::atoi(argv[++i]);
        } else if (a == "--dir" && hasValue) {
            o->folder = argv[++i];
            const char last = o->folder.empty() ? '\0' : o->folder.back();
            if (last != '/' && last != '\\') o->folder += '\\';
        } else {
            return false;
        }
    }
    return o->sizeMiB > 0 && !o->fileCounts.empty() && o->fileKiB > 0 && o->repeat > 0;
}


// The best of `repeat` runs; `prepare` runs before each, untimed. 0 when a run failed.
double Best(int repeat, const std::function<void()>& prepare, const std::function<bool()>& run) {
    double best = 0;
    for (int i = 0; i < repeat; ++i) {
        prepare();
        const BenchClock::time_point start = BenchClock::now();
        if (!run()) return 0;
        const double seconds = SecondsSince(start);
        if (best == 0 || seconds < best) best = seconds;
    }
    return best;
}

// The container as the codec alone makes it: create, open the source, encode, close.
bool CodecOnly(CImageCodec& codec, const std::string& from, const std::string& to) {
    CTImage image;
    if (!image.Create(to.c_str())) return false;
    std::unique_ptr<CBufferedFileReader> reader;
    const int64_t size = codec.OpenSource(from.c_str(), reader);
    if (size <= 0) return false;
    const int rc = codec.EncodeAes(image, *reader, static_cast<uint32_t>(size), from.c_str(), 0x5EED5EED, true, false);
    reader.reset();
    return image.Close() && rc == 1;
}

double MBps(uint64_t bytes, double seconds) { return seconds > 0 ? bytes / seconds / 1e6 : 0; }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Best(const std::vector<double>& values) { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }

// One road's times of the rounds and their ratios to the copy's time in the same round.
struct Series {
    const char* name;
    std::vector<double> seconds;
    std::vector<double> ratios;
};

void PrintSeries(const Series& s, int files, const char* aim) {
    std::printf("  %-24s %8.0f files/s best, %8.0f median;  times the copy: best %5.2f, median %5.2f%s\n", s.name,
                files / Best(s.seconds), files / Median(s.seconds), Best(s.ratios), Median(s.ratios), aim);
}

// `count` small files through the copy, the codec alone, the coder with the key loaded once and
// the coder loading it for every file, in `repeat` rounds. Every road writes its outputs into the
// folder of the sources, as the coder does, so each writes beside as many files as the others.
bool SmallFiles(const Options& o, int count, CFileCoder& coder, CImageCodec& codec, UniqueHandle& keyUpdate) {
    const std::string folder = o.folder + "coder-bench-small\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        files.push_back(folder + "f" + std::to_string(i) + ".txt");
        if (!WriteBenchFile(files.back(), o.fileKiB << 10, static_cast<uint64_t>(i) + 2)) {
            std::fprintf(stderr, "cannot write %s\n", files.back().c_str());
            return false;
        }
    }
    auto copyOf = [&](int i) { return folder + "f" + std::to_string(i) + ".cpy"; };
    auto containerOf = [&](int i) { return folder + "f" + std::to_string(i) + ".xnk"; };
    auto removeOutputs = [&] {
        for (int i = 0; i < count; ++i) {
            DeleteFileA(containerOf(i).c_str());
            DeleteFileA(copyOf(i).c_str());
        }
    };
    auto encryptAll = [&] {
        for (const std::string& f : files) {
            if (coder.EncryptFileWithReport(f, 1, 1, 0, "", 0, 0, 0) != 0) return false;
        }
        return true;
    };
    Series copy{"CopyFile", {}, {}}, codecOnly{"codec alone", {}, {}}, once{"coder", {}, {}},
        each{"coder, key loaded each", {}, {}};
    bool ok = true;
    for (int round = 0; ok && round < o.repeat; ++round) {
        // The key-update event stays clear, as in the background instance after its reset: a key
        // is loaded once. Absent, it makes every file load the key again.
        keyUpdate.reset(CreateEventA(nullptr, TRUE, FALSE, KESTROVAN_NOTIFY_KEY_UPDATE));
        ResetEvent(keyUpdate.get());
        const double c = Best(1, removeOutputs, [&] {
            for (int i = 0; i < count; ++i) {
                if (!CopyFileA(files[i].c_str(), copyOf(i).c_str(), FALSE)) return false;
            }
            return true;
        });
        const double k = Best(1, removeOutputs, [&] {
            for (int i = 0; i < count; ++i) {
                if (!CodecOnly(codec, files[i], containerOf(i))) return false;
            }
            return true;
        });
        const double e = Best(1, removeOutputs, encryptAll);
        keyUpdate.reset();
        const double r = Best(1, removeOutputs, encryptAll);
        ok = c > 0 && k > 0 && e > 0 && r > 0;
        if (!ok) break;
        for (auto [series, seconds] : {std::pair<Series*, double>{&copy, c}, {&codecOnly, k}, {&once, e}, {&each, r}}) {
            series->seconds.push_back(seconds);
            series->ratios.push_back(seconds / c);
        }
    }
    removeOutputs();
    for (const std::string& f : files) DeleteFileA(f.c_str());
    RemoveDirectoryA(folder.c_str());
    if (!ok) {
        std::fprintf(stderr, "%d files: a run failed\n", count);
        return false;
    }
    std::printf("%d files of %llu KiB, %d rounds (best and median)\n", count, static_cast<unsigned long long>(o.fileKiB),
                o.repeat);
    PrintSeries(copy, count, "");
    PrintSeries(codecOnly, count, "");
    PrintSeries(once, count, "  (aim: at most 3)");
    PrintSeries(each, count, "");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        std::fprintf(stderr, "usage: coder_bench [--size MiB] [--files N[,N...]] [--file-size KiB] [--repeat N] [--dir folder]\n");
        return 2;
    }
    BenchCoderContext context(kDigest);
    CFileCoder coder(context);
    // The key-update event stays clear, as in the background instance after its reset: a key is
    // loaded once.
    UniqueHandle keyUpdate(CreateEventA(nullptr, TRUE, FALSE, KESTROVAN_NOTIFY_KEY_UPDATE));
    ResetEvent(keyUpdate.get());

    const uint64_t size = o.sizeMiB << 20;
    const std::string source = o.folder + "coder-bench.bin";
    const std::string container = o.folder + "coder-bench.xnk";
    if (!WriteBenchFile(source, size, 1)) {
        std::fprintf(stderr, "cannot write %s\n", source.c_str());
        return 1;
    }
    auto removeContainer = [&] { DeleteFileA(container.c_str()); };
    CImageCodec codec;
    codec.SetKeyFromPassword(kDigest);
    // The two are measured in turns, so that neither gains from coming second (a warm cache).
    double codecSeconds = 0;
    double coderSeconds = 0;
    for (int round = 0; round < o.repeat; ++round) {
        const double codecRun = Best(1, removeContainer, [&] { return CodecOnly(codec, source, container); });
        const double coderRun = Best(1, removeContainer, [&] {
            return coder.EncryptFileWithReport(source, 1, 1, 0, "", 0, 0, 0) == 0 &&
                   coder.GetLastOutputPath() == container;
        });
        if (codecRun == 0 || coderRun == 0) return 1;
        if (codecSeconds == 0 || codecRun < codecSeconds) codecSeconds = codecRun;
        if (coderSeconds == 0 || coderRun < coderSeconds) coderSeconds = coderRun;
    }
    const double zipSeconds = Best(o.repeat, removeContainer, [&] {
        return coder.EncryptFileWithReport(source, 1, 1, 0, "", 1, 0, 0) == 0;
    });
    removeContainer();
    DeleteFileA(source.c_str());
    std::printf("one file of %llu MiB, best of %d\n", static_cast<unsigned long long>(o.sizeMiB), o.repeat);
    std::printf("  codec alone              %8.1f MB/s\n", MBps(size, codecSeconds));
    std::printf("  coder                    %8.1f MB/s  (adds %.1f %% to the codec's time; aim: under 5 %%)\n",
                MBps(size, coderSeconds), codecSeconds > 0 ? (coderSeconds / codecSeconds - 1) * 100 : 0);
    std::printf("  coder with compression   %8.1f MB/s  (random data: deflate gains nothing)\n", MBps(size, zipSeconds));

    // Small files, in rounds: the copy, the codec alone, the coder and the coder loading its key
    // for every file run in turns, each writing beside as many files as the others, so that no
    // figure gains from a warmer cache or an emptier folder.
    int failed = 0;
    for (const int count : o.fileCounts) {
        if (!SmallFiles(o, count, coder, codec, keyUpdate)) ++failed;
    }
    return codecSeconds > 0 && coderSeconds > 0 && zipSeconds > 0 && failed == 0 ? 0 : 1;
}
