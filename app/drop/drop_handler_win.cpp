#include "app/drop/drop_handler.h"

#include <objbase.h>
#include <shellapi.h>

#include <utility>

#include "app/coder/file_coder.h"
#include "app/drop/collect_dropped_folder.h"
#include "app/drop/drop_layout.h"
#include "app/drop/drop_worker.h"
#include "dialogs/sfx_name/file_name_check.h"
#include "settings/secured/guarded_folder_mgr.h"
#include "settings/text/text_convert.h"

const char kDecodedFolderInvalidText[] = "The specified directory for decoded files is invalid.\r\n";
const char kEncodedFolderInvalidText[] = "The specified director for encrypted files is invalid.\r\n";
const char kSelfExtractorBusyText[] = "Please wait until creating previous self extractor is finished.";
const char kSelfExtractorNameMissingText[] = "The file name is missing.";
const char kSelfExtractorNameInvalidText[] =
    "A file name cannot contain any of the following characters.\r\n\\ / : * ? \" < > | ";

namespace {

constexpr size_t kDroppedNameBytes = 520;
const char kBoxCaption[] = "error";

bool IsExistingFolder(const std::string& folder) {
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

CDroppedFile DroppedByItself(const std::string& name) {
    CDroppedFile file;
    file.path = name;
    const char* slash = FindLastCharDbcs(name.c_str(), '\\');
    file.folder = (slash != nullptr ? name.substr(0, static_cast<size_t>(slash - name.c_str())) : std::string()) + "\\";
    return file;
}

} // namespace

struct CDropHandler::Worker {
    CWorkerThread thread;
    CDropHandler* handler = nullptr;
    std::shared_ptr<IDropSite> site;
    std::unique_ptr<CDropBatch> batch;
};

CDropHandler::CDropHandler(SiteFactory makeSite) : m_makeSite(std::move(makeSite)) {}

CDropHandler::~CDropHandler() { Stop(); }

void CDropHandler::OnDropFiles(CChromletDlg& window, HDROP drop) {
    std::vector<std::string> names;
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        char name[kDroppedNameBytes] = {};
        if (DragQueryFileA(drop, i, name, sizeof(name)) == 0) continue;
        names.emplace_back(name);
    }
    DragFinish(drop);
    if (!m_site) m_site = m_makeSite(window);
    if (m_site) AcceptDrop(m_site, names);
}

bool CDropHandler::AcceptDrop(const std::shared_ptr<IDropSite>& site, const std::vector<std::string>& names) {
    auto batch = std::make_unique<CDropBatch>();
    std::vector<std::string> folders;
    for (const std::string& name : names) {
        const DWORD attributes = GetFileAttributesA(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) folders.push_back(name);
        else batch->files.push_back(DroppedByItself(name));
    }
    for (const std::string& folder : folders) CollectDroppedFolder(folder, folder, std::string(), *batch);

    std::vector<std::string> paths;
    paths.reserve(batch->files.size());
    for (const CDroppedFile& file : batch->files) paths.push_back(file.path);
    if (site->TouchesSecuredFolder(paths)) {
        site->ShowFrameworkBox(kDropInSecuredFolderText, MB_ICONERROR);
        return false;
    }
    CFileCoder& coder = site->Coder();
    for (const std::string& path : paths) {
        if (coder.IsEncryptedFile(path)) ++batch->containers;
        else ++batch->others;
    }

    coder.m_allowOverwrite = site->AllowOverwriting();
    site->UpdateFromControls();
    batch->decryptedFolder = site->DecryptedFilesFolder();
    batch->encryptedFolder = site->EncryptedFilesFolder();
    if (batch->containers > 0 && !IsExistingFolder(batch->decryptedFolder)) {
        site->ShowFrameworkBox(kDecodedFolderInvalidText + batch->decryptedFolder, MB_ICONERROR);
        return false;
    }
    if (batch->others > 0 && !IsExistingFolder(batch->encryptedFolder)) {
        site->ShowFrameworkBox(kEncodedFolderInvalidText + batch->encryptedFolder, MB_ICONERROR);
        return false;
    }

    // The worker goes by the action read here, so a change of the option in between can neither
    // run a build without its count nor lower a count it did not raise.
    const DropAction action = DropActionOf(site->Shareable());
    batch->share = action.share;
    batch->selfExtractor = action.selfExtractor;
    batch->interactive = site->Interactive();
    if (!action.selfExtractor) return StartWorker(site, std::move(batch));

    if (site->SelfExtractorBuilds().load() > 0) {
        site->ShowWindowBox(kSelfExtractorBusyText, kBoxCaption, MB_ICONINFORMATION);
        return false;
    }
    std::string name;
    // Only OK goes on: a dialog that could not even be shown has no name to offer.
    if (site->AskSelfExtractorName(name) != IDOK) return false;
    if (name.empty()) {
        site->ShowWindowBox(kSelfExtractorNameMissingText, kBoxCaption, MB_ICONQUESTION);
        return false;
    }
    if (!IsValidFileName(name.c_str())) {
        site->ShowWindowBox(kSelfExtractorNameInvalidText, kBoxCaption, MB_ICONINFORMATION);
        return false;
    }
    // On a reg.db that never had a build the table is missing, and the name would be lost until
    // the worker made the table with its placeholder name.
    site->EnsureSelfExtractorTable();
    site->SetSelfExtractorName(name);
    ++site->SelfExtractorBuilds();
    if (StartWorker(site, std::move(batch))) return true;
    --site->SelfExtractorBuilds();
    return false;
}

unsigned CDropHandler::WorkerEntry(void* param) {
    auto* worker = static_cast<Worker*>(param);
    // Opening a folder in Explorer wants COM on the calling thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    DropWorkerThread(std::move(worker->batch), *worker->site, worker->handler->m_stop);
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}

bool CDropHandler::StartWorker(const std::shared_ptr<IDropSite>& site, std::unique_ptr<CDropBatch> batch) {
    ForgetEndedWorkers();
    if (m_stop.load()) return false;
    auto worker = std::make_unique<Worker>();
    worker->handler = this;
    worker->site = site;
    worker->batch = std::move(batch);
    Worker* raw = worker.get();
    m_workers.push_back(std::move(worker));
    if (raw->thread.Start(&WorkerEntry, raw)) return true;
    m_workers.pop_back();
    return false;
}

void CDropHandler::ForgetEndedWorkers() {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if ((*it)->thread.Join(0)) it = m_workers.erase(it);
        else ++it;
    }
}

bool CDropHandler::WaitForWorkers(DWORD timeoutMs) {
    bool allEnded = true;
    for (const auto& worker : m_workers) allEnded = worker->thread.JoinServingSentMessages(timeoutMs) && allEnded;
    ForgetEndedWorkers();
    return allEnded;
}

void CDropHandler::Stop() {
    // The workers end at their next safe point (between files; the coder's stop, raised by the
    // caller, cuts the file under way short). Until they have, they use the window's coder.
    m_stop = true;
    // A window that stays open (its shutdown routine kept it) takes drops again.
    if (WaitForWorkers(INFINITE)) m_stop = false;
}
