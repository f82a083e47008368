#include "dialogs/sfx_name/self_extractor_name_win.h"

#include <gtest/gtest.h>

#include <string>

#include "dialogs/resource.h"
#include "regdb_fixture.h"
#include "settings/regdb/schema.h"

namespace {

// Reads what the dialog offers, types a name and presses OK, all from its initialisation.
class TypingNameDlg : public CSelfExtractorName {
public:
    std::string typed, offered;

protected:
    BOOL OnInitDialog() override {
        const BOOL result = CSelfExtractorName::OnInitDialog();
        char text[300] = {};
        ::GetDlgItemTextA(GetSafeHwnd(), IDC_SELF_EXTRACTOR_NAME, text, sizeof text);
        offered = text;
        ::SetDlgItemTextA(GetSafeHwnd(), IDC_SELF_EXTRACTOR_NAME, typed.c_str());
        ::PostMessageA(GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return result;
    }
};

// (Short names: the data folder is named after the test and its path has a limit.)
class SfxNameDlg : public RegDbTest {};

TEST_F(SfxNameDlg, OffersStoredName) {
    CreateSchema();
    Exec("create table selfextractor( path text not null primary key, name text);");
    Exec("insert into selfextractor values('path here', 'name here');");
    TypingNameDlg dialog;
    dialog.typed = "Holiday.Exe";
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.offered, "name here");
    EXPECT_EQ(dialog.m_name, "Holiday");

    // The last row counts; an empty stored name leaves the member as it was.
    Exec("update selfextractor set name='';");
    std::string name = "kept";
    EXPECT_TRUE(CSelfExtractorName::LoadLastName(name));
    EXPECT_EQ(name, "kept");
}

TEST_F(SfxNameDlg, NoTable) {
    std::string name = "kept";
    EXPECT_FALSE(CSelfExtractorName::LoadLastName(name)); // no database, no table
    EXPECT_EQ(name, "kept");
    TypingNameDlg dialog;
    dialog.typed = "a.b.exe";
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.offered, "");
    EXPECT_EQ(dialog.m_name, "a.b");
}

} // namespace
