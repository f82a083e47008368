#pragma once

#include <windows.h>

// The module's type library (resource TYPELIB 1): registered for the machine, or for the user
// alone under per-user registration.
HRESULT RegisterModuleTypeLib(HINSTANCE module, bool perUser);
// Removes its registration; a type library that is not registered is no failure. (Wine's
// per-user calls act on the machine's registration.)
HRESULT UnregisterModuleTypeLib(HINSTANCE module, bool perUser);
