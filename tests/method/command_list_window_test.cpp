// The method editor's command list as its list field shows it: the groups
// opened on the path to a position, the rows' indent marks, commands found
// by typed words, and the external commands among the built-in ones.
#include "method/text/command_list_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// The rows show the names of the resource library.
class CommandListWindowTest : public test_support::ResourceLibraryFixture {};

// Headings 721 ("January"), 722 ("February"), 718 ("AM", no commands) and
// 719 ("PM", the external commands 2001 and 2500).
const std::vector<int16_t> Entries = {721, -1, 360,  361,  -2,     // 1 to 5
                                      722, -1, 20,   21,   27, -2, // 6 to 11
                                      718, -1, -2,                 // 12 to 14
                                      719, -1, 2001, 2500, -2, 0}; // 15 to 20

CommandListExternals Externals() {
    CommandListExternals externals;
    externals.name = [](int16_t key, CountedString& out) {
        out.AssignCText(key == 2001 ? "Open gate" : "Close the gate");
    };
    externals.entryIdOfKey = [](int16_t key) { return static_cast<uint32_t>(key) * 10; };
    externals.keyOfEntryId = [](uint32_t id) { return static_cast<int16_t>(id / 10); };
    return externals;
}

std::string Mark(int depth) {
    return std::string{2, 9, static_cast<char>(depth)};
}

std::vector<std::string> Shown(const CommandListModel& model) {
    std::vector<std::string> rows;
    for (const CommandListRow& row : model.Rows())
        rows.push_back(std::to_string(row.depth) + " " + row.text.substr(3));
    return rows;
}

TEST_F(CommandListWindowTest, OpensTheGroupsOnThePathAndMarksTheDepth) {
    CommandListModel model(Entries, Externals());
    model.ShowPosition(1);
    EXPECT_EQ(Shown(model), (std::vector<std::string>{"0 January", "0 February", "0 AM", "0 PM"}));
    EXPECT_EQ(model.Rows()[0].text.substr(0, 3), Mark(0));
    // A command's row opens its group only.
    ASSERT_TRUE(model.SelectCommand(21, 0));
    EXPECT_EQ(Shown(model), (std::vector<std::string>{"0 January", "0 February", "1 If flag true",
                                                      "1 If flag false", "1 End if", "0 AM", "0 PM"}));
    EXPECT_EQ(model.Rows()[3].text.substr(0, 3), Mark(1));
    ASSERT_EQ(model.CurrentRow(), 3);
    uint32_t id = 7;
    EXPECT_EQ(model.CommandForCurrentRow(id), 21);
    EXPECT_EQ(id, 0u);
    // A heading is no command.
    model.SetCurrentRow(1);
    EXPECT_EQ(model.CommandForCurrentRow(id), 0);

    int16_t next = 0, child = 0, parent = 0;
    model.GetTreeNeighbours(1, next, child, parent);
    EXPECT_EQ((std::vector<int16_t>{next, child, parent}), (std::vector<int16_t>{6, 3, 0}));
    model.GetTreeNeighbours(9, next, child, parent);
    EXPECT_EQ((std::vector<int16_t>{next, child, parent}), (std::vector<int16_t>{10, 0, 6}));
    model.GetTreeNeighbours(10, next, child, parent);
    EXPECT_EQ((std::vector<int16_t>{next, child, parent}), (std::vector<int16_t>{0, 0, 6}));
    // A group without commands shows its heading only.
    model.GetTreeNeighbours(12, next, child, parent);
    EXPECT_EQ((std::vector<int16_t>{next, child, parent}), (std::vector<int16_t>{15, 0, 0}));
    model.ShowPosition(12);
    EXPECT_EQ(Shown(model), (std::vector<std::string>{"0 January", "0 February", "0 AM", "0 PM"}));
    EXPECT_EQ(model.CurrentRow(), 2);
}

TEST_F(CommandListWindowTest, ACommandNotInTheListSelectsNothing) {
    CommandListModel model(Entries, Externals());
    model.ShowPosition(1);
    struct Case {
        int16_t command;
        uint32_t entryId;
    };
    // Not in the list, out of the command ranges, an external entry the
    // list does not hold.
    for (const Case& c : {Case{1, 0}, Case{600, 0}, Case{-1, 0}, Case{510, 20020}}) {
        SCOPED_TRACE(c.command);
        EXPECT_FALSE(model.SelectCommand(c.command, c.entryId));
        EXPECT_EQ(model.ShownPosition(), 1);
    }
    EXPECT_EQ(model.PositionOf(1), 0);
    EXPECT_EQ(model.PositionOf(361), 4);
}

TEST_F(CommandListWindowTest, ExternalCommandsByTheirKeys) {
    CommandListModel model(Entries, Externals());
    // The table reaches the largest key of the list.
    EXPECT_EQ(model.PositionTableSize(), 2500 - 1999 + BuiltInCommandSlots + 1);
    ASSERT_TRUE(model.SelectCommand(CommandExternalEntry, 25000));
    EXPECT_EQ(Shown(model), (std::vector<std::string>{"0 January", "0 February", "0 AM", "0 PM",
                                                      "1 Open gate", "1 Close the gate"}));
    uint32_t id = 0;
    EXPECT_EQ(model.CommandForCurrentRow(id), CommandExternalEntry);
    EXPECT_EQ(id, 25000u);
}

TEST_F(CommandListWindowTest, TypedWordsFindACommand) {
    CommandListModel model(Entries, Externals());
    struct Case {
        std::vector<std::string> words;
        bool backwards;
        int16_t from;
        int16_t found;
    };
    const Case cases[] = {
        {{"if"}, false, 0, 8},
        {{"if"}, false, 8, 9},
        {{"if", "false"}, false, 0, 9},
        {{"if"}, true, 0, 9},
        {{"if"}, true, 9, 8},
        {{"gate"}, false, 0, 0}, // inside the names, never at their start
        {{"close", "gate"}, false, 0, 18},
        {{"february"}, false, 0, 0}, // a heading is no command
        {{"local"}, false, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0] + " from " + std::to_string(c.from));
        EXPECT_EQ(model.FindNextMatch(c.words, c.backwards, c.from), c.found);
        if (c.found != 0) {
            EXPECT_EQ(model.ShownPosition(), c.found);
            ASSERT_GE(model.CurrentRow(), 0);
            EXPECT_EQ(model.Rows()[static_cast<size_t>(model.CurrentRow())].position, c.found);
        }
    }
}

} // namespace
