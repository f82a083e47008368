#pragma once

#include "settings/regdb/regdb.h"

// The start of every button that edits a policy table: reg.db opened (`openFailed` reports a
// failure) and the policy channel free (a busy channel is answered with its text in a message
// box and the connection closed). True when the edit may go on.
bool OpenRegDbUnlessChannelBusy(RegDb& db, void (*openFailed)());
