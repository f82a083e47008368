#pragma once

// Identifiers under which the shell extension is registered; the installer, the tests and the
// module agree on them.
#define ZELMOR_CLSID_TEXT "{59EACBD4-89DB-4BED-9C3E-1CA604EDD1C1}"
#define ZELMOR_APPID_TEXT "{D9E1E55D-3C19-446A-8394-F58CBE30D33B}"
#define ZELMOR_LIBID_TEXT "{949EBCCA-FB9F-4571-8D8F-F8C980F5659E}"
#define ZELMOR_IID_TEXT "{BF7572B6-032D-4ED9-BA87-D5BC3A81F9E0}"

#ifdef __cplusplus
#include <guiddef.h>

inline constexpr GUID kClsidZelmorMenu = {
    0x59EACBD4, 0x89DB, 0x4BED, {0x9C, 0x3E, 0x1C, 0xA6, 0x04, 0xED, 0xD1, 0xC1}};
inline constexpr GUID kLibidZelmor = {
    0x949EBCCA, 0xFB9F, 0x4571, {0x8D, 0x8F, 0xF8, 0xC9, 0x80, 0xF5, 0x65, 0x9E}};
inline constexpr unsigned short kZelmorLibMajor = 1;
inline constexpr unsigned short kZelmorLibMinor = 0;
#endif
