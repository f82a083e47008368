// Throughput of the file coder: one large file through the whole road (key load, output name,
// container, times) with and without compression, beside the image codec alone doing the same
// container; and many small files through the coder beside copying them with CopyFile in the
// same run. Prints MB/s (10^6 bytes per second), files per second and the ratios.
//
//   coder_bench [--size MiB] [--files N] [--file-size KiB] [--repeat N] [--dir folder]

#include <windows.h>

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
    int files = 1000;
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
            o->files = std::atoi(argv[++i]);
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
    return o->sizeMiB > 0 && o->files > 0 && o->fileKiB > 0 && o->repeat > 0;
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

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        std::fprintf(stderr, "usage: coder_bench [--size MiB] [--files N] [--file-size KiB] [--repeat N] [--dir folder]\n");
        return 2;
    }
    BenchCoderContext context(kDigest);
    CFileCoder coder(context);
    // The key-update event stays clear, as in the background instance after its reset: a key is
    // loaded once. The small-file run is repeated with the event absent, when every file loads it.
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

    // Small files.
    const std::string smallFolder = o.folder + "coder-bench-small\\";
    const std::string copyFolder = o.folder + "coder-bench-copies\\";
    CreateDirectoryA(smallFolder.c_str(), nullptr);
    CreateDirectoryA(copyFolder.c_str(), nullptr);
    std::vector<std::string> files;
    for (int i = 0; i < o.files; ++i) {
        files.push_back(smallFolder + "f" + std::to_string(i) + ".txt");
        if (!WriteBenchFile(files.back(), o.fileKiB << 10, static_cast<uint64_t>(i) + 2)) {
            std::fprintf(stderr, "cannot write %s\n", files.back().c_str());
            return 1;
        }
    }
    auto removeOutputs = [&] {
        for (int i = 0; i < o.files; ++i) {
            DeleteFileA((smallFolder + "f" + std::to_string(i) + ".xnk").c_str());
            DeleteFileA((copyFolder + "f" + std::to_string(i) + ".txt").c_str());
        }
    };
    auto encryptAll = [&] {
        for (const std::string& f : files) {
            if (coder.EncryptFileWithReport(f, 1, 1, 0, "", 0, 0, 0) != 0) return false;
        }
        return true;
    };
    const double copySeconds = Best(o.repeat, removeOutputs, [&] {
        for (int i = 0; i < o.files; ++i) {
            if (!CopyFileA(files[i].c_str(), (copyFolder + "f" + std::to_string(i) + ".txt").c_str(), FALSE)) return false;
        }
        return true;
    });
    const double codecSmallSeconds = Best(o.repeat, removeOutputs, [&] {
        for (int i = 0; i < o.files; ++i) {
            if (!CodecOnly(codec, files[i], smallFolder + "f" + std::to_string(i) + ".xnk")) return false;
        }
        return true;
    });
    const double encryptSeconds = Best(o.repeat, removeOutputs, encryptAll);
    keyUpdate.reset();  // absent: every operation loads the key again
    const double reloadSeconds = Best(o.repeat, removeOutputs, encryptAll);
    removeOutputs();
    for (const std::string& f : files) DeleteFileA(f.c_str());
    RemoveDirectoryA(smallFolder.c_str());
    RemoveDirectoryA(copyFolder.c_str());
    std::printf("%d files of %llu KiB, best of %d\n", o.files, static_cast<unsigned long long>(o.fileKiB), o.repeat);
    std::printf("  CopyFile                 %8.0f files/s\n", copySeconds > 0 ? o.files / copySeconds : 0);
    std::printf("  codec alone              %8.0f files/s  (%.2f times the copy's time)\n",
                codecSmallSeconds > 0 ? o.files / codecSmallSeconds : 0,
                copySeconds > 0 ? codecSmallSeconds / copySeconds : 0);
    std::printf("  coder                    %8.0f files/s  (%.2f times the copy's time; aim: at most 3)\n",
                encryptSeconds > 0 ? o.files / encryptSeconds : 0, copySeconds > 0 ? encryptSeconds / copySeconds : 0);
    std::printf("  coder, key loaded each   %8.0f files/s  (%.2f times the copy's time)\n",
                reloadSeconds > 0 ? o.files / reloadSeconds : 0, copySeconds > 0 ? reloadSeconds / copySeconds : 0);
    return codecSeconds > 0 && coderSeconds > 0 && zipSeconds > 0 && copySeconds > 0 && codecSmallSeconds > 0 && encryptSeconds > 0 &&
                   reloadSeconds > 0
               ? 0
               : 1;
}
