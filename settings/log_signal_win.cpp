/*
 * Opens the event afresh for each signal; OpenEventA never creates one.
 */
#include "settings/log_table.h"

#include "common/unique_handle.h"

#include <windows.h>

void SignalLogUpdate() {
    UniqueHandle event(OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, kLogUpdateEventName));
    if (event) {
        SetEvent(event.get());
    }
}
