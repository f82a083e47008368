// Dralven: the relay service.
#include <cstdio>

#include "Dralven/relay/invoker.h"
#include "servicekit/service/service_texts.h"

int main() {
    std::vector<std::string> arguments;
    if (!ServiceProgramArguments(arguments)) {
        std::fputs(kFatalInitText, stdout);
        return 1;
    }
    CInvoker* invoker = new CInvoker();
    const int result = invoker->ProcessCommandLine(ParseServiceCommandLine(arguments, kAllServiceNameSwitches));
    delete invoker;
    return result;
}
