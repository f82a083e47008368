/*
 * Writes small containers with a text index to disk, many of them damaged on purpose, and searches
 * them for a word with a key table. The fixture derives one table from a password, and that table
 * serves both to build the index and to search it, which is what makes a hit possible. A search
 * answers 1 for found, 0 for not found and -1 for a file that cannot be searched. The last test
 * goes one level lower and matches an already encoded word against a loaded image.
 */
#include "crypto/search/text_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "crypto/codec/image_codec.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/search/search_word_encoder.h"
#include "tests/crypto/text_index_writer.h"

namespace {

// Gives a test its own folder and key table. The codec is needed only in SetUp: its key material
// is copied out into key_, which then outlives it.
class TextIndexFiles : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::string("textindex_") + testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an interrupted earlier run may have left, so that old files cannot stand in
        // for missing ones.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        auto codec = std::make_unique<CImageCodec>();
        ASSERT_EQ(codec->SetKeyFromPassword("ba7636373b41d9e2f21ad155e806639ad2ece9a3b7841b1c721466f4d865d212"), 0);
        key_ = std::make_unique<KeyMaterial>();
        codec->CopyKeyMaterial(*key_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Put(const std::string& name, const TextIndexForm& form) {
        const std::string p = dir_ + "/" + name;
        EXPECT_TRUE(WriteFileBytes(p, TextIndexFile(Table(), form)));
        return p;
    }
    // The pointer is into key_ and is valid only as long as the fixture holds it.
    const uint8_t* Table() const { return key_->KeyTable.data(); }

    std::string dir_;
    std::unique_ptr<KeyMaterial> key_;
};

// Leaves the other fields at their defaults, which describe a well-formed container of 16 × 20
// pixels at 24 bits.
TextIndexForm Indexed(const std::string& text) {
    TextIndexForm f;
    f.text = text;
    return f;
}

// Found, not found, and every damaged form: a damaged index never crashes and never gives a hit
// it does not hold.
TEST_F(TextIndexFiles, SearchOneContainerFile) {
    // The field `what` is printed when a row fails, as the files themselves carry only running
    // numbers.
    struct Case {
        const char* what;
        TextIndexForm form;
        std::string word;
        int expected;
    };
    std::vector<Case> cases;
    cases.push_back({"complete at index position 0", Indexed("abc and more"), "abc", 1});
    cases.push_back({"in the middle, Japanese bytes", Indexed("xx \x8c\x9f\x8d\xf5 yy"), "\x8c\x9f\x8d\xf5", 1});
    cases.push_back({"at the very end of the index", Indexed("the last word"), "word", 1});
    cases.push_back({"only with its last byte changed", Indexed("abd abx"), "abc", 0});
    cases.push_back({"absent", Indexed("nothing here"), "abc", 0});
    cases.push_back({"empty word", Indexed("abc"), "", 0});
    cases.push_back({"case is not folded", Indexed("ABC"), "abc", 0});
    {
        TextIndexForm f = Indexed("abc");
        // The index begins after width · width pixels. At 16 × 16 that is byte 768, exactly the
        // size of the pixel area, so no index can follow and the answer is -1 instead of 0.
        f.height = f.width;
        cases.push_back({"square image (what the suite writes)", f, "abc", -1});
        // Here the index would start at 20 · 20 · 3 = 1200, past the 960 pixel bytes.
        f.width = 20;
        f.height = 16;
        cases.push_back({"wider than tall", f, "abc", -1});
    }
    {
        TextIndexForm f = Indexed("abc");
        f.marker = 0xFE;
        cases.push_back({"bad marker", f, "abc", 0});
    }
    for (int32_t n : {0, -1, INT32_MIN}) {
        TextIndexForm f = Indexed("abc");
        f.countSet = true;
        f.count = n;
        cases.push_back({"count zero or negative", f, "abc", 0});
    }
    {
        TextIndexForm f = Indexed("abc");
        f.countSet = true;
        // The count is larger than the pixel area, so the pixels must limit the search: 960 - 768
        // - 5 leaves 187 index bytes.
        f.count = INT32_MAX;
        cases.push_back({"huge count, word there", f, "abc", 1});
        cases.push_back({"huge count, word absent", f, "zzz", 0});
        // Only the start of a match has to lie within the count: "abc" starts at position 0, and
        // its other two bytes lie beyond a count of 1.
        f.count = 1;
        cases.push_back({"a word may run past the count into the pixels", f, "abc", 1});
    }
    {
        // The index fills the pixel area to its last byte; the word would need one byte more.
        TextIndexForm f;
        f.width = 8;
        f.height = 9;  // 216 pixel bytes: the header, then the block at 192 and 19 index bytes
        // The 19 letters a to s fill bytes 197 to 215. "qrs" ends on byte 215, while "rst" would
        // need byte 216, which does not exist.
        f.rawIndex = SearchWordModel(Table(), 4, f.salt, f.seedWord).Substitute("abcdefghijklmnopqrs");
        f.countSet = true;
        // A count well above 19 leaves the end of the pixels as the only limit.
        f.count = 100;
        cases.push_back({"word cut by the end of the pixels", f, "rst", 0});
        cases.push_back({"word ending on the last pixel byte", f, "qrs", 1});
    }
    {
        TextIndexForm f = Indexed("abc");
        // Six pixel bytes with the block at byte 3: the five-byte head does not fit. The file
        // still loads, so the answer is 0 and not -1.
        f.width = 1;
        f.height = 2;
        cases.push_back({"block head beyond the pixels", f, "abc", 0});
    }
    {
        TextIndexForm f = Indexed("abc");
        f.bits = 32;
        cases.push_back({"32 bits per pixel", f, "abc", 1});
        f.bits = 16;
        cases.push_back({"16 bits per pixel does not load", f, "abc", -1});
    }
    {
        TextIndexForm f = Indexed("abc");
        f.version = 1;
        cases.push_back({"version-1 header", f, "abc", 1});
    }
    {
        // Indexed for another container: the salt differs from the header's.
        TextIndexForm f;
        f.salt[0] ^= 1;
        // The index uses the default salt while the header carries the changed one, so the search
        // encodes the word differently from the index.
        f.rawIndex = SearchWordModel(Table(), 4, TextIndexForm().salt, f.seedWord).Substitute("abc");
        cases.push_back({"index of another container", f, "abc", 0});
    }
    int i = 0;
    for (const Case& c : cases) {
        const std::string path = Put("c" + std::to_string(i++) + ".wlk", c.form);
        EXPECT_EQ(SearchContainerFile(path.c_str(), c.word.c_str(), Table()), c.expected) << c.what;
    }
}

TEST_F(TextIndexFiles, FilesThatCannotServe) {
    std::filesystem::create_directories(dir_ + "/folder.wlk");
    EXPECT_EQ(SearchContainerFile((dir_ + "/folder.wlk").c_str(), "abc", Table()), -1);
    EXPECT_EQ(SearchContainerFile((dir_ + "/missing.wlk").c_str(), "abc", Table()), -1);
    // The file starts like a bitmap but ends long before a complete header.
    ASSERT_TRUE(WriteFileBytes(dir_ + "/short.xnk", {'B', 'M', 1, 2}));
    EXPECT_EQ(SearchContainerFile((dir_ + "/short.xnk").c_str(), "abc", Table()), -1);
}

// With no key loaded the table is all zero: a word is found only where the index holds zeros.
TEST_F(TextIndexFiles, NoKeyFindsOnlyZeroBytes) {
    const std::vector<uint8_t> zeroTable(kKeyTableSize, 0);
    TextIndexForm zeros;
    zeros.rawIndex = {9, 0, 0, 0, 9};
    TextIndexForm plain = Indexed("abc");
    const std::string withZeros = Put("zeros.wlk", zeros);
    const std::string withText = Put("text.wlk", plain);
    EXPECT_EQ(SearchContainerFile(withZeros.c_str(), "abc", zeroTable.data()), 1);
    EXPECT_EQ(SearchContainerFile(withText.c_str(), "abc", zeroTable.data()), 0);
    // The same file and word give a hit with the fixture's table, so the miss above comes from the
    // table passed in and not from the file.
    EXPECT_EQ(SearchContainerFile(withText.c_str(), "abc", Table()), 1);
}

// The marker of the encoded word is checked too.
TEST_F(TextIndexFiles, EncodedWordMarker) {
    const std::string path = Put("m.wlk", Indexed("abc"));
    CTImage image;
    ASSERT_TRUE(image.Load(path.c_str()));
    // Salt and seed must equal those in the file's header, or the encoded word would not match the
    // index.
    std::vector<uint8_t> word = SearchWordModel(Table(), 4, TextIndexForm().salt, TextIndexForm().seedWord).Encode("abc");
    EXPECT_EQ(MatchEncodedWord(word.data(), static_cast<uint32_t>(word.size()), image), 1);
    // Byte 4 follows the four count bytes. A wrong marker in the word is an error of the caller
    // and gives -1, whereas a wrong marker in the file counts as not found.
    word[4] = 0;
    EXPECT_EQ(MatchEncodedWord(word.data(), static_cast<uint32_t>(word.size()), image), -1);
    // Three bytes cannot even hold the count and the marker.
    EXPECT_EQ(MatchEncodedWord(word.data(), 3, image), -1);
}

}  // namespace
