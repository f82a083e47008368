/*
 * Opens the existing event anew on each call, so signalling needs no stored handle.
 */
#include "settings/log/log_table.h"

#include "common/handles/unique_handle.h"

#include <windows.h>

void SignalLogUpdate() {
    UniqueHandle event(OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, kLogUpdateEventName));
    if (event) {
        SetEvent(event.get());
    }
}
