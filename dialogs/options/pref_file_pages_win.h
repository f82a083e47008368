#pragma once

#include <cstdint>
#include <string>

#include "dialogs/options/options_context.h"
#include "framework/sheet/property_sheet.h"

// The option pages of the file operations: check boxes stored when the sheet is applied (inside
// the shared settings transaction the General page began) and the folder the operation saves
// into, chosen with "Refer to..." and stored at once.

// File Encryption. A folder typed into the edit is neither stored nor used.
class CPrefDialog2 : public CPropertyPage {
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
    void OnBrowseFolder();

private:
    OptionsContext& m_context;
    DECLARE_MESSAGE_MAP()
};

// File Decryption. A folder typed into the edit is neither stored nor used.
class CPrefDialog3 : public CPropertyPage {
public:
    explicit CPrefDialog3(OptionsContext& context);
    BOOL OnInitDialog() override;

    int32_t m_deleteContainers = 0;
    int32_t m_allowReplacing = 0;
    int32_t m_openFolder = 1;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnBrowseFolder();

private:
    OptionsContext& m_context;
    DECLARE_MESSAGE_MAP()
};

// Encrypted Self Extractor. A folder typed into the edit is stored; an emptied edit keeps the
// stored folder. Its apply step begins no transaction: the General page's is already open.
class CPrefDialog5 : public CPropertyPage {
public:
    explicit CPrefDialog5(OptionsContext& context);
    BOOL OnInitDialog() override;

    int32_t m_deleteAddedFiles = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnBrowseFolder();

private:
    OptionsContext& m_context;
    DECLARE_MESSAGE_MAP()
};

inline constexpr char kBrowseEncodedFolderTitle[] = "Select a folder to save encrypted files.";
inline constexpr char kBrowseDecodedFolderTitle[] = "Select a folder to save decrypted files.";
inline constexpr char kBrowseSelfExtractorFolderTitle[] = "Select a folder to save encrypted self extractors";
