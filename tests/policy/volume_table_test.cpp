// Matching DOS paths against the volume table and back, with folder mount points the test
// platform cannot make.
#include <gtest/gtest.h>

#include "settings/paths/volume_table.h"

namespace {

std::vector<VolumeRecord> Table() {
    return {
        {L"\\Device\\HarddiskVolume2", {L"C:\\"}},
        {L"\\Device\\HarddiskVolume3", {L"D:\\"}},
        {L"\\Device\\HarddiskVolume4", {L"D:\\Mount\\Data"}},
        {L"\\Device\\HarddiskVolume10", {L"E:\\", L"C:\\Mount"}},
        {L"\\Device\\HarddiskVolume1", {L"F:\\"}},
    };
}

} // namespace

TEST(VolumeTable, DosPathsConvertThroughTheLongestMountPathAtAComponentBoundary) {
    struct Case {
        const wchar_t* dos;
        const wchar_t* device; // nullptr: no device form
    } cases[] = {
        {L"C:\\", L"\\Device\\HarddiskVolume2"},
        {L"c:\\data\\file.txt", L"\\Device\\HarddiskVolume2\\data\\file.txt"},
        {L"D:\\Mount\\Data\\x.txt", L"\\Device\\HarddiskVolume4\\x.txt"},
        {L"d:\\mount\\data", L"\\Device\\HarddiskVolume4"},
        {L"D:\\Mount\\Other", L"\\Device\\HarddiskVolume3\\Mount\\Other"},
        // A folder that merely begins like a mount point is not below it.
        {L"D:\\Mount\\DataX\\y", L"\\Device\\HarddiskVolume3\\Mount\\DataX\\y"},
        {L"C:\\Mounted\\a.txt", L"\\Device\\HarddiskVolume2\\Mounted\\a.txt"},
        {L"C:\\Mount\\a.txt", L"\\Device\\HarddiskVolume10\\a.txt"},
        // A mount path elsewhere inside the path does not count.
        {L"X:\\C:\\data", nullptr},
        {L"G:\\share\\file.txt", nullptr},
        {L"\\\\server\\share\\file.txt", nullptr},
        {L"", nullptr},
    };
    for (const Case& c : cases) {
        // The starting text shows that a path without a device form leaves the output as it was.
        std::wstring device = L"untouched";
        const bool converted = DosToDevicePath(Table(), c.dos, device);
        EXPECT_EQ(converted, c.device != nullptr) << std::string(c.dos, c.dos + wcslen(c.dos));
        EXPECT_EQ(device, c.device ? c.device : L"untouched");
    }
}

// A later mount path of the same length must not displace the one already found, so the order of
// the table decides.
TEST(VolumeTable, TheFirstOfEquallyLongMountPathsWins) {
    const std::vector<VolumeRecord> twice = {{L"\\Device\\A", {L"C:\\"}}, {L"\\Device\\B", {L"C:\\"}}};
    std::wstring device;
    ASSERT_TRUE(DosToDevicePath(twice, L"C:\\x", device));
    EXPECT_EQ(device, L"\\Device\\A\\x");
}

// The call reports success although the text is empty, so a caller cannot take true to mean that
// there is a path. The "x" set beforehand proves that the output was really replaced.
TEST(VolumeTable, AVeryLongDeviceNameGivesTheEmptyTextForItsMountPath) {
    const std::vector<VolumeRecord> table = {{std::wstring(1024, L'd'), {L"C:\\"}}};
    std::wstring device = L"x";
    EXPECT_TRUE(DosToDevicePath(table, L"C:\\", device));
    EXPECT_EQ(device, L"");
}

TEST(VolumeTable, DevicePathsGiveEveryMountPathOfTheirVolumeInSetOrder) {
    std::vector<std::wstring> dos;
    ASSERT_TRUE(DeviceToDosPaths(Table(), L"\\Device\\HarddiskVolume2\\data\\file.txt", dos));
    EXPECT_EQ(dos, (std::vector<std::wstring>{L"C:\\data\\file.txt"}));

    dos.clear();
    ASSERT_TRUE(DeviceToDosPaths(Table(), L"\\device\\harddiskvolume10\\a\\b", dos));
    EXPECT_EQ(dos, (std::vector<std::wstring>{L"C:\\Mount\\a\\b", L"E:\\a\\b"}));

    // Volume 1 must not claim the paths of volume 10 (it enumerates last here, and would add an
    // unconverted device path).
    dos.clear();
    ASSERT_TRUE(DeviceToDosPaths(Table(), L"\\Device\\HarddiskVolume1\\z", dos));
    EXPECT_EQ(dos, (std::vector<std::wstring>{L"F:\\z"}));

    dos.clear();
    // A bare device name has no rest to append and gives the mount path itself, without a trailing
    // backslash.
    ASSERT_TRUE(DeviceToDosPaths(Table(), L"\\Device\\HarddiskVolume4", dos));
    EXPECT_EQ(dos, (std::vector<std::wstring>{L"D:\\Mount\\Data"}));

    dos.clear();
    EXPECT_FALSE(DeviceToDosPaths(Table(), L"\\Device\\Mup\\server\\share", dos));
    EXPECT_FALSE(DeviceToDosPaths(Table(), L"C:\\data", dos));
    EXPECT_TRUE(dos.empty());
}

// A drive root keeps its backslash because "C:" alone means the current directory on that drive.
// For the long names the border lies between 259 and 260 characters, the terminating backslash
// included.
TEST(VolumeTable, MountPathNamesLoseTheirBackslashExceptDriveRootsAndOverlongNames) {
    std::set<std::wstring> mounts;
    InsertMountPath(mounts, L"C:\\");
    InsertMountPath(mounts, L"D:\\Mount\\Data\\");
    // 3 + 255 + 1 makes 259, and the stored name is cut to 258. One more x gives 260, and that
    // name is stored with its backslash.
    const std::wstring at259 = L"E:\\" + std::wstring(255, L'x') + L"\\";
    const std::wstring at260 = L"F:\\" + std::wstring(256, L'x') + L"\\";
    ASSERT_EQ(at259.size(), 259u);
    ASSERT_EQ(at260.size(), 260u);
    InsertMountPath(mounts, at259.c_str());
    InsertMountPath(mounts, at260.c_str());
    EXPECT_EQ(mounts, (std::set<std::wstring>{L"C:\\", L"D:\\Mount\\Data", at259.substr(0, 258), at260}));
}
