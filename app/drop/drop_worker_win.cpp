#include "app/drop/drop_worker.h"

#include <shlobj.h>

#include <set>
#include <string>
#include <vector>

#include "app/coder/coder_result.h"
#include "app/coder/file_coder.h"
#include "app/coder/zip/handle_zip_writer.h"
#include "app/drop/drop_layout.h"
#include "crypto/codec/file_kind.h"
#include "settings/log/log_table.h"
#include "settings/paths/file_path_utils.h"
#include "settings/text/path_join.h"
#include "settings/text/text_convert.h"

namespace {

const char kTableFailedText[] = "The system failed to create the selfextractor table.";

// The overall progress of one worker: stepping is skipped where no dialog is shown.
class OverallProgress {
public:
    OverallProgress(IDropSite& site, const CDropBatch& batch) {
        if (batch.files.empty()) return;
        m_sink = site.OpenOverallProgress();
        if (!m_sink) return;
        m_upper = OverallProgressUpper(static_cast<int>(batch.files.size()), batch.selfExtractor != 0);
        m_sink->SetRange(0, m_upper);
        m_sink->SetStep(1);
        m_sink->PumpMessages();
    }
    void Step() {
        if (m_sink) m_sink->StepIt();
    }
    void Close() { m_sink.reset(); }
    // The build's share of the bar, spread over about 200 ms.
    void FinishBuildSteps() {
        if (!m_sink) return;
        const int steps = BuildStepCount(m_upper);
        const int pause = BuildStepPauseMs(m_upper);
        for (int i = 0; i < steps; ++i) {
            m_sink->StepIt();
            Sleep(static_cast<DWORD>(pause));
        }
    }

private:
    std::unique_ptr<IProgressSink> m_sink;
    int m_upper = 0;
};

std::string NameOf(const std::string& path) {
    const char* slash = FindLastCharDbcs(path.c_str(), '\\');
    return slash != nullptr ? std::string(slash + 1) : std::string();
}

// The output folders of the files found in dropped folders, made below the encrypted-files or
// the decrypted-files folder by the kind each file's name gives.
void PrepareDroppedFolders(CDropBatch& batch, IDropSite& site, std::set<std::string>& droppedFolders) {
    for (CDroppedFile& file : batch.files) {
        if (file.top.empty()) continue;
        // The kind goes by the file's own name (not a folder's), and the test lower-cases what it
        // is given: the file's spelling must stay.
        std::string kindProbe = NameOf(file.path);
        const std::string& base =
            GetFileKind(kindProbe) == kFileKindOther ? batch.encryptedFolder : batch.decryptedFolder;
        file.folder = PreparedOutputFolder(base, file.folder, file.top);
        droppedFolders.insert(file.top);
        SHCreateDirectoryExA(site.Window(), file.folder.c_str(), nullptr);
    }
}

// True for a path below the folder (compared without regard to case).
bool IsInsideFolder(const std::string& path, const std::string& folderText) {
    const std::string folder = WithoutTrailingSeparator(folderText);
    if (folder.empty() || path.size() <= folder.size() + 1 || path[folder.size()] != '\\') return false;
    return lstrcmpiA(path.substr(0, folder.size()).c_str(), folder.c_str()) == 0;
}

void RemoveEmptiedFolders(const std::set<std::string>& folders) {
    CFilePathUtils utils;
    for (const std::string& folder : folders) utils.RemoveFolderTree(folder.c_str());
}

// True once the written self-extractor stands in the self-extractors folder. The build writes it
// into the folder the self-extractor table names, which is that folder unless the table kept an
// older one (its update failed); it is moved then. One that cannot be moved is reported where it
// is, and the files it holds stay.
bool PlaceSelfExtractor(const std::string& written, const std::string& folder) {
    if (written.empty()) return false;
    const std::string target = folder + "\\" + NameOf(written);
    if (lstrcmpiA(target.c_str(), written.c_str()) == 0 || MoveFileA(written.c_str(), target.c_str())) return true;
    LogError(kSelfExtractorNotMovedText, written, 0);
    return false;
}

} // namespace

int DropWorkerThread(std::unique_ptr<CDropBatch> batch, IDropSite& site, const std::atomic<bool>& stop) {
    CFileCoder& coder = site.Coder();
    const bool selfExtractor = batch->selfExtractor != 0;
    OverallProgress progress(site, *batch);
    const DropSettings settings = site.ReadSettings();

    std::set<std::string> droppedFolders;
    if (!selfExtractor && batch->interactive) PrepareDroppedFolders(*batch, site, droppedFolders);
    // The allow-overwrite option travels with each decryption; the coder's own member belongs to
    // the window thread, which sets it for its own decryptions.

    if (selfExtractor) {
        if (!site.EnsureSelfExtractorTable()) {
            LogError(kTableFailedText, "", 0);
            --site.SelfExtractorBuilds();
            return 0;
        }
        site.SetSelfExtractorPath(settings.selfExtractorFolder);
    }

    std::unique_ptr<HandleZipWriter> zip;
    std::vector<std::string> added;
    for (const CDroppedFile& file : batch->files) {
        if (stop.load()) break;
        if (coder.IsEncryptedFile(file.path)) {
            const std::string folder =
                file.top.empty() ? batch->decryptedFolder : WithoutTrailingSeparator(file.folder);
            site.DecryptContainer(file.path, folder, settings.allowOverwrite);
            progress.Step();
            continue;
        }
        const std::string name = NameOf(file.path);
        // Opened copies live in the work folder: they go back into their own containers, never
        // into new ones.
        const bool skipped = CFileCoder::IsInWindowsFolder(file.path) || IsIntermediateZip(file.path) ||
                             FindLastCharDbcs(file.path.c_str(), '\\') == nullptr ||
                             IsInsideFolder(file.path, settings.workFolder);
        if (skipped) {
            progress.Step();
            continue;
        }
        if (!selfExtractor) {
            const std::string target =
                file.top.empty() ? batch->encryptedFolder + "\\" + name : file.folder + name;
            // The coder reserves the free name under its lock: a name only found free by looking
            // could be taken by a drop beside this one before the container is written.
            coder.EncryptFileAsWithReport(file.path, target, batch->share, settings.keepTimes,
                                          settings.keepExtension, settings.compress, settings.deleteOriginal);
        } else if (!site.OpenSelfExtractorZip(zip)) {
            // No name that makes a file, or no folder to write it in: nothing can be built.
            coder.ReportCoderError(coder_code::kSelfExtractorFailed, file.path);
        } else if (coder.AddToSelfExtractorZip(zip.get(), file.path, file.relativeFolder)) {
            added.push_back(file.path);
            if (!file.top.empty()) droppedFolders.insert(file.top);
        }
        progress.Step();
    }

    if (selfExtractor) {
        // Originals go only once their self-extractor stands in its folder; a build that failed
        // moves nothing, so an older self-extractor of another build stays where it is. A build
        // cut short at the program's end is dropped with its ZIP file.
        if (stop.load()) {
            if (zip) {
                coder.CloseSelfExtractorZip(zip);
                coder.DiscardSelfExtractorZip();
            }
        } else if (site.FinishSelfExtractor(zip) &&
                   PlaceSelfExtractor(coder.GetSelfExtractorPath(), settings.selfExtractorFolder) &&
                   settings.deleteAddedFiles == 1) {
            for (const std::string& file : added) {
                if (!DeleteFileA(file.c_str())) coder.ReportCoderError(coder_code::kOriginalKept, file);
            }
            RemoveEmptiedFolders(droppedFolders);
        }
        --site.SelfExtractorBuilds();
        progress.FinishBuildSteps();
    }
    progress.Close();

    if (!selfExtractor) {
        const bool containersGo = batch->containers > 0 && settings.deleteContainersAfterDecoding == 1;
        const bool originalsGo = batch->others > 0 && settings.deleteOriginal == 1;
        if (containersGo || originalsGo) RemoveEmptiedFolders(droppedFolders);
    }

    if (stop.load()) return 0;
    if (!selfExtractor) {
        if (batch->containers > 0 && settings.openDecodeFolder == 1) site.ExploreFolder(batch->decryptedFolder);
        if (batch->others > 0 && settings.openEncodeFolder == 1) site.ExploreFolder(batch->encryptedFolder);
    } else if (batch->others > 0 && settings.openSelfExtractorFolder == 1) {
        site.ExploreFolder(settings.selfExtractorFolder);
    }
    return 0;
}
