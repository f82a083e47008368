#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/window/dialog.h"

class CChromletOptions;

// SHA-256 of the first `length` bytes of the text, as 64 lower-case hexadecimal digits: the form
// in which a password is stored. `out` receives 64 characters and the terminator.
void HashPassword(const char* text, uint32_t length, char out[65]);

// The dialog in which the user sets one of the two passwords. The password itself is never
// kept: its digest and its length are stored, and a password of saved length L shows as L
// letters "c". Closing with OK signals the key update, so that the coders load the key again.
class CPasswordDlgBase : public CDialog {
public:
    // What differs between the two dialogs: the key's entries and the warning texts.
    struct Kind {
        std::string (CChromletOptions::*getDigest)();
        int32_t (CChromletOptions::*getLength)();
        void (CChromletOptions::*setDigest)(const std::string&);
        void (CChromletOptions::*setLength)(int32_t);
        void (CChromletOptions::*setKind)(int32_t);
        const char* unmatchedText;       // texts differ while the letters "c" match the saved length
        const char* unmatchedOtherText;  // texts differ otherwise
        const char* longerText;          // the placeholder with more typed behind it
        bool signalBeforeClosing;
    };

    CPasswordDlgBase(const Kind& kind, CChromletOptions& options, std::function<void()> signalKeyUpdate);
    ~CPasswordDlgBase() override;

    BOOL OnInitDialog() override;

    // The texts exchanged with the two boxes.
    std::string m_password;
    std::string m_confirmation;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnCancel() override;
    void OnOkButton();
    void OnCancelButton();
    void OnPasswordFocus();

private:
    void Warn(const char* text);
    void EmptyTexts();
    void CloseWithOk();

    const Kind& m_kind;
    CChromletOptions& m_options;
    std::function<void()> m_signalKeyUpdate;
    bool m_initializing = false;

    DECLARE_MESSAGE_MAP()
};

// The password for encrypting files ("Password"/"kind2", "hs2", "len2").
class CKeyImageDlg2 : public CPasswordDlgBase {
public:
    CKeyImageDlg2(CChromletOptions& options, std::function<void()> signalKeyUpdate);
};

// The password for creating encrypted self-extractors ("Password"/"kind", "hs", "len").
class CKeyImageDlg : public CPasswordDlgBase {
public:
    CKeyImageDlg(CChromletOptions& options, std::function<void()> signalKeyUpdate);
};
