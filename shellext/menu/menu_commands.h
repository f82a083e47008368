#pragma once

#include <cstdint>

// The three commands of the submenu, by their offset from the first command id.
struct MenuCommand {
    const char* caption;
    const char* helpText;
    int32_t mode;  // explorer row mode: 0 encrypt, 1 decrypt
    int32_t share; // container kind: 1 shareable, 2 into a self-extractor, -1 decrypt
    const char* event;
    const char* progressCaption;
};

inline constexpr unsigned kMenuCommandCount = 3;
inline constexpr unsigned kSelfExtractorCommand = 1;

const MenuCommand& MenuCommandAt(unsigned offset);

// Captions of the top item.
inline constexpr char kTopItemUnavailable[] = "Sentravo service unavailable";
inline constexpr char kTopItemDecrypting[] = "Decrypting...";
inline constexpr char kTopItemEncrypting[] = "Encrypting...";
inline constexpr char kTopItemReady[] = "Sentravo File Encryption...";
