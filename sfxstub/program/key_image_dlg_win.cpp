/*
 * Runs the password dialog and the extraction behind its button. A click hands the edit's text to
 * SetPassword and calls Extract, which sets up the prompts and the bar and runs Attempt behind an
 * exception guard; Attempt copies the payload, opens it, derives the key and decrypts. The result
 * decides about the dialog: 1 closes it, 0 leaves it open. Progress steps dispatch messages on
 * this same thread, so running_ keeps clicks and closing out while an attempt is under way.
 */
#include "sfxstub/program/key_image_dlg_win.h"

#include <vector>

#include "common/boundary/boundary_guard.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/container/container_header.h"
#include "crypto/keys/password_hash.h"
#include "crypto/keys/secure_zero.h"
#include "sfxstub/decoder/stub_texts.h"
#include "sfxstub/program/stub_globals_win.h"
#include "sfxstub/program/stub_resource.h"

namespace {

void Wipe(std::string& text) {
    // Clearing alone only resets the length and leaves the characters in memory, so they are
    // overwritten first.
    if (!text.empty()) SecureZero(&text[0], text.size());
    text.clear();
}

} // namespace

stub::CKeyImageDlg::~CKeyImageDlg() { Wipe(password_); }

void stub::CKeyImageDlg::SetPassword(const std::string& password) {
    // The old text goes first: the assignment may move to a larger buffer and free the old one
    // with its characters still in it.
    Wipe(password_);
    password_ = password;
}

std::string stub::CKeyImageDlg::GetModulePath() {
    if (GetProgramPath().empty()) {
        char path[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
        if (length != 0 && length < MAX_PATH) SetProgramPath(std::string(path, length));
    }
    return GetProgramPath();
}

int stub::CKeyImageDlg::Extract() {
    // Progress steps dispatch messages: a click meanwhile must not start a second attempt.
    if (running_) return 0;
    running_ = true;
    // dialog_ refers to the global handle that WM_INITDIALOG sets, so its value is read here and
    // not at construction.
    SetOwner(dialog_);
    SetPrompts(g_prompts);
    ProgressBarSink bar(g_progressBar);
    SetProgressBar(&bar);
    // An attempt that fails with an exception is a failed attempt: the dialog stays usable.
    const int result = GuardBoundary<int>([this, &bar] { return Attempt(bar); }, 0);
    // The bar is a local of this call, so the decoder must not keep its address.
    SetProgressBar(nullptr);
    running_ = false;
    return result;
}

int stub::CKeyImageDlg::Attempt(ProgressBarSink& bar) {
    bar.SetRange(0, 120);
    bar.SetStep(1);
    if (password_.empty()) {
        Say(stub_text::kNoPassword, stub_text::kCaption, MB_OK | MB_ICONWARNING);
        return 0;
    }
    GetModulePath();
    ExtractPayload(&bar);
    const std::string copyPath = GetCopyPath();
    CTImage container;
    CBaseHeader header;
    if (copyPath.empty() || !container.OpenEncrypted(copyPath.c_str(), &header)) {
        // The container is closed before the delete, since Windows refuses to delete a file that
        // is open without delete sharing.
        container.Close();
        DeleteCopy();
        Say(stub_text::kPayloadMissing, stub_text::kCaption, MB_OK | MB_ICONERROR);
        return 1;
    }
    if (!header.IsShareable()) {
        container.Close();
        DeleteCopy();
        Say(stub_text::kNotShareable, stub_text::kCaption, MB_OK | MB_ICONERROR);
        return 1;
    }
    g_compressedPayload = header.IsCompressed();
    bar.SetRange(0, g_compressedPayload ? 240 : 120);
    bar.SetStep(1);
    // A small container makes no steps while it is copied, so the position is set outright: one
    // sixth of the range either way, 20 of 120 or 40 of 240.
    bar.SetPos(g_compressedPayload ? 40 : 20);

    char hash[kPasswordHashTextLength + 1];
    HashPassword(password_.data(), password_.size(), hash);
    SetKeyFromPassword(hash);
    SecureZero(hash, sizeof hash);

    const int result = DecryptToFolder(header, container, outputFolder_, copyPath);
    DeleteCopy();
    if (result == 0) return 1;
    bar.SetPos(0);
    return 0;
}

std::string ReadPasswordText(HWND dialog) {
    const int length = GetWindowTextLengthA(GetDlgItem(dialog, IDC_PASSWORD));
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    GetDlgItemTextA(dialog, IDC_PASSWORD, text.data(), static_cast<int>(text.size()));
    std::string password(text.data());
    SecureZero(text.data(), text.size());
    return password;
}

namespace {

INT_PTR PasswordDlgMessage(HWND dialog, UINT message, WPARAM wParam) {
    switch (message) {
    case WM_INITDIALOG:
        g_passwordDialog = dialog;
        g_progressBar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
        return TRUE;
    case WM_COMMAND:
        // While an attempt runs, its progress steps dispatch these clicks: they do nothing.
        if (g_keyImageDlg.IsRunning()) return TRUE;
        switch (LOWORD(wParam)) {
        case IDC_EXTRACT: {
            std::string password = ReadPasswordText(dialog);
            g_keyImageDlg.SetPassword(password);
            Wipe(password);
            if (g_keyImageDlg.Extract() == 1) EndDialog(dialog, 1);
            return TRUE;
        }
        case IDC_PASSWORD_CANCEL:
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        // Ending the dialog now would close the window under an attempt that is still running
        // further up the stack.
        if (!g_keyImageDlg.IsRunning()) EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

} // namespace

INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return GuardBoundary<INT_PTR>([=] { return PasswordDlgMessage(dialog, message, wParam); }, FALSE);
}
