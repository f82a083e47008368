/*
 * Turns a failure code into the text for the error log. Codes that are not failures give an empty
 * string, the codec's own code passes its text through, and the rest are looked up in a table. A
 * code the table lacks gets a general text with its number.
 */
#include "app/coder/coder_result.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct CoderResultText {
    int code;
    const char* text;
};

constexpr int kCodecFailureCode = -22;  // the codec's own text

// Searched from the top by code, so order matters only if a code were entered twice: the first
// entry would win.
const CoderResultText kTexts[] = {
    {-1, "The system could not obtain a file path ( null ).  The encryption failed."},
    {-2, "The system failed to open the file (1)."},
    {-8, "The file size is zero.  The encryption failed."},
    {-17, "The decryption failed.  The encrypted file could be corrupted. (depth < 24 )"},
    {-18, "The decryption failed.  The encrypted file header is wrong.  The file is corrupted."},
    {-19, "The decryption failed.  The encrypted file could be corrupted. (side length error)"},
    {-20, "The password is unmatched.  The decryption failed."},
    {-21, "The decryption failed.  The file pointer could not move, there is an error in the file system."},
    {-33, "Reading the file incompletely ended.  There could be another application which is exclusively "
          "opening the file."},
    {-34, "The decryption failed.  The system could not read the file, there is an error in the file system."},
    {-35, "There is an identically named file.  The operation stops without renaming the file."},
    {-36, "The system failed to create the decrypted file. Please choose a write-capable folder."},
    {-37, "The password is not found.  The decryption failed."},
};

}  // namespace

std::string CoderResultMessage(int code, const std::string& codecText) {
    if (code >= 0) return std::string();
    // Checked before the table, so an entry for this code there would never be used; the codec's
    // text is returned as it is, even when empty.
    if (code == kCodecFailureCode) return codecText;
    for (const CoderResultText& entry : kTexts) {
        if (entry.code == code) return entry.text;
    }
    char text[128];
    // The number is shown without its sign: -10 has no entry and ends in "error.(10)". Widening to
    // long long before negating keeps the smallest int from overflowing. The longest result is
    // under 70 characters, well inside the buffer.
    std::snprintf(text, sizeof text, "The encryption failed.  There is an unclassified error.(%lu)",
                  static_cast<unsigned long>(-static_cast<long long>(code)));
    return text;
}
