// Group kind names taken from their texts, the walk over every kind and
// its property names, and the tests on kind codes.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "shell/methods/group_kinds.h"

namespace {

// Kind texts of the test's own, by kind.
GroupTextLoader Texts(std::map<int32_t, std::string> texts) {
    // The loader is asked for a text number, so kind 11 arrives as TextFirstGroupKind + 11 and the
    // subtraction gives the map key back. A kind missing from the map gets an empty text. The
    // lambda keeps its own copy of the map, so it can outlive the argument.
    return [texts](int32_t number, CountedString& out) {
        auto found = texts.find(number - TextFirstGroupKind);
        out.AssignCText(found == texts.end() ? "" : found->second.c_str());
    };
}

std::string Text(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

TEST(GroupKindsTest, KindNames) {
    GroupTextLoader loader = Texts({{11, "Window$title$$left"}, {49, "Last"}, {0, "Zero$x"}});
    struct Case {
        int32_t kind;
        bool afterDoubleDollar;
        const char* name;
    };
    // From "Window$title$$left" the name is either the part before the first dollar or the part
    // after the double dollar. "Last" has no double dollar, so both choices give the whole text.
    const Case cases[] = {
        {11, false, "Window"}, {11, true, "left"}, {49, false, "Last"}, {49, true, "Last"},
        {0, false, "Zero"},    {50, false, ""},    {-1, false, ""},     {12, false, ""},
    };
    for (const Case& c : cases) {
        // The name starts out filled, so the cases that expect an empty name also prove that the
        // old content is cleared.
        String255 name("junk");
        GetGroupKindName(c.kind, name, c.afterDoubleDollar, loader);
        EXPECT_EQ(Text(name), c.name) << c.kind;
    }
}

TEST(GroupKindsTest, TheWalkGivesEachKindThenItsPropertiesInOrder) {
    GroupTextLoader loader = Texts({{11, "Window$title$$left"},
                                    {14, "Field"},
                                    {40, "Hidden$secret"},
                                    {1, "File$name"},
                                    {4, "Search"},
                                    {50, "Outside"}});
    auto walk = [&](bool listedOnly) {
        std::vector<std::string> names;
        GroupNameWalk state;
        String255 name;
        while (NextPropertyNameFromGroupText(state, name, listedOnly, loader)) {
            names.push_back(std::to_string(state.kind) + ":" + Text(name));
            // Nine names is the longest walk expected here. The bound turns a walk that never ends
            // into a failed comparison instead of a hang.
            if (names.size() > 50)
                break;
        }
        EXPECT_EQ(state.kind, 0);
        return names;
    };
    // Kinds from 10 up come before kinds 1 to 4, and kind 50 is not reached although it has a
    // text. The double dollar in kind 11 yields no empty name between "title" and "left".
    EXPECT_EQ(walk(false),
              (std::vector<std::string>{"11:Window", "11:title", "11:left", "14:Field", "40:Hidden",
                                        "40:secret", "1:File", "1:name", "4:Search"}));
    // Listed kinds only: 40 and 41 are not visited.
    EXPECT_EQ(walk(true), (std::vector<std::string>{"11:Window", "11:title", "11:left", "14:Field", "1:File",
                                                    "1:name", "4:Search"}));
    // After the end the walk starts again at the first kind.
    GroupNameWalk state;
    String255 name;
    // Nine calls give the nine names and the tenth reports the end, which sets the kind back to 0.
    for (int k = 0; k < 10; ++k)
        NextPropertyNameFromGroupText(state, name, false, loader);
    EXPECT_EQ(state.kind, 0);
    EXPECT_TRUE(NextPropertyNameFromGroupText(state, name, false, loader));
    EXPECT_EQ(Text(name), "Window");
}

TEST(GroupKindsTest, KindCodeTests) {
    for (int32_t code = -1; code <= 51; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(IsListedGroupKind(code), (code >= 1 && code <= 4) || (code >= 10 && code <= 29));
        EXPECT_EQ(IsGroupKind20To29(code), code >= 20 && code <= 29);
    }
    // The gaps matter as much as the entries: 5 to 9, 16 to 18, 22 and everything from 30 to 40
    // must be refused.
    const int32_t listable[] = {1, 2, 3, 4, 10, 11, 12, 13, 14, 15, 19, 20, 21, 23, 24, 25, 26, 27, 28, 29};
    for (int32_t code = 0; code <= 40; ++code)
        EXPECT_EQ(IsListableDataType(code),
                  std::find(std::begin(listable), std::end(listable), code) != std::end(listable))
            << code;
}

} // namespace
