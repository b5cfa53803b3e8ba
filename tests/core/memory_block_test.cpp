/*
 * Checks how a memory block sizes, copies and trims its bytes and how it takes over and gives back
 * a global memory handle, then how a global pointer is resized and a position moved within a
 * block. Capacity and length are separate: Resize sets the capacity, and the tests write through
 * Data and set the length themselves. Each test works on blocks of its own, so their order does
 * not matter.
 */
#include "core/memory/memory_block.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/counted_string.h"

namespace {

TEST(MemoryBlock, GrowthAndShrinkRule) {
    MemoryBlock block;
    ASSERT_TRUE(block.Resize(1000));
    EXPECT_EQ(block.Capacity(), 1000);
    block.SetLength(900);
    struct {
        int32_t size;
        int32_t capacity;
    } steps[] = {{800, 1000}, {744, 1000}, {700, 700}, {700, 700}, {701, 701}, {2000, 2000}};
    // Each step starts from the capacity the last one left. 744 is 256 below 1000 and keeps the
    // memory, while 700 is 300 below and gives it up. Growth goes to exactly the size asked for,
    // even for one byte.
    for (const auto& step : steps) {
        ASSERT_TRUE(block.Resize(step.size));
        EXPECT_EQ(block.Capacity(), step.capacity) << step.size;
    }
    EXPECT_EQ(block.Length(), 900); // resizing never changes the length
    ASSERT_TRUE(block.Resize(0));
    EXPECT_EQ(block.Header(), nullptr);
    ASSERT_TRUE(block.Resize(0)); // of a block without memory
    EXPECT_EQ(block.Header(), nullptr);
}

TEST(MemoryBlock, ContentsSurviveResizeAndZeroedGrowth) {
    MemoryBlock block;
    ASSERT_TRUE(block.ResizeZeroed(10));
    std::memcpy(block.Data(), "0123456789", 10);
    ASSERT_TRUE(block.ResizeZeroed(600));
    EXPECT_EQ(std::memcmp(block.Data(), "0123456789", 10), 0);
    int nonZero = 0;
    // Runs to 604 because the zero fill also covers the 4 bytes behind the capacity of 600.
    for (int i = 10; i < 604; ++i)
        nonZero += block.Data()[i] != 0;
    EXPECT_EQ(nonZero, 0);
}

TEST(MemoryBlock, CopyFromCopiesTheWholeCapacity) {
    MemoryBlock source;
    ASSERT_TRUE(source.Resize(500));
    for (int i = 0; i < 500; ++i)
        source.Data()[i] = static_cast<uint8_t>(i);
    // The length is far below the filled 500 bytes, so the comparison below fails if only the
    // length were copied.
    source.SetLength(10);
    MemoryBlock copy;
    ASSERT_TRUE(copy.Resize(20));
    ASSERT_TRUE(copy.CopyFrom(source));
    EXPECT_EQ(copy.Capacity(), 500);
    EXPECT_EQ(copy.Length(), 10);
    EXPECT_EQ(std::memcmp(copy.Data(), source.Data(), 500), 0);
    EXPECT_NE(copy.Data(), source.Data());

    MemoryBlock none;
    // Copying from a block without memory frees what the destination held.
    ASSERT_TRUE(copy.CopyFrom(none));
    EXPECT_EQ(copy.Header(), nullptr);
}

TEST(MemoryBlock, TrimBlanksAndToCountedString) {
    MemoryBlock block;
    ASSERT_TRUE(block.Resize(20));
    std::memcpy(block.Data(), "  text  ", 8);
    block.SetLength(8);
    // Two blanks go at each end, 8 - 4 = 4, and the text moves to the start of the data.
    block.TrimBlanks(true, true);
    EXPECT_EQ(block.Length(), 4);
    EXPECT_EQ(std::memcmp(block.Data(), "text", 4), 0);

    CountedText<3> small;
    // A text that does not fit is cut to the capacity, and false reports the cut.
    EXPECT_FALSE(block.ToCountedString(small));
    EXPECT_EQ(std::string(small.CText()), "tex");
    CountedText<10> enough;
    EXPECT_TRUE(block.ToCountedString(enough));
    EXPECT_EQ(std::string(enough.CText()), "text");

    std::memcpy(block.Data(), "    ", 4);
    block.TrimBlanks(true, false);
    EXPECT_EQ(block.Length(), 0);
    EXPECT_EQ(block.Capacity(), 20);

    MemoryBlock none;
    EXPECT_TRUE(none.ToCountedString(enough));
    EXPECT_TRUE(enough.IsEmpty());
}

TEST(MemoryBlock, AttachAndDetachHandles) {
    platform::HGLOBAL handle = platform::GlobalAlloc(platform::GHND, 50);
    MemoryBlock block;
    ASSERT_TRUE(block.Attach(handle, 80)); // the real size is smaller
    // The handle's real size limits the 80 asked for, and the length is set to the same 50.
    EXPECT_EQ(block.Capacity(), 50);
    EXPECT_EQ(block.Length(), 50);
    platform::HGLOBAL back = block.DetachHandle();
    EXPECT_EQ(back, handle);
    EXPECT_EQ(block.Header(), nullptr);
    // A detached handle comes back unlocked and belongs to the caller, who frees it.
    EXPECT_EQ(platform::GlobalFlags(back) & platform::GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(platform::GlobalFree(back), nullptr);
    EXPECT_FALSE(block.Attach(back, 10)); // a freed handle is refused
}

TEST(MemoryBlock, DiscardableModeKeepsContents) {
    MemoryBlock block;
    ASSERT_TRUE(block.Resize(8));
    std::memcpy(block.Data(), "kept", 4);
    block.Unpin();
    EXPECT_TRUE(block.IsPresent());
    // Memory may move while unpinned, so the bytes are read through the pointer Pin returns.
    uint8_t* data = block.Pin();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, "kept", 4), 0);
}

TEST(ResizeGlobalPointer, GrowsZeroFilled) {
    platform::HGLOBAL handle = platform::GlobalAlloc(platform::GMEM_MOVEABLE, 4);
    auto* p = static_cast<uint8_t*>(platform::GlobalLock(handle));
    std::memcpy(p, "abcd", 4);
    auto* q = static_cast<uint8_t*>(ResizeGlobalPointer(p, 64));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(q, "abcd", 4), 0);
    EXPECT_EQ(q[63], 0);
    EXPECT_EQ(ResizeGlobalPointer(&handle, 8), nullptr); // not global memory
    platform::GlobalFree(platform::GlobalHandle(q));
}

TEST(BlockPosition, Advance) {
    MemoryBlock block;
    ASSERT_TRUE(block.Resize(16));
    BlockPosition start{block.Header(), 2};
    // Moves only the offset, 2 + 5 = 7, within the same block.
    BlockPosition later = BlockPosition::Advance(start, 5);
    EXPECT_EQ(later.offset, 7);
    EXPECT_EQ(later.Address(), block.Data() + 7);
}

} // namespace
