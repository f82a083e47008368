#pragma once

#include <functional>
#include <string>

#include "app/opened/copy_at_exit.h"

// Empties the subfolders of the work folder at exit: every file directly in a subfolder is
// deleted when `fate` says so, then every subfolder that became empty is removed. True when
// every file is gone but those kept as foreign (they hold nothing of this run).
bool SweepWorkFolder(const std::string& workFolder, const std::function<CopyAtExit(const std::string& file)>& fate);
