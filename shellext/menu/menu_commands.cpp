/*
 * Holds the fixed table behind the submenu; a command's position here is also its menu id offset.
 */
#include "shellext/menu/menu_commands.h"

#include "common/objects/object_names.h"

namespace {

constexpr MenuCommand kCommands[kMenuCommandCount] = {
    {"Encrypt", "Encrypt selected files.", 0, 1, KESTROVAN_EVENT_EXPLORER_ENCODE_MENU, "Encrypting..."},
    {"Create an encrypted self extractor", "Encrypt selected files and add to a self extractor application.", 0, 2,
     KESTROVAN_EVENT_EXPLORER_ENCODE_MENU, "Encrypting..."},
    {"Decrypt", "Decrypt selected files.", 1, -1, KESTROVAN_EVENT_EXPLORER_DECODE_MENU, "Decrypting..."},
};

} // namespace

// The offset is not checked here: callers must keep it below kMenuCommandCount.
const MenuCommand& MenuCommandAt(unsigned offset) {
    return kCommands[offset];
}
