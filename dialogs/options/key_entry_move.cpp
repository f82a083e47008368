/*
 * Copies the stored key entries between their plain and suffixed names when the save option
 * switches between zero and non-zero. The direction follows from comparing the page's value with
 * the one still stored, so the stored option must not be updated beforehand.
 */
#include "dialogs/options/key_entry_move.h"

#include "settings/options/chromlet_options.h"
#include "settings/registry/registry.h"

namespace {

// The order in which the entries move.
const KeyEntry* const kMoveOrder[] = {&kKeyImagePath, &kKeyImagePath2, &kKeyRefImage, &kKeyRefImage2, &kKeyKind,
                                      &kKeyKind2,     &kKeyHs,         &kKeyHs2,      &kKeyLen,      &kKeyLen2};

// An enciphered entry that is missing reads as empty text, the others as "0", so a move also
// overwrites an old value at the target.
std::string StoredOrEmpty(CChromletOptions& options, const KeyEntry& key, const std::string& name) {
    std::string value;
    if (ReadRegValue(options.Company(), options.Software(), key.section, name, value)) return value;
    return key.enciphered ? std::string() : std::string("0");
}

void Store(CChromletOptions& options, const KeyEntry& key, const std::string& name, const std::string& value) {
    WriteRegValue(options.Company(), options.Software(), key.section, name, value);
}

} // namespace

void MoveKeyEntriesForSaveOption(CChromletOptions& options, int32_t pageSave, const std::string& suffix) {
    int32_t stored = 0;
    if (!ReadRegInt(options.Company(), options.Software(), kOptSavePwdOrKey.section, kOptSavePwdOrKey.entry, stored)) {
        return;
    }
    // Only zero against non-zero matters: stored 2 and page 1 are both on, so nothing moves.
    if (pageSave != 0 && stored == 0) {
        for (const KeyEntry* key : kMoveOrder) {
            Store(options, *key, key->entry, StoredOrEmpty(options, *key, key->entry + suffix));
        }
    } else if (pageSave == 0 && stored != 0) {
        for (const KeyEntry* key : kMoveOrder) {
            // The copy comes before the clearing below, which would otherwise destroy the only
            // value to copy.
            Store(options, *key, key->entry + suffix, StoredOrEmpty(options, *key, key->entry));
            // The empty text removes the value.
            Store(options, *key, key->entry, key->enciphered ? std::string() : std::string("0"));
        }
    }
}
