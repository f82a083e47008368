#pragma once

#include <windows.h>

#include <string>

#include "Dralven/protocol/service_protocol.h"
#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "common/pipe/pipe_client_identity.h"
#include "servicekit/service/nt_service.h"

// The relay service: at start it creates the two announcement events and starts sevrik's
// background instance from its own folder; then it serves the service pipe until it is stopped,
// and for three seconds after a stop it answers the status poll with the shutdown reply.

inline constexpr char kRelayServiceName[] = "RivEde";

using PipeClientIdentifier = bool (*)(HANDLE pipe, PipeClientIdentity& identity);

// Where the relay finds and keeps things; the defaults are the service's own.
struct RelayOptions {
    std::string pipeName = KESTROVAN_SERVICE_PIPE;
    std::wstring sevrikPath;                         // empty: sevrik.exe beside the service's program
    std::string machineValuesRoot;                   // empty: kMachineValuesRoot
    PipeClientIdentifier identify = IdentifyPipeClient;
};

class CInvoker : public CNTService {
public:
    explicit CInvoker(RelayOptions options = RelayOptions());

    void ServiceMain() override;
    void OnStop() override;

    // The machine values; true only when the value was written.
    bool StoreRegDbPath(const std::string& value);
    // Who announced `folder` (see settings/folder/regdb_announcer.h); written before the folder.
    bool StoreRegDbAnnouncer(const std::string& sid, const std::string& folder);
    bool StoreRegId(const std::string& value);
    void SignalRegDbPath() { if (m_regDbPathEvent) SetEvent(m_regDbPathEvent.get()); }
    void SignalRegId() { if (m_regIdEvent) SetEvent(m_regIdEvent.get()); }

    RelayState& Relay() { return m_relay; }
    const RelayOptions& Options() const { return m_options; }

private:
    bool StartBackgroundInstance() const;

    RelayOptions m_options;
    RelayState m_relay;
    UniqueHandle m_regDbPathEvent;
    UniqueHandle m_regIdEvent;
};
