/*
 * Matches paths against a given volume table and rewrites them between DOS and device form,
 * keeping no state of its own. InsertMountPath prepares mount names so that the boundary test and
 * the joining of backslashes work for drive roots and folder mounts alike. DosToDevicePath picks
 * one best mount, while DeviceToDosPaths gathers every match.
 */
#include "settings/paths/volume_table.h"

#include <algorithm>

#include "settings/paths/no_case.h"

namespace {

// `prefix` begins `text` and ends where a path component ends: at the end of the text, at a
// backslash of the text, or with a backslash of its own (a drive root).
bool BeginsAtBoundary(const std::wstring& prefix, const std::wstring& text) {
    if (prefix.empty() || !StartsWithNoCase(prefix, text)) return false;
    // D:\Data begins D:\Data\f.txt but not D:\Database. The index is valid because a text that has
    // the prefix and a different length must be longer.
    return text.size() == prefix.size() || prefix.back() == L'\\' || text[prefix.size()] == L'\\';
}

} // namespace

void InsertMountPath(std::set<std::wstring>& mountPaths, const wchar_t* name) {
    std::wstring path(name);
    if (path.size() >= 4 && path.size() < kMountPathMeasure && path.back() == L'\\') path.pop_back();
    mountPaths.insert(path);
}

bool DosToDevicePath(const std::vector<VolumeRecord>& volumes, const std::wstring& dosPath,
                     std::wstring& devicePath) {
    std::vector<MountPointMatch> matches;
    for (const VolumeRecord& volume : volumes) {
        for (const std::wstring& mount : volume.mountPaths) {
            if (BeginsAtBoundary(mount, dosPath)) {
                matches.push_back({mount, volume.deviceName, static_cast<int32_t>(mount.size())});
            }
        }
    }
    if (matches.empty()) return false;
    const MountPointMatch& best = *std::max_element(matches.begin(), matches.end());
    if (dosPath.size() == best.mountPath.size()) {
        devicePath = best.deviceName.size() >= kDeviceNameLimit ? std::wstring() : best.deviceName;
        return true;
    }
    std::wstring device = best.deviceName;
    // A root's backslash is cut off with the mount path and must be restored. For D:\Data the
    // remaining text already starts with one.
    if (best.mountPath.back() == L'\\') device += L'\\';
    devicePath = device + dosPath.substr(best.mountPath.size());
    return true;
}

bool DeviceToDosPaths(const std::vector<VolumeRecord>& volumes, const std::wstring& devicePath,
                      std::vector<std::wstring>& dosPaths) {
    for (const VolumeRecord& volume : volumes) {
        const std::wstring& name = volume.deviceName;
        if (name.empty() || !StartsWithNoCase(name, devicePath)) continue;
        const bool whole = devicePath.size() == name.size();
        if (!whole && devicePath[name.size()] != L'\\') continue; // \Device\HarddiskVolume10 is not ...1
        for (const std::wstring& mount : volume.mountPaths) {
            if (whole) {
                dosPaths.push_back(mount);
                continue;
            }
            std::wstring candidate = mount;
            if (candidate.empty() || candidate.back() != L'\\') candidate += L'\\';
            // The extra unit skips the backslash after the device name, since the candidate
            // already ends with one.
            dosPaths.push_back(candidate + devicePath.substr(name.size() + 1));
        }
    }
    return !dosPaths.empty();
}
