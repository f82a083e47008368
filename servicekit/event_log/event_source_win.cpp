/*
 * Manages the service's key below the Application log in the registry and writes records under
 * that source name. Creating and deleting the key change HKEY_LOCAL_MACHINE, which normally takes
 * administrator rights. Writing opens and closes its own log handle for each record, so no state
 * is kept between calls.
 */
#include "servicekit/event_log/event_source.h"

#include "common/handles/unique_handle.h"

namespace {
const std::string kApplicationLog = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
} // namespace

DWORD RegisterEventSourceKey(const std::string& source, const std::string& messageFile) {
    UniqueRegKey key;
    LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, (kApplicationLog + source).c_str(), 0, nullptr, 0,
                                     KEY_SET_VALUE, nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    // The size counts the terminating null, as the registry expects for string data.
    status = RegSetValueExA(key.get(), "EventMessageFile", 0, REG_EXPAND_SZ,
                            reinterpret_cast<const BYTE*>(messageFile.c_str()), static_cast<DWORD>(messageFile.size() + 1));
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExA(key.get(), "TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                                sizeof types);
    }
    return static_cast<DWORD>(status);
}

void RemoveEventSourceKey(const std::string& source) {
    // The result is dropped, so a key that is already gone doesn't matter to the caller.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (kApplicationLog + source).c_str());
}

void WriteEventLog(const std::string& source, WORD type, DWORD id, const std::string& insertion) {
    HANDLE log = RegisterEventSourceA(nullptr, source.c_str());
    if (log == nullptr) return;
    const char* strings[] = {insertion.c_str()};
    ReportEventA(log, type, 0, id, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(log);
}
