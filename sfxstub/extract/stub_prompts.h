#pragma once

#include <windows.h>

#include <string>

#include "settings/text/text_convert.h"  // FormatText

// How the self-extractor talks to its user: message boxes. The program shows real ones; tests
// put their own answers in and read what was shown.
class IStubPrompts {
public:
    virtual ~IStubPrompts() = default;
    // MessageBox semantics: the button pressed (IDOK, IDYES, IDNO).
    virtual int Show(HWND owner, const std::string& text, const char* caption, UINT type) = 0;
};

class MessageBoxPrompts : public IStubPrompts {
public:
    int Show(HWND owner, const std::string& text, const char* caption, UINT type) override {
        return MessageBoxA(owner, text.c_str(), caption, type);
    }
};

