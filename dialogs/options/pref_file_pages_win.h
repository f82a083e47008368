#pragma once

#include <cstdint>
#include <string>

#include "dialogs/options/options_context.h"
#include "framework/sheet/property_sheet.h"

// The option pages of the file operations: check boxes stored when the sheet is applied (inside
// the shared settings transaction the General page began) and the folder the operation saves
// into, chosen with "Refer to..." and stored at once.

struct TextKey;

// What the three pages share: the folder chosen with "Refer to...". The browser starts at the
// stored folder (its default when missing or empty); a chosen folder is stored at once, shown in
// the page's edit and, where the main window keeps one, handed to the window.
class CFolderOptionPage : public CPropertyPage {
public:
    struct Folder {
        const TextKey& key;
        const char* browseTitle;
        int editId;
        std::string OptionsWindowState::*windowFolder; // null: the window keeps none
    };

    // "Refer to..." (the pages' message maps route their browse button here).
    void OnBrowseFolder();

protected:
    CFolderOptionPage(UINT templateId, OptionsContext& context, const Folder& folder);
    // The stored folder, or its default when missing or empty.
    std::string StoredFolder() const;

    OptionsContext& m_context;

private:
    const Folder m_folder;
};

// File Encryption. A folder typed into the edit is neither stored nor used.
class CPrefDialog2 : public CFolderOptionPage {
public:
    explicit CPrefDialog2(OptionsContext& context);
    BOOL OnInitDialog() override;

    int32_t m_deleteOriginals = 0;
    int32_t m_addExtension = 0;
    int32_t m_compress = 0;
    int32_t m_keepTimes = 0;
    int32_t m_openFolder = 1;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

private:
    DECLARE_MESSAGE_MAP()
};

// File Decryption. A folder typed into the edit is neither stored nor used.
class CPrefDialog3 : public CFolderOptionPage {
public:
    explicit CPrefDialog3(OptionsContext& context);
    BOOL OnInitDialog() override;

    int32_t m_deleteContainers = 0;
    int32_t m_allowReplacing = 0;
    int32_t m_openFolder = 1;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

private:
    DECLARE_MESSAGE_MAP()
};

// Encrypted Self Extractor. A folder typed into the edit is stored; an emptied edit keeps the
// stored folder. Its apply step begins no transaction: the General page's is already open.
class CPrefDialog5 : public CFolderOptionPage {
public:
    explicit CPrefDialog5(OptionsContext& context);
    BOOL OnInitDialog() override;

    int32_t m_deleteAddedFiles = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

private:
    DECLARE_MESSAGE_MAP()
};

inline constexpr char kBrowseEncodedFolderTitle[] = "Select a folder to save encrypted files.";
inline constexpr char kBrowseDecodedFolderTitle[] = "Select a folder to save decrypted files.";
inline constexpr char kBrowseSelfExtractorFolderTitle[] = "Select a folder to save encrypted self extractors";
