/*
 * Opens reg.db before asking about the channel, so after a true result the caller holds the
 * connection and must close it.
 */
#include "dialogs/options/policy_edit.h"

#include "framework/app/win_app.h"
#include "settings/policy/policy_channel.h"

bool OpenRegDbUnlessChannelBusy(RegDb& db, void (*openFailed)()) {
    if (OpenRegDb(db, kRegDbFileName) != SQLITE_OK) {
        openFailed();
        return false;
    }
    if (IsPolicyChannelBusy()) {
        AfxMessageBox(PolicyChannelBusyText(), MB_OK);
        CloseRegDb(db);
        return false;
    }
    return true;
}
