#pragma once

#include "settings/folder/regdb_folder.h"

// The folder source used while no other is installed: the account rule on Windows, none
// (an empty folder) elsewhere.
RegDbFolderSource& DefaultRegDbFolderSource();
