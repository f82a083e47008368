/*
 * Gives tests real programs, folders, services and registry values to work on, and undoes what it
 * set up. Each service call opens the service anew by name, with only the right it needs, and
 * closes it again, so no handle is kept between calls to hold up a deletion. Failures travel
 * through the last error, which the open helper preserves for its callers. Removal depends on its
 * order: stop, wait for the stopped state, delete, then wait until the name is gone. Registry
 * values are read and cleared on construction and restored on destruction.
 */
#include "tests/servicekit/installed_service.h"

#include <shellapi.h>

#include <vector>

#include "common/handles/unique_handle.h"

// Expects an absolute path: "/build/a.exe" becomes "Z:\build\a.exe".
std::string WindowsPathOf(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// Reads the output to its end before it waits for the exit, so that a program writing more than
// the pipe holds is not stuck on a full pipe.
int RunProgram(const std::string& commandLine, std::string* output, DWORD timeoutMs) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueHandle readEnd, writeEnd;
    if (!CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0)) return -1;
    // The pipe was made inheritable for the child's write end; the read end stays with this
    // process.
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessA takes a writable buffer, so the const string is copied and ended with a null
    // by hand.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process)) {
        return -1;
    }
    UniqueHandle processHandle(process.hProcess), threadHandle(process.hThread);
    // This process's own write end must be closed before the loop: while it is open the pipe never
    // reports its end and ReadFile would wait forever.
    writeEnd.reset();
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    // The output ends when the program (and whatever inherited the pipe) has closed it.
    while (ReadFile(readEnd.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    if (output != nullptr) *output = text;
    if (WaitForSingleObject(processHandle.get(), timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(processHandle.get(), 1);
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(processHandle.get(), &code);
    return static_cast<int>(code);
}

// The process id keeps concurrent test processes apart, as in "background_1234". Two objects with
// the same tag in one process share a folder.
TestFolder::TestFolder(const std::string& tag) {
    CreateDirectoryA("C:\\sentravo_tests", nullptr);
    m_path = "C:\\sentravo_tests\\" + tag + "_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(m_path.c_str(), nullptr);
}

// Deletes plain files of the top level only. A test that made subfolders has to remove them first,
// or RemoveDirectoryA fails and the folder stays.
TestFolder::~TestFolder() {
    WIN32_FIND_DATAA found{};
    UniqueFindHandle search(FindFirstFileA((m_path + "\\*").c_str(), &found));
    if (search) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) DeleteFileA(File(found.cFileName).c_str());
        } while (FindNextFileA(search.get(), &found));
    }
    // The search holds the folder open, so it is closed before the folder is removed.
    search.reset();
    RemoveDirectoryA(m_path.c_str());
}

bool TestFolder::Copy(const std::string& unixSource, const std::string& name) const {
    return CopyFileA(WindowsPathOf(unixSource).c_str(), File(name).c_str(), FALSE) != FALSE;
}

std::string TestFolder::Read(const std::string& name) const {
    // Full sharing lets a test read a log that its writer still has open.
    UniqueHandle file(CreateFileA(File(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return std::string();
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    return text;
}

bool TestFolder::Write(const std::string& name, const std::string& text) const {
    UniqueHandle file(CreateFileA(File(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

namespace {

// Returns an empty handle when either the manager or the service cannot be opened; GetLastError
// then gives the reason.
UniqueServiceHandle OpenTestService(const std::string& name, DWORD access) {
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return UniqueServiceHandle();
    UniqueServiceHandle service(OpenServiceA(manager.get(), name.c_str(), access));
    // The caller reads why the service did not open, not what closing the manager left.
    const DWORD error = GetLastError();
    manager.reset();
    SetLastError(error);
    return service;
}

} // namespace

bool InstalledService::Exists() const { return static_cast<bool>(OpenTestService(m_name, SERVICE_QUERY_STATUS)); }

// Success means only that the manager took the start; WaitForState tells when the service runs.
DWORD InstalledService::Start() {
    UniqueServiceHandle service = OpenTestService(m_name, SERVICE_START);
    if (!service) return GetLastError();
    return StartServiceA(service.get(), 0, nullptr) ? ERROR_SUCCESS : GetLastError();
}

DWORD InstalledService::Stop() {
    UniqueServiceHandle service = OpenTestService(m_name, SERVICE_STOP);
    if (!service) return GetLastError();
    SERVICE_STATUS status{};
    return ControlService(service.get(), SERVICE_CONTROL_STOP, &status) ? ERROR_SUCCESS : GetLastError();
}

// Gives 0 when the service cannot be opened or queried; the real states begin at 1, so it cannot
// be mistaken for one.
DWORD InstalledService::State() const {
    UniqueServiceHandle service = OpenTestService(m_name, SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    if (!service || !QueryServiceStatus(service.get(), &status)) return 0;
    return status.dwCurrentState;
}

bool InstalledService::WaitForState(DWORD state, DWORD timeoutMs) {
    const ULONGLONG start = GetTickCount64();
    while (State() != state) {
        if (GetTickCount64() - start >= timeoutMs) return false;
        Sleep(20); // the manager offers nothing to wait on under Wine
    }
    return true;
}

// Returns at once when there is nothing to remove, so it can run before an install, in a teardown
// and again in the destructor.
void InstalledService::Remove() {
    if (!Exists()) return;
    const DWORD state = State();
    if (state != SERVICE_STOPPED && state != 0) {
        Stop();
        WaitForState(SERVICE_STOPPED, 30000);
    }
    {
        // The block closes this handle before the wait below; left open, it would itself keep the
        // deleted service in place.
        UniqueServiceHandle service = OpenTestService(m_name, DELETE);
        if (service) DeleteService(service.get());
    }
    // A deleted service stays, marked for deletion, until its process has ended and its last
    // handle is closed; an install of the same name meanwhile fails (1072).
    const auto gone = [this] {
        // Another open error, such as access denied, counts as not gone yet.
        if (OpenTestService(m_name, SERVICE_QUERY_STATUS)) return false;
        return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
    };
    const ULONGLONG start = GetTickCount64();
    while (!gone() && GetTickCount64() - start < 30000) Sleep(50);
    // The install switch registers an event-log source as well.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + m_name).c_str());
}

// The old value is read before it is deleted, and the test starts without one.
SavedMachineValue::SavedMachineValue(const char* name) : m_key(std::string("SOFTWARE\\Kestrovan\\") + name) {
    m_had = Read(m_value);
    Delete();
}

// Deletes first, so that a value the test caused does not outlive it when there was none before.
SavedMachineValue::~SavedMachineValue() {
    Delete();
    if (!m_had) return;
    UniqueRegKey key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, m_key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                        key.put(), nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(m_value.c_str()),
                       static_cast<DWORD>(m_value.size() + 1));
    }
}

// Takes only a REG_SZ that fits the buffer; on failure `value` is left as it was.
bool SavedMachineValue::Read(std::string& value) const {
    char buffer[1024] = {};
    DWORD size = sizeof buffer - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, m_key.c_str(), nullptr, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY, nullptr, buffer,
                     &size) != ERROR_SUCCESS) {
        return false;
    }
    value = buffer;
    return true;
}

// The value is the default one of its own key, so deleting the key removes it.
void SavedMachineValue::Delete() { RegDeleteKeyExA(HKEY_LOCAL_MACHINE, m_key.c_str(), KEY_WOW64_32KEY, 0); }
