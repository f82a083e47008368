#pragma once

#include <functional>
#include <string>

#include "dialogs/text_search/text_search_host.h"

class CChromletOptions;
class CFileCoder;
class IOpenedCopies;

// What the text search needs of the main window, taken when the dialog opens.
struct TextSearchWindowFacts {
    bool interactive = false;
    std::string decryptedFolder;
    IOpenedCopies* openedCopies = nullptr;  // not owned; none: no monitor pass before a restore
};

// The folder browser the main window owns: title, initial folder, chosen folder; true when a
// file-system folder was chosen.
using TextSearchFolderBrowse = std::function<bool(const char* title, const std::string& initial, std::string& chosen)>;

// The text search's host in sevrik: the key of the file coder, the search folder among the
// options, restores through the coder, the folder browser of the main window.
class CCoderTextSearchHost final : public ITextSearchHost {
public:
    CCoderTextSearchHost(CFileCoder& coder, CChromletOptions& options, TextSearchWindowFacts window,
                         TextSearchFolderBrowse browse);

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
    TextSearchFolderBrowse m_browse;
};
