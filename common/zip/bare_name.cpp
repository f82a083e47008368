#include "common/zip/bare_name.h"

#include <array>
#include <cctype>

#include "settings/text/code_page.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDotsAndBlanks(std::string_view s) {
    for (char c : s) {
        if (c != '.' && c != ' ') return false;
    }
    return true;
}

bool IsForbiddenByte(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return true;
    switch (c) {
    case '<': case '>': case ':': case '"': case '|': case '?': case '*': case '\\': case '/':
        return true;
    default:
        return false;
    }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Windows maps these names to devices in every folder, whatever follows the first dot.
bool IsReservedDeviceName(std::string_view component) {
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    static const std::array<std::string_view, 6> kNames = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view name : kNames) {
        if (EqualsIgnoringCase(base, name)) return true;
    }
    if (base.size() == 4 && base[3] >= '1' && base[3] <= '9' &&
        (EqualsIgnoringCase(base.substr(0, 3), "COM") || EqualsIgnoringCase(base.substr(0, 3), "LPT"))) {
        return true;
    }
    return false;
}

// A lead byte makes a double-byte character only with a trail byte: in the double-byte code
// pages these are 0x40 and above. A lead byte before anything lower (":", "/", ".", a control
// character) stands alone, so that the low byte is still seen for what it is; a conversion of
// such a pair would not keep it hidden either.
bool StartsPair(std::string_view s, size_t i, LeadByteTest isLead) {
    return isLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x40;
}

} // namespace

bool IsProcessAnsiLeadByte(unsigned char byte) { return IsAnsiLeadByte(byte); }

bool HasDrivePrefix(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

bool IsUsableComponent(std::string_view component, LeadByteTest isLead) {
    if (component.empty() || IsDotsAndBlanks(component) || IsReservedDeviceName(component)) return false;
    for (size_t i = 0; i < component.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(component[i]);
        if (StartsPair(component, i, isLead)) {
            ++i; // the trail byte is not a character
            continue;
        }
        if (isLead(c)) return false; // a lead byte without its trail byte
        if (IsForbiddenByte(c)) return false;
    }
    return true;
}

namespace {

// The components of a path with a leading drive and empty, "." and ".." components (and any of
// dots and blanks alone) left out, unchecked otherwise.
std::vector<std::string> RawComponents(std::string_view path, LeadByteTest isLead) {
    if (HasDrivePrefix(path)) path.remove_prefix(2);
    std::vector<std::string> components;
    std::string current;
    auto finish = [&] {
        if (!current.empty() && !IsDotsAndBlanks(current)) components.push_back(current);
        current.clear();
    };
    for (size_t i = 0; i < path.size(); ++i) {
        if (StartsPair(path, i, isLead)) {
            current.push_back(path[i]);
            current.push_back(path[++i]);
        } else if (IsSeparator(path[i])) {
            finish();
        } else {
            current.push_back(path[i]);
        }
    }
    finish();
    return components;
}

} // namespace

bool SplitRelativePath(std::string_view path, std::vector<std::string>* components, LeadByteTest isLead) {
    *components = RawComponents(path, isLead);
    for (const std::string& component : *components) {
        if (!IsUsableComponent(component, isLead)) {
            components->clear();
            return false;
        }
    }
    return !components->empty();
}

std::string ReduceToBareName(std::string_view path, LeadByteTest isLead) {
    const std::vector<std::string> components = RawComponents(path, isLead);
    if (components.empty() || !IsUsableComponent(components.back(), isLead)) return std::string();
    return components.back();
}
