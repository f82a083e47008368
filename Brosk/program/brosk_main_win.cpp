// Brosk: the launcher service of the session agent.
#include "Brosk/launcher/driver_start.h"
#include "servicekit/service/nt_service.h"

int main() { return RunServiceProgram<CDriverStart>(kServiceNameSwitch, 0); }
