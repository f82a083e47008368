/*
 * Calculates the drop worker's action flags, progress figures and output paths from the arguments
 * alone, so it keeps no state and may be called from several threads at once.
 */
#include "app/drop/drop_layout.h"

#include <algorithm>

#include "settings/text/text_convert.h"

DropAction DropActionOf(int32_t shareable) {
    DropAction action;
    action.share = shareable == 0 ? 0 : 1;
    action.selfExtractor = shareable == 2 ? 1 : 0;
    return action;
}

int OverallProgressUpper(int files, bool selfExtractor) {
    if (!selfExtractor) return files;
    return files + std::max(1, files / 10);
}

int BuildStepCount(int upper) { return upper / 10; }

int BuildStepPauseMs(int upper) {
    // Whole-number division: an upper bound of 35 gives 3 steps of 66 ms, and more than 200 steps
    // give no pause.
    const int steps = BuildStepCount(upper);
    return steps > 0 ? 200 / steps : 0;
}

std::string PreparedOutputFolder(const std::string& base, const std::string& folder, const std::string& top) {
    std::string below = folder;
    if (!top.empty() && folder.compare(0, top.size(), top) == 0) {
        const char* lastSlash = FindLastCharDbcs(top.c_str(), '\\');
        // The name keeps its leading backslash, so the base folder is expected without a trailing
        // one.
        const std::string ownName = lastSlash != nullptr ? std::string(lastSlash) : "\\" + top;
        below = ownName + folder.substr(top.size());
    }
    return base + below;
}
