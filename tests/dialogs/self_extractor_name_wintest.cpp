#include "dialogs/sfx_name/self_extractor_name_win.h"

#include <gtest/gtest.h>

#include <string>

#include "dialogs/resource.h"
#include "modal_driver.h"
#include "regdb_fixture.h"
#include "settings/regdb/schema.h"

namespace {

// Runs the dialog as the drop handler does; once it stands on the screen, reads what it offers,
// types `typed` and presses OK. The dialog's result.
INT_PTR TypeName(CSelfExtractorName& dialog, const std::string& typed, std::string& offered) {
    INT_PTR result = -1;
    const bool shown = DriveModal([&] { result = dialog.DoModal(); }, IDOK, [&](HWND hwnd) {
        char text[300] = {};
        ::GetDlgItemTextA(hwnd, IDC_SELF_EXTRACTOR_NAME, text, sizeof text);
        offered = text;
        ::SetDlgItemTextA(hwnd, IDC_SELF_EXTRACTOR_NAME, typed.c_str());
    });
    EXPECT_TRUE(shown);
    return result;
}

// (Short names: the data folder is named after the test and its path has a limit.)
class SfxNameDlg : public RegDbTest {};

TEST_F(SfxNameDlg, OffersStoredName) {
    CreateSchema();
    Exec("create table selfextractor( path text not null primary key, name text);");
    Exec("insert into selfextractor values('path here', 'name here');");
    CSelfExtractorName dialog;
    std::string offered;
    EXPECT_EQ(TypeName(dialog, "Holiday.Exe", offered), IDOK);
    EXPECT_EQ(offered, "name here");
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
    CSelfExtractorName dialog;
    std::string offered = "?";
    EXPECT_EQ(TypeName(dialog, "a.b.exe", offered), IDOK);
    EXPECT_EQ(offered, "");
    EXPECT_EQ(dialog.m_name, "a.b");
}

} // namespace
