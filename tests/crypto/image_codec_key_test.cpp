#include "crypto/codec/image_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "crypto/digest/sha256.h"
#include "tests/crypto/crypto_test_util.h"

namespace {

// SHA-256 of "abc": the hash text the password dialogs would store for that password.
const char kHashText[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Expected material for kHashText. No published values exist: these come from an independent
// model of the password road, built on the reference generator output checked in sfmt_test.
const char kSeedBlockHead[] = "74be41093d428373677e330272dee6b6";
const char kSeedBlockSha256[] = "78dbb6eb1cf6a3e7d6c4943e29c36f4523907ae72c605a4de546c4d1e33936cc";
const char kKeyCheck[] = "16f9bdf989259cbecd6500bef60758077b868ddf";
const char kTableHead[] = "66af2fffbe463d5680d4a0169156a5af";
const char kTableTail[] = "c93cc6ecdb63425d07fc99b213a64640";
const char kTableSha256[] = "5d6bda517b819639192dfb68a43d5f33016ff40bec7c67bcee9db30bf43a05c5";
const char kKeyCheckV1[] = "c90528e59cb924c1b87a0d3a9607be3aabe25dbf";
const char kTableV1Head[] = "87fc53117fe9dcd3e82005d4303c2df0";
const char kTableV1Sha256[] = "6cc40958cc9e6abac89afcc8739659891668c6067d7d27e768705c7f46297fac";

template <size_t N>
std::string Sha256Hex(const std::array<uint8_t, N>& a) {
    uint8_t d[32];
    Sha256(a.data(), static_cast<uint32_t>(N), d);
    return ToHex(d, 32);
}

template <size_t N>
bool AllZero(const std::array<uint8_t, N>& a) {
    return std::all_of(a.begin(), a.end(), [](uint8_t b) { return b == 0; });
}

std::unique_ptr<KeyMaterial> Material(const CImageCodec& codec) {
    auto m = std::make_unique<KeyMaterial>();
    codec.CopyKeyMaterial(*m);
    return m;
}

void ExpectNormalMaterial(const KeyMaterial& m) {
    EXPECT_EQ(ToHex(m.KeySeedBlock.data(), 16), kSeedBlockHead);
    EXPECT_EQ(Sha256Hex(m.KeySeedBlock), kSeedBlockSha256);
    EXPECT_EQ(ToHex(m.KeyCheck.data(), 20), kKeyCheck);
    EXPECT_EQ(ToHex(m.KeyTable.data(), 16), kTableHead);
    EXPECT_EQ(ToHex(m.KeyTable.data() + m.KeyTable.size() - 16, 16), kTableTail);
    EXPECT_EQ(Sha256Hex(m.KeyTable), kTableSha256);
}

TEST(ImageCodecKey, PasswordRoadGivesExpectedMaterial) {
    auto codec = std::make_unique<CImageCodec>();
    EXPECT_TRUE(codec->IsKeyEmpty());
    ASSERT_EQ(codec->SetKeyFromPassword(kHashText), 0);
    EXPECT_FALSE(codec->IsKeyEmpty());

    auto m = Material(*codec);
    ExpectNormalMaterial(*m);
    EXPECT_FALSE(m->KeyTableIsV1);
    EXPECT_EQ(std::count(m->KeySeedBlock.begin(), m->KeySeedBlock.end(), 0), 0);
}

TEST(ImageCodecKey, UpperAndMixedCaseGiveSameKey) {
    std::string upper = kHashText;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    std::string mixed = kHashText;
    for (size_t i = 0; i < mixed.size(); i += 3) mixed[i] = static_cast<char>(std::toupper(mixed[i]));

    for (const std::string& text : {upper, mixed}) {
        auto codec = std::make_unique<CImageCodec>();
        ASSERT_EQ(codec->SetKeyFromPassword(text.c_str()), 0) << text;
        ExpectNormalMaterial(*Material(*codec));
    }
}

// A text that is not exactly 64 hexadecimal digits leaves no key, even when one was loaded.
TEST(ImageCodecKey, MalformedHashTextLeavesNoKey) {
    const std::string valid = kHashText;
    const std::string cases[] = {
        "",
        valid.substr(0, 63),
        valid + "0",
        valid.substr(0, 63) + "g",
        "0x" + valid.substr(2),
        valid.substr(0, 32) + " " + valid.substr(33),
        valid.substr(0, 10) + "-" + valid.substr(11),
    };
    auto codec = std::make_unique<CImageCodec>();
    for (const auto& text : cases) {
        ASSERT_EQ(codec->SetKeyFromPassword(kHashText), 0);
        EXPECT_EQ(codec->SetKeyFromPassword(text.c_str()), -1) << text;
        EXPECT_TRUE(codec->IsKeyEmpty()) << text;
        auto m = Material(*codec);
        EXPECT_TRUE(AllZero(m->KeySeedBlock) && AllZero(m->KeyTable) && AllZero(m->KeyCheck)) << text;
    }
    ASSERT_EQ(codec->SetKeyFromPassword(kHashText), 0);
    EXPECT_EQ(codec->SetKeyFromPassword(nullptr), -1);
    EXPECT_TRUE(codec->IsKeyEmpty());

    // A text embedded in a longer buffer counts to its terminator: 64 digits and more is refused.
    char buffer[80];
    std::fill(buffer, buffer + sizeof buffer, 'a');
    buffer[79] = '\0';
    EXPECT_EQ(codec->SetKeyFromPassword(buffer), -1);
}

TEST(ImageCodecKey, ClearKeyZeroesEverything) {
    auto codec = std::make_unique<CImageCodec>();
    ASSERT_EQ(codec->SetKeyFromPassword(kHashText), 0);
    EXPECT_EQ(codec->ClearKey(), -1);
    EXPECT_TRUE(codec->IsKeyEmpty());
    auto m = Material(*codec);
    EXPECT_TRUE(AllZero(m->KeySeedBlock));
    EXPECT_TRUE(AllZero(m->KeyTable));
    EXPECT_TRUE(AllZero(m->KeyCheck));
}

// The no-key state: a seed block whose first ten bytes are zero is refused; the table is zeroed
// and the check kept.
TEST(ImageCodecKey, DeriveRefusesNoKeySeedBlock) {
    auto codec = std::make_unique<CImageCodec>();
    ASSERT_EQ(codec->SetKeyFromPassword(kHashText), 0);
    auto m = Material(*codec);

    std::array<uint8_t, kKeySeedBlockSize> zeroPrefix = m->KeySeedBlock;
    std::fill(zeroPrefix.begin(), zeroPrefix.begin() + 10, 0);
    const std::array<uint8_t, kKeySeedBlockSize> allZero{};
    const std::array<uint8_t, kKeySeedBlockSize>* refused[] = {&allZero, &zeroPrefix};
    for (const auto* block : refused) {
        ASSERT_EQ(codec->SetKeyFromPassword(kHashText), 0);
        EXPECT_EQ(codec->DeriveKeyTable(block->data()), -1);
        auto after = Material(*codec);
        EXPECT_TRUE(AllZero(after->KeyTable));
        EXPECT_EQ(ToHex(after->KeyCheck.data(), 20), kKeyCheck);
        EXPECT_TRUE(codec->IsKeyEmpty());
        EXPECT_EQ(codec->DeriveKeyTableV1(block->data()), -1);
    }

    // Nine zero bytes are a key like any other.
    std::array<uint8_t, kKeySeedBlockSize> nineZero = m->KeySeedBlock;
    std::fill(nineZero.begin(), nineZero.begin() + 9, 0);
    EXPECT_EQ(codec->DeriveKeyTable(nineZero.data()), 0);
    EXPECT_FALSE(codec->IsKeyEmpty());
}

// The version-1 variant reads only every fourth seed byte and never touches the seed block, so
// the normal table can be rebuilt from the codec's own seed block afterwards.
TEST(ImageCodecKey, Version1VariantAndRestore) {
    auto codec = std::make_unique<CImageCodec>();
    ASSERT_EQ(codec->SetKeyFromPassword(kHashText), 0);
    auto seed = Material(*codec)->KeySeedBlock;

    ASSERT_EQ(codec->DeriveKeyTableV1(seed.data()), 0);
    auto v1 = Material(*codec);
    EXPECT_EQ(ToHex(v1->KeyCheck.data(), 20), kKeyCheckV1);
    EXPECT_EQ(ToHex(v1->KeyTable.data(), 16), kTableV1Head);
    EXPECT_EQ(Sha256Hex(v1->KeyTable), kTableV1Sha256);
    EXPECT_EQ(v1->KeySeedBlock, seed);

    auto altered = seed;
    for (size_t i = 0; i < altered.size(); ++i)
        if (i % 4 != 0) altered[i] ^= 0x5A;
    ASSERT_EQ(codec->DeriveKeyTableV1(altered.data()), 0);
    EXPECT_EQ(Sha256Hex(Material(*codec)->KeyTable), kTableV1Sha256);

    ASSERT_EQ(codec->DeriveKeyTable(seed.data()), 0);
    ExpectNormalMaterial(*Material(*codec));
}

// With the variant in force the codec says so, and RestoreKeyTable puts the normal table back:
// a container written afterwards must carry the normal key check, or it would never open again
// once the key is reloaded.
TEST(ImageCodecKey, RestoreUndoesTheVariant) {
    auto codec = std::make_unique<CImageCodec>();
    ASSERT_EQ(codec->SetKeyFromPassword(kHashText), 0);
    auto seed = Material(*codec)->KeySeedBlock;

    codec->RestoreKeyTable();  // nothing to undo
    ExpectNormalMaterial(*Material(*codec));

    ASSERT_EQ(codec->DeriveKeyTableV1(seed.data()), 0);
    EXPECT_TRUE(Material(*codec)->KeyTableIsV1);
    EXPECT_EQ(ToHex(Material(*codec)->KeyCheck.data(), 20), kKeyCheckV1);
    codec->RestoreKeyTable();
    auto restored = Material(*codec);
    EXPECT_FALSE(restored->KeyTableIsV1);
    ExpectNormalMaterial(*restored);

    ASSERT_EQ(codec->DeriveKeyTableV1(seed.data()), 0);
    ASSERT_EQ(codec->DeriveKeyTable(seed.data()), 0);
    EXPECT_FALSE(Material(*codec)->KeyTableIsV1);
}

TEST(ImageCodecKey, BuildKeySeedBlockFromPasswordWords) {
    uint8_t digest[32];
    ASSERT_TRUE(ParsePasswordHashText(kHashText, digest));
    std::vector<uint32_t> words = PasswordSeedWords(digest);
    ASSERT_EQ(words.size(), 2048u);

    auto codec = std::make_unique<CImageCodec>();
    EXPECT_EQ(codec->BuildKeySeedBlock(std::move(words)), 0);
    ExpectNormalMaterial(*Material(*codec));
}

// Loading the text of the key in force again keeps that key without deriving it anew; after any
// other change of the key material the same text must give the full key again.
TEST(ImageCodecKey, SameTextAgainGivesItsKeyAfterEveryChange) {
    const std::string other = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ae";
    struct Case {
        const char* change;
        std::function<void(CImageCodec&)> apply;
    };
    const Case cases[] = {
        {"nothing", [](CImageCodec&) {}},
        {"the same text in upper case", [](CImageCodec& c) {
             std::string upper = kHashText;
             for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             ASSERT_EQ(c.SetKeyFromPassword(upper.c_str()), 0);
         }},
        {"ClearKey", [](CImageCodec& c) { c.ClearKey(); }},
        {"a malformed text", [](CImageCodec& c) { EXPECT_EQ(c.SetKeyFromPassword("abc"), -1); }},
        {"another text", [&other](CImageCodec& c) { ASSERT_EQ(c.SetKeyFromPassword(other.c_str()), 0); }},
        {"the version-1 variant", [](CImageCodec& c) {
             ASSERT_EQ(c.DeriveKeyTableV1(Material(c)->KeySeedBlock.data()), 0);
         }},
        {"a table from another seed block", [](CImageCodec& c) {
             auto seed = Material(c)->KeySeedBlock;
             seed[100] ^= 1;
             ASSERT_EQ(c.DeriveKeyTable(seed.data()), 0);
         }},
        {"a seed block from other words", [](CImageCodec& c) {
             ASSERT_EQ(c.BuildKeySeedBlock(std::vector<uint32_t>(2048, 7)), 0);
         }},
    };
    for (const Case& c : cases) {
        auto codec = std::make_unique<CImageCodec>();
        ASSERT_EQ(codec->SetKeyFromPassword(kHashText), 0);
        c.apply(*codec);
        ASSERT_EQ(codec->SetKeyFromPassword(kHashText), 0) << c.change;
        auto m = Material(*codec);
        EXPECT_FALSE(m->KeyTableIsV1) << c.change;
        SCOPED_TRACE(c.change);
        ExpectNormalMaterial(*m);
    }
}

// Workers copy the key while another thread loads and clears it: every copy is either the whole
// key or no key, never a mix of the two.
TEST(ImageCodecKey, CopiesAreNeverTorn) {
    auto codec = std::make_unique<CImageCodec>();
    std::thread loader([&] {
        for (int i = 0; i < 20; ++i) {
            codec->SetKeyFromPassword(kHashText);
            codec->ClearKey();
        }
        codec->SetKeyFromPassword(kHashText);
    });
    auto copy = std::make_unique<KeyMaterial>();
    for (int i = 0; i < 60; ++i) {
        codec->CopyKeyMaterial(*copy);
        if (AllZero(copy->KeyCheck)) {
            ASSERT_TRUE(AllZero(copy->KeyTable) && AllZero(copy->KeySeedBlock)) << i;
        } else {
            ASSERT_EQ(ToHex(copy->KeyCheck.data(), 20), kKeyCheck) << i;
            ASSERT_EQ(Sha256Hex(copy->KeyTable), kTableSha256) << i;
            ASSERT_EQ(Sha256Hex(copy->KeySeedBlock), kSeedBlockSha256) << i;
        }
    }
    loader.join();
    EXPECT_FALSE(codec->IsKeyEmpty());
}

}  // namespace
