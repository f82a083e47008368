#pragma once

#include <windows.h>

#include <string>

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

// printf into a string (the texts are short; longer results are cut, never overrun).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
