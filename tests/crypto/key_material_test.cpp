/*
 * Pins down how a container's 16-byte salt and 32-bit seed word become seed words, and how those
 * drive the shuffle that turns a key's table into a per-file table. Fixed expected values cover
 * the seed words, the table and the generator's state after the build. Further checks compare
 * tables built from slightly different inputs, so that an ignored or misread input byte shows up.
 */
#include "crypto/keys/key_material.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/codec/image_codec.h"
#include "crypto/digest/sha256.h"
#include "tests/crypto/crypto_test_util.h"

namespace {

const uint8_t kSalt[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                           0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

TEST(KeyMaterial, ContainerSeedWordsByVersion) {
    const uint8_t salt[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                              0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x01};
    const uint32_t bigEndian[4] = {0x11223344, 0x55667788, 0x99aabbcc, 0xddeeff01};
    // Version 1 repeats the first byte of each four-byte salt group, so 11 22 33 44 gives
    // 0x11111111, where the other versions read 0x11223344.
    const uint32_t repeated[4] = {0x11111111, 0x55555555, 0x99999999, 0xdddddddd};
    for (uint8_t version : {0, 1, 2, 3, 4, 5}) {
        uint32_t words[5];
        ContainerSeedWords(salt, version, 0xCAFEF00D, words);
        const uint32_t* expected = version == 1 ? repeated : bigEndian;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(words[i], expected[i]) << int(version) << " word " << i;
        EXPECT_EQ(words[4], 0xCAFEF00Du);
    }
}

// The per-file table of a container keyed with the password "abc", salt 00..0f and SeedWord
// 0x12345678 (values of an independent model), and the generator left after the shuffle draws.
TEST(KeyMaterial, PerFileKeyTable) {
    auto codec = std::make_unique<CImageCodec>();
    ASSERT_EQ(codec->SetKeyFromPassword("ba7636373b41d9e2f21ad155e806639ad2ece9a3b7841b1c721466f4d865d212"), 0);
    auto normal = std::make_unique<KeyMaterial>();
    codec->CopyKeyMaterial(*normal);
    // The copy in normal is taken before this call, so it keeps the table SetKeyFromPassword left;
    // the copy taken afterwards serves the version 1 case.
    ASSERT_EQ(codec->DeriveKeyTableV1(normal->KeySeedBlock.data()), 0);
    auto v1 = std::make_unique<KeyMaterial>();
    codec->CopyKeyMaterial(*v1);

    struct Case {
        uint8_t version;
        const KeyMaterial* key;
        const char* head;
        const char* sha256;
        uint32_t nextDraw;
    } cases[] = {
        {4, normal.get(), "17b94387879c9c9b2ff441c9f9dfd579",
         "5224bff37e196e6f1646b8fe612ee66845382906807ff6d48a92d998f994b64b", 0x6753d790},
        {0, normal.get(), "17b94387879c9c9b2ff441c9f9dfd579",
         "5224bff37e196e6f1646b8fe612ee66845382906807ff6d48a92d998f994b64b", 0x6753d790},
        {1, v1.get(), "7c14e96bb0764b8e0482ec0d705ed6d8",
         "7fc59f48b5d285860334a20282972dab878bf01785f0fdfe0f7460e5c1b2bad5", 0x92a29485},
    };
    std::vector<uint8_t> perFile(kKeyTableSize);
    for (const auto& c : cases) {
        Sfmt19937 rng;
        BuildPerFileKeyTable(c.key->KeyTable.data(), kSalt, c.version, 0x12345678, rng, perFile.data());
        EXPECT_EQ(ToHex(perFile.data(), 16), c.head) << int(c.version);
        uint8_t d[32];
        Sha256(perFile.data(), static_cast<uint32_t>(perFile.size()), d);
        EXPECT_EQ(ToHex(d, 32), c.sha256) << int(c.version);
        // The next draw depends on how many draws the build made, so this catches an extra or
        // missing one even when the table itself is right.
        EXPECT_EQ(rng.SfmtGenRand32(), c.nextDraw) << int(c.version);
    }
    // The source table is left as it was.
    auto again = std::make_unique<KeyMaterial>();
    // Deriving again from the same seed block gives a reference for normal's table, which was the
    // source of two builds above; a build that shuffled in place would make them differ.
    ASSERT_EQ(codec->DeriveKeyTable(normal->KeySeedBlock.data()), 0);
    codec->CopyKeyMaterial(*again);
    EXPECT_EQ(again->KeyTable, normal->KeyTable);
}

// A one-byte change of the salt or the SeedWord gives another table; for version 1 the salt
// bytes between the sampled ones don't count.
TEST(KeyMaterial, PerFileTableDependsOnSaltAndSeedWord) {
    std::vector<uint8_t> table(kKeyTableSize);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 13);
    auto perFile = [&](const uint8_t* salt, uint8_t version, uint32_t seedWord) {
        std::vector<uint8_t> out(kKeyTableSize);
        // A new generator for each call means equal tables can't come from state carried over.
        Sfmt19937 rng;
        BuildPerFileKeyTable(table.data(), salt, version, seedWord, rng, out.data());
        return out;
    };
    uint8_t salt1[16];
    std::copy(kSalt, kSalt + 16, salt1);
    // Byte 1 is inside the first salt word: version 4 sees 0x00010203 become 0x00fe0203, while
    // version 1 repeats byte 0 and gets zero both times.
    salt1[1] ^= 0xFF;

    EXPECT_NE(perFile(kSalt, 4, 1), perFile(salt1, 4, 1));
    EXPECT_NE(perFile(kSalt, 4, 1), perFile(kSalt, 4, 2));
    EXPECT_EQ(perFile(kSalt, 1, 1), perFile(salt1, 1, 1));
    EXPECT_EQ(perFile(kSalt, 4, 7), perFile(kSalt, 4, 7));
}

}  // namespace
