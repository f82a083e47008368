// Option accessors of the application object, over the settings registry.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "app/application/chromlet_app.h"
#include "settings/registry/registry.h"

namespace {
constexpr int32_t kDefaultShareable = 1;
constexpr POINT kDefaultPosition = {100, 100};

// One decimal number as "%d" reads it; numbers beyond the 32-bit range saturate.
bool ScanInt(const char*& text, int& value) {
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text, &end, 10);
    if (end == text) return false;
    value = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int>(number);
    text = end;
    return true;
}

// "x,y" as "%d,%d" reads it.
bool ScanPosition(const char* text, POINT& position) {
    int x = 0;
    int y = 0;
    if (!ScanInt(text, x) || *text != ',') return false;
    ++text;
    if (!ScanInt(text, y)) return false;
    position = POINT{x, y};
    return true;
}

} // namespace

int32_t CChromletApp::GetShareable() {
    // A stored text that is not a number leaves the default in place.
    int32_t value = kDefaultShareable;
    if (!ReadRegInt(m_company, m_software, "Conv", "shareable", value)) return kDefaultShareable;
    return value;
}

POINT CChromletApp::GetInitialPosition() {
    std::string text;
    if (!ReadRegValue(m_company, m_software, "Positions", "initial", text)) return kDefaultPosition;
    POINT position = kDefaultPosition;
    if (!ScanPosition(text.c_str(), position)) return kDefaultPosition;
    return position;
}

void CChromletApp::SetInitialPosition(int x, int y) {
    char text[32];
    std::snprintf(text, sizeof(text), "%d,%d", x, y);
    WriteRegValue(m_company, m_software, "Positions", "initial", text);
}
