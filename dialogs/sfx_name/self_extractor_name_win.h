#pragma once

#include <string>

#include "framework/window/dialog.h"

// Dialog 146: the name of the self-extractor to build. Offers the name stored last in reg.db's
// table selfextractor; a typed ".EXE" is removed on OK (the builder adds the extension). The
// caller checks the name with IsValidFileName.
class CSelfExtractorName : public CDialog {
public:
    explicit CSelfExtractorName(CWnd* parent = nullptr);

    // The last row's name of table selfextractor, in the ANSI code page, when it is not empty.
    // False when reg.db cannot be read.
    static bool LoadLastName(std::string& name);

    std::string m_name; // edit 1095

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
};
