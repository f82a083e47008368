#pragma once

#include <cstdint>
#include <string>

// The arithmetic and path rules of the drop worker, apart from the file system.

// The two flags of a drop action ("Conv"/"shareable"): 0 ordinary containers, 1 shareable
// containers, 2 shareable files packed into a self-extractor; any other value counts as 1.
struct DropAction {
    int32_t share = 1;
    int32_t selfExtractor = 0;
};
DropAction DropActionOf(int32_t shareable);

// Upper bound of the overall progress: one step per file, and for a self-extractor a tenth more
// (at least one) for the build.
int OverallProgressUpper(int files, bool selfExtractor);
// Steps after a self-extractor's files (upper / 10) and the pause after each, in ms (200 ms in
// all); no steps, and no pause, below an upper bound of 10.
int BuildStepCount(int upper);
int BuildStepPauseMs(int upper);

// The output folder below the encrypted-files or decrypted-files folder of a file found in a
// dropped folder: the file's folder (trailing backslash) with the dropped folder's path `top`
// replaced by "\" and the dropped folder's own name, put behind `base`. So the folder
// C:\x\Photos\2019\ of the top C:\x\Photos becomes base\Photos\2019\. A folder outside the top is
// put behind `base` as it stands.
std::string PreparedOutputFolder(const std::string& base, const std::string& folder, const std::string& top);
