// The buffer of plain content: every block it gives back is wiped, also the one it grows out of,
// and memory that runs out fails the growth with the content kept.
#include "crypto/io/plain_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Memory that runs out above a size and notes, for every block given back, whether it was zero.
class RecordingMemory : public IPlainMemory {
public:
    size_t limit = SIZE_MAX;
    std::vector<size_t> granted;
    std::vector<bool> releasedWiped;

    void* Allocate(size_t size) noexcept override {
        if (size > limit) return nullptr;
        granted.push_back(size);
        return std::malloc(size);
    }
    void Release(void* block, size_t size) noexcept override {
        const auto* bytes = static_cast<const uint8_t*>(block);
        releasedWiped.push_back(std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; }));
        std::free(block);
    }
};

void Fill(PlainBuffer& buffer, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) buffer.Data()[i] = static_cast<uint8_t>(i * 7 + 1);
}

bool Holds(const PlainBuffer& buffer, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (buffer.Data()[i] != static_cast<uint8_t>(i * 7 + 1)) return false;
    }
    return true;
}

TEST(PlainBuffer, GrowingMovesTheContentAndWipesTheOldBlock) {
    RecordingMemory memory;
    {
        PlainBuffer buffer(memory);
        ASSERT_TRUE(buffer.Reserve(1000));
        ASSERT_TRUE(buffer.Resize(1000));
        Fill(buffer, 0, 1000);
        // One byte past the room: a block a quarter larger at least.
        ASSERT_TRUE(buffer.Resize(1001));
        EXPECT_EQ(buffer.Capacity(), 1250u);
        EXPECT_TRUE(Holds(buffer, 1000));
        EXPECT_EQ(buffer.Data()[1000], 0) << "bytes added are zero";
        // Far past the room: exactly what is asked for.
        ASSERT_TRUE(buffer.Resize(5000));
        EXPECT_EQ(buffer.Capacity(), 5000u);
        EXPECT_TRUE(Holds(buffer, 1000));
        Fill(buffer, 0, 5000);
        // Shrinking keeps the block; what lies beyond the size is wiped with it at the end.
        ASSERT_TRUE(buffer.Resize(10));
        EXPECT_EQ(buffer.Capacity(), 5000u);
    }
    EXPECT_EQ(memory.granted, (std::vector<size_t>{1000, 1250, 5000}));
    EXPECT_EQ(memory.releasedWiped, (std::vector<bool>{true, true, true}));
}

TEST(PlainBuffer, MemoryThatRunsOutFailsTheGrowthAndKeepsTheContent) {
    RecordingMemory memory;
    memory.limit = 4096;
    PlainBuffer buffer(memory);
    EXPECT_FALSE(buffer.Reserve(5000));
    EXPECT_EQ(buffer.Capacity(), 0u);
    ASSERT_TRUE(buffer.Resize(4000));
    Fill(buffer, 0, 4000);
    // A quarter more would be 5000: refused, and so is the growth.
    EXPECT_FALSE(buffer.Resize(4001));
    EXPECT_EQ(buffer.Size(), 4000u);
    EXPECT_EQ(buffer.Capacity(), 4000u);
    EXPECT_TRUE(Holds(buffer, 4000));
    buffer.Release();
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(memory.releasedWiped, (std::vector<bool>{true}));
}

TEST(PlainBuffer, AMovedBufferIsGivenBackOnceByItsNewOwner) {
    RecordingMemory memory;
    PlainBuffer first(memory);
    ASSERT_TRUE(first.Resize(100));
    Fill(first, 0, 100);
    PlainBuffer second(std::move(first));
    EXPECT_EQ(first.Size(), 0u);
    EXPECT_TRUE(Holds(second, 100));
    PlainBuffer third(memory);
    ASSERT_TRUE(third.Resize(50));
    Fill(third, 0, 50);
    third = std::move(second); // third's own block goes wiped
    EXPECT_EQ(memory.releasedWiped, (std::vector<bool>{true}));
    EXPECT_TRUE(Holds(third, 100));
    third.Release();
    EXPECT_EQ(memory.releasedWiped, (std::vector<bool>{true, true}));
}

} // namespace
