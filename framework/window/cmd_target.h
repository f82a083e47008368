#pragma once

#include "framework/window/message_map.h"

// Root of every class with a message map: the application object and the windows.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const;

    // The first entry for the message along the class chain, most derived class first;
    // `code` and `id` matter for WM_COMMAND and reflected notifications only.
    const MessageMapEntry* FindEntry(UINT message, UINT code, UINT id) const;

    // Runs this object's handler of a command; false when its map has none.
    virtual bool OnCmdMsg(UINT id, UINT code);
};
