/*
 * Checks the search-word encoder byte for byte against a separately written model, then checks
 * what its substitution table depends on. The fixture derives one key table from a password
 * digest; each test joins it with a header parsed from generated bytes that carry a chosen
 * version, salt and seed word. The encoder is built from that pair, and its output is copied out
 * before it is compared. An encoding is a four-byte little-endian length, 0xFF and the substituted
 * word.
 */
#include "crypto/search/search_word_encoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/codec/image_codec.h"
#include "crypto/container/container_header.h"
#include "tests/crypto/crypto_test_util.h"
#include "tests/crypto/header_bytes.h"
#include "tests/crypto/search_word_model.h"

namespace {

// The bytes within each group of four differ, so the version 1 reading (0x3a3a3a3a) can't pass for
// the big-endian one (0x3a9107c4).
const uint8_t kSaltA[16] = {0x3a, 0x91, 0x07, 0xc4, 0x5e, 0x22, 0xf0, 0x18,
                            0x6b, 0xd3, 0x44, 0x80, 0x0f, 0x9c, 0x71, 0xe5};

std::vector<uint8_t> ModelEncoding(const uint8_t* keyTable, uint8_t version, const uint8_t salt[16],
                                   uint32_t seedWord, const std::string& word) {
    return SearchWordModel(keyTable, version, salt, seedWord).Encode(word);
}

class SearchWordEncoder : public ::testing::Test {
protected:
    void SetUp() override {
        auto codec = std::make_unique<CImageCodec>();
        // SHA-256 of "abc": a real key's table.
        ASSERT_EQ(codec->SetKeyFromPassword("ba7636373b41d9e2f21ad155e806639ad2ece9a3b7841b1c721466f4d865d212"), 0);
        key_ = std::make_unique<KeyMaterial>();
        codec->CopyKeyMaterial(*key_);
    }

    // Parse reports success with a nonzero value, unlike SetKeyFromPassword, which returns 0.
    // EXPECT is used because ASSERT can't return from a function that has a result.
    static std::unique_ptr<CBaseHeader> Header(uint8_t version, const uint8_t salt[16], uint32_t seedWord) {
        auto header = std::make_unique<CBaseHeader>();
        const std::vector<uint8_t> bytes = MaskedHeaderBytes(version, salt, seedWord);
        EXPECT_NE(header->Parse(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
        return header;
    }

    // The copy is needed because the encoder's next result replaces the last. A null result
    // becomes an empty vector, which no encoded word can equal, since even the empty word takes
    // five bytes.
    static std::vector<uint8_t> Encoded(CSearchWordEncoder& encoder, const std::string& word) {
        const uint8_t* p = encoder.Encode(word.c_str());
        if (p == nullptr) return {};
        return std::vector<uint8_t>(p, p + encoder.GetEncodedLength());
    }

    const uint8_t* Table() const { return key_->KeyTable.data(); }

    std::unique_ptr<KeyMaterial> key_;
};

TEST_F(SearchWordEncoder, ExactBytesAgainstTheModel) {
    // 10230 is 0x27F6, so its little-endian length begins f6 27; in the same way 300 is 0x012C and
    // begins 2c 01.
    const std::string kOverLong(10230, 'w');
    std::string everyByte;
    // Zero is left out because the word is passed as a C string and would end there.
    for (int c = 1; c < 256; ++c) everyByte.push_back(static_cast<char>(c));
    struct Case {
        const char* what;
        std::string word;
        const char* lengthHex;  // the first four bytes, for the lengths worth seeing
    } cases[] = {
        {"empty", "", "00000000"},
        {"one ASCII letter", "a", "01000000"},
        {"ASCII words with blank and comma", "Quarterly report, 2024", nullptr},
        // Shift-JIS bytes (code page 932): 検索 and 表 (its trail byte is a backslash).
        {"Japanese, code page 932", "\x8c\x9f\x8d\xf5\x95\x5c", "06000000"},
        {"byte values 1 to 255", everyByte, "ff000000"},
        {"300 bytes", std::string(300, 'x'), "2c010000"},
        {"the longest the search takes", kOverLong, "f6270000"},
    };
    for (uint8_t version : {0, 1, 3, 4}) {
        for (const Case& c : cases) {
            // The seed word moves with the version, to 0x5EED0005 for version 4 for example, and
            // the model must be given the same value.
            auto header = Header(version, kSaltA, 0x5EED0001u + version);
            CSearchWordEncoder encoder(Table(), *header);
            const std::vector<uint8_t> got = Encoded(encoder, c.word);
            SCOPED_TRACE(std::string(c.what) + ", header version " + std::to_string(version));
            EXPECT_EQ(got, ModelEncoding(Table(), version, kSaltA, 0x5EED0001u + version, c.word));
            EXPECT_EQ(encoder.GetWordLength(), c.word.size());
            // Four length bytes and the 0xFF marker come before the word, so one letter takes six
            // bytes.
            EXPECT_EQ(encoder.GetEncodedLength(), c.word.size() + 5);
            if (c.lengthHex != nullptr) {
                EXPECT_EQ(ToHex(got.data(), 4), c.lengthHex);
            }
        }
    }
    // The empty word in full.
    auto header = Header(4, kSaltA, 7);
    CSearchWordEncoder encoder(Table(), *header);
    const std::vector<uint8_t> empty = Encoded(encoder, "");
    EXPECT_EQ(ToHex(empty.data(), empty.size()), "00000000ff");
}

// The table is per container: another salt or seed word changes the encoding, one header gives
// one encoding, and a version-1 header reads only salt bytes 0, 4, 8 and 12.
TEST_F(SearchWordEncoder, TableFollowsTheContainer) {
    const std::string word = "confidential";
    auto encode = [&](uint8_t version, const uint8_t* salt, uint32_t seedWord) {
        auto header = Header(version, salt, seedWord);
        CSearchWordEncoder encoder(Table(), *header);
        return Encoded(encoder, word);
    };
    uint8_t saltB[16];
    std::memcpy(saltB, kSaltA, 16);
    // This is the lowest byte of the fourth salt word, which goes from 0x0f9c71e5 to 0x0f9c71e4.
    saltB[15] ^= 0x01;
    EXPECT_NE(encode(4, kSaltA, 1), encode(4, saltB, 1));
    EXPECT_NE(encode(4, kSaltA, 1), encode(4, kSaltA, 2));
    EXPECT_EQ(encode(4, kSaltA, 1), encode(4, kSaltA, 1));

    uint8_t saltC[16];
    std::memcpy(saltC, kSaltA, 16);
    // Every byte changes except the four that version 1 samples. Version 2 reads whole big-endian
    // words, so it must notice.
    for (int i : {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15}) saltC[i] ^= 0xA5;
    EXPECT_EQ(encode(1, kSaltA, 9), encode(1, saltC, 9));
    EXPECT_NE(encode(2, kSaltA, 9), encode(2, saltC, 9));
    // Now a sampled byte changes too: the fourth version 1 word goes from 0x0f0f0f0f to
    // 0x0e0e0e0e.
    saltC[12] ^= 0x01;
    EXPECT_NE(encode(1, kSaltA, 9), encode(1, saltC, 9));

    // Another key, same header: another encoding.
    auto otherKey = std::make_unique<KeyMaterial>(*key_);
    // The draws depend only on the header, so the same table positions are picked; adding one,
    // with 255 wrapping to 0, makes each picked byte differ.
    for (auto& b : otherKey->KeyTable) b = static_cast<uint8_t>(b + 1);
    auto header = Header(4, kSaltA, 1);
    CSearchWordEncoder other(otherKey->KeyTable.data(), *header);
    EXPECT_NE(Encoded(other, word), encode(4, kSaltA, 1));
}

// Without a key table there is no table and nothing is encoded; one encoder serves several words,
// each result replacing the last.
TEST_F(SearchWordEncoder, UnbuiltTableAndRepeatedUse) {
    auto header = Header(4, kSaltA, 3);
    CSearchWordEncoder none(nullptr, *header);
    EXPECT_FALSE(none.IsTableBuilt());
    EXPECT_EQ(none.Encode("abc"), nullptr);

    CSearchWordEncoder encoder(Table(), *header);
    ASSERT_TRUE(encoder.IsTableBuilt());
    EXPECT_EQ(encoder.Encode(nullptr), nullptr);
    const std::vector<uint8_t> longWord = Encoded(encoder, std::string(40, 'q'));
    // Substitution doesn't depend on position, so the lone q must match the first substituted byte
    // of the long word, at index 5 after the prefix. Going from 40 letters to one also shows that
    // nothing of the longer result remains.
    EXPECT_EQ(Encoded(encoder, "q"), std::vector<uint8_t>({1, 0, 0, 0, 0xFF, longWord[5]}));
}

}  // namespace
