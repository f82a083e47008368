/*
 * Maps typed option keys to stored entries under one company and software name. A failed read
 * falls back to the key's default, and text defaults can chain: the search folder takes the source
 * folder, which takes the profile folder and then the data folder. Key entries go their own way:
 * KeyEntryName picks the stored name from the save_pwd_or_key flag, and enciphered values pass
 * through the value cipher. Each key write also records the plain name for SessionEntryPrefixes.
 */
#include "settings/options/chromlet_options.h"

#include <cstdio>
#include <cstring>

#include "crypto/keys/secure_zero.h"
#include "settings/folder/regdb_folder.h"
#include "settings/registry/registry.h"
#include "settings/secrets/value_cipher.h"
#include "settings/text/text_convert.h"

namespace {

// Longest path a setter takes, without its terminator.
constexpr size_t kPathLimit = 519;

std::string FormatInt(int32_t value) {
    // The longest value, "-2147483648", takes 11 characters and a terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return text;
}

} // namespace

CChromletOptions::CChromletOptions() = default;
CChromletOptions::~CChromletOptions() = default;

int32_t CChromletOptions::ReadFlag(const FlagKey& key) {
    int32_t value = key.defaultValue;
    if (!ReadRegInt(m_company, m_software, key.section, key.entry, value)) value = key.defaultValue;
    return value != 0 ? 1 : 0;
}

void CChromletOptions::WriteFlag(const FlagKey& key, int32_t flag) {
    WriteRegInt(m_company, m_software, key.section, key.entry, flag != 0 ? 1 : 0);
}

int32_t CChromletOptions::ReadInteger(const IntegerKey& key) {
    int32_t value = key.defaultValue;
    if (!ReadRegInt(m_company, m_software, key.section, key.entry, value)) value = key.defaultValue;
    return value;
}

void CChromletOptions::WriteInteger(const IntegerKey& key, int32_t value) {
    WriteRegInt(m_company, m_software, key.section, key.entry, value);
}

std::string CChromletOptions::ReadText(const TextKey& key) {
    std::string text;
    // A stored empty text is returned as it is; the default applies only when the read fails.
    if (ReadRegValue(m_company, m_software, key.section, key.entry, text)) return text;
    return TextKeyDefault(key);
}

void CChromletOptions::WriteText(const TextKey& key, const std::string& text) {
    WriteRegValue(m_company, m_software, key.section, key.entry, text);
}

std::string CChromletOptions::DocumentsSubfolder(const char* subfolder) {
    const std::string documents = OptionDocumentsFolder();
    // Appending to an unknown folder would give "\Encrypted Files", a path at the drive's root, so
    // the result stays empty.
    return documents.empty() ? std::string() : documents + subfolder;
}

std::string CChromletOptions::TextKeyDefault(const TextKey& key) {
    switch (key.defaultValue) {
    case TextDefault::kEmpty: return std::string();
    case TextDefault::kLiteral: return key.literal;
    case TextDefault::kEncryptedFilesFolder: return DocumentsSubfolder(kEncryptedFilesSubfolder);
    case TextDefault::kDecryptedFilesFolder: return DocumentsSubfolder(kDecryptedFilesSubfolder);
    case TextDefault::kSelfExtractorsFolder: return DocumentsSubfolder(kSelfExtractorsSubfolder);
    case TextDefault::kSrcDocFolder: {
        std::string folder = OptionProfileFolder();
        if (folder.empty()) RegDbFolder(folder);
        return folder;
    }
    case TextDefault::kTextSearchFolder: return GetSrcDocFolder();
    case TextDefault::kTodayMidnight: return TodayMidnightText();
    }
    return std::string();
}

std::string CChromletOptions::GetSrcDocFolder() { return ReadText(kOptSrcDoc); }

OptionPoint CChromletOptions::GetInitialPosition() {
    const OptionPoint fallback{100, 100};
    std::string text;
    if (!ReadRegValue(m_company, m_software, kOptInitialPosition.section, kOptInitialPosition.entry, text)) {
        return fallback;
    }
    // The scan fills a separate point, so a text with one good number gives (100, 100) and not a
    // half-changed position.
    OptionPoint position = fallback;
    return ScanPosition(text.c_str(), position) ? position : fallback;
}

void CChromletOptions::SetInitialPosition(int32_t x, int32_t y) {
    WriteText(kOptInitialPosition, FormatInt(x) + "," + FormatInt(y));
}

std::string CChromletOptions::KeyEntryName(const KeyEntry& key) {
    const int32_t keep = ReadFlag(kOptSavePwdOrKey);
    // The flag is read at each call, so changing it switches reads and writes to the other name at
    // once; with the suffix "_7", "hs" becomes "hs_7". Values under the former name are not moved
    // here.
    return keep != 0 ? std::string(key.entry) : key.entry + GetSessionSuffix();
}

std::string CChromletOptions::ReadKeyEntry(const KeyEntry& key) {
    std::string stored;
    if (!ReadRegValue(m_company, m_software, key.section, KeyEntryName(key), stored)) return std::string();
    if (!key.enciphered) return stored;
    return DecodeSettingValue(stored);
}

void CChromletOptions::WriteKeyEntry(const KeyEntry& key, const std::string& text) {
    const std::string name = KeyEntryName(key);
    const std::string stored = key.enciphered ? EncodeSettingValue(text) : text;
    WriteRegValue(m_company, m_software, key.section, name, stored);
    // Recorded whether or not the write succeeded; the set holds a repeated name once.
    SessionKeyEntryNames.insert(key.entry);
}

void CChromletOptions::WriteKeyNumber(const KeyEntry& key, int32_t value) {
    WriteKeyEntry(key, FormatInt(value));
}

std::set<std::string> CChromletOptions::SessionEntryPrefixes() const {
    std::set<std::string> prefixes = SessionKeyEntryNames;
    for (const KeyEntry* key : kKeyEntries) prefixes.insert(key->entry);
    return prefixes;
}

std::string CChromletOptions::ReadDigest(const KeyEntry& key) {
    std::string digest = ReadKeyEntry(key);
    if (IsPasswordDigestText(digest)) return digest;
    // A rejected text may still be a deciphered secret, so its bytes are wiped before the memory
    // is released. For an empty digest the size is 0 and nothing is written.
    SecureZero(&digest[0], digest.size());
    return std::string();
}

int32_t CChromletOptions::ReadLength(const KeyEntry& key) {
    return ParseTruncatedNumber(ReadKeyEntry(key).c_str());
}

std::string CChromletOptions::FolderOf(const std::string& path) {
    std::string copy = path.substr(0, std::strlen(path.c_str()));
    // The limit applies before the search, so a longer path gives the last folder found within its
    // first 519 bytes.
    if (copy.size() > kPathLimit) copy.resize(kPathLimit);
    // In some double-byte code pages the second byte of a character equals the backslash, so a
    // plain byte search could cut a character in half.
    const char* backslash = FindLastCharDbcs(copy.c_str(), '\\');
    if (backslash == nullptr) return std::string();
    // The backslash itself is dropped: "C:\a\b.txt" gives "C:\a", and "C:\b.txt" gives "C:".
    copy.resize(static_cast<size_t>(backslash - copy.c_str()));
    return copy;
}
