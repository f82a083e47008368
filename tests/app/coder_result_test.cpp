#include "app/coder/coder_result.h"

#include <gtest/gtest.h>

TEST(CoderResult, CodecCodesHaveTheirTexts) {
    struct Case {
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
        {-4, "The encryption failed.  There is an unclassified error.(4)"},
        {-38, "The encryption failed.  There is an unclassified error.(38)"},
    };
    for (const Case& c : cases) EXPECT_EQ(CoderResultMessage(c.code, "ignored"), c.text) << c.code;
}

TEST(CoderResult, CodecFailureCarriesTheCodecText) {
    EXPECT_EQ(CoderResultMessage(-22, "The decryption failed.  The encrypted file is corrupted."),
              "The decryption failed.  The encrypted file is corrupted.");
}

TEST(CoderResult, SuccessHasNoText) {
    EXPECT_EQ(CoderResultMessage(0, "x"), "");
    EXPECT_EQ(CoderResultMessage(1, "x"), "");
}
