#include "dialogs/text_search/text_search_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dialogs/resource.h"
#include "dialogs/text_search/path_parts.h"
#include "dialogs/text_search/text_search_messages.h"
#include "dialogs/text_search/text_search_texts.h"
#include "framework/app/win_app.h"
#include "settings/text/text_convert.h"

namespace {

// A worker that ends its search still joins quickly; this bounds the wait should it not.
constexpr DWORD kWorkerJoinMs = 10000;

}  // namespace

BEGIN_MESSAGE_MAP(TTextSearch, CDialog)
    ON_BN_CLICKED(IDC_START_SEARCH, &TTextSearch::OnSearch)
    ON_BN_CLICKED(IDC_MODE_EXACT, &TTextSearch::OnModeExact)
    ON_BN_CLICKED(IDC_MODE_AND, &TTextSearch::OnModeAnd)
    ON_BN_CLICKED(IDC_MODE_OR, &TTextSearch::OnModeOr)
    ON_BN_CLICKED(IDC_INCLUDE_SUBFOLDERS, &TTextSearch::OnSubfolders)
    ON_BN_CLICKED(IDC_BROWSE_FOLDER, &TTextSearch::OnBrowseFolder)
    ON_LBN_SELCHANGE(IDC_SEARCH_RESULTS, &TTextSearch::OnResultSelChange)
    ON_LBN_DBLCLK(IDC_SEARCH_RESULTS, &TTextSearch::OnResultDblClk)
    ON_BN_CLICKED(IDC_RESTORE_FOUND, &TTextSearch::OnRestore)
    ON_BN_CLICKED(IDC_OPEN_FOUND_FOLDER, &TTextSearch::OnOpenFolder)
    ON_BN_CLICKED(IDC_CLEAR_SEARCH, &TTextSearch::OnClear)
    ON_MESSAGE(kTextSearchAddResult, &TTextSearch::OnAddResult)
    ON_MESSAGE(kTextSearchFinished, &TTextSearch::OnSearchFinished)
    ON_MESSAGE(kTextSearchWorkerEnded, &TTextSearch::OnWorkerEnded)
END_MESSAGE_MAP()

TTextSearch::TTextSearch(ITextSearchHost& host, CWnd* parent) : CDialog(IDD_TEXT_SEARCH, parent), m_host(host) {}

TTextSearch::~TTextSearch() {
    // The window normally outlives the search (a close waits for the worker). Should it go
    // another way, the worker is stopped and joined here while this thread still answers it.
    if (m_worker) {
        m_stop = true;
        m_worker->JoinServingSentMessages(kWorkerJoinMs);
    }
}

BOOL TTextSearch::OnInitDialog() {
    CDialog::OnInitDialog();
    const std::string folder = m_host.GetTextSearchFolder();
    if (!folder.empty()) {
        m_searchFolder = folder;
        m_folderEdit.SetWindowText(folder.c_str());
    }
    return TRUE;
}

void TTextSearch::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SEARCH_STATUS, m_status);
    DDX_Control(dx, IDC_SEARCH_WORDS, m_words);
    DDX_Control(dx, IDC_SEARCH_RESULTS, m_results);
    DDX_Control(dx, IDC_RESTORE_FOUND, m_restore);
    DDX_Control(dx, IDC_SEARCH_FOLDER, m_folderEdit);
    DDX_Control(dx, IDC_OPEN_FOUND_FOLDER, m_openFolder);
    DDX_Control(dx, IDC_START_SEARCH, m_search);
    DDX_Radio(dx, IDC_MODE_EXACT, m_mode);
    DDX_Check(dx, IDC_INCLUDE_SUBFOLDERS, m_subfolders);
}

void TTextSearch::OnSearch() {
    if (m_worker || m_closePending) return;
    // The worker's first step, taken here so that a second click cannot start a second search.
    ::EnableWindow(m_words.m_hWnd, FALSE);
    ::EnableWindow(m_search.m_hWnd, FALSE);
    m_input = SearchInput();
    m_input.dialog = m_hWnd;
    m_input.text = m_words.GetWindowText();
    m_input.mode = m_mode;
    m_input.subfolders = m_subfolders == 1;
    m_input.folder = m_searchFolder;
    m_stop = false;
    m_worker = std::make_unique<CWorkerThread>();
    if (!m_worker->Start(&TTextSearch::TextSearchThread, this)) {
        m_worker.reset();
        ::EnableWindow(m_words.m_hWnd, TRUE);
        ::EnableWindow(m_search.m_hWnd, TRUE);
    }
}

void TTextSearch::OnModeExact() { UpdateData(TRUE); }
void TTextSearch::OnModeAnd() { UpdateData(TRUE); }
void TTextSearch::OnModeOr() { UpdateData(TRUE); }
void TTextSearch::OnSubfolders() { UpdateData(TRUE); }

void TTextSearch::OnBrowseFolder() {
    if (m_host.IsKeyEmpty()) {
        AfxMessageBox(kTextSearchNoKey, MB_OK);
        return;
    }
    std::string chosen;
    if (!m_host.BrowseForFolder(kTextSearchBrowseTitle, m_host.GetTextSearchFolder(), chosen)) return;
    m_searchFolder = chosen;
    m_host.SetTextSearchFolder(chosen);
    m_folderEdit.SetWindowText(chosen.c_str());
}

void TTextSearch::OnResultSelChange() {
    if (m_results.SendMessage(LB_GETCURSEL) == LB_ERR) return;
    ::EnableWindow(m_restore.m_hWnd, TRUE);
    ::EnableWindow(m_openFolder.m_hWnd, TRUE);
}

void TTextSearch::OnResultDblClk() { OnRestore(); }

std::string TTextSearch::SelectedContainer() const {
    const LRESULT selected = m_results.SendMessage(LB_GETCURSEL);
    if (selected == LB_ERR || static_cast<size_t>(selected) >= m_linePaths.size()) return std::string();
    return m_linePaths[static_cast<size_t>(selected)];
}

void TTextSearch::OnRestore() {
    if (m_restoring) return;
    // The line's own container, kept when the line was added: the shown text is not parsed
    // back, so a word holding " -- " or an extension cannot point at another file.
    const std::string path = SelectedContainer();
    if (path.empty()) return;
    m_restoring = true;
    if (m_host.RestoreContainer(path) && m_host.IsInteractive()) {
        const std::string folder = m_host.DecryptedFilesFolder();
        AfxMessageBox(FormatText(kTextSearchRestoredFormat, folder.c_str()).c_str(), MB_OK);
    }
    m_restoring = false;
}

void TTextSearch::OnOpenFolder() {
    const std::string folder = GetFolderOfPath(SelectedContainer());
    if (!folder.empty()) m_host.OpenFolder(folder);
}

void TTextSearch::OnClear() {
    m_results.SendMessage(LB_RESETCONTENT);
    m_results.SendMessage(LB_SETHORIZONTALEXTENT, 0);
    m_linePaths.clear();
    m_words.SetWindowText("");
    m_mode = kExact;
    ::EnableWindow(m_restore.m_hWnd, FALSE);
    ::EnableWindow(m_openFolder.m_hWnd, FALSE);
    UpdateData(FALSE);
}

LRESULT TTextSearch::OnAddResult(WPARAM, LPARAM lParam) {
    const auto* line = reinterpret_cast<const ResultLine*>(lParam);
    const std::string text = FormatText(kTextSearchResultFormat, GetFileNameOfPath(line->path).c_str(),
                                        line->words.c_str(), GetFolderOfPath(line->path).c_str());
    const LRESULT at = m_results.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (at == LB_ERR || at == LB_ERRSPACE) return 0;
    // An unsorted list appends: the line's index is the path's.
    m_linePaths.push_back(line->path);
    return 0;
}

LRESULT TTextSearch::OnSearchFinished(WPARAM, LPARAM) {
    // 6 pixels a byte of the longest line, less one byte's; 0 for an empty list.
    size_t longest = 0;
    const LRESULT count = m_results.SendMessage(LB_GETCOUNT);
    std::vector<char> line;
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = m_results.SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(i));
        if (length <= 0) continue;
        // The length given may be an estimate; the bytes themselves count.
        line.assign(2 * static_cast<size_t>(length) + 1, '\0');
        m_results.SendMessage(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
        longest = std::max(longest, std::strlen(line.data()));
    }
    m_results.SendMessage(LB_SETHORIZONTALEXTENT, longest == 0 ? 0 : static_cast<WPARAM>(6 * longest - 6));
    m_status.SetWindowText("");
    ::EnableWindow(m_words.m_hWnd, TRUE);
    ::EnableWindow(m_search.m_hWnd, TRUE);
    return 0;
}

LRESULT TTextSearch::OnWorkerEnded(WPARAM, LPARAM) {
    if (!m_worker) return 0;
    m_worker->Join(kWorkerJoinMs);
    m_worker.reset();
    m_key.reset();
    if (m_closePending) EndDialog(IDCANCEL);
    return 0;
}

void TTextSearch::OnCancel() {
    if (m_worker) {
        // The worker uses this object: stop it, and close once it has said it ended.
        m_stop = true;
        m_closePending = true;
        return;
    }
    CDialog::OnCancel();
}
