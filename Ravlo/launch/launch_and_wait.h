#pragma once

#include <windows.h>

#include <string>

// The companion programs live in the agent's own folder.
constexpr wchar_t kQuenstorProgram[] = L"quenstor.exe";
constexpr wchar_t kNalboProgram[] = L"nalbo.exe";

// The folder of the running program: its full path cut at the last backslash.
std::wstring ProgramFolder();
// `folder` + "\" + `program`.
std::wstring CompanionPath(const std::wstring& folder, const wchar_t* program);

// Writes trace text to standard output in the ANSI code page; safe from any thread.
void WriteTrace(const std::wstring& text);

// Starts `path` under the agent's own account with `commandLine` (or none) as its whole command
// line, and waits until it ends or the stop signal is set. A program that cannot be started is
// reported on standard output; the caller goes on as after a finished run.
void LaunchAndWait(const wchar_t* commandLine, const std::wstring& path, HANDLE stop);
