#include "sfxstub/extract/folder_decoder_win.h"

#include <vector>

#include "common/handles/unique_handle.h"
#include "common/zip/entry_path.h"
#include "common/zip/zip_files.h"
#include "settings/text/text_convert.h"
#include "sfxstub/decoder/stub_texts.h"
#include "sfxstub/extract/new_file_win.h"

namespace {

constexpr size_t kEntryPathLimit = kMaxEntryPathBytes + 1;

enum class Existing { Unasked, ReplaceAll, KeepAll };

// "It can be opened for reading."
bool FileExists(const std::string& path) {
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(file);
}

// Writes the current entry into a new file beside `target` (or at it when it is free), sets
// its time, and only then lets it take the target's place: a damaged entry leaves neither a
// partial file nor a lost one.
bool ExtractEntryTo(ZipReader& reader, const ZipEntry& entry, const std::string& target) {
    std::string created;
    UniqueHandle file = CreateNewFile(target, FILE_ATTRIBUTE_NORMAL, kEntryPathLimit, &created);
    if (!file) return false;
    HandleZipSink sink(file.get());
    bool ok = reader.Extract(sink) == ZipExtract::Ok;
    ok = ok && ApplyZipEntryTime(file.get(), entry);
    ok = CloseHandle(file.release()) && ok;
    if (ok && created != target) ok = MoveFileExA(created.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    if (!ok) {
        DeleteFileA(created.c_str());
        return false;
    }
    if (entry.attributes != 0) SetFileAttributesA(target.c_str(), entry.attributes);
    return true;
}

// How the boxes name an entry: its stored name, or its number where it has none to read.
std::string EntryLabel(const ZipEntry& entry) {
    if (!entry.name.empty()) return entry.name;
    return FormatText(stub_text::kUnnamedEntryFormat, std::to_string(entry.number).c_str());
}

// Takes back the folders made for an entry that was then refused, innermost first; a folder
// that holds something meanwhile stays.
void RemoveFolders(const std::vector<std::string>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryA(it->c_str());
}

} // namespace

int CFolderDecoder::ExtractArchive(const std::string& path) {
    // Opened once, not shared; the archive is read through this same handle.
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kArchiveMissing : kArchiveUnreadable;
    }
    HandleZipSource source(file.get());
    ZipReader reader;
    if (!reader.Open(source)) return kNotZip;
    const char* slash = FindLastCharDbcs(path.c_str(), '\\');
    if (slash == nullptr) return kNoFolder;
    const std::string folder = path.substr(0, static_cast<size_t>(slash - path.c_str()));

    const bool several = reader.EntryCount() > 1;
    Existing existing = Existing::Unasked;
    ZipEntry entry;
    ZipStep step = reader.First(&entry);
    if (step == ZipStep::End) Say(stub_text::kEmptyArchive, stub_text::kCaption, MB_OK | MB_ICONINFORMATION);
    for (; step != ZipStep::End; step = reader.Next(&entry)) {
        if (step == ZipStep::Damaged) {
            if (Say(FormatText(stub_text::kEntryReadFailedFormat, EntryLabel(entry).c_str()),
                    stub_text::kErrorCaption, MB_YESNO | MB_ICONERROR, false) != IDYES) {
                break;
            }
            continue;
        }
        std::vector<std::string> parts, made;
        // No folder is made for what cannot be written.
        const std::string target =
            ClaimsFolderWithData(entry) ? std::string() : EntryPathUnder(folder, entry.name, &parts);
        bool ok = !target.empty();
        if (ok && entry.isFolder) {
            ok = CreateFoldersUnder(folder, parts, parts.size(), &made);
        } else if (ok) {
            if (FileExists(target)) {
                if (existing == Existing::Unasked) {
                    existing = Say(several ? stub_text::kReplaceAllQuestion : stub_text::kReplaceThoseQuestion,
                                   stub_text::kConfirmCaption, MB_YESNO | MB_ICONQUESTION) == IDYES
                                   ? Existing::ReplaceAll
                                   : Existing::KeepAll;
                }
                if (existing == Existing::KeepAll) continue;
            }
            ok = CreateFoldersUnder(folder, parts, parts.size() - 1, &made) && ExtractEntryTo(reader, entry, target);
        }
        if (!ok) RemoveFolders(made);
        if (!ok && Say(FormatText(stub_text::kEntryFailedFormat, EntryLabel(entry).c_str()),
                       stub_text::kErrorCaption, MB_YESNO | MB_ICONERROR, false) != IDYES) {
            break;
        }
    }
    reader.Close();
    file.reset();
    DeleteFileA(path.c_str());
    return 0;
}
