/*
 * Unpacks a ZIP archive into real files through Win32 handles and checks how entry names become
 * paths. Each name is split into parts, folders are made for all but the last part, and the
 * entry's data and time go to a file opened at the joined path. The tests work in folders under
 * the current directory and leave them there.
 */
#include "common/zip/zip_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/handles/unique_handle.h"
#include "common/zip/bare_name.h"
#include "tests/common/zip_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string FreshFolder(const char* name) {
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    // The process id keeps programs that run at the same time apart.
    const std::string folder = std::string(cwd) + "\\" + name + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// A file that cannot be opened gives the same empty result as an empty file, so a match with
// non-empty data also proves that the file is there.
Bytes ReadAll(const std::string& path) {
    Bytes out;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    uint8_t buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.insert(out.end(), buf, buf + n);
    CloseHandle(h);
    return out;
}

TEST(ZipFiles, UnpacksThroughTheHandleItWasOpenedWith) {
    const std::string folder = FreshFolder("zipfiles");
    const Bytes a = NoiseBytes(150000, 5), b(3000, 'b');
    // The second name tries to climb out of the folder; the check at the end looks for it as b.txt
    // directly inside.
    const Bytes zip = BuildZip({{"sub\\deeper\\a.bin", a}, {"..\\b.txt", b}});
    const std::string zipPath = folder + "\\p.zip";
    {
        HANDLE h = CreateFileA(zipPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD n = 0;
        WriteFile(h, zip.data(), static_cast<DWORD>(zip.size()), &n, nullptr);
        CloseHandle(h);
    }
    // Opened without sharing: no second open of the archive by name could work.
    HANDLE archive = CreateFileA(zipPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(archive, INVALID_HANDLE_VALUE);
    HandleZipSource source(archive);
    EXPECT_EQ(source.Size(), zip.size());
    ZipReader reader;
    ASSERT_TRUE(reader.Open(source));
    ZipEntry e;
    int entries = 0;
    for (ZipStep step = reader.First(&e); step == ZipStep::Entry; step = reader.Next(&e), ++entries) {
        std::vector<std::string> parts;
        ASSERT_TRUE(SplitRelativePath(e.name, &parts));
        // The last part is the file itself: sub, deeper, a.bin makes two folders, and a name of
        // one part makes none.
        ASSERT_TRUE(CreateFoldersUnder(folder, parts, parts.size() - 1));
        const std::string path = JoinUnderFolder(folder, parts);
        HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(out, INVALID_HANDLE_VALUE) << path;
        HandleZipSink sink(out);
        EXPECT_EQ(reader.Extract(sink), ZipExtract::Ok);
        // Set after the data is written, because a later write would move the last write time
        // again.
        EXPECT_TRUE(ApplyZipEntryTime(out, e));
        CloseHandle(out);
    }
    reader.Close();
    CloseHandle(archive);
    EXPECT_EQ(entries, 2);
    EXPECT_TRUE(ReadAll(folder + "\\sub\\deeper\\a.bin") == a);
    EXPECT_TRUE(ReadAll(folder + "\\b.txt") == b);

    // The entry's MS-DOS time (local) is the file's last write time.
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExA((folder + "\\b.txt").c_str(), GetFileExInfoStandard, &data));
    FILETIME local = {};
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    WORD date = 0, time = 0;
    FileTimeToDosDateTime(&local, &date, &time);
    // The date is the high half: 0x5A8E is 45 years after 1980, month 4, day 14. The low half
    // 0x6C21 is 13:33 and one unit of two seconds.
    EXPECT_EQ((static_cast<uint32_t>(date) << 16) | time, 0x5A8E6C21u);
}

TEST(ZipFiles, FoldersAreNotMadeOverFiles) {
    const std::string folder = FreshFolder("zipfolders");
    HANDLE h = CreateFileA((folder + "\\taken").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // Only the first part is to become a folder here, and a file already holds that name.
    EXPECT_FALSE(CreateFoldersUnder(folder, {"taken", "x"}, 1));
    EXPECT_TRUE(CreateFoldersUnder(folder, {"new", "deeper", "x"}, 2));
    EXPECT_NE(GetFileAttributesA((folder + "\\new\\deeper").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // A root that ends in a backslash gets no second one.
    EXPECT_EQ(JoinUnderFolder("C:\\", {"a", "b"}), "C:\\a\\b");
    EXPECT_EQ(JoinUnderFolder("C:\\d", {"a"}), "C:\\d\\a");
}

} // namespace
