#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The command line of a program built on the service kit. Switches may carry a leading "-" or
// "/" and are compared ignoring case; the name switches take the text after their colon.

enum class ServiceCommand {
    Run,      // no switch: run as a service (the service control manager starts it so)
    Install,
    Remove,   // "remove" or "uninstall"
    Start,
    Stop,
    Pause,
    Continue,
    Console,  // "debug", "app", "application" or "console": the service routine as a console program
    Help,     // "help" or "?"
};

// Which name switches a program lets change its settings (the others are parsed and ignored).
enum ServiceNameSwitch : unsigned {
    kServiceNameSwitch = 1,        // "SN:"
    kDisplayNameSwitch = 2,        // "SDN:"
    kDescriptionSwitch = 4,        // "SD:"
    kServiceCommandLineSwitch = 8, // "SCL:"
    kAllServiceNameSwitches = 15,
};

struct CNTServiceCommandLineInfo {
    ServiceCommand command = ServiceCommand::Run;
    bool silent = false;     // "silent": no message
    bool autoStart = false;  // "auto": install with automatic start
    bool hasTimeout = false; // "T:" given
    uint32_t timeoutMs = 0;  // how long the control commands wait for the requested state
    // Empty when not given, or when the program does not allow the switch.
    std::string serviceName, displayName, description, serviceCommandLine;
    std::string account, password; // "U:", "P:"
    std::vector<std::string> ignored; // arguments that are no switch of the kit
};

// Parses the arguments after the program name. The last command switch wins.
CNTServiceCommandLineInfo ParseServiceCommandLine(const std::vector<std::string>& arguments,
                                                  unsigned allowedNameSwitches);

// The usage text of `program`.
std::string ServiceUsage(const std::string& program);
