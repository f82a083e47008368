/*
 * Finds message handlers by walking the static message maps from the object's own class to the
 * root. FindEntry starts at the virtual GetMessageMap, so a derived class's entry hides a base
 * entry for the same message, and OnCmdMsg uses it to run command handlers.
 */
#include "framework/window/cmd_target.h"

const MessageMap* CCmdTarget::GetThisMessageMap() {
    static const MessageMapEntry entries[] = {{0, 0, 0, nullptr}};
    static const MessageMap map = {nullptr, entries};
    return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const MessageMapEntry* CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const {
    const bool command = message == WM_COMMAND || message == WM_REFLECTED_NOTIFY;
    for (const MessageMap* map = GetMessageMap(); map != nullptr;
         map = map->base != nullptr ? map->base() : nullptr) {
        for (const MessageMapEntry* e = map->entries; e->message != 0; ++e) {
            if (e->message != message) continue;
            if (command && (e->id != id || e->code != code)) continue;
            return e;
        }
    }
    return nullptr;
}

bool CCmdTarget::OnCmdMsg(UINT id, UINT code) {
    const MessageMapEntry* entry = FindEntry(WM_COMMAND, code, id);
    if (entry == nullptr) return false;
    // The handler gets 0 as lParam, so a control's window handle does not reach it.
    entry->thunk(this, MAKEWPARAM(id, code), 0);
    return true;
}
