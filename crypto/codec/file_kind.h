#pragma once

#include <string>

// Container kinds by extension.
enum FileKind : int {
    kFileKindOther = 1,
    kFileKindShareable = 2,  // ".xnk": shareable containers and self-extractor payloads
    kFileKindContainer = 3,  // ".wlk"
};

// The kind of a path by its extension. Lower-cases the caller's string in place (callers that
// must keep their spelling pass a copy). Only an extension of exactly four characters counts.
int GetFileKind(std::string& path);
