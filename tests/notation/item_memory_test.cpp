#include "notation/core/item_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "notation/core/notation_item.h"

namespace {

bool IsZeroFilled(const void* block, std::size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(block);
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// A block given back dirty comes out again zero-filled, for sizes across
// the kept classes and beyond them; many blocks of one size at once are
// all distinct and all usable.
TEST(ItemMemory, BlocksComeBackZeroFilledAndDistinct) {
    for (std::size_t size : {std::size_t{1}, std::size_t{12}, std::size_t{13}, std::size_t{100},
                             std::size_t{508}, std::size_t{509}, std::size_t{4000}}) {
        void* block = AllocateItemBlock(size);
        ASSERT_NE(block, nullptr) << size;
        std::memset(block, 0xA5, size);
        ReleaseItemBlock(block, size);
        void* again = AllocateItemBlock(size);
        ASSERT_NE(again, nullptr) << size;
        EXPECT_TRUE(IsZeroFilled(again, size)) << size;
        ReleaseItemBlock(again, size);
    }
    std::vector<void*> blocks;
    for (int i = 0; i < 600; ++i) {
        blocks.push_back(AllocateItemBlock(96));
        std::memset(blocks.back(), i & 0xFF, 96);
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(static_cast<uint8_t*>(blocks[i])[95], static_cast<uint8_t>(i & 0xFF)) << i;
    for (void* block : blocks)
        ReleaseItemBlock(block, 96);
    ReleaseItemBlock(nullptr, 96);
}

// Items made where deleted items were start as new ones do: no flag, code
// or parent of the item before them.
TEST(ItemMemory, AnItemMadeAfterOthersWereDeletedStartsClean) {
    for (int round = 0; round < 3; ++round) {
        NotationItem* parent = MakePlainItem(NotationRootCode);
        NotationItem* child = MakePlainItem(PropertyName, parent);
        child->m_hidden = true;
        child->m_textByProperty25 = true;
        LiveObjectId parentId = parent->Id();
        delete child;
        EXPECT_FALSE(IsLiveObject(parentId, LiveObjectKind::OwnerObject));
        NotationItem* fresh = MakePlainItem(0);
        EXPECT_FALSE(fresh->m_hidden);
        EXPECT_FALSE(fresh->m_textByProperty25);
        EXPECT_EQ(fresh->Parent(), nullptr);
        EXPECT_TRUE(fresh->IsPlainTail());
        delete fresh;
    }
}

} // namespace
