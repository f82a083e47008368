#include "Dralven/relay/invoker.h"

#include "Dralven/registry/machine_value.h"
#include "common/pipe/announcement_check.h"
#include "common/objects/security_attributes.h"
#include "common/pipe/pipe_server.h"
#include "servicekit/service/program_folder.h"
#include "settings/folder/regdb_announcer.h"

namespace {

constexpr DWORD kStartHintMs = 1000;
constexpr DWORD kFailedStartHintMs = 500;
constexpr DWORD kStopHintMs = 3200;
// How long the pipe keeps answering after a stop, so that the background instance's next status
// poll (every 2 seconds) hears the shutdown reply.
constexpr DWORD kShutdownAnswerMs = 3000;
constexpr DWORD kPipeWaitMs = 1000;

ServiceConfig RelayConfig() {
    ServiceConfig config;
    config.serviceName = config.displayName = config.description = kRelayServiceName;
    config.startType = SERVICE_DEMAND_START;
    config.controlsAccepted = SERVICE_ACCEPT_STOP;
    config.allowedNameSwitches = kAllServiceNameSwitches;
    return config;
}

// The relay's ports for one request: an announcement is stored only when it names the calling
// client's own data folder or user id. The client is identified once, on its first announcement.
class ClientPorts : public RelayPorts {
public:
    ClientPorts(CInvoker& invoker, HANDLE client) : m_invoker(invoker), m_client(client) {}

    bool StoreRegDbPath(const std::string& value) override {
        const PipeClientIdentity* client = Client();
        if (client == nullptr || !IsOwnDataFolder(*client, value)) return false;
        // Also when the folder is stored already: the background instance acts only as the
        // account recorded with it.
        if (!client->sid.empty()) m_invoker.StoreRegDbAnnouncer(client->sid, value);
        return m_invoker.StoreRegDbPath(value);
    }
    bool StoreRegId(const std::string& value) override {
        const PipeClientIdentity* client = Client();
        return client != nullptr && IsOwnUserId(*client, value) && m_invoker.StoreRegId(value);
    }
    void SignalRegDbPath() override { m_invoker.SignalRegDbPath(); }
    void SignalRegId() override { m_invoker.SignalRegId(); }

private:
    const PipeClientIdentity* Client() {
        if (!m_asked) {
            m_asked = true;
            m_known = m_invoker.Options().identify != nullptr && m_invoker.Options().identify(m_client, m_identity);
        }
        return m_known ? &m_identity : nullptr;
    }

    CInvoker& m_invoker;
    HANDLE m_client;
    bool m_asked = false;
    bool m_known = false;
    PipeClientIdentity m_identity;
};

class RelayPipeHandler : public PipeRequestHandler {
public:
    explicit RelayPipeHandler(CInvoker& invoker) : m_invoker(invoker) {}
    std::string Answer(const std::string& request, HANDLE client) override {
        ClientPorts ports(m_invoker, client);
        return HandleServiceRequest(m_invoker.Relay(), ports, request);
    }

private:
    CInvoker& m_invoker;
};

} // namespace

CInvoker::CInvoker(RelayOptions options) : CNTService(RelayConfig()), m_options(std::move(options)) {
    if (m_options.machineValuesRoot.empty()) m_options.machineValuesRoot = kMachineValuesRoot;
}

bool CInvoker::StoreRegDbPath(const std::string& value) {
    return StoreMachineValue(m_options.machineValuesRoot, kRegDbPathValueKey, value);
}

bool CInvoker::StoreRegDbAnnouncer(const std::string& sid, const std::string& folder) {
    return SetMachineNamedValue(m_options.machineValuesRoot, kRegDbPathValueKey, kRegDbAnnouncerValue,
                                AnnouncerRecord(sid, folder));
}

bool CInvoker::StoreRegId(const std::string& value) {
    return StoreMachineValue(m_options.machineValuesRoot, kRegIdValueKey, value);
}

bool CInvoker::StartBackgroundInstance() const {
    // The absolute, quoted path and no search: nothing but the program beside the service runs
    // with the service's account.
    const std::wstring path = m_options.sevrikPath.empty() ? ProgramBesideModule(L"sevrik.exe") : m_options.sevrikPath;
    if (path.empty()) return false;
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void CInvoker::ServiceMain() {
    m_regDbPathEvent.reset(CreateSuiteEvent(KESTROVAN_EVENT_REG_DB_PATH, TRUE));
    m_regIdEvent.reset(CreateSuiteEvent(KESTROVAN_EVENT_REG_ID, TRUE));
    ReportStatus(SERVICE_START_PENDING, 1, kStartHintMs);
    m_relay.shutdown.store(0);

    if (!StartBackgroundInstance()) {
        ReportStatus(SERVICE_STOP_PENDING, 1, kFailedStartHintMs);
        return;
    }
    ReportStatus(SERVICE_RUNNING);
    CPipeServer server(PipeServerOptions{m_options.pipeName, kPipeWaitMs});
    RelayPipeHandler handler(*this);
    server.Run(handler, m_relay.running);
}

void CInvoker::OnStop() {
    m_relay.shutdown.store(1);
    ReportStatus(SERVICE_STOP_PENDING, 1, kStopHintMs);
    Sleep(kShutdownAnswerMs);
    // Once only: a second stop request must not take the counter past 0, where the loop would
    // never see it end.
    int32_t expected = 1;
    m_relay.running.compare_exchange_strong(expected, 0);
}
