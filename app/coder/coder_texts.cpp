// Compiled with the Japanese code page as execution character set: the narrow literals are
// Shift-JIS in the binary, as the error log and its readers expect.
#include "app/coder/coder_texts.h"

// Says that deleting the original file failed and that it may be read-only.
const char kOriginalNotDeletedText[] = "元ファイルの削除に失敗しました。読み取り専用ファイルの可能性があります。";
const char kContainerNotDeletedText[] =
    "The system failed to delete the encrypted file after successfully decrypting the file.";
// Says that the file could not be restored, followed by the reason in place of the single %s.
const char kNotRestoredFormat[] = "復元できませんでした。%s";
const char kOldContainerLoadText[] = "The system failed to decrypt the file. CTImage Load Error.";
const char kOldContainerDepthText[] = "The decryption failed. not 24 bit bitmapped file.";
const char kOldContainerSizeText[] = "The decryption failed. the file is too small, less than header size";
const char kOldContainerSideText[] = "The decryption failed. wrong side length";
// Same wording as the table text for -20 in coder_result.cpp; a change to one does not reach the
// other.
const char kOldContainerPasswordText[] = "The password is unmatched.  The decryption failed.";
// Says that restoring failed because the file could not be written. Both arguments are strings, so
// swapping the container path and the output path would compile and log them under the wrong
// labels.
const char kOldContainerWriteFormat[] =
    "復元できませんでした。ファイルの書き込みに失敗しました。ファイルパス %s, 保存パス %s";
// Same wording as the table text for -35 in coder_result.cpp.
const char kEntryExistsText[] = "There is an identically named file.  The operation stops without renaming the file.";
const char kEntryFolderText[] = "The decryption failed.  There is an error in the folder.";
const char kEntryCorruptedText[] = "The decryption failed.  The compressed intermediate file is corrupted.";
// Must be formatted with exactly one string, the path of the kept copy.
const char kCopyKeptFormat[] =
    "The changed file could not be encrypted back into its encrypted file.  It is kept at %s";
// Has no placeholder, unlike the text above, so it is logged as it stands.
const char kForeignCopyKeptText[] =
    "A decrypted copy left in the work folder by an earlier run was kept: it may hold changes that are not in "
    "its encrypted file.";
