#pragma once

// The text search's user-visible texts, ANSI in the Japanese code page.
extern const char kTextSearchEnterWords[];
extern const char kTextSearchWordsTooLong[];
extern const char kTextSearchNoContainers[];
extern const char kTextSearchEnded[];
extern const char kTextSearchUnknownError[];
extern const char kTextSearchNoKey[];
extern const char kTextSearchRestoredFormat[];   // %s: the decrypted-files folder
extern const char kTextSearchResultFormat[];     // file name, words, folder
extern const char kTextSearchStatusGathering[];
extern const char kTextSearchStatusFolderFormat[];  // %s: the folder being scanned
extern const char kTextSearchStatusComparing[];
extern const char kTextSearchBrowseTitle[];
