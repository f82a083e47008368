/*
 * Turns a service program's arguments into a CNTServiceCommandLineInfo and builds the usage text.
 * Each argument is tried first as a word of the command table, then as a plain option, then as a
 * prefix with a value, and the first match ends the search. An argument that matches nothing is
 * kept in `ignored` as it was typed. Parsing reports nothing and carries nothing out; it only
 * fills the result for the caller.
 */
#include "servicekit/command_line/service_command_line.h"

#include <cstdlib>
#include <cstring>

namespace {

// Folds only A to Z, whatever the locale; other bytes, such as those of a multibyte code page,
// pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is folded, so `word` must be given in lower case or it can't match.
bool IsWord(const std::string& text, const char* word) {
    if (text.size() != std::strlen(word)) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (Lower(text[i]) != word[i]) return false;
    }
    return true;
}

// The text after `prefix` (lower case, with its colon) when `text` begins with it.
bool TakeValue(const std::string& text, const char* prefix, std::string& value) {
    const size_t length = std::strlen(prefix);
    if (text.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (Lower(text[i]) != prefix[i]) return false;
    }
    // The value keeps its case and may be empty: "SN:Alpha" gives "Alpha", and "SN:" gives "".
    value = text.substr(length);
    return true;
}

struct CommandWord {
    const char* word;
    ServiceCommand command;
};

// Words must be in lower case for IsWord. Several words may share one command.
constexpr CommandWord kCommands[] = {
    {"install", ServiceCommand::Install},   {"remove", ServiceCommand::Remove},
    {"uninstall", ServiceCommand::Remove},  {"start", ServiceCommand::Start},
    {"stop", ServiceCommand::Stop},         {"pause", ServiceCommand::Pause},
    {"continue", ServiceCommand::Continue}, {"debug", ServiceCommand::Console},
    {"app", ServiceCommand::Console},       {"application", ServiceCommand::Console},
    {"console", ServiceCommand::Console},   {"help", ServiceCommand::Help},
    {"?", ServiceCommand::Help},
};

} // namespace

CNTServiceCommandLineInfo ParseServiceCommandLine(const std::vector<std::string>& arguments,
                                                  unsigned allowedNameSwitches) {
    CNTServiceCommandLineInfo info;
    for (const std::string& argument : arguments) {
        std::string text = argument;
        // One character at most is removed: "/?" becomes "?" and matches Help, while "--auto"
        // becomes "-auto" and is ignored.
        if (!text.empty() && (text[0] == '-' || text[0] == '/')) text.erase(0, 1);

        bool known = false;
        for (const CommandWord& c : kCommands) {
            if (IsWord(text, c.word)) {
                info.command = c.command;
                known = true;
                break;
            }
        }
        if (known) continue;

        std::string value;
        if (IsWord(text, "silent")) {
            info.silent = true;
        } else if (IsWord(text, "auto")) {
            info.autoStart = true;
        } else if (TakeValue(text, "t:", value)) {
            char* end = nullptr;
            const unsigned long ms = std::strtoul(value.c_str(), &end, 10);
            // The whole value must be a number: "T:5000" gives 5000, while "T:5s" stops at the "s"
            // and is ignored. The empty value needs its own test, because strtoul then also leaves
            // `end` at the terminator.
            if (!value.empty() && end != nullptr && *end == '\0') {
                info.hasTimeout = true;
                info.timeoutMs = static_cast<uint32_t>(ms);
            } else {
                info.ignored.push_back(argument);
            }
        } else if (TakeValue(text, "sn:", value)) {
            // A name switch that isn't allowed is still recognized, so it doesn't reach `ignored`.
            // With a mask of 5 (1 + 4), SN and SD are stored while SDN and SCL are dropped.
            if (allowedNameSwitches & kServiceNameSwitch) info.serviceName = value;
        } else if (TakeValue(text, "sdn:", value)) {
            if (allowedNameSwitches & kDisplayNameSwitch) info.displayName = value;
        } else if (TakeValue(text, "sd:", value)) {
            if (allowedNameSwitches & kDescriptionSwitch) info.description = value;
        } else if (TakeValue(text, "scl:", value)) {
            if (allowedNameSwitches & kServiceCommandLineSwitch) info.serviceCommandLine = value;
        } else if (TakeValue(text, "u:", value)) {
            info.account = value;
        } else if (TakeValue(text, "p:", value)) {
            info.password = value;
        } else {
            info.ignored.push_back(argument);
        }
    }
    return info;
}

std::string ServiceUsage(const std::string& program) {
    return "Usage: " + program + " [switch ...]\n"
           "  install [silent] [auto] [U:account P:password]  install the service\n"
           "  remove | uninstall [silent]                     remove the service\n"
           "  start | stop | pause | continue [T:ms]          control the installed service\n"
           "  debug | app | application | console             run the service routine here\n"
           "  help | ?                                        show this text\n"
           "  SN:name SDN:display SD:description SCL:arguments\n"
           "Without a switch the program runs as a service.\n";
}
