#pragma once

#include <string>

// The reg.db table selfextractor: the folder and the name of the next self-extractor build.
// Zelmor writes it for the Explorer road, the drop workers for theirs. Each call opens and
// closes a connection of its own; any thread.

// Creates the table with its placeholder row ('path here', 'name here') when it is missing.
// True when the table exists afterwards; a failed look at the schema is false (nothing made).
bool EnsureSelfExtractorTable();
// Store the folder or the name (ANSI) of the next self-extractor in every row; true when the
// statement ran to its end.
bool SetSelfExtractorPath(const std::string& path);
bool SetSelfExtractorName(const std::string& name);
// The folder and name of the last row the table returns (ANSI); false without a row or on a
// database failure.
bool ReadSelfExtractorTarget(std::string& folder, std::string& name);
// The collection ZIP file of a build: folder + "\" + name + ".qpz". The name is reduced to a bare
// file name first (the table is the user's to write), so the file stays in the folder; empty
// when the name reduces to nothing usable.
std::string SelfExtractorZipPath(const std::string& folder, const std::string& name);
