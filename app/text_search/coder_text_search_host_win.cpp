/*
 * Gives the text search what it needs from the program: key questions go to the coder's codec, the
 * search folder is kept in the options, and the folder dialog is owned by the search window.
 * Restoring a container works on the coder's own state, setting its current file and output folder
 * there before it decrypts.
 */
#include "app/text_search/coder_text_search_host.h"

#include "app/application/components.h"
#include "app/coder/file_coder.h"
#include "dialogs/folder_browser/folder_browser_win.h"
#include "settings/options/chromlet_options.h"

CCoderTextSearchHost::CCoderTextSearchHost(CFileCoder& coder, CChromletOptions& options, TextSearchWindowFacts window)
    : m_coder(coder), m_options(options), m_window(std::move(window)) {}

void CCoderTextSearchHost::CopyKey(KeyMaterial& out) { m_coder.Codec().CopyKeyMaterial(out); }

bool CCoderTextSearchHost::IsKeyEmpty() { return m_coder.Codec().IsKeyEmpty(); }

std::string CCoderTextSearchHost::GetTextSearchFolder() { return m_options.GetTextSearchFolder(); }

void CCoderTextSearchHost::SetTextSearchFolder(const std::string& folder) { m_options.SetTextSearchFolder(folder); }

// `chosen` is written only when the dialog returns 0; otherwise the caller's text stays as it was.
bool CCoderTextSearchHost::BrowseForFolder(const char* title, const std::string& initial, std::string& chosen) {
    CFolderBrowser browser(m_window.owner, title);
    browser.SetInitialFolder(initial.c_str());
    if (browser.Browse() != 0) return false;  // cancelled, or a choice without a file-system path
    chosen = browser.GetFolderPath();
    return true;
}

bool CCoderTextSearchHost::RestoreContainer(const std::string& path) {
    m_coder.m_currentFile = path;
    // Copies opened earlier are synced and cleaned up before the decryption starts; a window
    // without such copies passes null.
    if (m_window.openedCopies != nullptr) m_window.openedCopies->SyncAndCleanUp();
    m_coder.m_outputFolder = m_window.decryptedFolder;
    // The coder reports its own failures and deletes the container afterwards when its option
    // says so.
    return m_coder.DecryptCurrentFile(m_coder.m_currentFile, m_coder.m_outputFolder, false,
                                      m_coder.m_allowOverwrite) == 0;
}
