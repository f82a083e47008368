#pragma once

// Texts the file coder writes to the error log beside the result codes, in the ANSI code page.

// Encrypting: the original could not be deleted after its container was written.
extern const char kOriginalNotDeletedText[];
// Decrypting.
extern const char kContainerNotDeletedText[];
extern const char kNotRestoredFormat[];          // takes the container's failure text
extern const char kOldContainerLoadText[];
extern const char kOldContainerDepthText[];
extern const char kOldContainerSizeText[];
extern const char kOldContainerSideText[];
extern const char kOldContainerPasswordText[];
extern const char kOldContainerWriteFormat[];    // takes the container path and the output path
extern const char kEntryExistsText[];
extern const char kEntryFolderText[];
extern const char kEntryCorruptedText[];
// Opened copies: a changed copy that could not go back into its container stays in the work
// folder; takes the copy's path.
extern const char kCopyKeptFormat[];
// At exit, a file in the work folder that this run did not make (a run that ended abnormally
// left it): it is kept; the row's path says where.
extern const char kForeignCopyKeptText[];
