#include "crypto/codec/file_kind.h"

#include <cstring>

#include "settings/text/text_convert.h"

namespace {

// Paths are examined in a copy of this many characters at most.
constexpr size_t kMaxExaminedPath = 519;

}  // namespace

int GetFileKind(std::string& path) {
    LowerAnsiInPlace(path);
    char copy[kMaxExaminedPath + 1];
    CopyAnsiCut(path, copy, sizeof copy);

    const char* dot = FindLastCharDbcs(copy, '.');
    if (dot == nullptr || std::strlen(dot) != 4) return kFileKindOther;
    if (std::strcmp(dot, ".xnk") == 0) return kFileKindShareable;
    if (std::strcmp(dot, ".wlk") == 0) return kFileKindContainer;
    return kFileKindOther;
}
