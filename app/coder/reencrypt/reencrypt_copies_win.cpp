// Changed opened copies going back into their containers. A copy is deleted only once its
// re-encryption succeeded (or it did not change): its bytes are always in the container or in
// the copy.
#include <windows.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "app/coder/coder_texts.h"
#include "app/coder/file_coder.h"
#include "app/opened/opened_copy_tracker.h"
#include "settings/log/log_table.h"
#include "settings/options/option_keys.h"
#include "settings/registry/registry.h"

namespace {

// A program has a moment to finish writing before its copy is read.
constexpr DWORD kWriteSettleMs = 500;

// A flag option as the options read it: any stored non-zero number is 1.
int32_t ReadFlagOption(const FlagKey& key) {
    int32_t value = key.defaultValue;
    if (!ReadRegInt(kOptionCompany, kOptionSoftware, key.section, key.entry, value)) value = key.defaultValue;
    return value != 0 ? 1 : 0;
}

} // namespace

CFileCoder::CopyOptions CFileCoder::ReadCopyOptions() {
    return CopyOptions{ReadFlagOption(kOptIncludeExtension), ReadFlagOption(kOptOriginalTimestamp),
                       ReadFlagOption(kOptZipCompression)};
}

int CFileCoder::ReencryptCopy(const std::string& copy, int32_t shareKind, const CopyOptions& options) {
    const std::string origin = m_copies->OriginOf(copy);
    if (origin.empty() || IsIntermediateZip(copy)) return 0;
    if (!FileExistsNonEmpty(copy)) {
        // An empty copy is left alone; one that holds bytes but cannot be read yet (its program
        // holds it) is tried again later.
        CFileStatusRecord status;
        return status.Query(copy) && status.size > 0 ? -1 : 0;
    }
    const CoderResult r = EncryptFileWithReport(copy, shareKind, options.keepTimes, options.keepExtension, origin,
                                                options.compress, 0, 0);
    if (r >= 0) return 1;
    // Cut short at the program's end: the copy stays for the exit's sweep, without a box.
    if (m_codec.StopRaised()) return -1;
    char text[kCoderMessageSize * 2];
    std::snprintf(text, sizeof text, kCopyKeptFormat, copy.c_str());
    m_context.ShowErrorBox(text);
    return -1;
}

void CFileCoder::SyncOpenCopies() {
    OpenedCopyTracker& copies = *m_copies;
    std::lock_guard<std::recursive_mutex> tracking(copies.Lock());
    if (!copies.HasPrograms()) return;
    const std::vector<std::string> paths = copies.CopiesWithoutProcess();
    if (paths.empty()) return;
    const CopyOptions options = ReadCopyOptions();
    for (const std::string& copy : paths) {
        CFileStatusRecord status;
        if (!copies.ReadCopyStatus(copy, status)) continue; // told at a later pass
        if (!status.changed || copies.FailedBefore(copy, status.lastWriteTime)) continue;
        Sleep(kWriteSettleMs);
        // The status of the bytes about to go back: a write made while they are encrypted
        // counts as a change at the next pass.
        CFileStatusRecord sent;
        if (!copies.ReadCopyStatus(copy, sent)) continue;
        if (ReencryptCopy(copy, status.shareKind, options) < 0) {
            // The old snapshot stays, so the shutdown routine still sees the copy as changed.
            copies.MarkFailed(copy, status.lastWriteTime);
            continue;
        }
        copies.TakeSnapshot(copy, sent);
    }
}

void CFileCoder::CleanupClosedCopies() {
    OpenedCopyTracker& copies = *m_copies;
    std::vector<std::string> paths;
    {
        std::lock_guard<std::recursive_mutex> tracking(copies.Lock());
        copies.ListClosedCopies(paths);
        copies.EraseClosedPrograms();
    }
    if (paths.empty()) return;
    const CopyOptions options = ReadCopyOptions();
    for (const std::string& copy : paths) {
        // A copy whose state cannot be told now, or that cannot go back, is kept for the exit.
        CFileStatusRecord status;
        if (!copies.ReadCopyStatus(copy, status)) continue;
        if (status.changed && ReencryptCopy(copy, status.shareKind, options) < 0) continue;
        if (DeleteFileA(copy.c_str())) copies.ForgetCopyAndRemoveFolder(copy);
    }
}

CopyAtExit CFileCoder::ReencryptCopyAtExit(const std::string& copy) {
    // Left by a run that ended before it could put it back: its edits may be nowhere else.
    if (m_copies->OriginOf(copy).empty()) {
        LogError(kForeignCopyKeptText, copy, 0);
        return CopyAtExit::KeepForeign;
    }
    CFileStatusRecord status;
    // Unreadable: nothing is there to lose. While a copy is being decrypted it stays.
    if (!m_copies->ReadCopyStatus(copy, status)) return m_copies->CopyReady() ? CopyAtExit::Delete : CopyAtExit::KeepChanged;
    if (!status.changed) return CopyAtExit::Delete;
    return ReencryptCopy(copy, status.shareKind, ReadCopyOptions()) >= 0 ? CopyAtExit::Delete : CopyAtExit::KeepChanged;
}
