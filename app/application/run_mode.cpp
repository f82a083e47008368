/*
 * Forwards both run-mode calls to the settings layer's account functions, keeping no state here.
 */
#include "app/application/run_mode.h"

void StoreUserName() { DecideRunMode(); }

bool IsSystemInstance() { return IsSystemAccount(); }
