/*
 * Asks for a password twice and stores its SHA-256 digest and its length in the options instead of
 * the text. The base dialog does the work, and a Kind table of option accessors and messages
 * adapts it to files or self extractors. As the text cannot be recovered from the digest, a stored
 * password is displayed as placeholder letters of the same length, and OK compares the input with
 * that run to tell a kept password from a new one. Successful endings pass through CloseWithOk,
 * which wipes the texts and signals the key update.
 */
#include "dialogs/password/key_image_dlg.h"

#include <algorithm>
#include <cstdio>

#include "crypto/digest/sha256.h"
#include "crypto/keys/secure_zero.h"
#include "dialogs/resource.h"
#include "framework/app/win_app.h"
#include "settings/options/chromlet_options.h"

namespace {

constexpr int32_t kPasswordKind = 0; // a password, not a key image
constexpr char kPlaceholderLetter = 'c';
constexpr char kNoPasswordText[] = "No password entered.";
constexpr char kCloseWithoutPasswordText[] = "Is it ok to close without password being entered?";
constexpr char kNotStoredText[] = "The password could not be saved.  Please try again.";

// The closing false makes CloseWithOk signal after EndDialog; the true in the self extractor table
// makes it signal before.
const CPasswordDlgBase::Kind kFilesKind = {
    &CChromletOptions::GetSavedPassword2,
    &CChromletOptions::GetSavedPasswordLength2,
    &CChromletOptions::SetSavedPassword2,
    &CChromletOptions::SetSavedPasswordLength2,
    &CChromletOptions::SetPasswordKind2,
    "The password is unmatched. \rPlease re-enter the password.",
    "he password is unmatched. \rPlease re-enter the password.",
    "The password is unmatched. \rPlease re-enter the password.",
    false,
};

const CPasswordDlgBase::Kind kSelfExtractorKind = {
    &CChromletOptions::GetSavedPassword,
    &CChromletOptions::GetSavedPasswordLength,
    &CChromletOptions::SetSavedPassword,
    &CChromletOptions::SetSavedPasswordLength,
    &CChromletOptions::SetPasswordKind,
    "The password is unmatched.\r\nPlease re-enter the password.",
    "The password is unmatched.\r\nPlease re-enter the password.",
    "The password is unmatched.\r\nPlease re-enter the password.",
    true,
};

// Overwrites the characters first, since clear() by itself only resets the length and leaves them
// in memory.
void Wipe(std::string& text) {
    if (!text.empty()) SecureZero(&text[0], text.size());
    text.clear();
}

}  // namespace

// Produces 64 lowercase hex digits and a terminator, hence the 65 bytes. Each round writes two
// digits and a NUL that the next round overwrites; the last one, i = 31, fills positions 62 and 63
// and ends the string at 64.
void HashPassword(const char* text, uint32_t length, char out[65]) {
    uint8_t digest[32];
    Sha256(reinterpret_cast<const uint8_t*>(text), length, digest);
    for (int i = 0; i < 32; ++i) std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
    SecureZero(digest, sizeof digest);
}

BEGIN_MESSAGE_MAP(CPasswordDlgBase, CDialog)
    ON_COMMAND(IDC_PASSWORD_OK, &CPasswordDlgBase::OnOkButton)
    ON_COMMAND(IDC_PASSWORD_CANCEL, &CPasswordDlgBase::OnCancelButton)
    ON_EN_SETFOCUS(IDC_PASSWORD, &CPasswordDlgBase::OnPasswordFocus)
END_MESSAGE_MAP()

CPasswordDlgBase::CPasswordDlgBase(const Kind& kind, CChromletOptions& options, std::function<void()> signalKeyUpdate)
    : CDialog(IDD_PASSWORD), m_kind(kind), m_options(options), m_signalKeyUpdate(std::move(signalKeyUpdate)) {}

// Covers a destruction that went through none of the handlers; on strings already emptied it does
// nothing.
CPasswordDlgBase::~CPasswordDlgBase() { EmptyTexts(); }

CKeyImageDlg2::CKeyImageDlg2(CChromletOptions& options, std::function<void()> signalKeyUpdate)
    : CPasswordDlgBase(kFilesKind, options, std::move(signalKeyUpdate)) {}

CKeyImageDlg::CKeyImageDlg(CChromletOptions& options, std::function<void()> signalKeyUpdate)
    : CPasswordDlgBase(kSelfExtractorKind, options, std::move(signalKeyUpdate)) {}

void CPasswordDlgBase::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_PASSWORD, m_password);
    DDX_Text(dx, IDC_CONFIRM, m_confirmation);
}

BOOL CPasswordDlgBase::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!(m_options.*m_kind.getDigest)().empty()) {
        const int32_t length = (m_options.*m_kind.getLength)();
        if (length > 0) {
            // A stored length of 6 puts "cccccc" into both boxes, showing the length but nothing
            // of the password.
            m_password.assign(static_cast<size_t>(length), kPlaceholderLetter);
            m_confirmation = m_password;
        } else {
            // A digest without a length cannot be shown: it is dropped.
            (m_options.*m_kind.setDigest)(std::string());
        }
    }
    UpdateData(FALSE);
    // The first focus is the dialog's, not the user's: the placeholder stays in both boxes, so
    // that OK right away keeps the stored password.
    m_initializing = true;
    ::SetFocus(GetDlgItem(IDC_PASSWORD));
    // SetFocus delivers the focus notification before it returns, so the flag can be dropped right
    // here.
    m_initializing = false;
    return FALSE; // the focus is set
}

void CPasswordDlgBase::Warn(const char* text) { AfxMessageBox(text, MB_OK | MB_ICONWARNING); }

void CPasswordDlgBase::EmptyTexts() {
    Wipe(m_password);
    Wipe(m_confirmation);
}

void CPasswordDlgBase::OnOkButton() {
    UpdateData(TRUE);
    (m_options.*m_kind.setKind)(kPasswordKind);
    // Clamped because a negative length cast to size_t would request an enormous string.
    const int32_t saved = std::max<int32_t>((m_options.*m_kind.getLength)(), 0);
    const std::string placeholder(static_cast<size_t>(saved), kPlaceholderLetter);
    // Counts the letter anywhere in the input and only selects the warning text: with a stored
    // length of 4, "ccccx" counts 4 and gets unmatchedText, "abc" counts 1 and gets
    // unmatchedOtherText.
    const size_t letters = static_cast<size_t>(std::count(m_password.begin(), m_password.end(), kPlaceholderLetter));

    if (m_password != m_confirmation) {
        Warn(letters == placeholder.size() ? m_kind.unmatchedText : m_kind.unmatchedOtherText);
        EmptyTexts();
        UpdateData(FALSE);
        return;
    }
    // The boxes are known to be equal at this point, so testing one covers both.
    if (m_password.empty()) {
        Warn(kNoPasswordText);
        return;
    }
    if (saved > 0 && m_password == placeholder) {
        // The placeholder as it was shown: the stored password stays.
        CloseWithOk();
        return;
    }
    // With a stored length of 4, "ccccab" is stopped here, whereas "ccab" goes on and is hashed as
    // a new password.
    if (saved > 0 && m_password.size() > placeholder.size() &&
        m_password.compare(0, placeholder.size(), placeholder) == 0) {
        // Typed behind the placeholder: neither the old password nor a new one.
        Warn(m_kind.longerText);
        EmptyTexts();
        UpdateData(FALSE);
        return;
    }
    char digest[65];
    HashPassword(m_password.data(), static_cast<uint32_t>(m_password.size()), digest);
    const int32_t length = static_cast<int32_t>(m_password.size());
    (m_options.*m_kind.setDigest)(digest);
    (m_options.*m_kind.setLength)(length);
    // Closing with OK tells the coders that a key is there: only when it really is stored.
    std::string stored = (m_options.*m_kind.getDigest)();
    // The comparison must be complete before the next two lines wipe both of its sides.
    const bool ok = stored == digest && (m_options.*m_kind.getLength)() == length;
    Wipe(stored);
    SecureZero(digest, sizeof digest);
    // The dialog stays open with both texts kept, so OK can be pressed again.
    if (!ok) {
        Warn(kNotStoredText);
        return;
    }
    CloseWithOk();
}

// Wipes before signalling or closing, so no callback runs while the texts are still held.
// EndDialog does not leave this function, which lets the later signal run; at most one of the two
// conditions holds.
void CPasswordDlgBase::CloseWithOk() {
    EmptyTexts();
    if (m_kind.signalBeforeClosing && m_signalKeyUpdate) m_signalKeyUpdate();
    EndDialog(IDOK);
    if (!m_kind.signalBeforeClosing && m_signalKeyUpdate) m_signalKeyUpdate();
}

// Wipes the members before the question is asked. After a No the boxes still show their text,
// because no UpdateData(FALSE) follows, and OK reads them afresh.
void CPasswordDlgBase::OnCancelButton() {
    EmptyTexts();
    OnCancel();
}

// Can also be reached without the button, for example by Escape, so it does its own wiping.
void CPasswordDlgBase::OnCancel() {
    if (AfxMessageBox(kCloseWithoutPasswordText, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    EmptyTexts();
    EndDialog(IDCANCEL);
}

// The guard keeps the focus set by OnInitDialog from clearing the confirmation. Later, entering
// the password box empties the confirmation and rewrites the password box from m_password as last
// exchanged, since typed text is not read first.
void CPasswordDlgBase::OnPasswordFocus() {
    if (m_initializing) return;
    Wipe(m_confirmation);
    UpdateData(FALSE);
}
