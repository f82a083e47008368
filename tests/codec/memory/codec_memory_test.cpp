// Allocations sized from a file fail the operation with its failure result and leave the process
// running: a container or image larger than the memory left, as the 32-bit program meets it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_limit.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/container/container_header.h"
#include "tests/codec/codec_fixture.h"
#include "tests/codec/old_container_writer.h"

using namespace codec_test;

namespace {

constexpr size_t kLimit = 512 * 1024;  // above every allocation of fixed size on these roads
constexpr size_t kLarge = 3000000;     // a payload well above the limit

}  // namespace

TEST(CodecMemory, OldContainerTooLargeToHoldIsRefusedAndLaterDecodesWork) {
    TestFolder dir;
    TestHost host;
    auto codec = MakeCodec(&host);
    OldContainerForm form;
    form.version = 3;
    form.content = Pattern(kLarge, 9);
    const std::string container = dir.Path("old.wlk");
    ASSERT_TRUE(WriteFileBytes(container, BuildOldContainer(*codec, form)));

    CBaseHeader header;
    {
        CTImage opened;
        ASSERT_TRUE(opened.OpenEncrypted(container.c_str(), &header));
    }
    CTImage image;
    ASSERT_TRUE(image.Load(container.c_str()));
    std::vector<uint8_t> data;
    {
        // The container is loaded; holding its payload beside it is more than is left.
        AllocationLimit limit(kLimit);
        EXPECT_EQ(codec->DecodeXorToMemory(image, header, data), -2);
    }
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(host.Boxes().empty());  // not a damaged file: no "not an encrypted file" box
    // Nothing was left half done: the same container decodes once memory is there.
    EXPECT_EQ(DecryptOldContainer(*codec, container, dir.Path("restored")), static_cast<int64_t>(kLarge));
    EXPECT_TRUE(ReadFileBytes(dir.Path("restored")) == form.content);
}

TEST(CodecMemory, ImagesTooLargeToLoadFailTheLoad) {
    TestFolder dir;
    auto codec = MakeCodec();
    OldContainerForm form;
    form.content = Pattern(kLarge, 10);
    // A JPEG whose scan bytes are kept whole.
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xDA};
    const std::vector<uint8_t> scan = Pattern(kLarge, 11);
    for (uint8_t b : scan) jpeg.push_back(b == 0xFF ? 0x00 : b);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"old.wlk", BuildOldContainer(*codec, form)},
        {"photo.jpg", jpeg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path(c.name);
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        {
            AllocationLimit limit(kLimit);
            CTImage image;
            EXPECT_FALSE(image.Load(path.c_str()));
            EXPECT_STRNE(image.GetErrorText(), "");
        }
        CTImage image;
        EXPECT_TRUE(image.Load(path.c_str()));
    }
}

TEST(CodecMemory, AesRoadsStreamUnderTheLimit) {
    TestFolder dir;
    auto codec = MakeCodec();
    const std::string source = dir.Path("big.bin");
    ASSERT_TRUE(WriteFileBytes(source, Pattern(kLarge, 12)));
    DecryptResult r;
    {
        AllocationLimit limit(kLimit);
        // The stream's chunk buffers fall back to small ones; nothing else is sized by the file.
        ASSERT_EQ(EncryptToContainer(*codec, source, dir.Path("big.wlk")), 1);
        r = DecryptContainer(*codec, dir.Path("big.wlk"), dir.Path("big.out"));
    }
    ASSERT_GE(r.code, 0) << r.text;
    EXPECT_TRUE(ReadFileBytes(dir.Path("big.out")) == ReadFileBytes(source));
}
