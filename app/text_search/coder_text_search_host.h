#pragma once

#include <windows.h>

#include <string>

#include "dialogs/text_search/text_search_host.h"

class CChromletOptions;
class CFileCoder;
class IOpenedCopies;

// What the text search needs of the main window, taken when the dialog opens.
struct TextSearchWindowFacts {
    HWND owner = nullptr;  // of the folder browser
    bool interactive = false;
    std::string decryptedFolder;
    IOpenedCopies* openedCopies = nullptr;  // not owned; none: no monitor pass before a restore
};

// The text search's host in sevrik: the key of the file coder, the search folder among the
// options, restores through the coder, the folder browser owned by the main window.
class CCoderTextSearchHost final : public ITextSearchHost {
public:
    CCoderTextSearchHost(CFileCoder& coder, CChromletOptions& options, TextSearchWindowFacts window);

    void CopyKey(KeyMaterial& out) override;
    bool IsKeyEmpty() override;
    std::string GetTextSearchFolder() override;
    void SetTextSearchFolder(const std::string& folder) override;
    bool BrowseForFolder(const char* title, const std::string& initial, std::string& chosen) override;
    // The container becomes the coder's current file and is decrypted into the decrypted-files
    // folder, the folder the success message names (the coder's output folder is set to it first).
    bool RestoreContainer(const std::string& path) override;
    bool IsInteractive() override { return m_window.interactive; }
    std::string DecryptedFilesFolder() override { return m_window.decryptedFolder; }

private:
    CFileCoder& m_coder;
    CChromletOptions& m_options;
    TextSearchWindowFacts m_window;
};
