// A block made right after others were freed stands as a block made anew:
// its capacity, length, handle size, lock count, fixed mark and (when asked)
// zero-filled bytes, whatever the freed blocks were and however many.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/memory_block.h"

namespace {

using namespace platform;

// What a block of the given capacity shows when it was just made.
void ExpectStandsAsNew(const MemoryBlock& block, int32_t capacity, bool zeroed, const char* name) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(block.HasMemory());
    HGLOBAL handle = block.Header()->handle;
    EXPECT_EQ(block.Capacity(), capacity);
    EXPECT_EQ(block.Length(), 0);
    EXPECT_EQ(GlobalSize(handle), static_cast<size_t>(capacity) + 4);
    EXPECT_EQ(GlobalFlags(handle), 1u); // locked once, not discardable
    ASSERT_NE(block.Data(), nullptr);
    EXPECT_EQ(GlobalHandle(block.Data()), handle);
    if (zeroed) {
        int nonZero = 0;
        for (int32_t i = 0; i < capacity + 4; ++i)
            nonZero += block.Data()[i] != 0;
        EXPECT_EQ(nonZero, 0);
    }
}

// How the block freed first was made and used.
enum class Before { Sized, ShrunkBelowSlack, Attached, PinnedTwice, LeftUnpinned, Grown };

void MakeFreedBlock(Before kind, int32_t capacity) {
    MemoryBlock block;
    switch (kind) {
    case Before::Sized:
        ASSERT_TRUE(block.Resize(capacity));
        break;
    case Before::ShrunkBelowSlack:
        ASSERT_TRUE(block.Resize(capacity + 300));
        ASSERT_TRUE(block.Resize(capacity));
        break;
    case Before::Attached: {
        // Its handle is larger than its capacity.
        HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(capacity) + 40);
        ASSERT_TRUE(block.Attach(handle, capacity));
        break;
    }
    case Before::PinnedTwice:
        ASSERT_TRUE(block.Resize(capacity));
        block.Unpin();
        block.Pin();
        block.Pin();
        break;
    case Before::LeftUnpinned:
        ASSERT_TRUE(block.Resize(capacity));
        block.Unpin();
        break;
    case Before::Grown:
        ASSERT_TRUE(block.Resize(capacity / 2));
        ASSERT_TRUE(block.Resize(capacity));
        break;
    }
    ASSERT_EQ(block.Capacity(), capacity);
    if (block.Data() != nullptr)
        std::memset(block.Data(), 0xA5, static_cast<size_t>(capacity));
    block.SetLength(capacity / 2);
}

void ExpectEveryBlockMadeAfterAFreedOneStandsAsNew() {
    struct Case {
        const char* name;
        Before before;
        int32_t freedCapacity;
        int32_t capacity;
        bool zeroed;
    } cases[] = {
        {"same capacity", Before::Sized, 100, 100, false},
        {"same capacity, zero-filled", Before::Sized, 100, 100, true},
        {"one byte more", Before::Sized, 100, 101, true},
        {"one byte less", Before::Sized, 100, 99, true},
        {"one byte", Before::Sized, 1, 1, true},
        {"after a shrink within its memory", Before::ShrunkBelowSlack, 60, 60, true},
        {"after an attached handle larger than its capacity", Before::Attached, 80, 80, true},
        {"after a block pinned twice", Before::PinnedTwice, 70, 70, true},
        {"after a block left unpinned", Before::LeftUnpinned, 90, 90, false},
        {"after a grown block", Before::Grown, 200, 200, true},
        {"largest small capacity", Before::Sized, 512, 512, true},
        {"beyond the small ones", Before::Sized, 513, 513, true},
    };
    for (const Case& c : cases) {
        MakeFreedBlock(c.before, c.freedCapacity);
        MemoryBlock block;
        ASSERT_TRUE(c.zeroed ? block.ResizeZeroed(c.capacity) : block.Resize(c.capacity));
        ExpectStandsAsNew(block, c.capacity, c.zeroed, c.name);
    }
}

TEST(MemoryBlockReuse, ABlockMadeAfterAFreedOneStandsAsNew) {
    ExpectEveryBlockMadeAfterAFreedOneStandsAsNew();
}

TEST(MemoryBlockReuse, ManyBlocksFreedAndMadeAgain) {
    // More blocks than are ever kept, of repeated and distinct capacities,
    // freed in one order and made again in another; each keeps its own
    // memory while the others are made.
    for (int round = 0; round < 3; ++round) {
        std::vector<MemoryBlock> blocks(300);
        for (size_t n = 0; n < blocks.size(); ++n) {
            auto capacity = static_cast<int32_t>(1 + (n * 7) % 180);
            ASSERT_TRUE(blocks[n].Resize(capacity));
            std::memset(blocks[n].Data(), static_cast<int>(n & 0xFF), static_cast<size_t>(capacity));
        }
        for (size_t n = 0; n < blocks.size(); n += 2)
            blocks[n].Resize(0);
        for (size_t n = blocks.size(); n-- > 0;) {
            auto capacity = static_cast<int32_t>(1 + (n * 7) % 180);
            if (n % 2 == 0) {
                ASSERT_TRUE(blocks[n].ResizeZeroed(capacity));
                ExpectStandsAsNew(blocks[n], capacity, true, "made again");
                std::memset(blocks[n].Data(), static_cast<int>(n & 0xFF), static_cast<size_t>(capacity));
            }
        }
        for (size_t n = 0; n < blocks.size(); ++n) {
            auto capacity = static_cast<int32_t>(1 + (n * 7) % 180);
            ASSERT_EQ(blocks[n].Capacity(), capacity);
            int other = 0;
            for (int32_t i = 0; i < capacity; ++i)
                other += blocks[n].Data()[i] != static_cast<uint8_t>(n & 0xFF);
            EXPECT_EQ(other, 0) << n;
        }
        // Distinct blocks never share memory.
        for (size_t n = 1; n < blocks.size(); ++n)
            EXPECT_NE(blocks[n].Header(), blocks[n - 1].Header());
    }
}

TEST(MemoryBlockReuse, StandsAsNewWhileManyAttachedAndUnpinnedBlocksLive) {
    // More blocks whose handles are not as a new block's than are listed
    // as such, alive while others are freed and made.
    std::vector<MemoryBlock> held(40);
    for (size_t n = 0; n < held.size(); ++n) {
        if (n % 2 == 0) {
            HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, 100);
            ASSERT_TRUE(held[n].Attach(handle, 60));
        } else {
            ASSERT_TRUE(held[n].Resize(60));
            held[n].Unpin();
            held[n].Pin();
        }
    }
    ExpectEveryBlockMadeAfterAFreedOneStandsAsNew();
    // Those freed now are not kept either.
    for (MemoryBlock& block : held)
        block.Resize(0);
    for (int n = 0; n < 40; ++n) {
        MemoryBlock block;
        ASSERT_TRUE(block.ResizeZeroed(60));
        ExpectStandsAsNew(block, 60, true, "after the held ones were freed");
    }
}

} // namespace
