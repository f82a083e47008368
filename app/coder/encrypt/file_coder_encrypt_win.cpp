// One plain file into an image container.
#include <windows.h>

#include <memory>

#include "app/coder/coder_texts.h"
#include "app/coder/file_coder.h"
#include "app/coder/names/output_name.h"
#include "app/coder/names/unique_file.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/io/buffered_file_reader.h"
#include "crypto/io/system_file.h"
#include "settings/log/log_table.h"
#include "settings/text/text_convert.h"

namespace {

// The folder part of each path (up to the last backslash) names the same folder, letter case aside.
bool InSameFolder(const std::string& a, const std::string& b) {
    const char* slashA = FindLastCharDbcs(a.c_str(), '\\');
    const char* slashB = FindLastCharDbcs(b.c_str(), '\\');
    if (slashA == nullptr || slashB == nullptr) return slashA == slashB;
    const std::string folderA(a.c_str(), slashA);
    const std::string folderB(b.c_str(), slashB);
    return lstrcmpiA(folderA.c_str(), folderB.c_str()) == 0;
}

}  // namespace

CoderResult CFileCoder::EncryptOneFile(const std::string& source, int shareable, int keepTimes, int keepExtension,
                                       int compress, const std::string& outputPath) {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    std::string written;
    return EncryptLocked(source, shareable, keepTimes, keepExtension, compress, outputPath, std::string(), written);
}

CoderResult CFileCoder::EncryptLocked(const std::string& source, int shareable, int keepTimes, int keepExtension,
                                      int compress, const std::string& outputPath, const std::string& namedAs,
                                      std::string& written) {
    written.clear();
    if (m_codec.IsKeyEmpty()) return coder_code::kNoEncryptionKey;
    // At the program's end nothing new is begun.
    if (m_codec.StopRaised()) return coder_code::kCannotWrite;

    IntermediateZip zip;
    FileTime creation = 0, lastAccess = 0, lastWrite = 0;
    if (compress != 0) {
        // The source itself is never opened by the codec then: its original must still be able
        // to go in the background instance.
        m_codec.PrepareSource(source.c_str());
        const CoderResult r = CompressToIntermediate(source, zip, &creation, &lastAccess, &lastWrite);
        if (r < 0) {
            m_codec.ReleaseProgressDialog();
            return r;
        }
    }
    const std::string& encoded = compress != 0 ? zip.path : source;
    // The ZIP file on the disk, which goes whatever the outcome.
    const std::string zipPath = compress != 0 && !zip.memory ? zip.path : std::string();

    // The container is written under a name reserved for it. A given output is replaced only
    // once its successor is complete: until then the file there stays as it was.
    std::string target;
    UniqueHandle reserved;
    if (outputPath.empty()) {
        const std::string& named = namedAs.empty() ? source : namedAs;
        reserved = CreateUniqueFile(SplitOutputName(named, shareable != 0 ? kShareableExtension : kContainerExtension,
                                                    keepExtension != 0),
                                    GENERIC_READ | GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL, target);
    } else {
        reserved = CreateUniqueFile(OutputNameParts{outputPath, kPendingSuffix}, GENERIC_READ | GENERIC_WRITE,
                                    FILE_ATTRIBUTE_NORMAL, target);
    }

    CTImage container;
    std::unique_ptr<CBufferedFileReader> reader;
    auto fail = [&](CoderResult code) {
        if (reader) reader->Close();
        container.Close();
        if (!target.empty()) DeleteFileA(target.c_str());
        if (!zipPath.empty()) DeleteFileA(zipPath.c_str());
        m_codec.ReleaseProgressDialog();
        return code;
    };
    // A folder that takes no new file: where the container goes beside its source, the ZIP file
    // on the disk would have met it first (-2), so one kept in memory gives the same code; a
    // container that goes elsewhere meets it itself.
    const std::string& placed = !outputPath.empty() ? outputPath : !namedAs.empty() ? namedAs : source;
    if (!reserved) {
        return fail(zip.memory && InSameFolder(placed, source) ? coder_code::kCannotOpen : coder_code::kCannotWrite);
    }
    // The file that reserved the name is the one written: it is never closed and made again.
    if (!container.CreateOn(std::make_unique<SystemFile>(reserved.release()), target.c_str())) {
        return fail(coder_code::kCannotWrite);
    }

    int64_t size = 0;
    if (zip.memory) {
        reader = std::make_unique<CBufferedFileReader>(std::move(zip.memory));
        size = reader->GetSize();
    } else {
        size = m_codec.OpenSource(encoded.c_str(), reader);
    }
    if (size < 0) return fail(static_cast<CoderResult>(size));
    if (!IsAcceptedSourceSize(static_cast<uint64_t>(size))) return fail(coder_code::kTooLarge);
    if (compress == 0) {
        creation = reader->GetCreationTime();
        lastAccess = reader->GetLastAccessTime();
        lastWrite = reader->GetLastWriteTime();
    }
    const uint32_t seedWord = ::ComputeSeedWord(static_cast<uint64_t>(size), reader->GetCreationTime());
    if (m_codec.EncodeAes(container, *reader, static_cast<uint32_t>(size), encoded.c_str(), seedWord, shareable != 0,
                          compress != 0) != 1) {
        return fail(coder_code::kCannotWrite);
    }
    reader->Close();
    reader.reset();
    // The times go on after the last write; a container whose last write failed is no container.
    if (keepTimes != 0) container.SetFileTimes(creation, lastAccess, lastWrite);
    if (!container.Close()) return fail(coder_code::kCannotWrite);
    if (!outputPath.empty()) {
        if (!MoveFileExA(target.c_str(), outputPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return fail(coder_code::kCannotWrite);
        }
        target = outputPath;
    }
    if (!zipPath.empty()) DeleteFileA(zipPath.c_str());
    m_codec.ReleaseProgressDialog();
    m_lastOutput = target;
    written = target;
    return 0;
}

CoderResult CFileCoder::EncryptFileWithReport(const std::string& source, int shareable, int keepTimes,
                                              int keepExtension, const std::string& outputPath, int compress,
                                              int selfExtractor, int deleteOriginal) {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    return EncryptWithReportLocked(source, shareable, keepTimes, keepExtension, outputPath, std::string(), compress,
                                   selfExtractor, deleteOriginal);
}

CoderResult CFileCoder::EncryptFileAsWithReport(const std::string& source, const std::string& namedAs, int shareable,
                                                int keepTimes, int keepExtension, int compress, int deleteOriginal) {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    return EncryptWithReportLocked(source, shareable, keepTimes, keepExtension, std::string(), namedAs, compress, 0,
                                   deleteOriginal);
}

CoderResult CFileCoder::EncryptWithReportLocked(const std::string& source, int shareable, int keepTimes,
                                                int keepExtension, const std::string& outputPath,
                                                const std::string& namedAs, int compress, int selfExtractor,
                                                int deleteOriginal) {
    EnsureKeyLoaded(shareable, selfExtractor);
    std::string written;
    const CoderResult r =
        EncryptLocked(source, shareable, keepTimes, keepExtension, compress, outputPath, namedAs, written);
    ReportCoderError(r, source);
    if (r < 0) return r;
    if (selfExtractor != 0) {
        // The container just written, never a path another operation may have changed since.
        if (m_selfExtractorWriter == nullptr || m_selfExtractorWriter->WriteSelfExtractor(written, keepTimes != 0) != 0) {
            ReportCoderError(coder_code::kSelfExtractorFailed, source);
            return coder_code::kSelfExtractorFailed;
        }
    }
    if (deleteOriginal != 0 && !DeleteFileA(source.c_str())) {
        LogError(kOriginalNotDeletedText, source, 0);
        return coder_code::kNoPath;
    }
    return 0;
}

CoderResult CFileCoder::EncryptForQueue(const std::string& source, int shareable, int keepTimes, int keepExtension,
                                        int selfExtractor, int compress, int deleteOriginal) {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    EnsureKeyLoaded(shareable, selfExtractor);
    std::string written;
    const CoderResult r =
        EncryptLocked(source, shareable, keepTimes, keepExtension, compress, std::string(), std::string(), written);
    if (r < 0) return r;
    if (selfExtractor != 0) {
        if (m_selfExtractorWriter == nullptr) return coder_code::kSelfExtractorFailed;
        return m_selfExtractorWriter->WriteSelfExtractor(written, keepTimes != 0) == 0 ? 0 : coder_code::kSelfExtractorFailed;
    }
    if (deleteOriginal != 0 && !DeleteFileA(source.c_str())) return coder_code::kOriginalKept;
    return 0;
}
