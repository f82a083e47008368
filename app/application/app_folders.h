#pragma once

#include <string>

// The standard folders of the program. Each getter gives the empty text when its folder is
// unknown.

// The reg.db folder.
std::string GetDataFolder();
// The user's documents folder, after its three subfolders were created.
std::string GetMyDocumentsFolder();
std::string GetEncryptedFilesFolder();
std::string GetDecryptedFilesFolder();
std::string GetSelfExtractorsFolder();
// Creates "Encrypted Files", "Decrypted Files" and "Self Extractors" in the documents folder
// (existing ones are kept); false when the documents folder is unknown.
bool CreateMyDocumentsFolders();
// The profile folder of the process's user.
std::string GetProfileFolder();
// The folder of the running program, without a trailing backslash.
std::string GetExeFolder();
