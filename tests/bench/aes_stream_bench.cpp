// Throughput of the AES stream through the real buffered reader and writer and system files,
// beside the openssl command line doing the same work in its two passes (AES-256-CBC, then
// HMAC-SHA-256 over the ciphertext), and of whole files through the image codec (container
// headers, filler, per-file key table around the same stream). Prints MB/s (10^6 bytes per
// second), the ratios to openssl and what the codec adds to the stream's time.
//
//   aes_stream_bench [--size MiB] [--repeat N] [--dir folder] [--openssl program | --no-openssl]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crypto/stream/aes_stream.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/io/buffered_file_reader.h"
#include "crypto/io/buffered_file_writer.h"
#include "crypto/container/container_header.h"
#include "crypto/aes/cpu_features.h"
#include "crypto/codec/image_codec.h"
#include "crypto/io/system_file.h"
#include "tests/bench/bench_files.h"
#include "tests/bench/bench_platform.h"

namespace {

// The defaults hold for whatever the command line leaves out. main joins file names directly to
// folder, so the string has to end in a separator.
struct Options {
    uint64_t sizeMiB = 256;
    int repeat = 3;
    std::string folder = TempFolder();
    std::string openssl = DefaultOpenssl();
    bool withOpenssl = true;
};

// Walks the arguments once, a later option overriding an earlier one of the same name. An option
// that needs a value but stands last matches no branch with hasValue, so it ends as an unknown
// argument and main prints the usage.
bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--size" && hasValue) {
            o->sizeMiB = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--repeat" && hasValue) {
            o->repeat = std::atoi(argv[++i]);
        } else if (a == "--dir" && hasValue) {
            o->folder = argv[++i];
            const char last = o->folder.empty() ? '\0' : o->folder.back();
            // File names are appended as they are: "/data" becomes "/data/", while "C:\data\"
            // stays unchanged.
            if (last != '/' && last != '\\') o->folder += '/';
        } else if (a == "--openssl" && hasValue) {
            o->openssl = argv[++i];
        } else if (a == "--no-openssl") {
            o->withOpenssl = false;
        } else {
            return false;
        }
    }
    // strtoull and atoi give 0 for text that is no number, so "--size abc" is refused here along
    // with a plain zero.
    return o->sizeMiB > 0 && o->repeat > 0;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Compares in steps of 1 MiB. Files of different length are told apart when a read returns fewer
// bytes from one than from the other; only when both reads return 0 together are the files equal.
// A file that can't be opened or read counts as different.
bool SameFiles(const std::string& a, const std::string& b) {
    std::unique_ptr<SystemFile> fa = SystemFile::OpenRead(a.c_str()), fb = SystemFile::OpenRead(b.c_str());
    if (!fa || !fb) return false;
    std::vector<uint8_t> ba(1 << 20), bb(1 << 20);
    for (;;) {
        uint32_t na = 0, nb = 0;
        if (!fa->Read(ba.data(), static_cast<uint32_t>(ba.size()), &na) ||
            !fb->Read(bb.data(), static_cast<uint32_t>(bb.size()), &nb) || na != nb)
            return false;
        if (na == 0) return true;
        if (std::memcmp(ba.data(), bb.data(), na) != 0) return false;
    }
}

// Fixed salt and key table, so that each run does the same work and decryption gets the values
// encryption used.
struct Keys {
    uint8_t salt[16];
    std::vector<uint8_t> table = std::vector<uint8_t>(kAesStreamKeyTableSize);
    Keys() {
        for (int i = 0; i < 16; ++i) salt[i] = static_cast<uint8_t>(0xC0 + i);
        // The product alone would repeat after 256 bytes; adding i >> 8 shifts each further block
        // by one, so index 0 gives 0 and index 256 gives 1.
        for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
    }
};

// Source file -> reader -> stream -> the created container's writer.
bool EncryptFile(const Keys& k, const std::string& from, const std::string& to, uint64_t size) {
    std::unique_ptr<SystemFile> in = SystemFile::OpenRead(from.c_str());
    if (!in) return false;
    CBufferedFileReader reader(std::move(in));
    CTImage image;
    if (!image.Create(to.c_str())) return false;
    std::string error;
    const int rc = EncryptAesStream(&reader, &image, k.salt, k.table.data(), kAesStreamKeyTableSize, error, nullptr,
                                    AesStreamLength(size));
    if (rc != 0) std::fprintf(stderr, "encryption failed: %s\n", error.c_str());
    // Close stands first so that the container is closed even after a failed encryption, and a
    // failure to close fails the run as well.
    return image.Close() && rc == 0;
}

// Stream file -> reader -> stream -> the output file's writer.
bool DecryptFile(const Keys& k, const std::string& from, const std::string& to, uint64_t size) {
    std::unique_ptr<SystemFile> in = SystemFile::OpenRead(from.c_str());
    std::unique_ptr<SystemFile> out = SystemFile::Create(to.c_str());
    if (!in || !out) return false;
    CBufferedFileReader reader(std::move(in));
    CBufferedFileWriter writer(std::move(out));
    // The decrypting side takes its source and sink through these adapters, which refer to reader
    // and writer; both must outlive the call below.
    ReadVia<CBufferedFileReader> source(reader);
    WriteVia<CBufferedFileWriter> sink(writer);
    std::string error;
    const int rc = DecryptAesStream(source, sink, k.salt, k.table.data(), kAesStreamKeyTableSize, error, nullptr,
                                    AesStreamLength(size));
    if (rc != 0) std::fprintf(stderr, "decryption failed: %s\n", error.c_str());
    return writer.Close() && rc == 0;
}

// A whole file into a container as the file coder makes it: open the source, write bitmap
// headers, container header, filler and stream.
bool CodecEncrypt(CImageCodec& codec, const std::string& from, const std::string& to) {
    CTImage image;
    if (!image.Create(to.c_str())) return false;
    std::unique_ptr<CBufferedFileReader> reader;
    const int64_t size = codec.OpenSource(from.c_str(), reader);
    // EncodeAes takes the size as 32 bits, so a larger source is refused instead of being cut.
    // With --size 4096 the source has 4294967296 bytes, one more than UINT32_MAX, and the codec
    // part fails; 4095 is the largest size it accepts.
    if (size <= 0 || size > UINT32_MAX) return false;
    const int rc = codec.EncodeAes(image, *reader, static_cast<uint32_t>(size), from.c_str(), 0x5EED5EED, false, false);
    reader.reset();
    // EncodeAes reports success as 1, unlike EncryptAesStream above, where 0 is success.
    return image.Close() && rc == 1;
}

// The container back to a file: open it behind its header, create the output, decode.
bool CodecDecrypt(CImageCodec& codec, const std::string& from, const std::string& to) {
    CTImage image;
    CBaseHeader header;
    if (!image.OpenEncrypted(from.c_str(), &header)) return false;
    std::unique_ptr<SystemFile> out = SystemFile::Create(to.c_str());
    if (!out) return false;
    CBufferedFileWriter writer(std::move(out));
    // The header filled in by OpenEncrypted goes back in here with the image, so the container
    // must be opened first. A negative result means failure.
    const int64_t rc = codec.DecodeAesToFile(image, header, writer);
    if (rc < 0) std::fprintf(stderr, "codec decryption failed (%lld): %s\n", static_cast<long long>(rc),
                             codec.GetLastErrorText().c_str());
    return writer.Close() && rc >= 0;
}

// The best of `repeat` timed runs, or a negative value when a run failed. The outputs are
// removed before each run: replacing a file that still has unwritten pages makes some file
// systems (ext4) write them out first, which would time the disk instead of the work.
template <class Run>
double Best(int repeat, const std::vector<std::string>& outputs, Run run) {
    // A negative value stands for "no run yet", so the first time measured is taken whatever it
    // is. Runs of 2.0, 1.8 and 1.9 seconds give 1.8.
    double best = -1;
    for (int i = 0; i < repeat; ++i) {
        // Done before the clock starts, so the removal itself isn't timed.
        for (const std::string& f : outputs) RemoveFile(f);
        const Clock::time_point start = Clock::now();
        // One failed run discards the times already measured; callers test for the negative
        // result.
        if (!run()) return -1;
        const double s = Seconds(start);
        if (best < 0 || s < best) best = s;
    }
    return best;
}

// What the codec adds to the stream's time, in percent.
void Overhead(const char* what, double codec, double stream) {
    // A codec time of 1.10 s over a stream time of 1.00 s prints +10.0 %. A failed measurement is
    // negative, and then nothing is printed.
    if (codec > 0 && stream > 0) std::printf("  codec over stream, %-32s %+7.1f %%\n", what, (codec / stream - 1) * 100);
}

void Line(const char* what, uint64_t size, double seconds) {
    if (seconds < 0)
        std::printf("  %-52s failed\n", what);
    else
        std::printf("  %-52s %8.1f MB/s\n", what, static_cast<double>(size) / seconds / 1e6);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        std::fprintf(stderr, "usage: aes_stream_bench [--size MiB] [--repeat N] [--dir folder] "
                             "[--openssl program | --no-openssl]\n");
        return 2;
    }
    // MiB to bytes: 256 << 20 is 268435456.
    const uint64_t size = o.sizeMiB << 20;
    const std::string source = o.folder + "sentravo-bench.src", stream = o.folder + "sentravo-bench.aes",
                      plain = o.folder + "sentravo-bench.out", sslCipher = o.folder + "sentravo-bench.ssl",
                      sslMac = o.folder + "sentravo-bench.mac", sslPlain = o.folder + "sentravo-bench.sslout",
                      container = o.folder + "sentravo-bench.wlk", restored = o.folder + "sentravo-bench.dec";
    const CpuFeatures& cpu = GetCpuFeatures();
    std::printf("AES stream, %llu MiB, best of %d; AES-NI %s, SHA extensions %s\n",
                static_cast<unsigned long long>(o.sizeMiB), o.repeat, cpu.aes ? "used" : "absent",
                cpu.sha ? "used" : "absent");
    if (!WriteBenchFile(source, size)) {
        std::fprintf(stderr, "cannot write %s\n", source.c_str());
        return 1;
    }

    const Keys keys;
    const double enc = Best(o.repeat, {stream}, [&] { return EncryptFile(keys, source, stream, size); });
    // Reads the stream file left by the last encryption run. Best removes only the outputs it is
    // given, so an input must not be listed among them.
    const double dec = Best(o.repeat, {plain}, [&] { return DecryptFile(keys, stream, plain, size); });
    Line("suite encrypt (reader, stream, writer)", size, enc);
    Line("suite decrypt (reader, stream, writer)", size, dec);
    int status = enc < 0 || dec < 0 ? 1 : 0;
    // Compared once, after the timing, so that the check doesn't count in the measured time.
    if (status == 0 && !SameFiles(source, plain)) {
        std::fprintf(stderr, "the decrypted file differs from the source\n");
        status = 1;
    }

    auto codec = std::make_unique<CImageCodec>();
    codec->SetKeyFromPassword("603e01f07fb708a8cd9928c3910cfcdb4f14896a908d0f7920f142acd9071d5f");
    // Runs even when the stream part failed; status keeps the earlier failure. The codec object,
    // with its key already set, is shared by all runs, so setting the key isn't timed.
    const double codecEnc = Best(o.repeat, {container}, [&] { return CodecEncrypt(*codec, source, container); });
    const double codecDec = Best(o.repeat, {restored}, [&] { return CodecDecrypt(*codec, container, restored); });
    Line("codec encrypt (whole file into a container)", size, codecEnc);
    Line("codec decrypt (container back to the file)", size, codecDec);
    Overhead("encrypt", codecEnc, enc);
    Overhead("decrypt", codecDec, dec);
    // The times are tested first, so files are compared only when both directions succeeded.
    if (codecEnc < 0 || codecDec < 0 || !SameFiles(source, restored)) {
        std::fprintf(stderr, "the codec did not restore the source\n");
        status = 1;
    }

    // Skipped after a failure above, which also means that enc and dec hold real times when the
    // ratios are formed below.
    if (o.withOpenssl && status == 0) {
        const std::string key = "603e01f07fb708a8cd9928c3910cfcdb4f14896a908d0f7920f142acd9071d5f";
        const std::string iv = "000102030405060708090a0b0c0d0e0f";
        const std::string ssl = o.openssl;
        const std::string cbc = ssl + " enc -aes-256-cbc -K " + key + " -iv " + iv;
        const std::string hmac = ssl + " dgst -sha256 -mac HMAC -macopt hexkey:" + key + " -out " + ToolPath(sslMac) +
                                 " " + ToolPath(sslCipher);
        const std::string encrypt = cbc + " -in " + ToolPath(source) + " -out " + ToolPath(sslCipher);
        const std::string decrypt = cbc + " -d -in " + ToolPath(sslCipher) + " -out " + ToolPath(sslPlain);
        // Encrypt first, then the HMAC, because the second command reads the ciphertext the first
        // one writes. The && stops the run when the first command fails.
        const double sslEnc = Best(o.repeat, {sslCipher, sslMac}, [&] { return RunCommand(encrypt) && RunCommand(hmac); });
        // The order is reversed here: HMAC over the ciphertext, then decryption. Both commands
        // read sslCipher, so it is not among the outputs to remove, while sslMac is written anew.
        const double sslDec = Best(o.repeat, {sslMac, sslPlain}, [&] { return RunCommand(hmac) && RunCommand(decrypt); });
        Line("openssl encrypt (enc -aes-256-cbc, then dgst -hmac)", size, sslEnc);
        Line("openssl decrypt (dgst -hmac, then enc -d)", size, sslDec);
        if (sslEnc > 0 && sslDec > 0) {
            // openssl's time divided by the suite's: 1.0 s against 0.5 s prints 2.00, so a value
            // above 1 means that the suite is faster.
            std::printf("  suite / openssl: encrypt %.2f, decrypt %.2f\n", sslEnc / enc, sslDec / dec);
        } else {
            std::fprintf(stderr, "openssl did not run (%s)\n", ssl.c_str());
            status = 1;
        }
    }
    // Reached after failed measurements too, when some of these files may not exist; RemoveFile
    // ignores that.
    for (const std::string& f : {source, stream, plain, sslCipher, sslMac, sslPlain, container, restored}) RemoveFile(f);
    return status;
}
