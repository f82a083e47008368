#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "settings/options/option_keys.h"
#include "settings/options/option_scan.h"

// The typed option accessors of the application object. Every call reads or writes reg.db afresh
// (joining the shared settings transaction on its owner thread), so a change made by another
// instance or thread shows at the next call. Reads that fail give the entry's default; failed
// writes are not reported. Any thread may call them, except the key-entry setters (below).
class CChromletOptions {
public:
    CChromletOptions();
    virtual ~CChromletOptions();
    CChromletOptions(const CChromletOptions&) = delete;
    CChromletOptions& operator=(const CChromletOptions&) = delete;

    const std::string& Company() const { return m_company; }
    const std::string& Software() const { return m_software; }

    // Any entry of the key table by its kind, with the table's default.
    int32_t ReadFlag(const FlagKey& key);
    void WriteFlag(const FlagKey& key, int32_t flag); // 0 for 0, else 1
    int32_t ReadInteger(const IntegerKey& key);
    void WriteInteger(const IntegerKey& key, int32_t value);
    std::string ReadText(const TextKey& key);
    void WriteText(const TextKey& key, const std::string& text);
    // The default of a text entry; the default folders are made when they are computed.
    std::string TextKeyDefault(const TextKey& key);

    int32_t GetAllowOverwriting() { return ReadFlag(kOptAllowOverwriting); }
    void SetAllowOverwriting(int32_t flag) { WriteFlag(kOptAllowOverwriting, flag); }
    int32_t GetZipCompression() { return ReadFlag(kOptZipCompression); }
    void SetZipCompression(int32_t flag) { WriteFlag(kOptZipCompression, flag); }
    int32_t GetKeepOriginalTimestamp() { return ReadFlag(kOptOriginalTimestamp); }
    void SetKeepOriginalTimestamp(int32_t flag) { WriteFlag(kOptOriginalTimestamp, flag); }
    int32_t GetOpenDecodeFolder() { return ReadFlag(kOptOpenDecodeFolder); }
    void SetOpenDecodeFolder(int32_t flag) { WriteFlag(kOptOpenDecodeFolder, flag); }
    int32_t GetOpenEncodeFolder() { return ReadFlag(kOptOpenEncodeFolder); }
    void SetOpenEncodeFolder(int32_t flag) { WriteFlag(kOptOpenEncodeFolder, flag); }
    int32_t GetOpenSelfExtractorFolder() { return ReadFlag(kOptOpenSelfExtractorFolder); }
    // The stored number as it is (0, 1 or 2), 1 when missing.
    int32_t GetShareable() { return ReadInteger(kOptShareable); }
    void SetShareable(int32_t value) { WriteInteger(kOptShareable, value); }

    // Key entries. The password getters give a digest text only: a deciphered value that is not
    // 64 lowercase hexadecimal digits (written under another installation secret, or damaged)
    // reads as no password.
    std::string GetSavedPassword() { return ReadDigest(kKeyHs); }
    std::string GetSavedPassword2() { return ReadDigest(kKeyHs2); }
    void SetSavedPassword(const std::string& digest) { WriteKeyEntry(kKeyHs, digest); }
    void SetSavedPassword2(const std::string& digest) { WriteKeyEntry(kKeyHs2, digest); }
    int32_t GetSavedPasswordLength() { return ReadLength(kKeyLen); }
    int32_t GetSavedPasswordLength2() { return ReadLength(kKeyLen2); }
    void SetSavedPasswordLength(int32_t length) { WriteKeyNumber(kKeyLen, length); }
    void SetSavedPasswordLength2(int32_t length) { WriteKeyNumber(kKeyLen2, length); }
    void SetPasswordKind(int32_t kind) { WriteKeyNumber(kKeyKind, kind); }
    void SetPasswordKind2(int32_t kind) { WriteKeyNumber(kKeyKind2, kind); }
    std::string GetKeyImagePath() { return ReadKeyEntry(kKeyImagePath); }
    std::string GetKeyImagePath2() { return ReadKeyEntry(kKeyImagePath2); }
    void SetKeyImagePath(const std::string& path) { WriteKeyEntry(kKeyImagePath, path); }
    void SetKeyImagePath2(const std::string& path) { WriteKeyEntry(kKeyImagePath2, path); }
    // Stores the folder of a file path: the text before its last backslash (a path without one
    // has no folder and leaves the entry empty).
    void SetRefImageFolder(const std::string& path) { WriteKeyEntry(kKeyRefImage, FolderOf(path)); }
    void SetRefImageFolder2(const std::string& path) { WriteKeyEntry(kKeyRefImage2, FolderOf(path)); }

    // The name a key entry has now: plain while stored keys are kept across logons, otherwise
    // followed by the session identity.
    std::string KeyEntryName(const KeyEntry& key);
    // The deciphered (or, for the kinds, plain) text of a key entry; empty when missing.
    std::string ReadKeyEntry(const KeyEntry& key);

    // "Positions"/"initial": (100, 100) unless it holds two numbers separated by a comma.
    OptionPoint GetInitialPosition();
    void SetInitialPosition(int32_t x, int32_t y);
    // Base folder of the file choosers: "DialogPath"/"SrcDoc", else the profile folder, else the
    // data folder.
    std::string GetSrcDocFolder();
    // Folder last searched: "DialogPath"/"Marvane", else GetSrcDocFolder.
    std::string GetTextSearchFolder() { return ReadText(kOptMarvane); }
    void SetTextSearchFolder(const std::string& path) { WriteText(kOptMarvane, path); }

    // The session identity that session-bound key entry names end with, at the time of the call.
    virtual std::string GetSessionSuffix() = 0;

    // Plain names of the key entries the setters wrote during this run (whichever name form).
    // It takes no lock: the key-entry setters run on the user-interface thread only (the password
    // dialogs), as does the exit that reads the names.
    std::set<std::string> SessionKeyEntryNames;
    // The names whose session-bound entries the user instance deletes at exit: those above and
    // every other key entry, since the General page moves key entries without recording them.
    std::set<std::string> SessionEntryPrefixes() const;

protected:
    // The user's profile folder; empty when unknown.
    virtual std::string OptionProfileFolder() = 0;
    // The user's documents folder after its three default subfolders were made; empty when unknown.
    virtual std::string OptionDocumentsFolder() = 0;

private:
    void WriteKeyEntry(const KeyEntry& key, const std::string& text);
    void WriteKeyNumber(const KeyEntry& key, int32_t value);
    std::string ReadDigest(const KeyEntry& key);
    int32_t ReadLength(const KeyEntry& key);
    static std::string FolderOf(const std::string& path);
    std::string DocumentsSubfolder(const char* subfolder);

    const std::string m_company = kOptionCompany;
    const std::string m_software = kOptionSoftware;
};
