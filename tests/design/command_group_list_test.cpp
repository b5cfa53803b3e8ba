// The method editor's command groups: built from the stored words with the
// external commands in the place of the last group's 0, and from the
// program's own "PLIST" resource.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "method/text/command_group_list.h"

namespace {

// Each word goes out low byte first, so 577 (0x0241) becomes 41 02, and the byte count is twice
// the word count.
std::vector<uint8_t> Stored(const std::vector<int16_t>& words) {
    std::vector<uint8_t> bytes;
    for (int16_t word : words) {
        bytes.push_back(static_cast<uint8_t>(word & 0xFF));
        // A negative word keeps its sign through the shift and the mask then takes eight bits, so
        // -2 is stored as FE FF.
        bytes.push_back(static_cast<uint8_t>((word >> 8) & 0xFF));
    }
    return bytes;
}

std::vector<int16_t> Words(const CommandGroupList& list) {
    std::vector<int16_t> words;
    // Runs to Capacity() rather than WordCount(), so the spare words behind the last group are
    // compared as well.
    for (int32_t i = 0; i < list.Capacity(); ++i)
        words.push_back(list.Word(i));
    return words;
}

// Two groups, then the external commands' group; a word after the end
// marker is ignored.
const std::vector<int16_t> Resource = {0, 577, -1, 1, 254, -2, 517, -1, 360, 361, -2, 595, -1, 0, -42, 99};

class CommandGroupListTest : public ::testing::Test {
protected:
    // Instance() hands every test the same list, so it is released here to keep one test's words
    // out of the next.
    void TearDown() override { CommandGroupList::Release(); }
};

TEST_F(CommandGroupListTest, WithoutExternalCommandsTheLastGroupIsEmpty) {
    std::vector<uint8_t> bytes = Stored(Resource);
    CommandGroupList::LoadFromResource(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0, nullptr);
    CommandGroupList* list = CommandGroupList::Instance();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsLoaded());
    // Resource holds 16 words; the end marker -42 and the 99 behind it are not counted, and the 0
    // at index 13 counts as the -2 that closes the last group.
    EXPECT_EQ(list->WordCount(), 14);
    EXPECT_EQ(list->Capacity(), 14 + 8);
    EXPECT_EQ(Words(*list), (std::vector<int16_t>{0,   577, -1, 1, 254, -2, 517, -1, 360, 361, -2,
                                                  595, -1,  -2, 0, 0,   0,  0,   0,  0,   0,   0}));
    EXPECT_EQ(*list->WordAt(3), 1);
}

TEST_F(CommandGroupListTest, ExternalCommandsAreNumberedFrom2001) {
    std::vector<uint8_t> bytes = Stored(Resource);
    std::vector<int32_t> numbered;
    CommandGroupList::LoadFromResource(bytes.data(), static_cast<uint32_t>(bytes.size()), 3, 2,
                                       [&](int32_t number) { numbered.push_back(number); });
    CommandGroupList* list = CommandGroupList::Instance();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(numbered, (std::vector<int32_t>{2001, 2002, 2003}));
    EXPECT_EQ(list->ExternalCommandCount(), 3);
    // Three external commands, the 14 words of the plain list, the 2 passed as the second count,
    // and 8 spare words make 27.
    EXPECT_EQ(list->Capacity(), 3 + 14 + 2 + 8);
    EXPECT_EQ(list->NumberBase(), 2000);
    EXPECT_EQ(list->NextNumber(), 2004);
    std::vector<int16_t> words = Words(*list);
    // The three numbers start at index 13, where the 0 was stored, so the group's closing -2 moves
    // from index 13 to 16 and spare zeros follow.
    EXPECT_EQ(std::vector<int16_t>(words.begin() + 11, words.begin() + 19),
              (std::vector<int16_t>{595, -1, 2001, 2002, 2003, -2, 0, 0}));
}

TEST_F(CommandGroupListTest, AMissingOrBrokenResourceLeavesTheListEmpty) {
    // Two external commands are announced, yet without words to put them in the capacity stays 0.
    CommandGroupList::LoadFromResource(nullptr, 0, 2, 0, nullptr);
    ASSERT_NE(CommandGroupList::Instance(), nullptr);
    EXPECT_FALSE(CommandGroupList::Instance()->IsLoaded());
    EXPECT_EQ(CommandGroupList::Instance()->Capacity(), 0);
    // Words without an end marker are no list.
    std::vector<uint8_t> bytes = Stored({0, 577, -1, 1, -2});
    CommandGroupList::LoadFromResource(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0, nullptr);
    EXPECT_EQ(CommandGroupList::Instance()->Capacity(), 0);
    // Reading a word of an empty list gives 0.
    EXPECT_EQ(CommandGroupList::Instance()->Word(0), 0);
}

TEST_F(CommandGroupListTest, TheProgramsResourceHoldsEveryBuiltInCommandOnce) {
    CommandGroupList::Load();
    CommandGroupList* list = CommandGroupList::Instance();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->IsLoaded());
    int groups = 0;
    int commands = 0;
    std::set<int16_t> seen;
    bool inGroup = false;
    bool heading = true;
    // Word 0 belongs to no group, so the walk starts at the first heading. Resource built without
    // external commands would give 3 groups and 4 commands: 1, 254, 360 and 361.
    for (int32_t i = 1; i < list->Capacity(); ++i) {
        int16_t word = list->Word(i);
        if (heading) {
            // A 0 where a heading is due is the first spare word; without the break it would be
            // counted as one more group.
            if (word == 0)
                break;
            ++groups;
            heading = false;
        } else if (word == GroupCommandsMark) {
            inGroup = true;
        } else if (word == GroupEndMark) {
            inGroup = false;
            heading = true;
        } else if (inGroup) {
            ++commands;
            // insert() reports false for a word already seen, so a command listed in two groups
            // fails here and is named.
            EXPECT_TRUE(seen.insert(word).second) << word;
        }
    }
    EXPECT_EQ(groups, 43);
    // The external commands' 0 is not among the built list's words.
    EXPECT_EQ(commands, 460);
    EXPECT_EQ(seen.count(1800), 0u);
}

} // namespace
