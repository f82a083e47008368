/*
 * Holds the texts of the self-extractor's message boxes and the failure texts handed to the AES
 * stream decoder. The folder decoder picks a stub_text entry by result code or by the step that
 * failed, and fills the format texts through FormatText. For kStreamFailed it shows the decoder's
 * last error text instead, which can come from kStubDecryptTexts.
 */
#include "sfxstub/decoder/stub_texts.h"

namespace stub_text {

const char kCaption[] = "Encrypted Self Extractor";
// Not ASCII: the bytes stored here must be in the code page that the narrow message boxes use.
const char kDecryptCaption[] = "復元";
const char kConfirmCaption[] = "Confirm";
const char kErrorCaption[] = "Error";

const char kInvalidFolder[] = "Entered folder path is invalid.";
const char kNoPassword[] = "No password entered.";
// Shown when the payload archive could not be unpacked and has been deleted.
const char kPayloadMissing[] = "The encrypted files are not found in the self extractor.  The self extractor is corrupted.";
const char kNotShareable[] = "Error";

// The format texts are defined apart from their calls, so the compiler cannot check the
// placeholders there; their number, order and type must stay as they are.
const char kReplaceQuestionFormat[] = "There are identically named files.  Would you want to replace those files? \r\nPath: %s";
// The container copy's path comes first, the output path second. It serves for an unusable or too
// long name, for a file that cannot be created, and for a finished file that cannot be moved into
// place.
const char kCannotWriteFormat[] = "The decryption failed.  The self extractor could not write the following file. File Path %s,  Saving Path %s ";
const char kUnsupportedVersion[] = "The decryption failed.  The encrypted file was made by an older version that this self extractor cannot read.";
// Also shown when an XOR payload is cut short, since that returns the same code.
const char kNoImage[] = "The password is not found. The decryption failed.";
const char kNot24Bits[] = "The decryption failed.  The encrypted file could be corrupted. (depth < 24 )";
// Also used for a compressed payload whose stored name lacks the archive extension.
const char kHeaderWrong[] = "The decryption failed.  The encrypted file header is wrong.  The file is corrupted.";
const char kSideLength[] = "The decryption failed.  The encrypted file could be corrupted. (side length error)";
const char kPasswordUnmatched[] = "The password is unmatched.  The decryption failed.";
const char kCannotSeek[] = "The decryption failed.  The file pointer could not move, there is an error in the file system.";

// Asked when the archive has more than one entry, the next text when it has one. The question
// comes once, and the answer holds for all later entries.
const char kReplaceAllQuestion[] = "There are identically named files. Would you want to replace all files?";
const char kReplaceThoseQuestion[] = "There are identically named files. Would you want to replace those files?";
// For an entry the reader reports as damaged; the next text is for one that was refused or could
// not be written.
const char kEntryReadFailedFormat[] = "The self extractor failed to decrypt the following file.  Do you want to proceed?\r\nError: %s";
const char kEntryFailedFormat[] = "The self extractor failed to decrypt the following file.  Do you want to proceed? \r\nError: %s";
// Takes the number as text, hence %s; the result then fills the %s of the two formats above.
const char kUnnamedEntryFormat[] = "(entry %s, no readable name)";
const char kEntryNameRefused[] = "The file name is not allowed.";
// Only a notice: extraction still counts as a success.
const char kEmptyArchive[] = "The self extractor holds no files.";

} // namespace stub_text

// The texts are matched to the structure's fields by position alone, so a text added, dropped or
// moved would shift the messages. Placeholders such as %x and %d must keep their places as well.
// The writeData text is also used outside the AES stream: for a failed write in the XOR decoder,
// for an output that cannot be finished, and for a file that does not close.
const AesStreamDecryptTexts kStubDecryptTexts = {
    "The decryption failed.  The file is too small to decrypt.  The encrypted file may be corrupted.",
    "The decryption failed.  The system could not read the AES header of the file. The encrypted file is corrupted.",
    "The decryption failed.  The system could not read the AES header of the file. [%x, %x, %x])",
    "The decryption failed.  The system could not read the AES header of the file. The encrypted file is corrupted. %d",
    "The decryption failed.  The encrypted file is corrupted. Error reading input file IV and key:",
    "The decryption failed.  The encrypted file is corrupted. Error reading input file digest:",
    "The decryption failed.  The encrypted file is corrupted. Error: Message has been altered or password is incorrect",
    "The decryption failed.  The encrypted file is corrupted. Error reading input file ring:",
    "The decryption failed.  The encrypted file is corrupted. Error: Input file is corrupt (1:%d).",
    "The decryption failed.  The encrypted file is corrupted. Error: Input file is corrupt (2).",
    "The decryption failed.  The encrypted file is corrupted.",
    "The decryption failed.  The encrypted file is corrupted. Error: Input file is corrupt (3:%d).",
    "The decryption failed.  The system could not write a decoded data block.",
    "The decryption failed.  The encrypted file is corrupted. Error: Message has been altered and should not be trusted",
};
