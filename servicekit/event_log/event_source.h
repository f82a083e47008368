#pragma once

#include <windows.h>

#include <string>

// The service's event-log source: registered under the Application log at install, removed with
// the service, and written through with one insertion string per record.

// Registers `source` with `messageFile` (the program) as its message file; 0 or the error code.
DWORD RegisterEventSourceKey(const std::string& source, const std::string& messageFile);
void RemoveEventSourceKey(const std::string& source);
// Writes one record; failures are dropped (nothing else could report them).
void WriteEventLog(const std::string& source, WORD type, DWORD id, const std::string& insertion);
