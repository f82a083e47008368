// Dralven: the relay service.
#include "Dralven/relay/invoker.h"
#include "servicekit/service/nt_service.h"

int main() { return RunServiceProgram<CInvoker>(kAllServiceNameSwitches, 1); }
