// The file-system helpers on real files: time stamps of the suite's own programs, folder-tree
// removal, the text helpers.
#include "policy_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <set>

#include "common/handles/unique_handle.h"
#include "settings/paths/file_path_utils.h"
#include "settings/paths/work_folder.h"
#include "tests/settings/regdb_fixture.h"

namespace {



// The stamp starts at 0, so a file that yields none reads as 0 here, whether the call writes a
// zero or leaves the argument untouched.
uint32_t Stamp(const std::string& path) {
    SYSTEMTIME written = {};
    uint32_t stamp = 0;
    CFilePathUtils::ReadPeTimeStamp(path.c_str(), &written, &stamp);
    return stamp;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

} // namespace

TEST(FileHelpers, StartsWithNoCase) {
    // The prefix is the first argument. An empty prefix matches, a prefix longer than the text
    // does not, and a match may end inside a path component: Sec is found at the start of Secret.
    struct Case {
        const wchar_t* prefix;
        const wchar_t* text;
        bool expected;
    } cases[] = {{L"abc", L"ABCD", true}, {L"abcd", L"abc", false}, {L"", L"anything", true},
                 {L"\\Device\\X\\Sec", L"\\device\\x\\Secret\\a.txt", true}, {L"ab", L"ba", false}};
    for (const Case& c : cases) EXPECT_EQ(CFilePathUtils::StartsWithNoCase(c.prefix, c.text), c.expected);
}

TEST(FileHelpers, TimeStampsComeFromExecutablesOnly) {
    const std::string program = OwnProgram();
    const std::string bytes = ReadFileBytes(program);
    // Offset 60 of the DOS header holds the position of the PE header. The time stamp lies 8 bytes
    // beyond it: 4 for the signature, then 2 each for the machine and the section count.
    const uint32_t lfanew = Le32At(bytes, 60);
    const uint32_t expected = Le32At(bytes, lfanew + 8);
    // Zero is also what a failed read gives, so with a zero stamp the comparisons below could not
    // tell success from failure.
    ASSERT_NE(expected, 0u) << "the linker wrote no time stamp";

    SYSTEMTIME written = {};
    uint32_t stamp = 0;
    CFilePathUtils::ReadPeTimeStamp(program.c_str(), &written, &stamp);
    EXPECT_EQ(stamp, expected);
    EXPECT_GE(written.wYear, 2020);
    EXPECT_EQ(Stamp(program + "\""), expected); // a path recorded with its closing quote

    const std::string folder = MakeTempFolder("pestamp");
    // Each variant starts from a fresh copy of the program, so patches do not add up. The patches
    // are plain function pointers and cannot capture, which is why the header position is handed
    // to them as an argument.
    auto variant = [&](const char* name, void (*patch)(std::string&, uint32_t)) {
        std::string copy = bytes;
        patch(copy, lfanew);
        const std::string path = folder + "\\" + name;
        WriteFileBytes(path, copy);
        return Stamp(path);
    };
    // The characteristics field sits 18 bytes into the file header, after the 4-byte signature. It
    // is little-endian, so the DLL flag 0x2000 is bit 0x20 of its second byte, and the executable
    // flag 0x0002 is in its first.
    EXPECT_EQ(variant("lib.dll", [](std::string& b, uint32_t at) { b[at + 4 + 18 + 1] |= 0x20; }), 0u); // IMAGE_FILE_DLL
    EXPECT_EQ(variant("obj.exe", [](std::string& b, uint32_t at) { b[at + 4 + 18] &= ~0x02; }), 0u);    // not executable
    // 463 is 0x1CF, stored as CF 01: one past the offset that the next case still accepts.
    EXPECT_EQ(variant("far.exe", [](std::string& b, uint32_t) { b[60] = static_cast<char>(463 & 0xFF); b[61] = 463 >> 8; }), 0u);
    EXPECT_EQ(variant("edge.exe", [](std::string& b, uint32_t at) {
        // The header moved to the last offset allowed.
        std::string head = b.substr(at, 24);
        // The 24 bytes are the signature and the 20-byte file header, copied out first because the
        // old and new places may overlap. The stamp moves along to 462 + 8 = 470, so the expected
        // value stays the same.
        b.replace(462, 24, head);
        b[60] = static_cast<char>(462 & 0xFF);
        b[61] = 462 >> 8;
    }), expected);
    EXPECT_EQ(variant("short.exe", [](std::string& b, uint32_t) { b.resize(100); }), 0u);
    EXPECT_EQ(variant("text.exe", [](std::string& b, uint32_t) { b = "MZ"; }), 0u);
    EXPECT_EQ(Stamp(folder + "\\missing.exe"), 0u);

    // The last write time comes back in UTC, as the file system keeps it.
    const std::string dated = folder + "\\dated.exe";
    WriteFileBytes(dated, bytes);
    {
        // The third field is the day of the week, which SystemTimeToFileTime ignores; 14 is the
        // day.
        const SYSTEMTIME set = {2021, 3, 0, 14, 15, 9, 26, 0};
        FILETIME time = {};
        ASSERT_TRUE(SystemTimeToFileTime(&set, &time));
        UniqueHandle file(CreateFileA(dated.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &time));
    }
    SYSTEMTIME back = {};
    uint32_t datedStamp = 0;
    CFilePathUtils::ReadPeTimeStamp(dated.c_str(), &back, &datedStamp);
    EXPECT_EQ(datedStamp, expected);
    EXPECT_EQ(back.wYear, 2021);
    EXPECT_EQ(back.wMonth, 3);
    EXPECT_EQ(back.wDay, 14);
    EXPECT_EQ(back.wHour, 15);
    EXPECT_EQ(back.wMinute, 9);
    EXPECT_EQ(back.wSecond, 26);
    RemoveTree(folder);
}

TEST(FileHelpers, RemovingATreeTakesOnlyEmptiedPlainFolders) {
    const std::string a = MakeTempFolder("tree");
    // CreateDirectory makes one level at a time, so parents come before children. The b branch
    // holds no file at all, while the file in e keeps the d branch in place.
    for (const char* sub : {"\\b", "\\b\\c", "\\d", "\\d\\e"}) ASSERT_TRUE(CreateDirectoryA((a + sub).c_str(), nullptr));
    WriteFileBytes(a + "\\d\\e\\f.txt", "kept");
    // Folders with another attribute bit are neither walked nor removed. (The platform under test
    // keeps no read-only bit on folders; such a folder is then plain and goes.)
    const struct {
        const char* name;
        DWORD attribute;
    } marked[] = {{"\\ro", FILE_ATTRIBUTE_READONLY}, {"\\hid", FILE_ATTRIBUTE_HIDDEN}, {"\\sys", FILE_ATTRIBUTE_SYSTEM}};
    std::vector<bool> kept;
    for (const auto& m : marked) {
        ASSERT_TRUE(CreateDirectoryA((a + m.name).c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((a + m.name + "\\inner").c_str(), nullptr));
        SetFileAttributesA((a + m.name).c_str(), m.attribute);
        kept.push_back((GetFileAttributesA((a + m.name).c_str()) & m.attribute) != 0);
    }
    ASSERT_TRUE(kept[1]); // at least the hidden bit must stick for this test to mean anything

    CFilePathUtils utils;
    // The result is 1 although the root itself stays, held by f.txt and by any marked folder that
    // was skipped.
    EXPECT_EQ(utils.RemoveFolderTree(a.c_str()), 1);
    EXPECT_FALSE(Exists(a + "\\b\\c"));
    EXPECT_FALSE(Exists(a + "\\b"));
    EXPECT_TRUE(Exists(a + "\\d\\e\\f.txt"));
    EXPECT_TRUE(Exists(a));
    for (size_t i = 0; i < kept.size(); ++i) {
        // An empty inner folder goes once its parent is walked, so its survival shows that the
        // marked folder was skipped.
        EXPECT_EQ(Exists(a + marked[i].name + "\\inner"), kept[i]) << marked[i].name;
        SetFileAttributesA((a + marked[i].name).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    EXPECT_EQ(utils.RemoveFolderTree(""), 0);
    EXPECT_EQ(utils.RemoveFolderTree((a + "\\d\\e\\f.txt").c_str()), 0); // a file is no tree
    RemoveTree(a);
}

TEST(FileHelpers, RemovingATreeNeverFollowsALinkOutOfIt) {
    const std::string tree = MakeTempFolder("linktree");
    const std::string outside = MakeTempFolder("linkoutside");
    // An empty plain folder is just what the removal takes, so this one would vanish if the link
    // were followed.
    ASSERT_TRUE(CreateDirectoryA((outside + "\\empty").c_str(), nullptr));
    if (!CreateSymbolicLinkA((tree + "\\link").c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) ||
        GetFileAttributesA((tree + "\\link").c_str()) == INVALID_FILE_ATTRIBUTES) {
        // Under Wine 8 the link is made but never resolves: nothing to follow.
        RemoveDirectoryA((tree + "\\link").c_str());
        DeleteFileA((tree + "\\link").c_str());
        RemoveTree(tree);
        RemoveTree(outside);
        GTEST_SKIP() << "no folder links on this platform (" << GetLastError() << ")";
    }
    CFilePathUtils utils;
    utils.RemoveFolderTree(tree.c_str());
    EXPECT_TRUE(Exists(outside + "\\empty"));
    // On a folder link RemoveDirectory takes the link and not its target, so the cleanup below
    // finds no way into the other tree.
    RemoveDirectoryA((tree + "\\link").c_str());
    RemoveTree(tree);
    RemoveTree(outside);
}

TEST(FileHelpers, ConversionsAndTheLastPathComponent) {
    // A non-null start value shows that the call itself writes the null for a null input.
    wchar_t* wide = reinterpret_cast<wchar_t*>(1);
    EXPECT_EQ(CFilePathUtils::AnsiToWide(nullptr, &wide), S_OK);
    EXPECT_EQ(wide, nullptr);
    ASSERT_EQ(CFilePathUtils::AnsiToWide("C:\\a", &wide), S_OK);
    EXPECT_STREQ(wide, L"C:\\a");
    char* ansi = nullptr;
    ASSERT_EQ(CFilePathUtils::WideToAnsi(wide, &ansi), S_OK);
    EXPECT_STREQ(ansi, "C:\\a");
    CoTaskMemFree(wide);
    CoTaskMemFree(ansi);

    // A component is reported only behind a backslash that is not the first character; a trailing
    // backslash gives an empty string, not null. The last path has 3 + 1,021 = 1,024 characters,
    // one too many.
    struct Case {
        std::string path;
        const char* last; // nullptr: none
    } cases[] = {{"C:\\a\\b.exe", "b.exe"}, {"b.exe", nullptr}, {"\\x", nullptr}, {"C:\\dir\\", ""},
                 {"C:\\" + std::string(1021, 'x'), nullptr}};
    for (const Case& c : cases) {
        char* last = nullptr;
        CFilePathUtils::GetLastPathComponent(c.path.c_str(), &last);
        if (c.last == nullptr) {
            EXPECT_EQ(last, nullptr) << c.path;
        } else {
            ASSERT_NE(last, nullptr) << c.path;
            EXPECT_STREQ(last, c.last);
        }
        // The caller owns the result. CoTaskMemFree accepts null, so the cases without a component
        // need no branch.
        CoTaskMemFree(last);
    }
    const std::string longest = "C:\\a\\" + std::string(1018, 'x'); // 1,023 units: still accepted
    char* last = nullptr;
    CFilePathUtils::GetLastPathComponent(longest.c_str(), &last);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::string(last), std::string(1018, 'x'));
    CoTaskMemFree(last);
    EXPECT_EQ(CFilePathUtils::CountCharDbcs(nullptr, '\\'), 0);
    EXPECT_EQ(CFilePathUtils::CountCharDbcs("C:\\a\\b", '\\'), 2);
    const std::string beyond = std::string(519, 'x') + "\\\\";
    EXPECT_EQ(CFilePathUtils::CountCharDbcs(beyond.c_str(), '\\'), 1); // only the first 520 bytes count
}

TEST(FileHelpers, EachOpenGetsAWorkSubfolderOfItsOwn) {
    const std::string work = GetWorkFolder();
    EXPECT_EQ(work.substr(work.size() - 9), "\\Chromlet");
    std::set<std::string> made;
    for (int i = 0; i < 20; ++i) {
        const std::string sub = MakeTempWorkSubfolder();
        // Five more characters: the separator and four letters.
        ASSERT_EQ(sub.size(), work.size() + 5);
        EXPECT_EQ(sub.compare(0, work.size() + 1, work + "\\"), 0);
        for (char c : sub.substr(work.size() + 1)) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c)));
        EXPECT_TRUE(made.insert(sub).second) << "two opens share " << sub;
    }
    for (const std::string& sub : made) RemoveDirectoryA(sub.c_str());
}
