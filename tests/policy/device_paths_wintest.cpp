// Device paths on the platform's own volumes, and through an injected table with the folder
// mount points the platform cannot make.
#include "area_decoder.h"
#include "policy_fixture.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include "settings/paths/file_path_utils.h"
#include "settings/paths/no_case.h"
#include "tests/settings/regdb_fixture.h"

namespace {

// Takes the drive without a backslash, as QueryDosDeviceW requires. The call can return several
// strings one after another; building the result from the buffer stops at the first NUL and so
// keeps the current mapping. Empty on failure.
std::wstring DeviceOfDrive(const wchar_t* drive) {
    wchar_t device[260] = {};
    return QueryDosDeviceW(drive, device, 260) ? std::wstring(device) : std::wstring();
}


std::vector<uint8_t> Bytes(const RecordList& list) { return std::vector<uint8_t>(list.Data(), list.Data() + list.Size()); }

// Stands in for the system's volume list. One volume is mounted in a folder of another's drive,
// and one has two mount paths, so both the choice of the mount and the order of the results can be
// tested.
bool MountedTable(std::vector<VolumeRecord>& volumes) {
    volumes = {{L"\\Device\\HarddiskVolume3", {L"D:\\"}}, {L"\\Device\\HarddiskVolume4", {L"D:\\Mount\\Data"}},
               {L"\\Device\\HarddiskVolume5", {L"E:\\", L"C:\\Mount"}}};
    return true;
}

// Swaps the volume enumerator for the lifetime of the object. The destructor puts the earlier one
// back, also when an assertion leaves the test early, so the tests that follow see the real
// volumes.
class InjectedVolumes {
public:
    InjectedVolumes() : previous_(SetVolumeEnumerator(&MountedTable)) {}
    ~InjectedVolumes() { SetVolumeEnumerator(previous_); }

private:
    VolumeEnumerator previous_;
};

} // namespace

TEST(DevicePaths, DriveRootsOfThePlatformConvertBothWays) {
    const std::wstring c = DeviceOfDrive(L"C:");
    ASSERT_FALSE(c.empty());
    std::vector<VolumeRecord> volumes;
    ASSERT_TRUE(CFilePathUtils::EnumVolumes(volumes));
    bool listed = false;
    // The same drive is looked up in two independent ways, and the enumerated volume must carry
    // the device name that QueryDosDeviceW gives.
    for (const VolumeRecord& v : volumes) listed = listed || (v.deviceName == c && v.mountPaths.count(L"C:\\") == 1);
    EXPECT_TRUE(listed);

    std::wstring device;
    ASSERT_TRUE(CFilePathUtils::DosPathToDevicePath(L"C:\\", device));
    // A drive root turns into the bare device name, without the trailing backslash.
    EXPECT_EQ(device, c);
    // The drive letter may be lower case; the rest of the path is carried over as written.
    ASSERT_TRUE(CFilePathUtils::DosPathToDevicePath(L"c:\\data\\file.txt", device));
    EXPECT_EQ(device, c + L"\\data\\file.txt");

    std::vector<std::wstring> dos;
    ASSERT_TRUE(CFilePathUtils::DevicePathToDosPaths((c + L"\\data\\file.txt").c_str(), dos));
    // One device path can have several DOS forms, one per mount path of its volume, hence the
    // list.
    EXPECT_EQ(dos.front(), L"C:\\data\\file.txt");

    // A buffer too small for the result is left as it was.
    wchar_t small[8] = L"keep";
    // The device name alone is longer than the 8 units of this buffer.
    EXPECT_FALSE(CFilePathUtils::DosPathToDevicePath(L"C:\\data", small, 8));
    EXPECT_STREQ(small, L"keep");
    wchar_t fits[64] = {};
    EXPECT_TRUE(CFilePathUtils::DosPathToDevicePath(L"C:\\data", fits, 64));
    EXPECT_EQ(fits, c + L"\\data");
}

TEST(DevicePaths, PathsWithoutADeviceFormAreRefused) {
    // A drive letter that no volume has, a network path, and a relative one.
    const DWORD drives = GetLogicalDrives();
    wchar_t unmapped[] = L"?:\\share\\file.txt";
    // Bit 0 of the mask is A, so Y is bit 24. The search runs down from Y to E and takes the first
    // letter not in use.
    for (wchar_t letter = L'Y'; letter > L'D'; --letter) {
        if ((drives & (1u << (letter - L'A'))) == 0) {
            unmapped[0] = letter;
            break;
        }
    }
    ASSERT_NE(unmapped[0], L'?');
    for (const wchar_t* path : {static_cast<const wchar_t*>(unmapped), L"\\\\localhost\\share\\file.txt", L"data\\file.txt"}) {
        std::wstring device = L"untouched";
        EXPECT_FALSE(CFilePathUtils::DosPathToDevicePath(path, device)) << path[0];
        RecordList list;
        EXPECT_FALSE(CFilePathUtils::AppendLongPathRecord(30, list, path));
        // A refused path must leave the list empty, since a partly written record would make the
        // bytes after it unreadable.
        EXPECT_EQ(list.Size(), 0u);
    }
}

TEST(DevicePaths, FolderMountPointsOfAnInjectedTable) {
    InjectedVolumes table;
    std::wstring device;
    ASSERT_TRUE(CFilePathUtils::DosPathToDevicePath(L"D:\\Mount\\Data\\x.txt", device));
    EXPECT_EQ(device, L"\\Device\\HarddiskVolume4\\x.txt");
    // This path shares just D:\Mount with the folder mount, so it belongs to the drive root's
    // volume 3.
    ASSERT_TRUE(CFilePathUtils::DosPathToDevicePath(L"D:\\Mount\\Other", device));
    EXPECT_EQ(device, L"\\Device\\HarddiskVolume3\\Mount\\Other");

    DriverLogRecord report;
    report.SetProcessPath(L"\\Device\\HarddiskVolume5\\bin\\tool.exe");
    // A null path is accepted and gives an empty field.
    report.SetFilePath(nullptr);
    report.SetRemoteAddress(L"192.0.2.7:443");
    EXPECT_EQ(report.processPath, "C:\\Mount\\bin\\tool.exe"); // the folder mount comes first in set order
    EXPECT_EQ(report.processName, "tool.exe");
    EXPECT_EQ(report.filePath, "");
    EXPECT_EQ(report.remoteAddress, "192.0.2.7:443");
    report.SetFilePath(L"\\Device\\HarddiskVolume9\\x");
    EXPECT_EQ(report.filePath, ""); // no volume: the fields keep their values
}

TEST(DevicePaths, UserPathRecordsOfAMissingFolderCarryTheLongFormThenTheKeyAlone) {
    AsUser bob("Bob");
    const std::string folder = MakeTempFolder("devpaths") + "\\gone";
    RecordList list;
    // The call reports failure because the folder has no short form, yet both records are in the
    // list.
    EXPECT_FALSE(CFilePathUtils::AppendUserPathRecords(30, 31, 32, list, CFilePathUtils::WideOf(folder).c_str()));
    const std::vector<DecodedRecord> records = DecodeBlock(Bytes(list));
    ASSERT_EQ(records.size(), 2u);
    const std::vector<DecodedRecord> first = records[0].Children();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].type, 31u);
    // The key belongs to the user set at the start of the test, which is why the expected bytes
    // can be a constant.
    EXPECT_EQ(first[0].value, KeyBytes(kBobKeyHex));
    EXPECT_EQ(first[1].type, 32u);
    std::wstring device;
    ASSERT_TRUE(CFilePathUtils::DosPathToDevicePath(CFilePathUtils::WideOf(folder), device));
    EXPECT_EQ(first[1].Text(), std::u16string(device.begin(), device.end()));
    // The second record carries the owner and no path: 4 bytes of outer head, 4 of inner head and
    // the 82-byte key make 90.
    EXPECT_EQ(records[1].value.size() + 4, 90u);
    EXPECT_EQ(records[1].Children().size(), 1u);
    // Cuts the five characters of "\gone" to remove the temporary folder above it.
    RemoveTree(folder.substr(0, folder.size() - 5));
}

TEST(DevicePaths, AShortFormOfTheSameLengthNeedsNoSecondRecord) {
    // A folder whose every component is an 8.3 name, and one with a long name.
    char unique[16];
    // One letter and seven hexadecimal digits fill the eight characters of a short name. The mask
    // keeps the process id within seven digits, and the id keeps parallel runs apart.
    std::snprintf(unique, sizeof unique, "C:\\p%07lx", GetCurrentProcessId() & 0xFFFFFFF);
    const std::string base = unique;
    ASSERT_TRUE(CreateDirectoryA(base.c_str(), nullptr));
    const std::string plain = base + "\\abc";
    const std::string longName = base + "\\A folder with a long name";
    ASSERT_TRUE(CreateDirectoryA(plain.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(longName.c_str(), nullptr));

    RecordList one;
    EXPECT_TRUE(CFilePathUtils::AppendPathRecords(7, one, CFilePathUtils::WideOf(plain).c_str()));
    // The short form would be as long as the long one, so a single record is enough.
    EXPECT_EQ(DecodeBlock(Bytes(one)).size(), 1u);

    RecordList two;
    EXPECT_TRUE(CFilePathUtils::AppendPathRecords(7, two, CFilePathUtils::WideOf(longName).c_str()));
    const std::vector<DecodedRecord> records = DecodeBlock(Bytes(two));
    ASSERT_EQ(records.size(), 2u);
    // The long form comes first and the short one after it.
    EXPECT_LT(records[1].Text().size(), records[0].Text().size());
    // The short record names the same folder through the short forms of the mount paths.
    wchar_t shortPath[MAX_PATH] = {};
    ASSERT_NE(GetShortPathNameW(CFilePathUtils::WideOf(longName).c_str(), shortPath, MAX_PATH), 0u);
    std::wstring device;
    ASSERT_TRUE(CFilePathUtils::ShortDosPathToDevicePath(shortPath, device));
    // The expected text is worked out apart from the record builder, from the short path that
    // Windows itself reports.
    EXPECT_EQ(records[1].Text(), std::u16string(device.begin(), device.end()));
    RemoveTree(base);
}

TEST(DevicePaths, CaseIsIgnoredBeyondAscii) {
    // The two letters are U+00C9 and U+00E9; folding just A to Z would leave them different.
    EXPECT_TRUE(EqualsNoCase(L"C:\\USERS\\\u00C9MILE", L"c:\\users\\\u00E9mile"));
    // The prefix is the first argument and the whole path the second.
    EXPECT_TRUE(::StartsWithNoCase(L"c:\\\u00E9", L"C:\\\u00C9mile\\Docs"));
    EXPECT_FALSE(EqualsNoCase(L"C:\\a", L"C:\\b"));
}
