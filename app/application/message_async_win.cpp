/*
 * Shows a message box on a detached thread so that the caller goes on at once. ShowMessageAsync
 * packs the text and style into a heap request and picks one of two thread functions; the one that
 * runs shows the box and then deletes the request.
 */
#include "app/application/message_async.h"

#include <string>

#include "app/application/app_texts.h"
#include "app/application/run_mode.h"
#include "framework/app/win_app.h"
#include "framework/thread/worker_thread.h"

namespace {

// Holds its own copy of the text, because the caller's buffer may be gone before the box appears.
struct BoxRequest {
    std::string text;
    UINT style;
};

unsigned ErrorBoxThread(void* param) {
    auto* request = static_cast<BoxRequest*>(param);
    CWinAppEx* app = AfxGetApp();
    HWND main = app != nullptr ? app->MainWindowHandle() : nullptr;
    // Without a main window the box is still shown, just with no owner.
    if (main != nullptr) {
        ShowWindow(main, SW_RESTORE);
        SetForegroundWindow(main);
    }
    MessageBoxA(main, request->text.c_str(), kErrorBoxCaption, request->style);
    delete request;
    return 0;
}

unsigned AppBoxThread(void* param) {
    auto* request = static_cast<BoxRequest*>(param);
    AfxMessageBox(request->text.c_str(), request->style);
    delete request;
    return 0;
}

} // namespace

void ShowMessageAsync(const char* text, UINT icon) {
    if (IsSystemInstance()) return;
    // The icon is compared whole: MB_ICONERROR combined with another flag would give the
    // information box.
    const bool error = icon == MB_ICONERROR;
    UINT style = MB_TOPMOST | MB_ICONINFORMATION;
    if (error) style = MB_TOPMOST | MB_ICONERROR;
    else if (icon == MB_ICONWARNING) style = MB_TOPMOST | MB_ICONWARNING;
    auto* request = new BoxRequest{text != nullptr ? text : "", style};
    // If no thread started, nobody else will free the request, so it is deleted here.
    if (!StartDetachedThread(error ? &ErrorBoxThread : &AppBoxThread, request)) delete request;
}
