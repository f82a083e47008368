#pragma once

#include <set>
#include <string>

// The settings entries bound to a logon: entry names that are a plain name followed by "SID"
// and a session identity ("hs2SID00001A2B"), in any section.

// Deletes, in one transaction, every entry whose name is one of the prefixes followed by "SID"
// and anything (the database's LIKE: ASCII letter case ignored), with its value, whatever tag and
// section it has. 1 on success (also for no prefixes), 0 on any failure, which leaves reg.db
// unchanged.
int DeleteSessionBoundEntries(const std::set<std::string>& prefixes);
