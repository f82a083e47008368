#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crypto/container/bitmap_image.h"
#include "crypto/digest/byte_order.h"
#include "crypto/container/container_header.h"
#include "crypto/container/header_mask.h"
#include "crypto/keys/key_material.h"
#include "tests/codec/codec_fixture.h"
#include "tests/crypto/aes_stream_test_util.h"
#include "tests/crypto/crypto_test_util.h"

// Containers as files, byte for byte: the reader on files built from the format alone by a
// separate implementation, and the writer's output taken apart field by field. Round trips
// through the codec cannot show a fault that the writer and the reader share.

namespace ct = codec_test;

namespace {

// SHA-256 of "abc": the password of the files below.
const char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// The key check of that password's key table.
const char kAbcKeyCheck[] = "16f9bdf989259cbecd6500bef60758077b868ddf";

// Version 4 with an AES stream: "golden note.txt", 37 bytes, salt c35e0a91..., SeedWord
// 0x2468ACE0, shareable, machine id 5a 5b ..., data IV 0f1e..f0 and data key 20..3f; the last
// block's unused bytes hold the bytes of the block before, as the stream's first writer left
// them; the filler is the runtime's rand sequence.
const char kVersion4Aes[] =
    "424de60100000000000036000000280000000c0000000c0000000100180000000000b0010000c40e0000c40e000000000000"
    "0000000004c35e0a917b44d21886e9310fa75c62bd139e91f51fb8ff5e2a1845e4647b621d3375c26a1b143b260df37cf509"
    "081af06631ad14a63b28e446679d3bd3b42df87737bdc297162ae579ca85bbf9f8b34c8ee77c27fde1116f1339f39682860f"
    "b88bac40c899ceb2186a21ea63e693a254930f9b0c35acb63ce8943267d1e754eead39efaeffd1bacc62b049e11dcf3c5bf8"
    "a7b7204ef6127464c1d11cf995d6c31e13d59e48ac094ca4a82500aa6d8ee1f5fec7b152c22cad1787e4b5b6c611ad912849"
    "23104a4a32f1bde9a6e0524c60489459fd68956eb2a9ee537a2f016d74ae8134867f35e747f3f87e1ce705e0a19871564ab9"
    "f93f4ac3fe06b38dce52df1c257c10bcf446534f60caaae60eb0698e9ea4e16d75073c0dc0e5a8f7b528b8841c0b06f00fd1"
    "1eb0feb69705f62683d2222d0aab922f512e3bd9a1963f57c58d6fc7b3420eee6fbcd82a2d6e43a8b60b05d70c9bd61d51cf"
    "77c8e591f347cfe0259a5edb7a070f1bf90fb24680a0c9e1508c3166cb3a04977d9cbd115a821b59937b4cab56ad6052636e"
    "29cd0d5c1386a1106595227759d832f9d1ae60e73f946bc02a89269f67d48f4e974ed42b5375cd3d04e50166291755645a87"
    "fbc2db927eb7bf0e0220002638d973f4768200d3b8ce3b6d7486c5f04d5901f8a41e907d32ad18ceae1dd075c9d23ff53a9d"
    "f37986d982aa171551923e4eaab6b1665450d517054951dcf4718d9feb16e70694a3aa8ef28822fe39e9034edb44583f20f2"
    "37476d";
const char kVersion4Content[] = "A container built from its layout.\r\n!";
constexpr FileTime kVersion4Times[3] = {133000000000000000ULL, 133100000000000000ULL, 133050000000000000ULL};

// Version 1 with an XOR key stream: the version-1 key table, salt 71e2035b..., SeedWord
// 0x00C0FFEE; the payload is the content and its extension in 10 zero-padded bytes.
const char kVersion1Xor[] =
    "424df600000000000000360000002800000008000000080000000100180000000000c0000000c40e0000c40e000000000000"
    "000000000171e2035b9ca4168d2fb0c85e4a93d6e1fc2812cd0be4b88b1a4f63da9fe9be9933f252dab1bba053a30c21b5dd"
    "648cc9a2f2756c162b648e8b015be71fddbc04fe21ecb13f54b1d2642bc7ced2b8a32a27a8dfbdca68c4774284803ef84aa8"
    "3a033c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c"
    "3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c";
const char kVersion1Content[] = "old form, version 1";

std::vector<uint8_t> Text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

TEST(CodecFormat, ReadsAVersion4AesContainerBuiltFromTheLayout) {
    ct::TestFolder dir;
    auto codec = ct::MakeCodec(nullptr, kAbc);
    const std::string container = dir.Path("golden.xnk"), output = dir.Path("golden note.txt");
    ASSERT_TRUE(WriteFileBytes(container, FromHex(kVersion4Aes)));

    CTImage head;
    ASSERT_TRUE(head.LoadHead(container.c_str(), kHeaderFixedSize));
    EXPECT_TRUE(codec->IsEncryptedImage(head));

    CTImage image;
    CBaseHeader header;
    ASSERT_TRUE(image.OpenEncrypted(container.c_str(), &header));
    EXPECT_STREQ(header.GetName(), "golden note.txt");
    EXPECT_TRUE(header.IsShareable());
    EXPECT_TRUE(header.IsAesStream());
    EXPECT_FALSE(header.IsCompressed());
    EXPECT_EQ(header.GetSeedWord(), 0x2468ACE0u);
    EXPECT_EQ(header.GetDataLength(), 166u);
    EXPECT_EQ(header.GetSide(), 12);
    EXPECT_EQ(header.GetTotalSize(), 117u);
    EXPECT_EQ(ToHex(header.GetMachineId(), 2), "5a5b");
    EXPECT_EQ(header.GetCreationTime(), kVersion4Times[0]);
    EXPECT_EQ(header.GetLastAccessTime(), kVersion4Times[1]);
    EXPECT_EQ(header.GetLastWriteTime(), kVersion4Times[2]);
    image.Close();

    const ct::DecryptResult r = ct::DecryptContainer(*codec, container, output);
    ASSERT_EQ(r.code, 166) << r.text;
    // Times first: reading the content could move the last-access time.
    FileTime c = 0, a = 0, w = 0;
    ASSERT_TRUE(ct::GetTimes(output, &c, &a, &w));
    EXPECT_EQ(w, kVersion4Times[2]);
    EXPECT_EQ(a, kVersion4Times[1]);
    EXPECT_TRUE(ReadFileBytes(output) == Text(kVersion4Content));
}

TEST(CodecFormat, ReadsAVersion1XorContainerBuiltFromTheLayout) {
    ct::TestFolder dir;
    auto codec = ct::MakeCodec(nullptr, kAbc);
    const std::string container = dir.Path("golden.wlk"), output = dir.Path("golden.txt");
    ASSERT_TRUE(WriteFileBytes(container, FromHex(kVersion1Xor)));
    std::string extension;
    ASSERT_EQ(ct::DecryptOldContainer(*codec, container, output, &extension),
              static_cast<int64_t>(std::strlen(kVersion1Content)));
    EXPECT_EQ(extension, ".txt");
    EXPECT_TRUE(ReadFileBytes(output) == Text(kVersion1Content));
}

// The runtime's rand after srand(seed): the filler's generator.
std::vector<uint8_t> RandLowBytes(uint32_t seed, size_t count) {
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    };
    state = next();
    std::vector<uint8_t> out(count);
    for (auto& b : out) b = static_cast<uint8_t>(next());
    return out;
}

TEST(CodecFormat, WrittenContainerFollowsTheLayout) {
    ct::TestFolder dir;
    auto codec = ct::MakeCodec(nullptr, kAbc);
    const std::vector<uint8_t> content = ct::Pattern(1000, 42);
    const std::string source = dir.Path("layout.bin"), container = dir.Path("layout.wlk");
    ASSERT_TRUE(WriteFileBytes(source, content));
    constexpr FileTime kLastWrite = 132595000000000000ULL;
    ASSERT_TRUE(ct::SetTimes(source, 132593643670000000ULL, 132600000000000000ULL, kLastWrite));
    ASSERT_EQ(ct::EncryptToContainer(*codec, source, container, false, false, 0x13579BDF), 1);
    const std::vector<uint8_t> f = ReadFileBytes(container);

    // Name of 10 bytes and the stream record: H = 112. L = 1,008 + 118 = 1,126, so
    // q = (112 + 1,126 + 2) / 3 = 413, s = 20 + 1 and S = 24: the image holds 1,728 bytes,
    // 602 of them filler, and the file is 54 + 112 + 1,728 bytes long.
    ASSERT_EQ(f.size(), 1894u);
    EXPECT_EQ(ToHex(f.data(), 54),
              "424df606000000000000360000002800000018000000180000000100180000000000c0060000c40e0000c40e0000"
              "0000000000000000");

    std::vector<uint8_t> h(f.begin() + 54, f.begin() + 54 + 112);
    EXPECT_EQ(h[0], 4);
    const std::vector<uint8_t> salt(h.begin() + 1, h.begin() + 17);
    HeaderMaskKeys keys;
    ASSERT_TRUE(DeriveHeaderMask(salt.data(), &keys));
    ApplyFixedMask(keys, &h[17], 80);
    ASSERT_TRUE(ApplyNameMask(keys, &h[97], 15));
    EXPECT_EQ(LoadLe16(&h[17]), 24);
    EXPECT_EQ(ToHex(&h[19], 20), kAbcKeyCheck);
    EXPECT_EQ(LoadLe32(&h[39]), 1126u);
    EXPECT_EQ(ToHex(&h[43], 20), std::string(40, '0'));  // no program around: a zero machine id
    EXPECT_EQ(LoadLe32(&h[63]), 0x13579BDFu);
    EXPECT_EQ(std::string(h.begin() + 67, h.begin() + 69), "no");
    EXPECT_EQ(LoadLe64(&h[85]), kLastWrite);
    EXPECT_EQ(LoadLe16(&h[93]), 10);
    EXPECT_EQ(LoadLe16(&h[95]), 5);
    EXPECT_EQ(std::string(h.begin() + 97, h.begin() + 107), "layout.bin");
    EXPECT_EQ(ToHex(&h[107], 5), "0500030001");

    const std::vector<uint8_t> filler(f.begin() + 166, f.begin() + 166 + 602);
    EXPECT_TRUE(filler == RandLowBytes(LoadBe32(salt.data()), 602));

    // The stream: keyed with the container's own table, read by the format's ring reader.
    const std::vector<uint8_t> stream(f.begin() + 166 + 602, f.end());
    auto key = std::make_unique<KeyMaterial>();
    codec->CopyKeyMaterial(*key);
    std::vector<uint8_t> perFile(kKeyTableSize);
    Sfmt19937 rng;
    BuildPerFileKeyTable(key->KeyTable.data(), salt.data(), 4, 0x13579BDF, rng, perFile.data());
    const aes_stream_test::Result d = aes_stream_test::ModelDecrypt(stream, salt, perFile, stream.size());
    ASSERT_EQ(d.rc, 0) << d.error;
    EXPECT_TRUE(d.bytes == content);
}

}  // namespace
