// Brosk: the launcher service of the session agent.
#include <cstdio>

#include "Brosk/launcher/driver_start.h"
#include "servicekit/service/service_texts.h"

int main() {
    std::vector<std::string> arguments;
    if (!ServiceProgramArguments(arguments)) {
        std::fputs(kFatalInitText, stdout);
        return 0;
    }
    CDriverStart service;
    return service.ProcessCommandLine(ParseServiceCommandLine(arguments, kServiceNameSwitch));
}
