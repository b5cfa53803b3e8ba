/*
 * Checks how texts are looked up by number and how constant texts and column rulers are taken
 * apart. The first tests load the resource library through a fixture, so they expect the numbers
 * and words of that library. One test sets the library to null to see what lookups give without
 * it, and the later ones pass their texts in directly. The library handle is shared state, so a
 * test that changes it has to put it back.
 */
#include "core/text/resource_text.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "core/text/named_constants.h"
#include "platform/modules/modules.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// Loads the built resource library as start-up does and puts back what was
// there before.
class ResourceTexts : public test_support::ResourceLibraryFixture {
protected:
    static std::string Text(int32_t number) {
        String255 text;
        LoadResourceText(number, text);
        return text.CText();
    }
};

TEST_F(ResourceTexts, FindsTextsByNumberAndMissingOnesAreEmpty) {
    EXPECT_EQ(Text(733), "Monday");
    EXPECT_NE(Text(652).find("ZERVA"), std::string::npos);
    EXPECT_EQ(Text(64998), "");
    EXPECT_EQ(Text(-1), "");
}

// One unit of the capacity is not available for characters, so a capacity of five keeps the first
// four of "August".
TEST_F(ResourceTexts, TextIsCutAtCapacityLessOne) {
    CountedText<5> text;
    LoadResourceText(728, text); // August
    EXPECT_EQ(std::string(text.CText()), "Augu");
}

TEST_F(ResourceTexts, ProgramTextsComeFromTheProgram) {
    String255 text;
    LoadProgramText(1, text);
    EXPECT_EQ(std::string(text.CText()), "Could not find DLL:\n");
    // 733 is "Monday" in the resource library, so an empty result shows that program texts do not
    // fall back on the library.
    LoadProgramText(733, text);
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(ResourceTexts, TildeGroupAndHotkey) {
    String255 text;
    LoadTextAfterTilde(27430, text);
    EXPECT_EQ(std::string(text.CText()), "kBlack:0:black:");
    LoadTextAfterTilde(721, text);
    EXPECT_EQ(std::string(text.CText()), "January");
    EXPECT_EQ(ResourceHotkeyChar(117), '.');
    EXPECT_EQ(ResourceHotkeyChar(721), 0);
}

TEST_F(ResourceTexts, NamedConstantsByNameAndByValue) {
    String255 name;
    ConstantName(432, name);
    EXPECT_EQ(std::string(name.CText()), "kRed");
    EXPECT_EQ(ConstantValue(432), 255);
    EXPECT_EQ(ConstantValue(1), MissingConstantValue);
    String255 display;
    ConstantDisplayText(438, display);
    EXPECT_EQ(std::string(display.CText()), "dark red");

    int16_t n = 0;
    // The whole name must match, though not its case: "KDARKBLUE" finds 440, while "kDark", only
    // the start of a name, is refused here and accepted by FindNextNamedConstant below.
    ASSERT_TRUE(FindNamedConstant(String255("KDARKBLUE"), n));
    EXPECT_EQ(n, 440);
    EXPECT_FALSE(FindNamedConstant(String255("kDark"), n));
    // n is both starting point and result. The search goes on after n, so 0 begins at the start
    // and handing 438 back in gives 439.
    n = 0;
    ASSERT_TRUE(FindNextNamedConstant(String255("kDark"), n, false));
    EXPECT_EQ(n, 438);
    ASSERT_TRUE(FindNextNamedConstant(String255("kDark"), n, false));
    EXPECT_EQ(n, 439);
    ASSERT_TRUE(FindConstantByValue(430, 446, 0xFFFF00, n));
    EXPECT_EQ(n, 436);
    EXPECT_FALSE(FindConstantByValue(430, 446, 12345, n));
    ASSERT_TRUE(FindConstantByDisplayText(430, 446, String255("LIGHT GREY"), n));
    EXPECT_EQ(n, 446);
    n = 0;
    ASSERT_TRUE(NextConstant(n)); // the class types come first
    EXPECT_EQ(n, 20);
    n = 36;
    ASSERT_TRUE(NextConstant(n)); // 37 has no text
    EXPECT_EQ(n, 38);
    n = 446;
    ASSERT_TRUE(NextConstant(n)); // the toolbar positions follow the colours
    EXPECT_EQ(n, 449);
    n = 477;
    EXPECT_FALSE(NextConstant(n));
}

TEST(ResourceTextsWithoutLibrary, EveryTextIsEmpty) {
    platform::HMODULE previous = ResourceLibrary();
    SetResourceLibrary(nullptr);
    // Starts with old contents, so a lookup that left its output untouched instead of emptying it
    // would fail the test.
    String255 text("stale");
    LoadResourceText(733, text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(ConstantValue(430), MissingConstantValue);
    SetResourceLibrary(previous);
}

} // namespace

namespace {

// Goes by the length and not by a terminator, so control bytes inside the text reach the
// comparison unchanged.
std::string Shown(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

TEST(ConstantFields, FieldsOfConstantTexts) {
    // Field 4 takes all that is left, so "a:b" keeps its colon. A number ends at the first
    // character that is not a digit, "12ab" giving 12. A missing value counts as 0, but a wholly
    // empty text gives MissingConstantValue.
    struct Case {
        const char* text;
        const char* name;
        int32_t value;
        const char* display;
        const char* extra;
    } cases[] = {
        {"kRed:255:red:shown in red", "kRed", 255, "red", "shown in red"},
        {"Colours~kRed:255:red:x", "kRed", 255, "red", "x"},
        {"kPlain", "kPlain", 0, "", ""},
        {"kTwo:12ab:", "kTwo", 12, "", ""},
        {"kThree:3:three", "kThree", 3, "three", ""},
        {"kFour:4:four:a:b", "kFour", 4, "four", "a:b"},
        {"", "", MissingConstantValue, "", ""},
    };
    for (const Case& c : cases) {
        String255 text(c.text);
        // Has to come before the fields are read, or the first field of the second case would
        // still carry "Colours~".
        DropGroupPrefix(text);
        String255 field;
        ConstantFieldOfText(text, 1, field);
        EXPECT_EQ(Shown(field), c.name) << c.text;
        EXPECT_EQ(ConstantValueOfText(text), c.value) << c.text;
        ConstantFieldOfText(text, 3, field);
        EXPECT_EQ(Shown(field), c.display) << c.text;
        ConstantFieldOfText(text, 4, field);
        EXPECT_EQ(Shown(field), c.extra) << c.text;
    }
}

TEST(TextColumns, TabbedFieldsAtTheRulerMarks) {
    // The ruler's marks stand at characters 1, 7 and 13 and take columns[1] to columns[3]. A field
    // that starts under a mark is written as a tab, one byte holding the column, and the text, so
    // "Size" gets 30, which is \x1e.
    int16_t columns[] = {0, 10, 30, 50};
    String255 destination("X");
    //                         1234567890123456
    AppendTabbedFieldsOf(String255("Name  Size  Date"), String255("$     $     $"), columns, destination);
    // The literal is split before "Date" because a hex escape would otherwise swallow the D and
    // the a as further digits.
    EXPECT_EQ(Shown(destination), std::string("X\t\x0aName\t\x1eSize\t\x32"
                                              "Date"));
    destination.SetLength(0);
    AppendTabbedFieldsOf(String255("Name        Date"), String255("$     $     $"), columns, destination);
    EXPECT_EQ(Shown(destination), std::string("\t\x0aName\t\x32"
                                              "Date")); // a blank field is skipped
}

TEST(TextColumns, HeadingWordsPinnedToTheirColumns) {
    int16_t columns[4] = {};
    String255 destination;
    // With a null heading only the columns are filled in, each with the position of its mark
    // counted from 1.
    AlignHeadingTextToColumns(3, columns, String255("ab$  $"), nullptr, destination, false);
    EXPECT_EQ(columns[1], 3);
    EXPECT_EQ(columns[2], 6);
    EXPECT_EQ(columns[3], 255); // no third mark

    // "Size" covers column 8 and lies nearer its left edge: pinned left at 7.
    AlignHeadingTextToColumns(1, columns, String255("       $"), nullptr, destination, false);
    EXPECT_EQ(columns[1], 8);
    String255 nameSize("Name  Size");
    AlignHeadingTextToColumns(1, columns, String255("       $"), &nameSize, destination, false);
    EXPECT_EQ(Shown(destination), std::string("Name\t\x07Size"));
    // "Total" ends just after column 10: pinned right at its end, 12.
    AlignHeadingTextToColumns(1, columns, String255("         $"), nullptr, destination, false);
    String255 heading("Sum   Total");
    // "Total" fills columns 7 to 11, so the mark at 10 is three away from its first letter and one
    // from its last. The \x0c is column 12, just past the word, and the \x01 after it appears only
    // when a word is pinned right.
    AlignHeadingTextToColumns(1, columns, String255("         $"), &heading, destination, false);
    EXPECT_EQ(Shown(destination), std::string("Sum\t\x0c\x01Total"));
    // With the minimum gap, a word one blank after the text before it stays.
    String255 close("Sum Total");
    AlignHeadingTextToColumns(1, columns, String255("     $"), &close, destination, true);
    EXPECT_EQ(Shown(destination), "Sum Total");
    AlignHeadingTextToColumns(1, columns, String255("     $"), &close, destination, false);
    EXPECT_EQ(Shown(destination), std::string("Sum\t\x05Total"));
}

} // namespace
