/*
 * Checks how a coder's integer result becomes the message text, by calling CoderResultMessage
 * directly with a code and a codec text. Negative codes are failures and have either a fixed text
 * or a general one that carries the number, while zero and a positive code give an empty string.
 * The codec text counts for -22 alone among the codes tried here. The cases share no state, so
 * their order does not matter.
 */
#include "app/coder/coder_result.h"

#include <gtest/gtest.h>

#include <climits>

// The table runs from -1 to -38 without -22, which takes its text from the caller and has its own
// test below. Comparison is exact, so the double spaces and the numbers in brackets are part of
// what is expected.
TEST(CoderResult, EveryCodeHasItsText) {
    struct Case {
        // A code without its own text is shown without its sign: -30 ends in "(30)". INT_MIN is
        // the edge case, because its magnitude 2147483648 does not fit in a 32-bit int, so plain
        // int negation would overflow.
        int code;
        const char* text;
    } cases[] = {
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
        {-3, "The system failed to delete the original file.  It is because the file is read-only, or the file is "
             "being opened by another program. (If the file were an OS-related system file, the file name would "
             "not be shown.)"},
        {-5, "You are trying to encrypt encrypted files."},
        {-6, "The system failed to open the file. (2)"},
        {-10, "The password is not found.  The encryption failed."},
        {-13, "The system failed to obtain the size of the file.  The encryption failed."},
        {-14, "The system failed to obtain information of the file.  The encryption failed."},
        {-15, "The system could not create an encrypted file. The encryption failed."},
        {-16, "The size of the file that you are trying to encrypt exceeds 4G bytes.  The encryption failed."},
        {-24, "The system failed to create a self-extraction file."},
        {-25, "There is an identically named file."},
        {-26, "There is file name collision of an intermediate file."},
        {-27, "The file compression error occurred.  Please uncheck \"Compress encrypted files\" and retry."},
        {-28, "The decryption failed.  The system could not obtain a decompressing intermediate file. There could "
              "be an error in the folder."},
        {-29, "The decryption failed.  The system could not open a decompressing intermediate file. There could be "
              "an error in the folder."},
        {-31, "The is an identically named file.  Please change the folder."},
        {-32, "The decryption failed.  The compressed intermediate file is corrupted."},
        // Codes without a text of their own.
        {-4, "The encryption failed.  There is an unclassified error.(4)"},
        {-7, "The encryption failed.  There is an unclassified error.(7)"},
        {-9, "The encryption failed.  There is an unclassified error.(9)"},
        {-11, "The encryption failed.  There is an unclassified error.(11)"},
        {-12, "The encryption failed.  There is an unclassified error.(12)"},
        {-23, "The encryption failed.  There is an unclassified error.(23)"},
        {-30, "The encryption failed.  There is an unclassified error.(30)"},
        {-38, "The encryption failed.  There is an unclassified error.(38)"},
        {INT_MIN, "The encryption failed.  There is an unclassified error.(2147483648)"},
    };
    // The codec text passed here must not show up in any row's message. A mismatch does not end
    // the loop, so the code is printed to tell which row failed.
    for (const Case& c : cases) EXPECT_EQ(CoderResultMessage(c.code, "ignored"), c.text) << c.code;
}

TEST(CoderResult, CodecFailureCarriesTheCodecText) {
    // The codec text must come back unchanged, with no prefix and no "(22)" added.
    EXPECT_EQ(CoderResultMessage(-22, "The decryption failed.  The encrypted file is corrupted."),
              "The decryption failed.  The encrypted file is corrupted.");
}

TEST(CoderResult, SuccessHasNoText) {
    // Zero is the boundary: it already counts as success, and the codec text "x" is dropped rather
    // than returned.
    EXPECT_EQ(CoderResultMessage(0, "x"), "");
    EXPECT_EQ(CoderResultMessage(1, "x"), "");
}
