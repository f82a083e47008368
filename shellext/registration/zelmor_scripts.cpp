/*
 * Supplies the registration tables as constant data, for RegisterScript and UnregisterScript to
 * walk. Parents stand before their subkeys, which suits both the writing and the reversed removal.
 */
#include "shellext/registration/zelmor_scripts.h"

#include <iterator>

#include "shellext/module/zelmor_ids.h"

namespace {

constexpr RegScriptEntry kAppId[] = {
    {"AppID", nullptr, nullptr, RegKeyRule::kNeverRemove},
    {"AppID\\" ZELMOR_APPID_TEXT, nullptr, "Zelmor", RegKeyRule::kPlain},
    {"AppID\\Zelmor.DLL", "AppID", ZELMOR_APPID_TEXT, RegKeyRule::kPlain},
};

// Clearing the class key also deletes its InprocServer32 subkey, so that entry must precede the
// two below it. The shared parents need kNeverRemove: any other rule would delete other programs'
// handlers along with them on unregistration.
constexpr RegScriptEntry kMenuClass[] = {
    {"CLSID", nullptr, nullptr, RegKeyRule::kNeverRemove},
    {"CLSID\\" ZELMOR_CLSID_TEXT, nullptr, "ZelmorMenu Class", RegKeyRule::kForceRemove},
    {"CLSID\\" ZELMOR_CLSID_TEXT "\\InprocServer32", nullptr, "%MODULE%", RegKeyRule::kPlain},
    {"CLSID\\" ZELMOR_CLSID_TEXT "\\InprocServer32", "ThreadingModel", "Apartment", RegKeyRule::kPlain},
    {"*", nullptr, nullptr, RegKeyRule::kNeverRemove},
    {"*\\ShellEx", nullptr, nullptr, RegKeyRule::kNeverRemove},
    {"*\\ShellEx\\ContextMenuHandlers", nullptr, nullptr, RegKeyRule::kNeverRemove},
    {"*\\ShellEx\\ContextMenuHandlers\\ZelmorMenu", nullptr, ZELMOR_CLSID_TEXT, RegKeyRule::kForceRemove},
    {"Directory", nullptr, nullptr, RegKeyRule::kNeverRemove},
    {"Directory\\ShellEx", nullptr, nullptr, RegKeyRule::kNeverRemove},
    {"Directory\\ShellEx\\ContextMenuHandlers", nullptr, nullptr, RegKeyRule::kNeverRemove},
    {"Directory\\ShellEx\\ContextMenuHandlers\\ZelmorMenu", nullptr, ZELMOR_CLSID_TEXT, RegKeyRule::kForceRemove},
};

// A script holds just a pointer to its table, so the table must have static lifetime; std::size
// keeps the count right when entries are added.
const RegScript kAppIdScript{kAppId, std::size(kAppId)};
const RegScript kMenuClassScript{kMenuClass, std::size(kMenuClass)};

} // namespace

const RegScript& AppIdScript() {
    return kAppIdScript;
}

const RegScript& MenuClassScript() {
    return kMenuClassScript;
}
