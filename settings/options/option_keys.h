#pragma once

#include <cstdint>

// sevrik's options and stored keys in reg.db: every entry with its section, kind and default,
// under the company and software of the application object. The entry names are stored names
// and keep their spellings ("allow_overwritting", "log_retantion_days").

// "0" or "1" written with "%d"; any non-zero stored number reads as 1.
struct FlagKey {
    const char* section;
    const char* entry;
    int32_t defaultValue;
};

// Written with "%d", read with a "%d" scan; a text that does not start with a number reads as
// the default.
struct IntegerKey {
    const char* section;
    const char* entry;
    int32_t defaultValue;
};

// Where the value of a missing text entry comes from.
enum class TextDefault : uint8_t {
    kEmpty,
    kLiteral,              // TextKey::literal
    kEncryptedFilesFolder, // documents folder + "\Encrypted Files"
    kDecryptedFilesFolder, // documents folder + "\Decrypted Files"
    kSelfExtractorsFolder, // documents folder + "\Self Extractors"
    kSrcDocFolder,         // the user's profile folder, else the data folder
    kTextSearchFolder,     // the value of "DialogPath"/"SrcDoc" with its default
    kTodayMidnight,        // today's local date at "00:00:00", as SQLite writes date and time
};

struct TextKey {
    const char* section;
    const char* entry;
    TextDefault defaultValue;
    const char* literal;
};

// One of the ten key entries: stored under its plain name when "Password"/"save_pwd_or_key" is
// 1 (or missing) and under the plain name followed by the session identity when it is 0.
// Empty or 0 when missing.
struct KeyEntry {
    const char* section;
    const char* entry;
    bool enciphered; // else a plain integer
};

inline constexpr char kOptionCompany[] = "Kestrovan";
inline constexpr char kOptionSoftware[] = "zQK";

// Conversion options.
inline constexpr FlagKey kOptAllowOverwriting{"Conv", "allow_overwritting", 0};
inline constexpr FlagKey kOptZipCompression{"Conv", "zip_compression", 1};
inline constexpr FlagKey kOptOriginalTimestamp{"Conv", "original_timestamp", 1};
inline constexpr FlagKey kOptIncludeExtension{"Conv", "include_extension", 1};
inline constexpr FlagKey kOptDeleteOriginalOnEncoding{"Conv", "delete_original_on_encoding", 0};
inline constexpr FlagKey kOptDeleteOrgArchFiles{"Conv", "delete_org_arch_files", 0};
inline constexpr FlagKey kOptDeleteEncFileOnDecoding{"Conv", "delete_enc_file_on_decoding", 1};
inline constexpr FlagKey kOptOpenEncodeFolder{"Conv", "open_encode_folder", 1};
inline constexpr FlagKey kOptOpenDecodeFolder{"Conv", "open_decode_folder", 1};
inline constexpr FlagKey kOptOpenSelfExtractorFolder{"Conv", "open_self_extractor_folder", 1};
// 0 encrypted files, 1 shareable encrypted files, 2 shareable files in a self-extractor.
inline constexpr IntegerKey kOptShareable{"Conv", "shareable", 1};
inline constexpr TextKey kOptEncodedFilePath{"Conv", "encoded_file_path", TextDefault::kEncryptedFilesFolder, ""};
inline constexpr TextKey kOptDecodedFilePath{"Conv", "decoded_file_path", TextDefault::kDecryptedFilesFolder, ""};
inline constexpr TextKey kOptSelfExtractorPath{"Conv", "self_extractor_path", TextDefault::kSelfExtractorsFolder, ""};
// Set to 1 on every OK of the options; nothing reads it.
inline constexpr FlagKey kOptUpdateUseAutoEncUsb{"Conv", "update_use_auto_enc_usb", 0};

// Watched folders.
inline constexpr TextKey kOptWatchingDir{"auto_enc_dir", "watching_dir", TextDefault::kEmpty, ""};
inline constexpr FlagKey kOptWatchedFoldersUpdate{"auto_enc_dir", "update", 0};
inline constexpr TextKey kOptBrowserInit{"auto_enc_dir", "browser_init", TextDefault::kEmpty, ""};

// Log.
inline constexpr IntegerKey kOptLogRetentionDays{"log", "log_retantion_days", 30};
inline constexpr TextKey kOptSystemStartTime{"log", "system_start_time", TextDefault::kTodayMidnight, ""};

// Stored keys: 1 keeps them across logons, 0 only for the current logon.
inline constexpr FlagKey kOptSavePwdOrKey{"Password", "save_pwd_or_key", 1};

// The self-extractor key set, then the files key set.
inline constexpr KeyEntry kKeyHs{"Password", "hs", true};
inline constexpr KeyEntry kKeyLen{"Password", "len", true};
inline constexpr KeyEntry kKeyKind{"Password", "kind", false};
inline constexpr KeyEntry kKeyImagePath{"Positions", "KeyImagePath", true};
inline constexpr KeyEntry kKeyRefImage{"DialogPath", "RefImage", true};
inline constexpr KeyEntry kKeyHs2{"Password", "hs2", true};
inline constexpr KeyEntry kKeyLen2{"Password", "len2", true};
inline constexpr KeyEntry kKeyKind2{"Password", "kind2", false};
inline constexpr KeyEntry kKeyImagePath2{"Positions", "KeyImagePath2", true};
inline constexpr KeyEntry kKeyRefImage2{"DialogPath", "RefImage2", true};
inline constexpr const KeyEntry* kKeyEntries[] = {&kKeyHs,  &kKeyLen,  &kKeyKind,  &kKeyImagePath,  &kKeyRefImage,
                                                  &kKeyHs2, &kKeyLen2, &kKeyKind2, &kKeyImagePath2, &kKeyRefImage2};

// Positions and dialog folders.
inline constexpr TextKey kOptInitialPosition{"Positions", "initial", TextDefault::kLiteral, "100,100"};
inline constexpr TextKey kOptApplicationPath{"Positions", "ApplicationPath", TextDefault::kEmpty, ""};
inline constexpr TextKey kOptSrcDoc{"DialogPath", "SrcDoc", TextDefault::kSrcDocFolder, ""};
inline constexpr TextKey kOptMarvane{"DialogPath", "Marvane", TextDefault::kTextSearchFolder, ""};

// The subfolders of the documents folder that the default folders name.
inline constexpr char kEncryptedFilesSubfolder[] = "\\Encrypted Files";
inline constexpr char kDecryptedFilesSubfolder[] = "\\Decrypted Files";
inline constexpr char kSelfExtractorsSubfolder[] = "\\Self Extractors";
