/*
 * Connects dialog windows to their C++ objects. Both creation calls pass the object's address as
 * the init parameter; DialogProc stores it in the window at WM_INITDIALOG and from then on routes
 * each message to OnMessage. WM_NCDESTROY cuts the link again, so the object can show another
 * window later.
 */
#include "shellext/dialog/module_dialog.h"

#include "common/boundary/boundary_guard.h"
#include "shellext/module/zelmor_module.h"

ModuleDialog::~ModuleDialog() {
    Destroy();
}

INT_PTR ModuleDialog::RunModal(UINT templateId, HWND owner) {
    return DialogBoxParamA(ZelmorModule().Instance(), MAKEINTRESOURCEA(templateId), owner, &DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

bool ModuleDialog::CreateModeless(UINT templateId, HWND owner) {
    return CreateDialogParamA(ZelmorModule().Instance(), MAKEINTRESOURCEA(templateId), owner, &DialogProc,
                              reinterpret_cast<LPARAM>(this)) != nullptr;
}

void ModuleDialog::Destroy() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

INT_PTR CALLBACK ModuleDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ModuleDialog* self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<ModuleDialog*>(lParam);
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        self->hwnd_ = hwnd;
    } else {
        self = reinterpret_cast<ModuleDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    }
    // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no stored pointer and take the
    // default handling.
    if (self == nullptr) return FALSE;
    if (message == WM_NCDESTROY) {
        // Both links are cleared before OnWindowGone runs, so the handler already sees a null
        // hwnd().
        SetWindowLongPtrA(hwnd, DWLP_USER, 0);
        self->hwnd_ = nullptr;
        GuardBoundaryRun([self] { self->OnWindowGone(); });
        return FALSE;
    }
    // This runs on Explorer's thread: a handler that throws has failed its message, no more.
    return GuardBoundary<INT_PTR>([=] { return self->OnMessage(message, wParam, lParam); }, FALSE);
}
