#pragma once

#include <windows.h>

#include <string>

#include "sfxstub/extract/folder_decoder_win.h"
#include "sfxstub/extract/progress_bar_win.h"
#include "sfxstub/payload/payload_copy_win.h"

// The stub's own classes live in a namespace: sevrik has a password dialog of the same name, and
// tests link both.
namespace stub {

// Dialog 102 and the whole extraction behind it: each "Extract" copies the payload out of the
// program, opens it as a container, derives the key from the password and decrypts into the
// chosen folder.
class CKeyImageDlg : public CFunctions, public CFolderDecoder {
public:
    explicit CKeyImageDlg(HWND& dialog) : dialog_(dialog) {}
    ~CKeyImageDlg() override;

    void SetPassword(const std::string& password);
    void SetOutputFolder(const std::string& folder) { outputFolder_ = folder; }
    const std::string& GetOutputFolder() const { return outputFolder_; }
    // The program's own file (or the one a test named).
    std::string GetModulePath();

    // One attempt. 1 when dialog 102 is to close (done, or a payload that is not there or not a
    // self-extractor's), 0 when it stays open for another attempt.
    int Extract();
    bool IsRunning() const { return running_; }

private:
    int Attempt(ProgressBarSink& bar);

    std::string password_;
    std::string outputFolder_;
    HWND& dialog_;
    bool running_ = false;
};

} // namespace stub

INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The whole text of the password edit of `dialog`: a password is never cut.
std::string ReadPasswordText(HWND dialog);
