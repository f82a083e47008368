#include "app/queue/self_extractor_build_win.h"

#include "app/coder/file_coder.h"
#include "app/coder/zip/handle_zip_writer.h"
#include "app/queue/self_extractor_table.h"

bool OpenSelfExtractorZip(CFileCoder& coder, std::unique_ptr<HandleZipWriter>& zip, std::string* folder) {
    if (zip) return true;
    std::string target, name;
    if (!ReadSelfExtractorTarget(target, name)) return false;
    const std::string zipPath = SelfExtractorZipPath(target, name);
    if (zipPath.empty()) return false;
    if (!coder.OpenSelfExtractorZip(zip, zipPath)) return false;
    if (folder != nullptr) *folder = target;
    return true;
}

bool FinishSelfExtractor(CFileCoder& coder, std::unique_ptr<HandleZipWriter>& zip) {
    if (!zip) return false;
    // A build that took no file makes no program; each file it left out was reported already.
    const bool holdsFiles = zip->Entries() > 0;
    // A ZIP file that did not close whole is no payload: the build is dropped, not wrapped.
    if (!coder.CloseSelfExtractorZip(zip) || !holdsFiles) {
        coder.DiscardSelfExtractorZip();
        return false;
    }
    const CoderResult built = coder.BuildSelfExtractorFromZip();
    coder.DiscardSelfExtractorZip();
    return built >= 0;
}
