#pragma once

#include <string>

// Whether the context menu is offered for a selection whose last item is `path`: not for items
// inside the Start Menu, System, Windows, roaming or local application data, Fonts, common
// Favorites or administrative tools folders (the folder's path occurring anywhere in the item's,
// letter case counting), nor for the Desktop folder itself. A folder the shell cannot name is
// passed over. `enabled` is the flag before the test; the first folder's test always runs.
bool MenuAllowedFor(const std::string& path, bool enabled);
