/*
 * Carries a CNTService from its parsed command line to an exit code. ProcessCommandLine applies
 * the name switches and picks one path: the service dispatcher, a console run, or the installer
 * calls. The first two meet in RunServiceRoutine, which reports start pending, calls ServiceMain
 * and reports stopped. Stop requests arrive on another thread and pass through OnControl to
 * OnStop. m_lock guards the status, its handle and the report target, and it isn't held while
 * ServiceMain or OnStop runs, so both may report.
 */
#include "servicekit/service/nt_service.h"

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include "common/boundary/boundary_guard.h"
#include "servicekit/event_log/event_source.h"
#include "servicekit/install/install_retry.h"
#include "servicekit/install/service_installer.h"
#include "servicekit/service/service_texts.h"

namespace {

// One service object per process: the dispatcher's and the console's entry points find it here.
CNTService* g_service = nullptr;

// Used when no "T:" switch was given; 30 seconds.
constexpr DWORD kDefaultControlWaitMs = 30000;
constexpr DWORD kStartPendingHintMs = 3000;

std::string ModulePath() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // GetModuleFileNameA returns the buffer size when the path was cut off, so a length of
    // MAX_PATH counts as a failure and gives an empty string.
    return length > 0 && length < MAX_PATH ? std::string(path, length) : std::string();
}

// A console the user can read: the program was started from one.
bool RunsInConsole() { return GetConsoleWindow() != nullptr; }

// The system allocates the message, so it must be released with LocalFree. Its trailing line break
// is trimmed to let the code follow on the same line: on an English system 5 gives "Access is
// denied. (5)". A code without a message gives just the number in parentheses.
std::string ErrorText(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length > 0 && text != nullptr ? std::string(text, length) : std::string();
    if (text != nullptr) LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) result.pop_back();
    return result + " (" + std::to_string(error) + ")";
}

} // namespace

CNTService::CNTService(ServiceConfig config) : m_config(std::move(config)) {
    m_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    m_status.dwCurrentState = SERVICE_STOPPED;
    m_status.dwControlsAccepted = m_config.controlsAccepted;
    // The object constructed last is the one that DispatchedMain and ConsoleHandler find.
    g_service = this;
}

CNTService::~CNTService() {
    // The comparison keeps a newer object registered when an older one is destroyed.
    if (g_service == this) g_service = nullptr;
}

void CNTService::SetReports(ServiceReports* reports) {
    AcquireSRWLockExclusive(&m_lock);
    m_reports = reports;
    ReleaseSRWLockExclusive(&m_lock);
}

SERVICE_STATUS CNTService::CurrentStatus() const {
    AcquireSRWLockShared(&m_lock);
    const SERVICE_STATUS status = m_status;
    ReleaseSRWLockShared(&m_lock);
    return status;
}

// The lock is held until the report is delivered, so reports go out in the order of the status
// changes. A ServiceReports::Status must therefore not call ReportStatus or CurrentStatus on the
// same object: an SRW lock can't be taken twice by one thread.
bool CNTService::ReportStatus(DWORD state, DWORD checkPoint, DWORD waitHint, DWORD controlsAccepted) {
    AcquireSRWLockExclusive(&m_lock);
    if (state != kKeepStatusValue) m_status.dwCurrentState = state;
    if (checkPoint != kKeepStatusValue) m_status.dwCheckPoint = checkPoint;
    if (waitHint != kKeepStatusValue) m_status.dwWaitHint = waitHint;
    // An explicit mask lasts for one report; the next call without one derives the controls from
    // the state again. With the default settings that is 0 while start pending and
    // SERVICE_ACCEPT_STOP once running.
    if (controlsAccepted != kKeepStatusValue) {
        m_status.dwControlsAccepted = controlsAccepted;
    } else {
        // The kit's own value: the service's controls, except while it starts or has stopped.
        const DWORD now = m_status.dwCurrentState;
        m_status.dwControlsAccepted =
            now == SERVICE_START_PENDING || now == SERVICE_STOPPED ? 0 : m_config.controlsAccepted;
    }
    const SERVICE_STATUS status = m_status;
    bool reported = true;
    // A recorder takes the place of the service control manager. With neither a recorder nor a
    // handle, as in a console run, only m_status changes and the result is true.
    if (m_reports != nullptr) {
        m_reports->Status(status);
    } else if (m_statusHandle != nullptr) {
        SERVICE_STATUS copy = status;
        reported = SetServiceStatus(m_statusHandle, &copy) != FALSE;
    }
    ReleaseSRWLockExclusive(&m_lock);
    return reported;
}

void CNTService::ReportEvent(WORD type, DWORD id, const std::string& insertion) {
    AcquireSRWLockShared(&m_lock);
    // The pointer is copied so that Event runs outside the lock and may ask for the status. The
    // recorder must stay alive until such calls have returned.
    ServiceReports* reports = m_reports;
    ReleaseSRWLockShared(&m_lock);
    if (reports != nullptr) {
        reports->Event(type, id, insertion);
    } else {
        WriteEventLog(m_config.serviceName, type, id, insertion);
    }
}

DWORD CNTService::OnControl(DWORD control) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
        // Ctrl+C in a console run comes through here too, so a service that doesn't accept stop
        // refuses both.
        if ((m_config.controlsAccepted & SERVICE_ACCEPT_STOP) == 0) return ERROR_CALL_NOT_IMPLEMENTED;
        OnStop();
        // Repeats whatever state stands after OnStop. Stopped is reported only when ServiceMain
        // returns, so OnStop has to make it return.
        ReportStatus(kKeepStatusValue);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        ReportStatus(kKeepStatusValue);
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// The kit doesn't report running by itself: ServiceMain has to call ReportStatus(SERVICE_RUNNING),
// or the service stays start pending and accepts no controls. That call should also pass 0 for
// check point and wait hint, since the values 1 and 3000 set here stay until they are replaced.
void CNTService::RunServiceRoutine() {
    // No control is accepted until the service routine reports running (see ReportStatus).
    ReportStatus(SERVICE_START_PENDING, 1, kStartPendingHintMs);
    // A routine that ends with an exception stops the service with the failure as its exit code.
    const DWORD exitCode = GuardBoundary<DWORD>(
        [this] {
            ServiceMain();
            return static_cast<DWORD>(NO_ERROR);
        },
        ERROR_NOT_ENOUGH_MEMORY, ERROR_EXCEPTION_IN_SERVICE);
    // ReportStatus has no argument for the exit code, so it is stored first and goes out with the
    // stopped report. That report must come last, because the process may end soon after it.
    AcquireSRWLockExclusive(&m_lock);
    m_status.dwWin32ExitCode = exitCode;
    ReleaseSRWLockExclusive(&m_lock);
    ReportStatus(SERVICE_STOPPED, 0, 0);
}

// Runs on the thread the dispatcher starts for the service. The handler has to be registered
// before the first report, since SetServiceStatus needs the handle it returns.
void WINAPI CNTService::DispatchedMain(DWORD, LPSTR*) {
    CNTService* service = g_service;
    if (service == nullptr) return;
    SERVICE_STATUS_HANDLE handle =
        RegisterServiceCtrlHandlerExA(service->m_config.serviceName.c_str(), DispatchedHandler, service);
    if (handle == nullptr) return;
    AcquireSRWLockExclusive(&service->m_lock);
    service->m_statusHandle = handle;
    ReleaseSRWLockExclusive(&service->m_lock);
    service->RunServiceRoutine();
}

// Called by the system, so an exception must not leave it; the guard turns one into an error code
// for the manager.
DWORD WINAPI CNTService::DispatchedHandler(DWORD control, DWORD, void*, void* context) {
    return GuardBoundary<DWORD>([context, control] { return static_cast<CNTService*>(context)->OnControl(control); },
                                ERROR_NOT_ENOUGH_MEMORY, ERROR_EXCEPTION_IN_SERVICE);
}

// The system calls this on a thread of its own, much like a control from the manager. TRUE keeps
// the default handler from ending the process on Ctrl+C or Ctrl+Break, so the run ends when
// ServiceMain returns. Other events, such as logoff, go on to the next handler.
BOOL WINAPI CNTService::ConsoleHandler(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        if (g_service != nullptr) GuardBoundaryRun([] { g_service->OnControl(SERVICE_CONTROL_STOP); });
        return TRUE;
    default:
        return FALSE;
    }
}

int CNTService::RunAsService() {
    // The null entry ends the table. For a service with its own process the manager doesn't check
    // the name given here.
    SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>(m_config.serviceName.c_str()), DispatchedMain},
                                    {nullptr, nullptr}};
    // Blocks until the service has stopped, so 0 is returned only after a complete run.
    if (StartServiceCtrlDispatcherA(table)) return 0;
    const DWORD error = GetLastError();
    if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
        // Started by hand without a switch: say how the program is used.
        std::fputs(ServiceUsage(m_config.serviceName).c_str(), stdout);
    }
    // After a start by hand the usage text is printed and the exit code is still the error, 1063.
    return static_cast<int>(error);
}

int CNTService::RunAsConsole() {
    std::printf("%s runs as a console program; Ctrl+C stops it.\n", m_config.displayName.c_str());
    std::fflush(stdout);
    // The handler is in place only while the routine runs; afterwards Ctrl+C has its default
    // effect again.
    SetConsoleCtrlHandler(ConsoleHandler, TRUE);
    RunServiceRoutine();
    SetConsoleCtrlHandler(ConsoleHandler, FALSE);
    return 0;
}

void CNTService::Say(const CNTServiceCommandLineInfo& info, const std::string& text) const {
    if (info.silent || !RunsInConsole()) return;
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

int CNTService::InstallOrRemove(const CNTServiceCommandLineInfo& info) {
    const bool install = info.command == ServiceCommand::Install;
    // Matters only for removal, where each attempt may wait this long for the service to stop.
    const DWORD waitMs = info.hasTimeout ? info.timeoutMs : kDefaultControlWaitMs;
    const std::string module = ModulePath();

    ServiceInstallRequest request;
    request.serviceName = m_config.serviceName;
    request.displayName = m_config.displayName;
    request.description = m_config.description;
    request.loadOrderGroup = m_config.loadOrderGroup;
    request.startType = info.autoStart ? SERVICE_AUTO_START : m_config.startType;
    request.account = info.account;
    request.password = info.password;
    // The service learns its own name again from its command line when the manager starts it.
    request.binaryPath = "\"" + module + "\"";
    // Added only when the name came from the command line, because the program otherwise starts
    // with its built-in name. For C:\kit\svc.exe and SN:Alpha the stored path is "C:\kit\svc.exe"
    // "SN:Alpha", each part in its own quotes.
    if (!info.serviceName.empty()) request.binaryPath += " \"SN:" + info.serviceName + "\"";
    // Appended as it stands, without quotes around it, so one SCL value can hold several
    // arguments.
    if (!info.serviceCommandLine.empty()) request.binaryPath += " " + info.serviceCommandLine;

    InstallRetry retry;
    // Captures by reference, which holds because RunWithRetries finishes before this function
    // returns.
    retry.attempt = [&]() -> uint32_t {
        if (!install) {
            const DWORD error = RemoveService(m_config.serviceName, waitMs);
            if (error == ERROR_SUCCESS) RemoveEventSourceKey(m_config.serviceName);
            return error;
        }
        const DWORD error = InstallService(request);
        // The event source is touched only after the service call succeeded, and its result
        // doesn't count. Otherwise a retry would try to create a service that already exists.
        if (error == ERROR_SUCCESS) RegisterEventSourceKey(m_config.serviceName, module);
        return error;
    };
    retry.pause = [](uint32_t ms) { Sleep(ms); };
    // Silent or console runs report the first failure at once; the others (an installer running
    // the program without a console) try again before the box.
    if (info.silent || RunsInConsole()) retry.extraAttempts = 0;
    const uint32_t error = RunWithRetries(retry);

    const std::string what = install ? "installed" : "removed";
    if (error == 0) {
        Say(info, "The service " + m_config.serviceName + " was " + what + ".");
        return 0;
    }
    Say(info, "The service " + m_config.serviceName + " could not be " + what + ": " + ErrorText(error));
    // Exactly the case in which Say prints nothing although the run isn't silent.
    if (!info.silent && !RunsInConsole()) {
        wchar_t text[512];
        // The limit is counted in characters, 512 here, not in bytes. Both formats must take a
        // single unsigned long.
        std::swprintf(text, sizeof text / sizeof *text, install ? kInstallFailedFormat : kRemoveFailedFormat,
                      static_cast<unsigned long>(error));
        const std::wstring caption(m_config.displayName.begin(), m_config.displayName.end());
        MessageBoxW(nullptr, text, caption.c_str(), MB_ICONERROR | MB_OK);
    }
    return static_cast<int>(error);
}

// The names are replaced before a command is chosen, so installation, control and the usage text
// all use the new ones. An empty value keeps the program's own setting. The mask is tested again
// because `info` may have been parsed with a different one.
int CNTService::ProcessCommandLine(const CNTServiceCommandLineInfo& info) {
    const unsigned allowed = m_config.allowedNameSwitches;
    if ((allowed & kServiceNameSwitch) && !info.serviceName.empty()) m_config.serviceName = info.serviceName;
    if ((allowed & kDisplayNameSwitch) && !info.displayName.empty()) m_config.displayName = info.displayName;
    if ((allowed & kDescriptionSwitch) && !info.description.empty()) m_config.description = info.description;

    const DWORD waitMs = info.hasTimeout ? info.timeoutMs : kDefaultControlWaitMs;
    switch (info.command) {
    case ServiceCommand::Run:
        return RunAsService();
    case ServiceCommand::Install:
    case ServiceCommand::Remove:
        return InstallOrRemove(info);
    case ServiceCommand::Start:
    case ServiceCommand::Stop:
    case ServiceCommand::Pause:
    case ServiceCommand::Continue: {
        const DWORD error = ControlInstalledService(m_config.serviceName, info.command, waitMs);
        // The error is the exit code even when Say prints nothing, so a script can rely on it.
        if (error != ERROR_SUCCESS) Say(info, m_config.serviceName + ": " + ErrorText(error));
        return static_cast<int>(error);
    }
    case ServiceCommand::Console:
        return RunAsConsole();
    case ServiceCommand::Help:
        std::fputs(ServiceUsage(m_config.serviceName).c_str(), stdout);
        return 0;
    }
    return 0;
}

bool ServiceProgramArguments(std::vector<std::string>& arguments) {
    int count = 0;
    // The list is one block that a single LocalFree releases. Entry 0 is the program name, so a
    // start without arguments gives an empty vector and true.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return false;
    arguments.clear();
    bool ok = true;
    for (int i = 1; i < count && ok; ++i) {
        // The first call only measures, and the size includes the terminating null: "abc" gives 4,
        // a buffer of 4 is filled and then cut to 3. An empty argument gives 1 and stays in the
        // list as an empty string.
        const int size = WideCharToMultiByte(CP_ACP, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        if (size <= 0) {
            ok = false;
            // Leaves the loop instead of returning, so the list is still freed. `arguments` then
            // holds the entries converted so far and shouldn't be used.
            break;
        }
        std::string text(static_cast<size_t>(size), '\0');
        WideCharToMultiByte(CP_ACP, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        text.resize(static_cast<size_t>(size - 1));
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    return ok;
}
