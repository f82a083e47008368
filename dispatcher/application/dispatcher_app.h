#pragma once

#include <string>

#include "framework/app/win_app.h"

// The Dispatcher: hands the path on its command line to the user instance of sevrik in this
// logon session, starting sevrik first when none runs. It has no window and runs on one thread;
// InitInstance does all the work and returns FALSE, so the process ends right after it.
class CDispatcherApp : public CWinAppEx {
public:
    BOOL InitInstance() override;

private:
    enum class Delivery { Delivered, NoInstance, GaveUp };
    // Hands the request to the user instance of this session: at once when one runs; when one is
    // ending, NoInstance once it has gone; while one is starting, once its pipe is there.
    Delivery DeliverToRunningInstance(const std::string& request);
    // Starts sevrik beside this program with "Dispatcher" and waits until its window is ready;
    // false when it was not ready in time.
    bool StartUserInstance();
};
