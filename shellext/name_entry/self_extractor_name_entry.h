#pragma once

#include <string>

#include "shellext/dialog/module_dialog.h"

// Dialog 104: the name of the self-extractor a context-menu command builds. Offers the name stored
// last in table selfextractor; the caller checks and stores what was typed.
class CCSelfExtractorNameEntry : public ModuleDialog {
public:
    // Longest name read from the edit field, in bytes without the terminator.
    static constexpr size_t kNameLimit = 258;

    // IDOK with the name in name(), or IDCANCEL (also when the dialog could not be shown).
    int Show(HWND owner);
    const std::string& name() const noexcept { return name_; }

protected:
    BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::string name_;
};
