/*
 * Connects the image codec to the program by passing its requests to the application object, the
 * error log, the progress dialog and the asynchronous message box.
 */
#include "app/coder/codec_host_win.h"

#include <cstring>

#include "app/application/chromlet_app.h"
#include "app/application/message_async.h"
#include "app/application/run_mode.h"
#include "dialogs/progress/prog_dlg.h"
#include "dialogs/resource.h"
#include "settings/log/log_table.h"

// The leading :: selects the free function; without it the method would call itself without end.
bool CChromletCodecHost::IsSystemInstance() const { return ::IsSystemInstance(); }

void CChromletCodecHost::GetMachineFingerprint(uint8_t fingerprint[kMachineFingerprintSize]) const {
    // Stops the build if the two sizes ever differ, since the copy below would then read or write
    // past an array.
    static_assert(sizeof(m_app.m_machineFingerprint) == kMachineFingerprintSize, "fingerprint size");
    std::memcpy(fingerprint, m_app.m_machineFingerprint.data(), kMachineFingerprintSize);
}

void CChromletCodecHost::LogError(const char* message, const char* path) {
    ::LogError(message != nullptr ? message : "", path != nullptr ? path : "", 0);
}

// The caller owns the returned dialog and ends its life by dropping the pointer.
std::unique_ptr<IProgressSink> CChromletCodecHost::CreateProgressDialog() {
    auto dialog = std::make_unique<CProgDlg>();
    dialog->CreateModeless(IDD_PROGRESS);
    return dialog;
}

// The codec runs on workers that hold the coder's lock: its box must not wait for the user.
void CChromletCodecHost::ShowErrorBox(const char* text) { ShowMessageAsync(text, MB_ICONERROR); }
