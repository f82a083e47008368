// One self-extractor build: its files collected in a hidden ZIP file, which is then encrypted
// and wrapped into the program.
#include <windows.h>

#include <memory>

#include "app/coder/file_coder.h"
#include "app/coder/names/output_name.h"
#include "app/coder/zip/handle_zip_writer.h"
#include "common/zip/entry_path.h"
#include "crypto/io/buffered_file_reader.h"
#include "crypto/io/system_file.h"

namespace {

constexpr CoderResult kCannotReadFile = -6;

}  // namespace

bool CFileCoder::OpenSelfExtractorZip(std::unique_ptr<HandleZipWriter>& zip, const std::string& zipPath) {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    if (zip) return true;
    m_sfxZipFile.reset(CreateFileA(zipPath.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_HIDDEN, nullptr));
    std::unique_ptr<HandleZipWriter> opened;
    if (m_sfxZipFile) {
        opened = std::make_unique<HandleZipWriter>(m_sfxZipFile.get());
        if (!opened->Open()) {
            opened.reset();
            m_sfxZipFile.reset();
            DeleteFileA(zipPath.c_str());
        }
    }
    if (!opened) {
        zip.reset();
        m_sfxZipPath.clear();
        return false;
    }
    zip = std::move(opened);
    m_lastOutput = zipPath;
    m_sfxZipPath = zipPath;
    InsertBookkeepingRows();
    return true;
}

bool CFileCoder::AddToSelfExtractorZip(HandleZipWriter* zip, const std::string& file, const std::string& subFolder) {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    const std::string name = subFolder.empty() ? LastPathComponent(file) : subFolder + "\\" + LastPathComponent(file);
    // Only what the program can give back goes in: the added files may be deleted once it exists.
    if (!IsRestorableEntryName(name)) {
        ReportCoderError(coder_code::kSelfExtractorFailed, file);
        return false;
    }
    std::unique_ptr<FileStream> stream = SystemFile::OpenRead(file.c_str());
    if (!stream) {
        ReportCoderError(kCannotReadFile, file);
        return false;
    }
    CBufferedFileReader reader(std::move(stream));
    const int64_t size = reader.GetSize();
    if (size <= 0) {
        ReportCoderError(coder_code::kEmptySource, file);
        return false;
    }
    if (zip == nullptr) {
        ReportCoderError(coder_code::kZipFailed, file);
        return false;
    }
    bool added = zip->AddEntry(name, reader.GetLastWriteTime(), reader, static_cast<uint64_t>(size), nullptr,
                               false, [this] { return m_codec.StopRaised(); });
    // A file that grew while it was read went in cut short.
    uint8_t extra = 0;
    if (added && reader.Read(&extra, 1, 1) != 0) added = false;
    if (!added) ReportCoderError(coder_code::kZipFailed, file);
    return added;
}

bool CFileCoder::CloseSelfExtractorZip(std::unique_ptr<HandleZipWriter>& zip) {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    if (!zip) return false;
    const bool closed = zip->Close();
    zip.reset();
    // The archive is only whole once its file closed cleanly.
    const bool fileClosed = m_sfxZipFile ? CloseHandle(m_sfxZipFile.release()) != 0 : false;
    return closed && fileClosed;
}

CoderResult CFileCoder::BuildSelfExtractorFromZip() {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    // The build's own ZIP file: the last output may name another operation's container by now.
    if (m_sfxZipPath.empty()) return coder_code::kNoPath;
    return EncryptFileWithReport(m_sfxZipPath, 1, 0, 1, std::string(), 0, 1, 0);
}

bool CFileCoder::DiscardSelfExtractorZip() {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    DeleteBookkeepingRows();
    if (m_sfxZipPath.empty()) return false;
    m_sfxZipFile.reset();
    const bool deleted = DeleteFileA(m_sfxZipPath.c_str()) != 0;
    m_sfxZipPath.clear();
    return deleted;
}
