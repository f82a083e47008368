#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "crypto/keys/key_material.h"
#include "dialogs/text_search/text_search_host.h"
#include "framework/thread/worker_thread.h"
#include "framework/window/dialog.h"

// The text search: looks through a folder (optionally with its subfolders) for containers whose
// text index holds the given words, without decrypting them, and lists one line per hit. A line
// restores its container through the file coder or opens its folder.
//
// The search runs on a worker thread of its own (text_search_worker.cpp). The dialog's thread owns
// the controls, the result lines and their containers' paths; the worker reads a snapshot of the
// input taken when the search starts and reports through messages it sends to the dialog, so the
// dialog's thread never waits for the worker while the worker may wait for it. A close during a
// search stops the search and takes effect once the worker has ended.
class TTextSearch : public CDialog {
public:
    static constexpr size_t kMaxWordBytes = 10230;

    explicit TTextSearch(ITextSearchHost& host, CWnd* parent = nullptr);
    ~TTextSearch() override;

    BOOL OnInitDialog() override;

    // Search modes, exchanged with the radio group that starts at the exact-mode button.
    enum Mode { kExact = 0, kAnd = 1, kOr = 2 };

    // The words of a comma-separated text: every part before a comma (empty ones too), then the
    // rest when it is not empty. Not trimmed.
    static std::vector<std::string> SplitWords(const std::string& text);

    // True while a search worker runs (dialog's thread).
    bool IsSearching() const { return m_worker != nullptr; }

    // One hit, handed from the worker to the dialog's thread (kTextSearchAddResult).
    struct ResultLine {
        std::string path;   // the container
        std::string words;  // as the line shows them
    };

protected:
    void DoDataExchange(CDataExchange* dx) override;
    // Enter never closes the dialog.
    void OnOK() override {}
    void OnCancel() override;

private:
    // What one search works with, fixed when it starts.
    struct SearchInput {
        HWND dialog = nullptr;
        std::string text;
        int mode = kExact;
        bool subfolders = false;
        std::string folder;
    };

    void OnSearch();
    void OnModeExact();
    void OnModeAnd();
    void OnModeOr();
    void OnSubfolders();
    void OnBrowseFolder();
    void OnResultSelChange();
    void OnResultDblClk();
    void OnRestore();
    void OnOpenFolder();
    void OnClear();
    LRESULT OnAddResult(WPARAM, LPARAM line);
    LRESULT OnSearchFinished(WPARAM, LPARAM);
    LRESULT OnWorkerEnded(WPARAM, LPARAM);
    // The container of the selected line, or empty when none is selected.
    std::string SelectedContainer() const;

    // Worker thread (text_search_worker.cpp).
    static unsigned TextSearchThread(void* param);
    void RunSearch();
    void ScanFolder(const std::string& folder);
    void SearchExact(const std::string& text);
    void SearchAnd(const std::vector<std::string>& words);
    void SearchOr(const std::vector<std::string>& words);
    int SearchContainerFile(const std::string& path, const std::string& word);
    void AddLine(const std::string& path, const std::string& words);
    void ShowStatus(const char* text);
    void EndWithBox(const char* text, UINT type);
    bool Stopping() const { return m_stop.load(); }

    ITextSearchHost& m_host;

    // Dialog's thread.
    int m_mode = kExact;
    int m_subfolders = 0;
    std::string m_searchFolder;
    std::vector<std::string> m_linePaths;  // the container of each result line, in list order
    std::unique_ptr<CWorkerThread> m_worker;
    bool m_closePending = false;
    // A restore's progress dispatches this thread's messages: a second click or double click met
    // there must not start a restore inside it (it would take the first one's progress dialog).
    bool m_restoring = false;
    CWnd m_status, m_words, m_results, m_restore, m_folderEdit, m_openFolder, m_search;

    // Set by the dialog's thread to end a running search early; read by the worker.
    std::atomic<bool> m_stop{false};

    // The worker's own while it runs; the dialog's thread touches them only between searches.
    SearchInput m_input;
    std::vector<std::string> m_fileList;
    std::deque<std::string> m_folderQueue;
    std::unique_ptr<KeyMaterial> m_key;

    DECLARE_MESSAGE_MAP()
};
