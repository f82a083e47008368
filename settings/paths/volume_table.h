#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The system's volumes and the DOS paths they are mounted on, and the conversions between DOS
// paths (C:\Data\file.txt) and the device paths the filter side uses
// (\Device\HarddiskVolume2\Data\file.txt). The table comes from the system on every conversion;
// these functions only match against it.

struct VolumeRecord {
    std::wstring deviceName;          // no trailing backslash
    std::set<std::wstring> mountPaths; // C:\ keeps its backslash, D:\Mount\Data has none
};

struct MountPointMatch {
    std::wstring mountPath;
    std::wstring deviceName;
    int32_t key = 0; // the mount path's length in UTF-16 units
    bool operator<(const MountPointMatch& other) const { return key < other.key; }
};

// The longest path a mount point name is measured to (the system's MAX_PATH).
inline constexpr size_t kMountPathMeasure = 260;
// A device name this long or longer converts to the empty text.
inline constexpr size_t kDeviceNameLimit = 1024;

// Adds one name of the system's list of a volume's path names: a drive root (shorter than 4
// units) and a name of 260 units or more stay as they are; any other loses its trailing
// backslash.
void InsertMountPath(std::set<std::wstring>& mountPaths, const wchar_t* name);

// DOS path to device path through the longest mount path that begins the DOS path at a component
// boundary (the first one found among equally long ones). False when no mount path matches.
bool DosToDevicePath(const std::vector<VolumeRecord>& volumes, const std::wstring& dosPath,
                     std::wstring& devicePath);

// Device path to the DOS paths of every mount path of the volume whose device name begins the
// device path at a component boundary, in table order. False when there is none.
bool DeviceToDosPaths(const std::vector<VolumeRecord>& volumes, const std::wstring& devicePath,
                      std::vector<std::wstring>& dosPaths);
