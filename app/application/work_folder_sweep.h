#pragma once

#include <functional>
#include <string>

// Empties the subfolders of the work folder at exit: every file directly in a subfolder is
// deleted once `mayDelete` allows it (a copy that could not be put back is kept), then every
// subfolder that became empty is removed. True when every file is gone.
bool SweepWorkFolder(const std::string& workFolder, const std::function<bool(const std::string& file)>& mayDelete);
