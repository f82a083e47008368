#pragma once

#include "crypto/stream/aes_stream_texts.h"

// The self-extractor's texts: English, except the caption of the decryption failures. The
// narrow texts are in the ANSI code page (Shift-JIS).
namespace stub_text {

extern const char kCaption[];          // "Encrypted Self Extractor"
extern const char kDecryptCaption[];   // "復元"
extern const char kConfirmCaption[];
extern const char kErrorCaption[];

extern const char kInvalidFolder[];
extern const char kNoPassword[];
extern const char kPayloadMissing[];
extern const char kNotShareable[];

extern const char kReplaceQuestionFormat[];     // the path, %s
extern const char kCannotWriteFormat[];         // the container copy's path and the output path, %s %s
extern const char kUnsupportedVersion[];
extern const char kNoImage[];                   // -10
extern const char kNot24Bits[];                 // -17
extern const char kHeaderWrong[];               // -18
extern const char kSideLength[];                // -19
extern const char kPasswordUnmatched[];         // -20
extern const char kCannotSeek[];                // -21

extern const char kReplaceAllQuestion[];
extern const char kReplaceThoseQuestion[];
extern const char kEntryReadFailedFormat[];     // the entry's name, %s
extern const char kEntryFailedFormat[];         // the entry's name, %s
extern const char kUnnamedEntryFormat[];        // the entry's number, %s
extern const char kEntryNameRefused[];
extern const char kEmptyArchive[];

} // namespace stub_text

// The AES stream's failure texts as the self-extractor shows them.
extern const AesStreamDecryptTexts kStubDecryptTexts;
