#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CChromletOptions;

// What the option pages read and change besides reg.db: the main window's drop action and its
// two folders, and the application's key-update signal. The main window's Options command fills
// it before the sheet and takes it back afterwards (a folder chosen with "Refer to..." counts
// even when the sheet is cancelled).
struct OptionsWindowState {
    int32_t dropMakesShareable = 1;     // a drop makes encrypted files
    int32_t dropMakesSelfExtractor = 0; // a drop makes an encrypted self-extractor
    std::string encryptedFolder;
    std::string decryptedFolder;
};

struct OptionsContext {
    CChromletOptions& options;
    OptionsWindowState& window;
    // Tells every coder that the stored keys may have changed.
    std::function<void()> signalKeyUpdate;
};
