#include "settings/log/log_table.h"

// Outside Windows no user instance listens for log updates.
void SignalLogUpdate() {}
