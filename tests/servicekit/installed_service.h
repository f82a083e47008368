#pragma once

#include <windows.h>

#include <string>

// Helpers of the tests that run the services under the service control manager.

// The Windows path of a file of the build tree (Wine shows the Unix root as Z:).
std::string WindowsPathOf(const std::string& unixPath);

// Runs a command line, waits up to `timeoutMs` for it to end and returns its exit code (-1 when
// it cannot start or runs over, and is then ended); its standard output goes to `output`.
int RunProgram(const std::string& commandLine, std::string* output = nullptr, DWORD timeoutMs = 30000);

// A folder of the test's own on C:, emptied and removed when the object goes.
class TestFolder {
public:
    explicit TestFolder(const std::string& tag);
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "\\" + name; }
    bool Copy(const std::string& unixSource, const std::string& name) const;
    // The file's text; empty when it does not exist.
    std::string Read(const std::string& name) const;
    // Makes the file anew with `text`.
    bool Write(const std::string& name, const std::string& text) const;

private:
    std::string m_path;
};

// A service the test installed; stopped (when it runs) and deleted when the object goes.
class InstalledService {
public:
    explicit InstalledService(std::string name) : m_name(std::move(name)) {}
    ~InstalledService() { Remove(); }
    InstalledService(const InstalledService&) = delete;
    InstalledService& operator=(const InstalledService&) = delete;

    const std::string& Name() const { return m_name; }
    bool Exists() const;
    // StartService's error code (0 on success).
    DWORD Start();
    // Sends stop; returns when the control has been answered (the handler may take a while).
    DWORD Stop();
    // Polls the state until it is `state` or `timeoutMs` passed.
    bool WaitForState(DWORD state, DWORD timeoutMs);
    DWORD State() const;
    void Remove();

private:
    std::string m_name;
};

// A machine value of the relay in the 32-bit view ("SOFTWARE\Kestrovan\<name>", default value),
// kept aside for the test and put back when the object goes.
class SavedMachineValue {
public:
    explicit SavedMachineValue(const char* name);
    ~SavedMachineValue();
    SavedMachineValue(const SavedMachineValue&) = delete;
    SavedMachineValue& operator=(const SavedMachineValue&) = delete;
    // The value as it is now; false when there is none.
    bool Read(std::string& value) const;

private:
    void Delete();
    std::string m_key;
    bool m_had = false;
    std::string m_value;
};
