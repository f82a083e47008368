// The coder's current file decrypted: into the output folder, or into a work subfolder from
// which it is opened with its program and watched.
#include <windows.h>

#include <mutex>

#include "app/coder/file_coder.h"
#include "app/opened/opened_copy_tracker.h"

int CFileCoder::DecryptCurrentFile() {
    std::string container, outputFolder;
    bool openMode = false;
    int allowOverwrite = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_operationLock);
        container = m_currentFile;
        outputFolder = m_outputFolder;
        openMode = m_openMode != 0;
        allowOverwrite = m_allowOverwrite;
        m_openMode = 0;
    }
    return DecryptCurrentFile(container, outputFolder, openMode, allowOverwrite);
}

int CFileCoder::DecryptCurrentFile(const std::string& container, const std::string& outputFolder, bool openMode,
                                   int allowOverwrite) {
    if (!openMode) return DecryptToFolder(container, outputFolder, allowOverwrite) < 0 ? -1 : 0;
    // Only a decryption for opening writes into the work folder: only it closes the gate that
    // keeps its copy from being judged.
    OpenedCopyTracker& copies = *m_copies;
    copies.BeginCopyDecryption();
    std::string copy;
    if (DecryptToTempFolder(container, allowOverwrite, &copy) < 0) {
        copies.EndCopyDecryption();
        return -1;
    }
    copies.RecordCopy(copy, container);
    copies.EndCopyDecryption();
    // A copy whose program cannot be started stays known to the other maps; the shutdown
    // routine puts it back when it changed and removes it.
    copies.OpenWithProgram(copy);
    return 0;
}

int CFileCoder::DecryptToTempFolder(const std::string& container, int allowOverwrite, std::string* copy) {
    std::string written;
    int shareable = 0;
    // The coder's operation lock is released before the tracking lock is taken (lock order).
    if (DecryptRoad(container, std::string(), allowOverwrite, kBoxOpenFailure | kIntoWorkSubfolder | kKeepContainer,
                    &written, &shareable) < 0)
        return -1;
    m_copies->SetShareKind(written, shareable);
    if (copy != nullptr) *copy = written;
    return 0;
}
