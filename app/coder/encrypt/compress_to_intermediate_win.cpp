// The optional first step of an encryption: the source packed into an intermediate ZIP file,
// held in memory when it is small enough, else written hidden beside the source.
#include <windows.h>

#include <memory>

#include "app/coder/file_coder.h"
#include "app/coder/names/output_name.h"
#include "app/coder/names/unique_file.h"
#include "app/coder/zip/handle_zip_writer.h"
#include "crypto/io/buffered_file_reader.h"
#include "crypto/io/memory_file.h"
#include "crypto/io/plain_buffer.h"
#include "crypto/io/system_file.h"
#include "settings/text/text_convert.h"

namespace {

FILETIME ToFiletime(FileTime t) { return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}; }

// Sources up to this size are packed in memory: writing, reopening and deleting a file of their
// own costs more than the packing.
constexpr uint64_t kMemoryZipLimit = 64ull << 20;
// Whether deflate gains anything is judged on this many first bytes of the source (the whole
// of a smaller one): data that does not shrink there is stored, not deflated.
constexpr uint32_t kDeflateSampleBytes = 1u << 20;
// Room for the archive's headers and directory beside a stored entry.
constexpr size_t kZipOverhead = 1024;

enum class Sample { Judged, Unread, NoMemory };

// Reads the sample and goes back to where it began; `store` is set when deflate gains nothing.
Sample JudgeSample(CBufferedFileReader& reader, uint64_t size, IPlainMemory& memory, bool& store) {
    const uint32_t n = size < kDeflateSampleBytes ? static_cast<uint32_t>(size) : kDeflateSampleBytes;
    PlainBuffer sample(memory);
    if (!sample.Resize(n)) return Sample::NoMemory;
    if (reader.Read(sample.Data(), 1, n) != static_cast<int64_t>(n)) return Sample::Unread;
    store = HandleZipWriter::DeflateGainsNothing(sample.Data(), n);
    return reader.SeekRelative(-static_cast<int64_t>(n)) ? Sample::Judged : Sample::Unread;
}

}  // namespace

CoderResult CFileCoder::CompressToIntermediate(const std::string& source, IntermediateZip& zip, FileTime* creation,
                                               FileTime* lastAccess, FileTime* lastWrite) {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    zip = IntermediateZip();
    // An attempt in memory that found none is made again from the start on the disk.
    bool outOfMemory = false;
    const CoderResult r = CompressAttempt(source, true, zip, creation, lastAccess, lastWrite, &outOfMemory);
    return outOfMemory ? CompressAttempt(source, false, zip, creation, lastAccess, lastWrite, nullptr) : r;
}

CoderResult CFileCoder::CompressAttempt(const std::string& source, bool mayUseMemory, IntermediateZip& zip,
                                        FileTime* creation, FileTime* lastAccess, FileTime* lastWrite,
                                        bool* outOfMemory) {
    std::unique_ptr<FileStream> file = SystemFile::OpenRead(source.c_str());
    if (!file) return coder_code::kCannotOpen;
    CBufferedFileReader reader(std::move(file));
    const int64_t size = reader.GetSize();
    if (size <= 0) return coder_code::kEmptySource;
    const bool inMemory = mayUseMemory && static_cast<uint64_t>(size) <= kMemoryZipLimit;

    // Every failure from here on removes the ZIP file; the archive writer goes before its file.
    std::string path;
    UniqueHandle zipFile;
    PlainBuffer memory(m_plainMemory);
    std::unique_ptr<HandleZipWriter> writer;
    auto fail = [&](CoderResult code) {
        writer.reset();
        if (zipFile) {
            zipFile.reset();
            DeleteFileA(path.c_str());
        }
        memory.Release();
        return code;
    };
    // Memory that ran out in memory sends the caller to the disk; on the disk it is a failure.
    auto noMemory = [&] {
        if (outOfMemory != nullptr) *outOfMemory = inMemory;
        return fail(coder_code::kZipFailed);
    };
    if (inMemory) {
        // The name it would have had on the disk: the container stores it, and decrypting the
        // container writes the ZIP file under it.
        MakeUniqueOutputName(path, source, kIntermediateExtension, 1);
        if (!memory.Reserve(static_cast<size_t>(size) + 2 * path.size() + kZipOverhead)) return noMemory();
        writer = std::make_unique<HandleZipWriter>(&memory);
    } else {
        zipFile = CreateUniqueFile(SplitOutputName(source, kIntermediateExtension, true),
                                   GENERIC_READ | GENERIC_WRITE, FILE_ATTRIBUTE_HIDDEN, path);
        if (!zipFile) return coder_code::kCannotOpen;
        writer = std::make_unique<HandleZipWriter>(zipFile.get());
    }
    // A second attempt starts a bar of its own.
    IProgressSink* progress = static_cast<uint64_t>(size) > CImageCodec::kProgressThreshold
                                  ? m_codec.NewThreadProgressDialog(kZipAndCodecProgressSteps)
                                  : nullptr;
    if (creation != nullptr) *creation = reader.GetCreationTime();
    if (lastAccess != nullptr) *lastAccess = reader.GetLastAccessTime();
    if (lastWrite != nullptr) *lastWrite = reader.GetLastWriteTime();

    if (!writer->Open()) return fail(coder_code::kZipFailed);
    // The entry is named after the source's last component; a path without a folder has none.
    const std::string name = LastPathComponent(source) == source ? std::string() : LastPathComponent(source);
    if (name.empty()) return fail(coder_code::kNoPath);
    bool store = false;
    const Sample sample = JudgeSample(reader, static_cast<uint64_t>(size), m_plainMemory, store);
    if (sample == Sample::NoMemory) return noMemory();
    const bool added = sample == Sample::Judged &&
                       writer->AddEntry(name, reader.GetLastWriteTime(), reader, static_cast<uint64_t>(size),
                                        progress, store, [this] { return m_codec.StopRaised(); });
    // Memory that ran out may have left the source unread: it is no sign of a source that grew.
    if (!added && writer->OutOfMemory()) return noMemory();
    // A source that grew while it was read was not packed whole.
    uint8_t extra = 0;
    if (reader.Read(&extra, 1, 1) != 0) return fail(coder_code::kNotReadToEnd);
    if (!added || !writer->Close()) return writer->OutOfMemory() ? noMemory() : fail(coder_code::kZipFailed);
    writer.reset();
    // The container's header takes its times from the file it encodes: the ZIP carries the
    // original's, so that the decrypted file gets them back.
    if (inMemory) {
        zip.memory = std::make_unique<MemoryFileStream>(std::move(memory), reader.GetCreationTime(),
                                                        reader.GetLastAccessTime(), reader.GetLastWriteTime());
    } else {
        const FILETIME times[3] = {ToFiletime(reader.GetCreationTime()), ToFiletime(reader.GetLastAccessTime()),
                                   ToFiletime(reader.GetLastWriteTime())};
        SetFileTime(zipFile.get(), &times[0], &times[1], &times[2]);
        if (!CloseHandle(zipFile.release())) {
            DeleteFileA(path.c_str());
            return coder_code::kZipFailed;
        }
    }
    zip.path = path;
    return 0;
}
