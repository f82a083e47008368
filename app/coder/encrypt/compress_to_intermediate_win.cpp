// The optional first step of an encryption: the source packed into a hidden ZIP file beside it.
#include <windows.h>

#include <memory>

#include "app/coder/file_coder.h"
#include "app/coder/names/output_name.h"
#include "app/coder/names/unique_file.h"
#include "app/coder/zip/handle_zip_writer.h"
#include "crypto/io/buffered_file_reader.h"
#include "crypto/io/system_file.h"
#include "settings/text/text_convert.h"

namespace {

FILETIME ToFiletime(FileTime t) { return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}; }

}  // namespace

CoderResult CFileCoder::CompressToIntermediate(const std::string& source, std::string& zipPath, FileTime* creation,
                                               FileTime* lastAccess, FileTime* lastWrite) {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    zipPath.clear();
    std::string path;
    UniqueHandle zipFile = CreateUniqueFile(SplitOutputName(source, kIntermediateExtension, true),
                                            GENERIC_READ | GENERIC_WRITE, FILE_ATTRIBUTE_HIDDEN, path);
    if (!zipFile) return coder_code::kCannotOpen;
    // Every failure from here on removes the ZIP file; the archive writer goes before its file.
    std::unique_ptr<HandleZipWriter> zip;
    auto fail = [&](CoderResult code) {
        zip.reset();
        zipFile.reset();
        DeleteFileA(path.c_str());
        return code;
    };

    std::unique_ptr<FileStream> file = SystemFile::OpenRead(source.c_str());
    if (!file) return fail(coder_code::kCannotOpen);
    CBufferedFileReader reader(std::move(file));
    const int64_t size = reader.GetSize();
    if (size <= 0) return fail(coder_code::kEmptySource);
    IProgressSink* progress =
        static_cast<uint64_t>(size) > CImageCodec::kProgressThreshold ? m_codec.NewThreadProgressDialog(kZipAndCodecProgressSteps) : nullptr;
    if (creation != nullptr) *creation = reader.GetCreationTime();
    if (lastAccess != nullptr) *lastAccess = reader.GetLastAccessTime();
    if (lastWrite != nullptr) *lastWrite = reader.GetLastWriteTime();

    zip = std::make_unique<HandleZipWriter>(zipFile.get());
    if (!zip->Open()) return fail(coder_code::kZipFailed);
    // The entry is named after the source's last component; a path without a folder has none.
    const std::string name = LastPathComponent(source) == source ? std::string() : LastPathComponent(source);
    if (name.empty()) return fail(coder_code::kNoPath);
    const bool added = zip->AddEntry(name, reader.GetLastWriteTime(), reader, static_cast<uint64_t>(size), progress,
                                     [this] { return m_codec.StopRaised(); });
    // A source that grew while it was read was not packed whole.
    uint8_t extra = 0;
    if (reader.Read(&extra, 1, 1) != 0) return fail(coder_code::kNotReadToEnd);
    if (!added) return fail(coder_code::kZipFailed);
    if (!zip->Close()) return fail(coder_code::kZipFailed);
    zip.reset();
    // The container's header takes its times from the file it encodes: the ZIP file carries the
    // original's, so that the decrypted file gets them back.
    const FILETIME times[3] = {ToFiletime(reader.GetCreationTime()), ToFiletime(reader.GetLastAccessTime()),
                               ToFiletime(reader.GetLastWriteTime())};
    SetFileTime(zipFile.get(), &times[0], &times[1], &times[2]);
    if (!CloseHandle(zipFile.release())) {
        DeleteFileA(path.c_str());
        return coder_code::kZipFailed;
    }
    zipPath = path;
    return 0;
}
