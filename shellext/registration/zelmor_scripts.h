#pragma once

#include "shellext/registration/registry_script.h"

// The two registration scripts of the module: the application identifier, and the handler class
// with the context-menu handler keys for every file and every folder.
const RegScript& AppIdScript();
const RegScript& MenuClassScript();
