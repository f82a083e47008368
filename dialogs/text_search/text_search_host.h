#pragma once

#include <string>

#include "crypto/keys/key_material.h"

class CWnd;

// What the text search needs from the program around it: the key, the stored search folder, the
// folder browser, the file coder and the shell. The program supplies one; tests supply their own.
// Every call comes from the dialog's thread except CopyKey, which the search worker makes.
class ITextSearchHost {
public:
    virtual ~ITextSearchHost() = default;

    // A consistent copy of the loaded key (all zero when none is loaded). Worker thread.
    virtual void CopyKey(KeyMaterial& out) = 0;
    virtual bool IsKeyEmpty() = 0;

    virtual std::string GetTextSearchFolder() = 0;
    virtual void SetTextSearchFolder(const std::string& folder) = 0;

    // The folder browser owned by the main window, titled `title` and starting at `initial`.
    // True with a file-system folder in `chosen`; false on cancel or a choice without one.
    virtual bool BrowseForFolder(const char* title, const std::string& initial, std::string& chosen) = 0;

    // Restores one container through the file coder: the container becomes the coder's current
    // file, one pass of the opened-copy monitor and its clean-up run, and the coder decrypts it
    // into the decrypted-files folder with its usual rules, reporting its own failures. True
    // when the decryption succeeded.
    virtual bool RestoreContainer(const std::string& path) = 0;
    // The main window's interactive flag and decrypted-files folder.
    virtual bool IsInteractive() = 0;
    virtual std::string DecryptedFilesFolder() = 0;

    // Opens a folder with the shell's "open" verb (show normal), waiting for the shell to finish
    // starting it.
    virtual void OpenFolder(const std::string& folder);
};
