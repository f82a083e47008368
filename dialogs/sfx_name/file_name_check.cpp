#include "dialogs/sfx_name/file_name_check.h"

#include <cctype>
#include <cstring>

#include "settings/text/code_page.h"

bool IsValidFileName(const char* name, bool (*isLead)(unsigned char)) {
    static const char kForbidden[] = "\"*/:<>?\\|";
    bool trail = false;
    for (const char* p = name; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (trail) {
            trail = false; // the second byte of a double-byte character is not a character
        } else if (isLead(c)) {
            trail = true;
        } else if (std::strchr(kForbidden, c) != nullptr) {
            return false;
        }
    }
    return true;
}

bool IsValidFileName(const char* name) { return IsValidFileName(name, IsAnsiLeadByte); }

void CutExeExtension(std::string& name) {
    if (name.empty()) return;
    const size_t dot = name.rfind('.');
    const size_t from = dot == std::string::npos ? 0 : dot;
    static const char kExe[] = ".EXE";
    size_t matched = 0;
    for (; matched < 4 && from + matched < name.size(); ++matched) {
        if (std::toupper(static_cast<unsigned char>(name[from + matched])) != kExe[matched]) break;
    }
    if (matched == 4) name.resize(from);
}
