// The writer's half of the layout against the stub's reader of it.
#include <gtest/gtest.h>

#include <vector>

#include "app/coder/sfx/sfx_program.h"
#include "tests/sfxstub/sfx_layout.h"

namespace {

// Filled with 0xCC so that a stray write shows, with e_lfanew little-endian at offset 60. `size`
// must be at least 64, or the loop would write past the end.
std::vector<uint8_t> FakeStub(size_t size, uint32_t eLfanew) {
    std::vector<uint8_t> stub(size, 0xCC);
    for (int i = 0; i < 4; ++i) stub[60 + i] = static_cast<uint8_t>(eLfanew >> (8 * i));
    return stub;
}

TEST(SfxProgram, ThePatchedStampLeadsTheStubToItsTrailer) {
    std::vector<uint8_t> stub = FakeStub(1024, 0x80);
    ASSERT_TRUE(PatchStubStamp(stub));
    EXPECT_EQ(sfx_test::ReadStamp(stub), 1024u + kPayloadOffsetBase);
    EXPECT_EQ(PayloadOffsetFromHead(stub.data(), stub.size()), 1024u);
    // Only the four bytes of the stamp changed.
    std::vector<uint8_t> original = FakeStub(1024, 0x80);
    // e_lfanew 0x80 + 8 puts the stamp at 0x88 to 0x8B.
    for (size_t i = 0; i < stub.size(); ++i) {
        if (i < 0x88 || i >= 0x8C) {
            EXPECT_EQ(stub[i], original[i]) << i;
        }
    }
}

TEST(SfxProgram, AStubWhoseHeaderLiesOutsideItIsRefused) {
    // In order: too short to hold e_lfanew at all; a stamp at 1021 whose fourth byte would be at
    // 1024, one past the end; an e_lfanew that wraps to 0 when 8 is added in 32 bits; a stamp at
    // 68 in a stub of 64 bytes. The buffer must come back unchanged each time.
    const struct {
        size_t size;
        uint32_t eLfanew;
    } cases[] = {{40, 0}, {1024, 1024 - 11}, {1024, 0xFFFFFFF8u}, {64, 60}};
    for (const auto& c : cases) {
        std::vector<uint8_t> stub = c.size >= 64 ? FakeStub(c.size, c.eLfanew) : std::vector<uint8_t>(c.size, 1);
        const std::vector<uint8_t> before = stub;
        EXPECT_FALSE(PatchStubStamp(stub)) << c.size << " " << c.eLfanew;
        EXPECT_EQ(stub, before);
    }
}

TEST(SfxProgram, TheStubReadsTheRecordsTheWriterBuilds) {
    RecordList block;
    // The size needs more than 32 bits, so a value cut to its low half would not pass.
    ASSERT_TRUE(BuildTrailerRecords(block, "Holiday.qpz.xnk", 0x123456789ull));
    // Name record 4 + 15 characters + zero byte = 20, size record 4 + 8 = 12.
    EXPECT_EQ(block.Size(), 32);
    SfxPayloadInfo info;
    ASSERT_TRUE(ParseTrailerRecords(block.Data(), block.Size(), &info));
    EXPECT_EQ(info.name, "Holiday.qpz.xnk");
    EXPECT_EQ(info.size, 0x123456789ull);
}

}  // namespace
