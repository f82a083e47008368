#include "app/opened/opened_copies_win.h"

#include <windows.h>

#include <mutex>

#include "app/coder/file_coder.h"
#include "app/main_window/chromlet_dlg.h"
#include "app/opened/opened_copy_tracker.h"
#include "settings/options/option_keys.h"
#include "settings/paths/work_folder.h"
#include "settings/registry/registry.h"

namespace {

constexpr DWORD kMonitorPeriodMs = 1000;

int32_t AllowOverwriting() {
    int32_t value = kOptAllowOverwriting.defaultValue;
    if (!ReadRegInt(kOptionCompany, kOptionSoftware, kOptAllowOverwriting.section, kOptAllowOverwriting.entry, value))
        value = kOptAllowOverwriting.defaultValue;
    return value != 0 ? 1 : 0;
}

} // namespace

COpenedCopies::COpenedCopies() : m_stopEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

COpenedCopies::~COpenedCopies() { Stop(); }

void COpenedCopies::Start(CChromletDlg& window) { Start(window.Coder()); }

void COpenedCopies::Start(CFileCoder& coder) {
    if (m_coder != nullptr) return;
    m_coder = &coder;
    m_stop = 0;
    m_monitor.Start(&COpenedCopies::OpenedFileMonitorThread, this);
}

unsigned COpenedCopies::OpenedFileMonitorThread(void* param) {
    auto* self = static_cast<COpenedCopies*>(param);
    while (self->m_stop == 0 && WaitForSingleObject(self->m_stopEvent.get(), kMonitorPeriodMs) == WAIT_TIMEOUT) {
        self->MonitorPass();
    }
    return 0;
}

void COpenedCopies::MonitorPass() {
    if (m_coder == nullptr) return;
    OpenedCopyTracker& copies = m_coder->Copies();
    // While a container is decrypted for opening, the copies are judged at the next pass.
    if (!copies.CopyReady()) return;
    const bool ended = copies.UpdateProgramRecords();
    m_coder->CleanupClosedCopies();
    m_coder->SyncOpenCopies();
    // Copies opened with other programs are no longer watched; the exit still puts them back.
    if (ended) copies.ForgetAllPrograms();
}

std::string COpenedCopies::WorkFolder() { return m_coder == nullptr ? std::string() : GetWorkFolder(); }

bool COpenedCopies::AnyCopyOpen() { return m_coder != nullptr && m_coder->Copies().AnyCopyOpen(); }

void COpenedCopies::SyncAndCleanUp() {
    if (m_coder == nullptr) return;
    OpenedCopyTracker& copies = m_coder->Copies();
    {
        std::lock_guard<std::recursive_mutex> tracking(copies.Lock());
        if (copies.UpdateProgramRecords()) copies.ForgetAllPrograms();
    }
    m_coder->CleanupClosedCopies();
}

CopyAtExit COpenedCopies::ReencryptIfChanged(const std::string& copy) {
    return m_coder != nullptr ? m_coder->ReencryptCopyAtExit(copy) : CopyAtExit::KeepChanged;
}

void COpenedCopies::OpenRequestedFile(const std::string& path) {
    if (m_coder == nullptr || path.empty()) return;
    // The request's values travel as arguments: a drop worker may use the coder's members.
    m_coder->DecryptCurrentFile(path, std::string(), true, AllowOverwriting());
}

void COpenedCopies::Stop() {
    m_stop = 1;
    if (m_stopEvent) SetEvent(m_stopEvent.get());
    // A pass may be putting a copy back; the coder must outlive it.
    m_monitor.JoinServingSentMessages(INFINITE);
}

void COpenedCopies::FreeTrackingRecords() {
    if (m_coder != nullptr) m_coder->Copies().FreeTrackingRecords();
}
