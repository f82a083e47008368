/*
 * Forwards the window's self-extractor methods to free functions of the same names, where the
 * leading :: prevents each from calling itself. The two ZIP steps also receive the window's
 * m_coder, so builds use the process's one coder.
 */
#include "app/coder/zip/handle_zip_writer.h"
#include "app/main_window/chromlet_dlg.h"
#include "app/queue/self_extractor_build_win.h"
#include "app/queue/self_extractor_table.h"

bool CChromletDlg::EnsureSelfExtractorTable() { return ::EnsureSelfExtractorTable(); }

bool CChromletDlg::SetSelfExtractorPath(const std::string& path) { return ::SetSelfExtractorPath(path); }

bool CChromletDlg::SetSelfExtractorName(const std::string& name) { return ::SetSelfExtractorName(name); }

bool CChromletDlg::OpenSelfExtractorZip(std::unique_ptr<HandleZipWriter>& zip, std::string* folder) {
    return ::OpenSelfExtractorZip(m_coder, zip, folder);
}

bool CChromletDlg::FinishSelfExtractor(std::unique_ptr<HandleZipWriter>& zip) {
    return ::FinishSelfExtractor(m_coder, zip);
}
