#pragma once

#include "settings/folder/regdb_folder.h"

#include <string>

// The program's data folder rule (Windows):
// - any account but SYSTEM: the local application data folder with "\ChromletStore", created on
//   every call; "C:\Temp" when the shell cannot name the local application data folder;
// - SYSTEM: the default text value of the machine key the relay service writes (32-bit registry
//   view); nothing is created; empty when the value is missing, not text, or too long.

inline constexpr char kRegDbFolderKey[] = "SOFTWARE\\Kestrovan\\zQK_reg";
inline constexpr char kStoreFolderName[] = "\\ChromletStore";
inline constexpr char kFallbackDataFolder[] = "C:\\Temp";
// The machine value is read into a buffer of this size, terminator included.
inline constexpr size_t kMachineFolderBufferSize = 520;

using LocalAppDataSource = bool (*)(std::string& folder);

// The shell's local application data folder (current value).
bool ShellLocalAppData(std::string& folder);

// The default text value of HKLM\<key> in the 32-bit view (or its value `valueName`); false when
// the key or value is missing, the value is not text, or it does not fit kMachineFolderBufferSize.
bool ReadMachineRegDbFolder(const char* key, std::string& folder, const char* valueName = nullptr);

class AccountRegDbFolder : public RegDbFolderSource {
public:
    explicit AccountRegDbFolder(const char* machineKey = kRegDbFolderKey,
                                LocalAppDataSource localAppData = ShellLocalAppData)
        : machineKey_(machineKey), localAppData_(localAppData) {}
    std::string Folder() override;

private:
    const char* machineKey_;
    LocalAppDataSource localAppData_;
};
