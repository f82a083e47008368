// The search worker of the text-search dialog: the scan of the folders, the three search modes and
// the lookup of one word in one container. It reads only its snapshot of the input and reports to
// the dialog through sent messages; it stops early when the dialog asks it to.
#include <windows.h>

#include <mbstring.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "common/handles/unique_handle.h"
#include "crypto/search/text_index.h"
#include "dialogs/resource.h"
#include "dialogs/text_search/text_search_dlg.h"
#include "dialogs/text_search/text_search_messages.h"
#include "dialogs/text_search/text_search_texts.h"
#include "framework/app/win_app.h"
#include "settings/text/path_join.h"
#include "settings/text/text_convert.h"

namespace {

// FindFirstFile lists the folder itself and its parent as entries; queueing them would keep the
// folder scan going round.
bool IsDotEntry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// The last four characters of the name, ASCII letters lower-cased, are a container extension.
bool HasContainerExtension(const char* name) {
    const size_t length = std::strlen(name);
    // Keeps the index below from going under zero. "A.WLK" has length 5, so the copy starts at
    // index 1 and gives ".wlk".
    if (length < 4) return false;
    char tail[5] = {};
    for (int i = 0; i < 4; ++i) {
        const char c = name[length - 4 + i];
        tail[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return std::strcmp(tail, ".wlk") == 0 || std::strcmp(tail, ".xnk") == 0;
}

// Calls `each` for every entry of `folder` + "*.*".
template <class Each> void ForEachEntry(const std::string& folder, Each each) {
    WIN32_FIND_DATAA entry;
    UniqueFindHandle find(::FindFirstFileA((folder + "*.*").c_str(), &entry));
    if (!find) return;
    do {
        each(entry);
    } while (::FindNextFileA(find.get(), &entry));
}

// Order for the result maps: compares by multibyte characters, case-sensitively, and paths that
// compare equal share one entry.
bool MbsLess(const std::string& a, const std::string& b) {
    return _mbscmp(reinterpret_cast<const unsigned char*>(a.c_str()), reinterpret_cast<const unsigned char*>(b.c_str())) < 0;
}

}  // namespace

// Cuts at commas without trimming. Empty words between commas are kept, but none is added after a
// final comma: "a,,b," gives "a", "" and "b".
std::vector<std::string> TTextSearch::SplitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        words.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    if (start < text.size()) words.push_back(text.substr(start));
    return words;
}

unsigned TTextSearch::TextSearchThread(void* param) {
    auto* dialog = static_cast<TTextSearch*>(param);
    // Copied out beforehand so that the closing post needs only this local and not the dialog
    // object.
    const HWND window = dialog->m_input.dialog;
    dialog->RunSearch();
    // The last touch of the dialog: from here on it may close and go.
    ::PostMessageA(window, kTextSearchWorkerEnded, 0, 0);
    return 0;
}

// Setting the text sends a message to the dialog's thread and waits for it, so that thread must
// keep handling messages while the worker runs.
void TTextSearch::ShowStatus(const char* text) { ::SetDlgItemTextA(m_input.dialog, IDC_SEARCH_STATUS, text); }

void TTextSearch::EndWithBox(const char* text, UINT type) {
    if (!Stopping()) AfxMessageBox(text, type);
}

void TTextSearch::AddLine(const std::string& path, const std::string& words) {
    // The line lives in this stack frame. SendMessage returns once the dialog has handled it, so
    // the pointer is valid only during that message.
    ResultLine line{path, words};
    ::SendMessageA(m_input.dialog, kTextSearchAddResult, 0, reinterpret_cast<LPARAM>(&line));
}

// Gathers candidates into m_fileList, then hands them to one search mode. The kTextSearchFinished
// message goes out on the early return as well as at the end.
void TTextSearch::RunSearch() {
    const std::string& text = m_input.text;
    if (text.empty() || text.size() > kMaxWordBytes) {
        EndWithBox(text.empty() ? kTextSearchEnterWords : kTextSearchWordsTooLong, MB_OK);
        ::SendMessageA(m_input.dialog, kTextSearchFinished, 0, 0);
        return;
    }
    // Must be filled before a mode runs, since SearchContainerFile reads its key table.
    m_key = std::make_unique<KeyMaterial>();
    m_host.CopyKey(*m_key);
    m_fileList.clear();
    m_folderQueue.clear();

    // A folder that already ends in a backslash (a drive's root) gets none more.
    std::string first = m_input.folder;
    if (!first.empty()) first = JoinPath(first, "");
    m_folderQueue.push_back(first);
    // This scan queues the direct subfolders too; they are visited only when m_input.subfolders is
    // set.
    ScanFolder(m_folderQueue.front());
    m_folderQueue.pop_front();
    if (m_input.subfolders) {
        ShowStatus(kTextSearchStatusGathering);
        // Breadth first, as newly found folders join the back: with A and B queued and C inside A,
        // the order is A, B, C.
        while (!m_folderQueue.empty() && !Stopping()) {
            const std::string folder = m_folderQueue.front();
            ScanFolder(folder);
            ShowStatus(FormatText(kTextSearchStatusFolderFormat, folder.c_str()).c_str());
            m_folderQueue.pop_front();
        }
    }
    ShowStatus(kTextSearchStatusComparing);
    if (m_fileList.empty()) EndWithBox(kTextSearchNoContainers, MB_OK);

    switch (m_input.mode) {
    case kExact: SearchExact(text); break;
    case kAnd: SearchAnd(SplitWords(text)); break;
    case kOr: SearchOr(SplitWords(text)); break;
    default: EndWithBox(kTextSearchUnknownError, MB_OK | MB_ICONERROR); break;
    }
    ::SendMessageA(m_input.dialog, kTextSearchFinished, 0, 0);
}

// The folder must end in a backslash or be empty, because entry names are appended to it directly.
void TTextSearch::ScanFolder(const std::string& folder) {
    // Skipped: hidden, temporary and compressed entries, and a file with no attribute but
    // "normal". Folders pass this test, so a folder named like a container is a candidate.
    constexpr DWORD kSkipped = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_COMPRESSED |
                               FILE_ATTRIBUTE_NORMAL;
    ForEachEntry(folder, [&](const WIN32_FIND_DATAA& entry) {
        if ((entry.dwFileAttributes & kSkipped) != 0 || IsDotEntry(entry.cFileName)) return;
        if (HasContainerExtension(entry.cFileName)) m_fileList.push_back(folder + entry.cFileName);
    });
    ForEachEntry(folder, [&](const WIN32_FIND_DATAA& entry) {
        const DWORD a = entry.dwFileAttributes;
        if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsDotEntry(entry.cFileName)) return;
        if ((a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) return;
        m_folderQueue.push_back(folder + entry.cFileName + "\\");
    });
}

int TTextSearch::SearchContainerFile(const std::string& path, const std::string& word) {
    // The :: selects the global function; without it the name would mean this method. The search
    // modes count only a result of 1 as a hit.
    return ::SearchContainerFile(path.c_str(), word.c_str(), m_key->KeyTable.data());
}

// Looks for the whole text as one word, commas included, and reports each hit at once, so a
// stopped search keeps the lines already added.
void TTextSearch::SearchExact(const std::string& text) {
    for (const std::string& path : m_fileList) {
        if (Stopping()) return;
        if (SearchContainerFile(path, text) == 1) AddLine(path, text);
    }
    EndWithBox(kTextSearchEnded, MB_OK);
}

// Counts per container how many of the words it holds. With "a,b", a container holding both
// reaches 2 and gets one line; one holding only b stays at 1 and gets none. Lines are added after
// the last lookup, so a search stopped during the lookups adds none.
void TTextSearch::SearchAnd(const std::vector<std::string>& words) {
    std::map<std::string, size_t, decltype(&MbsLess)> hits(&MbsLess);
    for (const std::string& path : m_fileList) hits.emplace(path, 0);
    for (auto& [path, count] : hits) {
        for (const std::string& word : words) {
            if (Stopping()) return;
            if (SearchContainerFile(path, word) == 1) ++count;
        }
    }
    std::string joined;
    for (size_t i = 0; i < words.size(); ++i) joined += (i == 0 ? "" : ",") + words[i];
    for (const auto& [path, count] : hits) {
        // Without the empty test, zero hits would equal zero words and list every container.
        if (!words.empty() && count == words.size()) AddLine(path, joined);
    }
    EndWithBox(kTextSearchEnded, MB_OK);
}

void TTextSearch::SearchOr(const std::vector<std::string>& words) {
    // The pointers refer to elements of words, which must stay unchanged until the lines are
    // added, one for each word found.
    std::map<std::string, std::vector<const std::string*>, decltype(&MbsLess)> hits(&MbsLess);
    for (const std::string& path : m_fileList) hits.emplace(path, std::vector<const std::string*>());
    for (auto& [path, found] : hits) {
        for (const std::string& word : words) {
            if (Stopping()) return;
            if (SearchContainerFile(path, word) == 1) found.push_back(&word);
        }
    }
    for (const auto& [path, found] : hits) {
        for (const std::string* word : found) AddLine(path, *word);
    }
    EndWithBox(kTextSearchEnded, MB_OK);
}
