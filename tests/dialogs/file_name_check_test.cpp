/*
 * Table-driven checks of the two helpers behind a typed file name: the test for forbidden
 * characters and the cut of an .exe extension. The validity check takes its lead-byte test as a
 * function pointer, so the same bytes can be tried under a double-byte and a single-byte reading.
 */
#include "dialogs/sfx_name/file_name_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 0x95 falls in the first range, so the 0x5C after it counts as a second byte and not as a
// backslash.
bool ShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool NoLead(unsigned char) { return false; }

TEST(FileNameCheck, ForbiddenCharactersOutsideDoubleByteCharacters) {
    struct Case {
        std::string name;
        bool (*lead)(unsigned char);
        bool valid;
    };
    const Case cases[] = {
        {"", NoLead, true},
        {"Holiday 2024", NoLead, true},
        {"a\"b", NoLead, false}, {"a*b", NoLead, false}, {"a/b", NoLead, false}, {"a:b", NoLead, false},
        {"a<b", NoLead, false},  {"a>b", NoLead, false}, {"a?b", NoLead, false}, {"a\\b", NoLead, false},
        {"a|b", NoLead, false},  {":", NoLead, false},
        // Reserved device names and lengths are not this check's concern.
        {"CON", NoLead, true},   {"nul.txt", NoLead, true}, {"COM1", NoLead, true},
        {std::string(300, 'n'), NoLead, true},
        // 0x95 0x5C and 0x83 0x7C are Shift-JIS characters whose second byte is "\" or "|".
        {"\x95\x5C\x8E\xA6", ShiftJisLead, true},
        {"\x83\x7C", ShiftJisLead, true},
        {"\x95\x5C\x8E\xA6", NoLead, false},
        {"\x95\x5C:", ShiftJisLead, false},
        {"a\x95", ShiftJisLead, true}, // a lead byte at the end
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidFileName(c.name.c_str(), c.lead), c.valid) << c.name;
}

TEST(FileNameCheck, TypedExeExtensionsAreCut) {
    // "name.exec" loses its whole extension though only its first three letters match, while
    // "a.exe.txt" stays whole because its last extension is another.
    const std::pair<std::string, std::string> cases[] = {
        {"report.exe", "report"}, {"report.EXE", "report"}, {"report.Exe", "report"},
        {"report.ex", "report.ex"}, {"report.txt", "report.txt"}, {"name.exec", "name"},
        {"a.b.exe", "a.b"}, {".exe", ""}, {"EXEcutable", "EXEcutable"}, {"", ""}, {"a.exe.txt", "a.exe.txt"},
    };
    for (const auto& [typed, kept] : cases) {
        // The cut edits its argument in place, so it works on a copy of the const case.
        std::string name = typed;
        CutExeExtension(name);
        EXPECT_EQ(name, kept) << typed;
    }
}

} // namespace
