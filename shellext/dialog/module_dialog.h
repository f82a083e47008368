#pragma once

#include <windows.h>

// A dialog of this module's own resources, modal or modeless, whose messages go to one virtual
// handler. The object outlives its window; hwnd() is null while no window exists.
class ModuleDialog {
public:
    virtual ~ModuleDialog();
    ModuleDialog(const ModuleDialog&) = delete;
    ModuleDialog& operator=(const ModuleDialog&) = delete;

    HWND hwnd() const noexcept { return hwnd_; }

protected:
    ModuleDialog() = default;

    // Runs the dialog modally; EndDialog's result, or -1 when it could not be created.
    INT_PTR RunModal(UINT templateId, HWND owner);
    // Creates the dialog modeless; false when it could not be created.
    bool CreateModeless(UINT templateId, HWND owner);
    void Destroy();

    // One message of the dialog: TRUE when handled (for WM_INITDIALOG: TRUE to take the default
    // focus), FALSE to leave it to the default dialog handling.
    virtual BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The window is gone (WM_NCDESTROY); hwnd() is already null.
    virtual void OnWindowGone() {}

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
};
