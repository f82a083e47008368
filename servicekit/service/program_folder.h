#pragma once

#include <string>

// A program that lies beside the running one: the full path of this process's program file cut
// after its last backslash, followed by `fileName`. Empty when the program's path cannot be read.
std::wstring ProgramBesideModule(const wchar_t* fileName);
