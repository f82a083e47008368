#include "settings/secrets/value_cipher.h"

#include <gtest/gtest.h>

#include <string>

// Known answers made outside the project with the openssl command line: the key is
// `openssl dgst -sha256` of the 16 secret bytes, and each text, zero-padded to whole blocks (none
// added at a multiple of 16), went through `openssl enc -aes-256-ecb -nopad -K <key>`.

namespace {

const InstallationSecret kOtherSecret = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                         0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

struct KnownAnswer {
    const char* plain;
    const char* stored;
};

// Under the built-in secret abd30c6731a08e86972e350e2d139322.
const KnownAnswer kDefaultAnswers[] = {
    {"", ""},
    {"a", "83e63afdaa337f2d95bcc84327b4195c"},
    {"Fifteen chars!!", "6ff8d579297fb660824009fe11b94586"},
    {"Sixteen chars!!!", "961c77cba04bbebb57a7f72f2786dde2"},
    {"Seventeen chars!!", "377f39e4a38400c3b7e7e40a6908f39ea009d52f4497cfe1707a8066af775009"},
    {"C:\\Users\\kestrel\\Pictures\\key-one.bmp!!!",
     "4d56dc019a9a3a2ba619d5c36ac1a14df0217ecc7ff1cdd544a3b9e716d9b6c3"
     "b88da49e295a4b6f93bca9f5f71f8270"},
    {"5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8",
     "047778a39d6c9f6fc5bb7d567bc228565935b22cef86c17c5f913c7297b49981"
     "3eba6e5c4e1715d35291c40ba1903bb18b152726de52b4b14e3d08acf8140198"},
};

TEST(ValueCipher, BuiltInSecretIsTheFixedDefault) {
    const InstallationSecret expected = {0xab, 0xd3, 0x0c, 0x67, 0x31, 0xa0, 0x8e, 0x86,
                                         0x97, 0x2e, 0x35, 0x0e, 0x2d, 0x13, 0x93, 0x22};
    EXPECT_EQ(DefaultInstallationSecret(), expected);
}

TEST(ValueCipher, KnownAnswersUnderTheDefaultSecret) {
    for (const KnownAnswer& answer : kDefaultAnswers) {
        SCOPED_TRACE(answer.plain);
        EXPECT_EQ(EncodeSettingValue(DefaultInstallationSecret(), answer.plain), answer.stored);
        EXPECT_EQ(DecodeSettingValue(DefaultInstallationSecret(), answer.stored), answer.plain);
    }
}

TEST(ValueCipher, AnotherSecretGivesOtherForms) {
    EXPECT_EQ(EncodeSettingValue(kOtherSecret, "Sixteen chars!!!"), "769fb91ce34af54ee17f176d6d001766");
    EXPECT_EQ(EncodeSettingValue(kOtherSecret, "a"), "9bca8ceb356fa91063831db6aac8c145");
    EXPECT_EQ(DecodeSettingValue(kOtherSecret, "9bca8ceb356fa91063831db6aac8c145"), "a");
    // Read under the wrong secret the value is some other text, never the original.
    EXPECT_NE(DecodeSettingValue(kOtherSecret, "83e63afdaa337f2d95bcc84327b4195c"), "a");
}

TEST(ValueCipher, SizesFollowWholeBlocks) {
    const struct {
        size_t length;
        size_t digits;
    } cases[] = {{1, 32}, {15, 32}, {16, 32}, {17, 64}, {32, 64}, {33, 96}, {64, 128}, {519, 1056}};
    for (const auto& c : cases) {
        const std::string plain(c.length, 'x');
        const std::string stored = EncodeSettingValue(DefaultInstallationSecret(), plain);
        EXPECT_EQ(stored.size(), c.digits) << c.length;
        EXPECT_EQ(stored.find_first_not_of("0123456789abcdef"), std::string::npos) << c.length;
        EXPECT_EQ(DecodeSettingValue(DefaultInstallationSecret(), stored), plain) << c.length;
    }
}

TEST(ValueCipher, SameTextAlwaysGivesTheSameForm) {
    const std::string first = EncodeSettingValue(DefaultInstallationSecret(), "same text");
    EXPECT_EQ(EncodeSettingValue(DefaultInstallationSecret(), "same text"), first);
    // Equal blocks encipher alike: the form shows repetition in the text.
    const std::string twice = EncodeSettingValue(DefaultInstallationSecret(), "Sixteen chars!!!Sixteen chars!!!");
    EXPECT_EQ(twice, "961c77cba04bbebb57a7f72f2786dde2961c77cba04bbebb57a7f72f2786dde2");
}

TEST(ValueCipher, DecodingUsesWholeGroupsOnly) {
    const std::string a = "83e63afdaa337f2d95bcc84327b4195c";
    const std::string seventeen = "377f39e4a38400c3b7e7e40a6908f39ea009d52f4497cfe1707a8066af775009";
    const struct {
        std::string stored;
        std::string plain;
    } cases[] = {
        {a + "00112233", "a"},                            // 40 digits: the first 32 only
        {a.substr(0, 31), ""},                            // no whole group
        {seventeen.substr(0, 63), "Seventeen chars!"},    // the second group is one digit short
        {seventeen.substr(0, 32), "Seventeen chars!"},    // a full first block without a zero
        {"83E63AFDAA337F2D95BCC84327B4195C", "a"},        // upper-case digits read alike
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeSettingValue(DefaultInstallationSecret(), c.stored), c.plain) << c.stored;
    }
}

TEST(ValueCipher, DecodedTextEndsAtItsFirstZero) {
    // "a", a zero, then "bc" in one block: what follows the zero is not part of the text.
    std::string plain("a\0bc", 4);
    const std::string stored = EncodeSettingValue(DefaultInstallationSecret(), plain);
    EXPECT_EQ(stored, "83e63afdaa337f2d95bcc84327b4195c"); // the encoder stops at the zero too
    // A block that is not from the encoder (not hexadecimal at all) gives some text up to its first
    // zero and nothing beyond 16 bytes.
    const std::string garbage(32, 'z');
    EXPECT_LE(DecodeSettingValue(DefaultInstallationSecret(), garbage).size(), 16u);
}

TEST(ValueCipher, ProcessSecretRoundTrips) {
    // Natively and in a prefix without the machine value the built-in secret applies; either
    // way both directions use the same one.
    const std::string stored = EncodeSettingValue("round trip through the secret in force");
    EXPECT_EQ(DecodeSettingValue(stored), "round trip through the secret in force");
    EXPECT_EQ(EncodeSettingValue(std::string()), "");
    EXPECT_EQ(DecodeSettingValue(std::string()), "");
}

} // namespace
