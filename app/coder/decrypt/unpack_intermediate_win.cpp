// The decrypted intermediate ZIP file of a compressed container, unpacked into its own folder.
#include <windows.h>

#include "app/coder/coder_texts.h"
#include "app/coder/decrypt/decrypt_output.h"
#include "app/coder/file_coder.h"
#include "common/zip/bare_name.h"
#include "common/zip/zip_files.h"
#include "common/zip/zip_reader.h"
#include "settings/log/log_table.h"
#include "settings/text/text_convert.h"

namespace {

constexpr uint64_t kProgressSteps = 100;

}  // namespace

CoderResult CFileCoder::UnpackIntermediate(const std::string& zipPath, int allowOverwrite) {
    return UnpackIntermediateInto(zipPath, allowOverwrite, nullptr);
}

// Extracts entry after entry into the folder of the ZIP file, each through its own DecryptOutput,
// and then deletes the ZIP file. Entries already committed stay when a later one fails, and
// `unpacked` lists them.
CoderResult CFileCoder::UnpackIntermediateInto(const std::string& zipPath, int allowOverwrite,
                                               std::vector<std::string>* unpacked) {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    UniqueHandle zipFile(
        CreateFileA(zipPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!zipFile) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? coder_code::kZipMissing : coder_code::kZipUnopened;
    }
    HandleZipSource source(zipFile.get());
    ZipReader reader;
    // The intermediate file holds the user's plain content: it never stays behind, whatever
    // went wrong.
    auto fail = [&](CoderResult code, const char* text, const std::string& path) {
        // The order matters: the reader works on the handle, and the file was opened without
        // sharing, so it can be deleted only once the handle is closed.
        reader.Close();
        zipFile.reset();
        DeleteFileA(zipPath.c_str());
        if (text != nullptr) LogError(text, path, 0);
        return code;
    };
    if (!reader.Open(source)) return fail(coder_code::kNotZip, nullptr, zipPath);
    // The search respects double-byte characters, whose second byte can have the value of a
    // backslash.
    const char* separator = FindLastCharDbcs(zipPath.c_str(), '\\');
    if (separator == nullptr) return fail(coder_code::kNoPath, nullptr, zipPath);
    const std::string folder = zipPath.substr(0, static_cast<size_t>(separator - zipPath.c_str()));

    ZipEntry entry;
    for (ZipStep step = reader.First(&entry); step != ZipStep::End; step = reader.Next(&entry)) {
        if (step == ZipStep::Damaged) return fail(coder_code::kZipFailed, nullptr, zipPath);
        // Entry names are outside input: only the bare file name lands in the folder.
        const std::string name = ReduceToBareName(entry.name);
        const std::string path = JoinUnderFolder(folder, {name.empty() ? entry.name : name});
        // Skipping it would drop its data and still report success, and the container could go.
        if (ClaimsFolderWithData(entry)) return fail(coder_code::kCannotOpen, kEntryCorruptedText, path);
        // Folders are not recreated: an entry "a/b.txt" lands as "b.txt" directly in the target
        // folder.
        if (entry.isFolder) continue;
        if (name.empty()) return fail(coder_code::kCannotOpen, kEntryFolderText, path);

        DecryptOutput output;
        const DecryptOutput::Open opened = output.Begin(path, allowOverwrite != 0);
        if (opened == DecryptOutput::Open::Exists) return fail(coder_code::kEntryExists, kEntryExistsText, path);
        if (opened != DecryptOutput::Open::Ok) return fail(coder_code::kCannotOpen, kEntryFolderText, path);
        // Declared after `output`, so on an early exit the handle closes before the unfinished
        // file is deleted.
        UniqueHandle file(output.ReleaseHandle());
        HandleZipSink sink(file.get());
        IProgressSink* progress = m_codec.GetThreadProgressDialog();
        uint64_t nextStep = 0;
        const ZipExtract extracted = reader.Extract(sink, [&](uint64_t done, uint64_t size) {
            // At least 1, or the loop below would not end for small entries. For size 1000 a step
            // is 10 bytes: a first call with done = 35 steps the bar three times and leaves
            // nextStep at 40.
            const uint64_t stepBytes = size / kProgressSteps > 0 ? size / kProgressSteps : 1;
            if (nextStep == 0) nextStep = stepBytes;
            for (; progress != nullptr && done >= nextStep; nextStep += stepBytes) progress->StepIt();
        });
        // Closed by hand rather than by UniqueHandle, so that a failing close is noticed before
        // the file is committed.
        const bool closed = CloseHandle(file.release()) != FALSE;
        if (extracted == ZipExtract::Damaged) {
            output.Abandon();
            return fail(coder_code::kCannotOpen, kEntryCorruptedText, path);
        }
        // The short circuit lets Commit run only after a full extraction and a good close. Abandon
        // does nothing more if Commit has already cleaned up.
        if (extracted != ZipExtract::Ok || !closed || !output.Commit()) {
            output.Abandon();
            return fail(coder_code::kCannotOpen, kEntryFolderText, path);
        }
        // Holds committed files only, in archive order; WriteDecryptedFileTo reports the first one
        // as the output.
        if (unpacked != nullptr) unpacked->push_back(path);
    }
    reader.Close();
    zipFile.reset();
    DeleteFileA(zipPath.c_str());
    return 0;
}
