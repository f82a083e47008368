#include "dialogs/sfx_name/self_extractor_name_win.h"

#include <vector>

#include "dialogs/resource.h"
#include "dialogs/sfx_name/file_name_check.h"
#include "dialogs/sfx_name/last_name.h"
#include "settings/regdb/regdb.h"
#include "settings/text/text_convert.h"

CSelfExtractorName::CSelfExtractorName(CWnd* parent) : CDialog(IDD_SELF_EXTRACTOR_NAME, parent) {}

bool CSelfExtractorName::LoadLastName(std::string& name) {
    return LoadLastSelfExtractorName(name);
}

BOOL CSelfExtractorName::OnInitDialog() {
    LoadLastName(m_name);
    return CDialog::OnInitDialog();
}

void CSelfExtractorName::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    HWND edit = ::GetDlgItem(m_hWnd, IDC_SELF_EXTRACTOR_NAME);
    if (edit == nullptr) {
        dx->Fail();
        return;
    }
    if (!dx->m_bSaveAndValidate) {
        ::SetWindowTextA(edit, m_name.c_str());
        return;
    }
    const int length = ::GetWindowTextLengthA(edit);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    ::GetWindowTextA(edit, text.data(), static_cast<int>(text.size()));
    m_name = text.data();
}

void CSelfExtractorName::OnOK() {
    CDialog::OnOK();
    CutExeExtension(m_name);
}
