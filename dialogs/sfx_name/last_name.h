#pragma once

#include <string>

// The name stored last for a self-extractor: the last row's name of table selfextractor, in the
// ANSI code page; `name` is set only when that name is not empty. False when reg.db cannot be
// read. Both self-extractor name dialogs (the program's and the shell extension's) offer it.
bool LoadLastSelfExtractorName(std::string& name);
