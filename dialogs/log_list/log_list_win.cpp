/*
 * Shows the log in a virtual list control, which stores no text and asks for each cell as it
 * draws. Refresh hands the shared row store to a worker thread; WM_LOG_ROWS_CHANGED then makes the
 * window's thread take the new count, move the selection and repaint, or start a full reload.
 * Clicks and paints copy the selected row into a mirror and notify the parent, which can read it
 * through the getters.
 */
#include "dialogs/log_list/log_list.h"

#include <commctrl.h>
#include <objbase.h>

#include <cstring>

#include "dialogs/log_list/access_log_drain.h"
#include "settings/log/log_modes.h"

namespace {

constexpr DWORD kCloseJoinMs = 5000;
const char* const kColumnHeaders[] = {"Process", "File", "Program", "Remote address"};

// The helper returns a string from the COM task allocator, so it is copied and then released with
// CoTaskMemFree. A null result becomes an empty text.
std::string LastComponent(const std::string& path) {
    char* last = nullptr;
    CFilePathUtils::GetLastPathComponent(path.c_str(), &last);
    if (last == nullptr) return std::string();
    std::string text = last;
    CoTaskMemFree(last);
    return text;
}

// The text of one cell: the message; the file (its name alone for modes below 4); the program's
// name; the remote address.
std::string CellText(const LogRecord& row, int column) {
    switch (column) {
    case 0: return row.message;
    case 1: return row.mode < kDecryptionErrorMode ? LastComponent(row.path) : row.path;
    case 2: return LastComponent(row.process);
    case 3: return row.ip;
    default: return std::string();
    }
}

} // namespace

BEGIN_MESSAGE_MAP(TLogList, TListCtrl)
    ON_NOTIFY_REFLECT(NM_CLICK, &TLogList::OnNMClick)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &TLogList::OnNMCustomDraw)
    ON_NOTIFY_REFLECT(LVN_GETDISPINFOA, &TLogList::OnGetDispInfo)
    ON_NOTIFY_REFLECT(LVN_GETDISPINFOW, &TLogList::OnGetDispInfoWide)
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_LOG_ROWS_CHANGED, &TLogList::OnRowsChanged)
END_MESSAGE_MAP()

TLogList::TLogList() : m_rows(std::make_shared<LogRows>()) {}

TLogList::~TLogList() {
    // Reloads hold the rows themselves; they are asked to stop and given a moment to end, and
    // one stuck on a busy database finishes on its own copy of the state.
    m_rows->Stop();
    // The limit covers all reloads together, not each one.
    WaitForReloads(kCloseJoinMs);
    UnmapSharedLog();
}

void TLogList::InsertColumns() {
    SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int i = 0; i < 4; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.pszText = const_cast<char*>(kColumnHeaders[i]);
        // The subitem number comes back in the display requests, where CellText uses it as the
        // column.
        column.iSubItem = i;
        SendMessage(LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    SetColumnWidths();
}

void TLogList::SetColumnWidths() {
    RECT rect = {};
    GetWindowRect(m_hWnd, &rect);
    // Integer tenths: a window 805 pixels wide gives 80, so the columns get 320, 160, 160 and 160,
    // and 5 pixels stay over.
    const int tenth = (rect.right - rect.left) / 10;
    SendMessage(LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(tenth * 4, 0));
    for (int i = 1; i < 4; ++i) SendMessage(LVM_SETCOLUMNWIDTH, i, MAKELPARAM(tenth * 2, 0));
}

CWorkerThread* TLogList::Refresh() {
    if (m_hWnd == nullptr) return nullptr;
    HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    // A list whose header already has items keeps them, so a second Refresh adds no further
    // columns.
    if (header == nullptr || ::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0) <= 0) InsertColumns();
    m_rows->SetWindow(m_hWnd);
    // Reloads that have ended are let go.
    for (auto it = m_reloads.begin(); it != m_reloads.end();) it = (*it)->Join(0) ? m_reloads.erase(it) : it + 1;
    auto thread = std::make_unique<CWorkerThread>();
    // The thread gets a shared_ptr of its own on the heap, which keeps the rows alive if the list
    // closes first. When the thread does not start, nobody else will free it, so it is deleted
    // here.
    auto* param = new std::shared_ptr<LogRows>(m_rows);
    if (!thread->Start(&LogListReloadThread, param)) {
        delete param;
        return nullptr;
    }
    m_reloads.push_back(std::move(thread));
    // The list still owns the thread object; the pointer is valid until a later Refresh finds the
    // thread ended and erases it.
    return m_reloads.back().get();
}

// The threads share one time budget: with 5000 ms, if the first takes 1200, the second gets at
// most 3800. Once it is spent, the next thread is only polled. The unsigned difference stays right
// when GetTickCount wraps.
bool TLogList::WaitForReloads(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (const auto& thread : m_reloads) {
        const DWORD spent = GetTickCount() - start;
        if (!thread->Join(spent >= timeoutMs ? 0 : timeoutMs - spent)) return false;
    }
    return true;
}

int TLogList::AppendNewRows() {
    size_t added = 0;
    if (AppendNewLogRows(*m_rows, added) == 0) {
        // The list cannot follow the store any more: the window's thread reloads it whole.
        const HWND window = m_hWnd;
        // Posted rather than called, since Refresh changes m_reloads, which belongs to the
        // window's thread. The 1 in lParam asks for the reload.
        if (window != nullptr) ::PostMessageA(window, WM_LOG_ROWS_CHANGED, 0, 1);
    }
    return 1;
}

LRESULT TLogList::OnRowsChanged(WPARAM added, LPARAM reload) {
    if (reload != 0) {
        Refresh();
        return 0;
    }
    const int selected = static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    SendMessage(LVM_SETITEMCOUNT, m_rows->Count(), 0);
    // Rows added on top push the selected row down: the selection follows it.
    if (added != 0 && selected >= 0) {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        // Index -1 addresses every item, and a zero state under this mask clears selection and
        // focus everywhere before the moved row gets them.
        SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        // With row 3 selected and 2 rows added, the same record is now row 5.
        const WPARAM moved = static_cast<WPARAM>(selected) + added;
        SendMessage(LVM_SETITEMSTATE, moved, reinterpret_cast<LPARAM>(&item));
        // The mark must move as well: the paint handler mirrors the marked row, and a mark left on
        // the old, now deselected index would empty the mirror.
        SendMessage(LVM_SETSELECTIONMARK, 0, static_cast<LPARAM>(moved));
    }
    if (added != 0) SetColumnWidths();
    InvalidateRect(m_hWnd, nullptr, TRUE);
    return 0;
}

int TLogList::GetRowCount() const { return static_cast<int>(m_rows->Count()); }

// An index outside the rows yields a default record, not an error.
LogRecord TLogList::GetRow(int i) const {
    LogRecord row;
    if (i >= 0) m_rows->Get(static_cast<size_t>(i), row);
    return row;
}

std::string TLogList::GetRowMessage(int i) {
    LogRecord row;
    if (i < 0 || !m_rows->Get(static_cast<size_t>(i), row)) row.message.clear();
    m_tooltipText = row.message;
    return m_tooltipText;
}

bool TLogList::IsRecentDuplicate(const LogRecord& row) const { return m_rows->IsRecentDuplicate(row); }

void TLogList::PushFrontRow(const LogRecord& row) {
    m_rows->PushFront({row});
    // The 1 tells the window's thread that existing rows moved down by one, so the selection is
    // shifted.
    m_rows->PostChanged(1);
}

void TLogList::PushBackRow(const LogRecord& row) {
    m_rows->PushBack(row);
    // Rows added at the back leave the other indexes as they were, hence 0.
    m_rows->PostChanged(0);
}

void TLogList::ClearRows() {
    m_rows->Clear();
    m_rows->PostChanged(0);
}

// The :: picks the free function of the same name; without it the method would call itself.
bool TLogList::PurgeOldRows(int32_t days) { return ::PurgeOldRows(days); }

int TLogList::DrainSharedLog() { return ::DrainSharedLog(); }

void TLogList::CheckUpdatedPrograms() { ::CheckUpdatedPrograms(); }

// An index with no row empties the mirror, so the getters do not go on returning an old selection.
void TLogList::MirrorRow(int index) {
    LogRecord row;
    if (index < 0 || !m_rows->Get(static_cast<size_t>(index), row)) row = LogRecord();
    m_mirror = std::move(row);
}

// Unlike MirrorRow, this leaves the mirror as it was when no row is selected.
bool TLogList::GetSelectionRow(LogRecord& row) {
    const int selected = static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (selected < 0 || !m_rows->Get(static_cast<size_t>(selected), row)) return false;
    m_mirror = row;
    return true;
}

// SendMessageA returns only after the parent has handled the message, so callers must refresh the
// mirror first.
void TLogList::NotifyParent(UINT message, WPARAM wParam) {
    HWND parent = ::GetParent(m_hWnd);
    if (parent != nullptr && ::IsWindow(parent)) ::SendMessageA(parent, message, wParam, 0);
}

LRESULT TLogList::OnNMClick(NMHDR* header) {
    if (m_rows->Count() == 0) return 0;
    // A click beside the rows carries index -1 and so empties the mirror.
    MirrorRow(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
    NotifyParent(WM_LOG_SELECTION_MIRRORED, 0);
    return 0;
}

LRESULT TLogList::OnNMCustomDraw(NMHDR* header) {
    // Only the first stage of a paint: the mirror follows the selection on every paint.
    if (reinterpret_cast<NMLVCUSTOMDRAW*>(header)->nmcd.dwDrawStage == CDDS_PREPAINT && m_rows->Count() != 0) {
        // The mark stays on a row that a click beside the rows deselected: only a selected row counts.
        int mark = static_cast<int>(SendMessage(LVM_GETSELECTIONMARK));
        if (mark >= 0 && SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(mark), LVIS_SELECTED) == 0) mark = -1;
        MirrorRow(mark);
        NotifyParent(WM_LOG_SELECTION_MIRRORED, 0);
    }
    return CDRF_DODEFAULT;
}

LRESULT TLogList::OnGetDispInfo(NMHDR* header) {
    auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
    if ((info->item.mask & LVIF_TEXT) == 0 || info->item.pszText == nullptr || info->item.cchTextMax <= 0) return 0;
    LogRecord row;
    // A worker can change the rows after the control took its count, so a request for a row that
    // is gone gets an empty text.
    const std::string text =
        info->item.iItem >= 0 && m_rows->Get(static_cast<size_t>(info->item.iItem), row)
            ? CellText(row, info->item.iSubItem) : std::string();
    // One place is kept for the terminator: a buffer of 260 takes at most 259 characters. The text
    // is copied because the local string ends with this call.
    const size_t room = static_cast<size_t>(info->item.cchTextMax) - 1;
    const size_t length = text.size() < room ? text.size() : room;
    std::memcpy(info->item.pszText, text.data(), length);
    info->item.pszText[length] = '\0';
    return 0;
}

LRESULT TLogList::OnGetDispInfoWide(NMHDR* header) {
    auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
    if ((info->item.mask & LVIF_TEXT) == 0 || info->item.pszText == nullptr || info->item.cchTextMax <= 0) return 0;
    LogRecord row;
    const std::string text =
        info->item.iItem >= 0 && m_rows->Get(static_cast<size_t>(info->item.iItem), row)
            ? CellText(row, info->item.iSubItem) : std::string();
    // Conversion comes before the cut, so that the room is counted in wide characters.
    const std::wstring wide = CFilePathUtils::WideOf(text);
    const size_t room = static_cast<size_t>(info->item.cchTextMax) - 1;
    const size_t length = wide.size() < room ? wide.size() : room;
    wide.copy(info->item.pszText, length);
    info->item.pszText[length] = L'\0';
    return 0;
}

void TLogList::OnMouseMove(UINT, POINT point) {
    LVHITTESTINFO hit = {};
    hit.pt = point;
    SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // Sent again on each move over a label; positions off the labels send nothing, so the parent
    // is not told when the mouse leaves one.
    if ((hit.flags & LVHT_ONITEMLABEL) != 0 && hit.iItem >= 0) NotifyParent(WM_LOG_ROW_HOVER, static_cast<WPARAM>(hit.iItem));
}
