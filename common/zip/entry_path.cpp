/*
 * Turns a stored entry name into an output path: split into checked components, measured, joined
 * below the folder, measured again. The restorable test runs the same steps on the shortest
 * folder.
 */
#include "common/zip/entry_path.h"

#include "settings/text/path_join.h"

std::string JoinUnderFolder(const std::string& folder, const std::vector<std::string>& components) {
    std::string path = folder;
    for (const std::string& component : components) path = JoinPath(path, component);
    return path;
}

std::string EntryPathUnder(const std::string& folder, std::string_view name, std::vector<std::string>* parts,
                           LeadByteTest isLead) {
    if (!SplitRelativePath(name, parts, isLead)) return std::string();
    bool fits = true;
    for (const std::string& component : *parts) fits = fits && component.size() <= kMaxEntryComponentBytes;
    std::string path = fits ? JoinUnderFolder(folder, *parts) : std::string();
    // The limit counts the folder too: below the 4 bytes of C:\x, a separator and a 254-byte name
    // give 259 and pass.
    if (path.size() > kMaxEntryPathBytes) path.clear();
    if (path.empty()) parts->clear();
    return path;
}

bool IsRestorableEntryName(std::string_view name, LeadByteTest isLead) {
    if (name.empty() || name[0] == '\\' || name[0] == '/' || HasDrivePrefix(name)) return false;
    std::vector<std::string> parts;
    return !EntryPathUnder(kShortOutputFolder, name, &parts, isLead).empty();
}
