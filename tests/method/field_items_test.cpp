// Field items, search criteria and quoted literals: their stored forms, the
// text they show as and their errors.
#include <gtest/gtest.h>

#include "method/method_errors.h"
#include "method/text/field_items.h"
#include "method/text/quoted_literal.h"
#include "tests/method/parameter_text_fixture.h"

using namespace parameter_text_test;

namespace {

// The expected bytes rest on the fixture's file class Orders, group 7, with NAME as field 1 and
// CITY as field 2. A field reference is two bytes, the group with the high bit set and then the
// field number, so NAME is 0x87, 1. References show with the class name in front even when the
// source text leaves it out.
class FieldItems : public ParameterTextTest {};

// The kind decides which options after the slash compile. A field list takes a width but refuses
// /Q, a quoted list takes /Q but refuses /N, and a numbered list takes /N and /NN.
constexpr int16_t FieldList = 3;
constexpr int16_t QuotedList = 10;
constexpr int16_t NumberedList = 61;
constexpr int16_t Criteria = 7;
constexpr int16_t Literal = 32;

} // namespace

// A stored list starts with its item count, and each item is 12, a length byte and that many
// bytes. In -NAME/20 the length 7 covers the option mark 36, 26 with the width 0, 20 high byte
// first, 22 for descending and the reference 0x87, 1. Shown text is normalised, so 'page'/q comes
// back as 'PAGE'/Q.
TEST_F(FieldItems, StoredFormsAndTheirText) {
    struct Case {
        int16_t kind;
        const char* text;
        Bytes bytes;
        const char* shown;
    } cases[] = {
        // A descending item with a width.
        {FieldList, "-NAME/20", {1, 12, 7, 36, 26, 0, 20, 22, 0x87, 1}, "-Orders:NAME/20"},
        {FieldList, "^CITY", {1, 12, 3, 23, 0x87, 2}, "^Orders:CITY"},
        // A range with only a start ends in the token of nothing.
        {FieldList, "NAME..", {1, 12, 5, 24, 0x87, 1, 0x80, 0}, "Orders:NAME.."},
        {FieldList, "..CITY", {1, 12, 5, 24, 0x80, 0, 0x87, 2}, "..Orders:CITY"},
        {FieldList, "NAME..CITY", {1, 12, 5, 24, 0x87, 1, 0x87, 2}, "Orders:NAME..Orders:CITY"},
        {FieldList, "NAME; CITY", {2, 12, 3, 2, 0x87, 1, 12, 3, 2, 0x87, 2}, "Orders:NAME;Orders:CITY"},
        // A file class named by itself.
        {FieldList, "Orders", {1, 12, 8, 25, 6, 'O', 'r', 'd', 'e', 'r', 's'}, "Orders"},
        {QuotedList, "'page'/q", {1, 12, 9, 36, 31, 27, 39, 'P', 'A', 'G', 'E', 39}, "'PAGE'/Q"},
        {NumberedList,
         "NAME/nn;CITY/N",
         {2, 12, 5, 36, 30, 2, 0x87, 1, 12, 5, 36, 29, 2, 0x87, 2},
         "Orders:NAME/NN;Orders:CITY/N"},
    };
    for (const Case& c : cases) {
        Compiled compiled = Compile(c.kind, c.text);
        ASSERT_EQ(compiled.error, 0) << c.text;
        EXPECT_EQ(compiled.bytes, c.bytes) << c.text;
        EXPECT_EQ(Show(c.kind, compiled.bytes), c.shown) << c.text;
    }
    // The older form without the option mark.
    EXPECT_EQ(Show(FieldList, {1, 12, 5, 26, 0, 9, 0x87, 1}), "Orders:NAME/9");
    // Showing does not apply the kind's option rules: a stored /Q is shown in a field list,
    // although compiling NAME/Q for that kind is an error.
    EXPECT_EQ(Show(FieldList, {1, 12, 3, 31, 0x87, 2}), "Orders:CITY/Q");
}

TEST_F(FieldItems, ErrorsOfFieldItems) {
    struct Case {
        int16_t kind;
        const char* text;
        int16_t error;
        // Offsets into the text, the end being one past the last marked character. A bad option is
        // marked from its slash, so NAME/0 gives 4 to 6, while an error of the whole item, such as
        // NAME..TOTAL, gives 0 to 11.
        int32_t start, end;
    } cases[] = {
        {FieldList, "NAME/0", ErrorBadWidth, 4, 6},
        {FieldList, "NAME/70000", ErrorBadWidth, 4, 10},
        {FieldList, "NAME/x", ErrorBadWidth, 4, 5},
        {FieldList, "NAME/Q", ErrorOptionNotAllowed, 4, 6},
        {QuotedList, "NAME/N", ErrorOptionNotAllowed, 4, 6},
        {FieldList, "NAME+1", ErrorSingleReferenceExpected, 0, 6},
        {FieldList, "..", ErrorEmptyRange, 0, 2},
        {FieldList, "NAME..TOTAL", ErrorRangeGroups, 0, 11},
        {QuotedList, "'nobody'", ErrorUnknownSpecialName, 0, 8},
    };
    for (const Case& c : cases) {
        Compiled compiled = Compile(c.kind, c.text);
        EXPECT_EQ(compiled.error, c.error) << c.text;
        EXPECT_EQ(compiled.errorStart, c.start) << c.text;
        EXPECT_EQ(compiled.errorEnd, c.end) << c.text;
        // A failed compile hands back no bytes, not even the part already read.
        EXPECT_TRUE(compiled.bytes.empty()) << c.text;
    }
}

// A criterion is 13, a length byte, a keyword code, a byte for the form of the value and then the
// value, if it takes one. EQUALS 5 is thus 13, 3, 10, 0, '5', while the brackets of EQUALS (5)
// make it a calculation with form 1. BETWEEN holds a counted list: 26, 11, 2 and then each value
// as 1, its length and its bytes.
TEST_F(FieldItems, SearchCriteria) {
    struct Case {
        const char* text;
        Bytes bytes;
        const char* shown;
    } cases[] = {
        // A value that names nothing and is no calculation is a name.
        {"EQUALS 5", {1, 13, 3, 10, 0, '5'}, "EQUALS 5"},
        {"EQUALS (5)", {1, 13, 5, 10, 1, 5, '5', 6}, "EQUALS (5)"},
        {"EQUALS (NAME)", {1, 13, 6, 10, 20, 5, 0x87, 1, 6}, "EQUALS (Orders:NAME)"},
        {"equals NAME", {1, 13, 4, 10, 2, 0x87, 1}, "EQUALS Orders:NAME"},
        // A doubled apostrophe is stored once and shown doubled.
        {"CONTAINS 'it''s'", {1, 13, 6, 20, 17, 'i', 't', '\'', 's'}, "CONTAINS 'it''s'"},
        {"BEGINS \"ab\"", {1, 13, 4, 21, 18, 'a', 'b'}, "BEGINS \"ab\""},
        {"EMPTY", {1, 13, 2, 16, 1}, "EMPTY"},
        {"LIKE Smith", {1, 13, 7, 24, 0, 'S', 'm', 'i', 't', 'h'}, "LIKE Smith"},
        {"LINKTO Orders", {1, 13, 3, 1, 19, 7}, "LINKTO Orders"},
        {"LINKTO NAME", {1, 13, 4, 1, 2, 0x87, 1}, "LINKTO Orders:NAME"},
        {"BETWEEN 1 and 5", {1, 13, 9, 26, 11, 2, 1, 1, '1', 1, 1, '5'}, "BETWEEN 1 and 5"},
        // "and" inside brackets or strings does not split.
        {"BETWEEN ('aandb') AND 3",
         {1, 13, 17, 26, 11, 2, 1, 9, 5, 39, 'a', 'a', 'n', 'd', 'b', 39, 6, 1, 1, '3'},
         "BETWEEN ('aandb') and 3"},
        {"EQUALS 1; LESS 9", {2, 13, 3, 10, 0, '1', 13, 3, 13, 0, '9'}, "EQUALS 1;LESS 9"},
    };
    for (const Case& c : cases) {
        Compiled compiled = Compile(Criteria, c.text);
        ASSERT_EQ(compiled.error, 0) << c.text;
        EXPECT_EQ(compiled.bytes, c.bytes) << c.text;
        EXPECT_EQ(Show(Criteria, compiled.bytes), c.shown) << c.text;
    }
    // Only the error number is checked here, not the marked range.
    struct Failure {
        const char* text;
        int16_t error;
    } failures[] = {
        {"WHATEVER 5", ErrorNoCriterionKeyword},     {"EQUALS", ErrorCriterionNeedsValue},
        {"EMPTY 5", ErrorCriterionTakesNoValue},     {"EQUALS 'a' b", ErrorTextAfterCriterionString},
        {"EQUALS 'a", ErrorUnclosedString},          {"LINKTO 5", ErrorCriterionNeedsField},
        {"BETWEEN 1", ErrorCriterionForm},           {"BETWEEN 1 and 2 and 3", ErrorCriterionTwoValues},
        {"BETWEEN 1; and", ErrorCriterionTwoValues}, {"IN x", ErrorCriterionForm},
    };
    for (const Failure& f : failures) {
        Compiled compiled = Compile(Criteria, f.text);
        EXPECT_EQ(compiled.error, f.error) << f.text;
        EXPECT_TRUE(compiled.bytes.empty()) << f.text;
    }
}

// A literal is stored as pieces, each a type byte, a two-byte length with the high byte first, and
// the content. Plain text is type 35, so v=@[NAME] becomes 35, 0, 2 with v= and then 33, 0, 2 with
// the reference. Text is also cut where something might have begun: count(x) @ 1 gives pieces of
// 6, 3, 1 and 2 characters, which join to the same text when shown.
TEST_F(FieldItems, QuotedLiterals) {
    struct Case {
        const char* text;
        Bytes bytes;
        const char* shown;
    } cases[] = {
        {"select * from t", Join({{35, 0, 15}, B("select * from t")}), "select * from t"},
        {"a 'it''s' b", Join({{35, 0, 11}, B("a 'it''s' b")}), "a 'it''s' b"},
        {"x [[ y", Join({{35, 0, 2}, B("x "), {35, 0, 2}, B("[["), {35, 0, 2}, B(" y")}), "x [[ y"},
        {"v=@[NAME]", Join({{35, 0, 2}, B("v="), {33, 0, 2, 0x87, 1}}), "v=@[Orders:NAME]"},
        {"t [NAME]", Join({{35, 0, 2}, B("t "), {0, 0, 1, 'N'}}), ""},
        {"count(x) @ 1",
         Join({{35, 0, 6}, B("count("), {35, 0, 3}, B("x) "), {35, 0, 1}, B("@"), {35, 0, 2}, B(" 1")}),
         "count(x) @ 1"},
        // The arguments of a call that is not listed are still scanned.
        {"count(@[NAME])", Join({{35, 0, 6}, B("count("), {33, 0, 2, 0x87, 1}, {35, 0, 1}, B(")")}),
         "count(@[Orders:NAME])"},
        {"where wherelist(NAME)", Join({{35, 0, 6}, B("where "), {1, 0, 8, 100, 1, 12, 3, 2, 0x87, 1, 6}}),
         "where wherelist(Orders:NAME)"},
    };
    for (const Case& c : cases) {
        Compiled compiled = Compile(Literal, c.text);
        ASSERT_EQ(compiled.error, 0) << c.text;
        // A row without text to show is only compiled here; the bytes and text of its bracketed
        // name are checked after the loop.
        if (std::string(c.shown).empty())
            continue;
        EXPECT_EQ(compiled.bytes, c.bytes) << c.text;
        EXPECT_EQ(Show(Literal, compiled.bytes), c.shown) << c.text;
    }
    // A name in brackets keeps its text as a name parameter.
    Compiled bracket = Compile(Literal, "t [NAME]");
    EXPECT_EQ(bracket.bytes, Join({{35, 0, 2}, B("t "), {0, 0, 4}, B("NAME")}));
    EXPECT_EQ(Show(Literal, bracket.bytes), "t [NAME]");
    struct Failure {
        const char* text;
        int16_t error;
    } failures[] = {
        {"a 'open", ErrorUnclosedString},         {"a [b", ErrorUnclosedSquareBracket},
        {"@[nobody]", ErrorNameNotFound},         {"<SOMETHING>", ErrorUnknownTag},
        {"wherelist(NAME", ErrorUnclosedBracket},
    };
    for (const Failure& f : failures)
        EXPECT_EQ(Compile(Literal, f.text).error, f.error) << f.text;
}

namespace {

// "group/field=value" of every entry.
std::string Table(const FieldListTable& table) {
    std::string text;
    // Entries are numbered from 1, so the loop includes Count() itself.
    for (int32_t n = 1; n <= table.Count(); ++n) {
        const FieldListEntry& entry = table.Entry(n);
        text += (n > 1 ? " " : "") + std::to_string(entry.reference.m_group) + "/" +
                std::to_string(entry.reference.m_field) + "=" + std::to_string(entry.value);
    }
    return text;
}

} // namespace

// Without duplicates a repeated field keeps its last place, so NAME;CITY;NAME gives 7/2 and then
// 7/1. A leading minus takes a field away again, so Orders;-NAME leaves 7/2. The value is the
// width in a field list, 1 for /N, 2 for /NN and 3 for /Q, and a range gives it to each field it
// covers.
TEST_F(FieldItems, FieldListsExpandIntoReferences) {
    // Gaps is group 8 and its second field has no name, so 8/2 appears only in the row that
    // includes unnamed fields.
    CurrentDataContext()->SetFileClassName(LibraryScope(), 8, String255("Gaps"));
    CurrentDataContext()->FindFileClassEntry(LibraryScope(), 8)->SetDefinitions(Fields({"A", "", "C"}));
    struct Case {
        int16_t kind;
        const char* text;
        bool includeUnnamed, allowDuplicates;
        const char* table;
    } cases[] = {
        {FieldList, "NAME;CITY;NAME", false, false, "7/2=0 7/1=0"},
        {FieldList, "NAME;CITY;NAME", false, true, "7/1=0 7/2=0 7/1=0"},
        {FieldList, "Orders", false, false, "7/1=0 7/2=0"},
        {FieldList, "NAME..", false, false, "7/1=0 7/2=0"},
        {FieldList, "..CITY/8", false, false, "7/1=8 7/2=8"},
        {FieldList, "Orders;-NAME", false, false, "7/2=0"},
        {FieldList, "Gaps", false, false, "8/1=0 8/3=0"},
        {FieldList, "Gaps", true, false, "8/1=0 8/2=0 8/3=0"},
        {QuotedList, "'page';NAME/q", false, false, "122/1=0 7/1=3"},
        {QuotedList, "'date'", false, true, "122/2=1"},
        {NumberedList, "NAME/nn;CITY/n", false, false, "7/1=2 7/2=1"},
    };
    for (const Case& c : cases) {
        Compiled compiled = Compile(c.kind, c.text);
        ASSERT_EQ(compiled.error, 0) << c.text;
        FieldListTable table;
        ResolveNameListParameter(Scope(), compiled.bytes.data(), static_cast<int32_t>(compiled.bytes.size()),
                                 table, c.includeUnnamed, c.allowDuplicates);
        EXPECT_EQ(Table(table), c.table) << c.text;
    }
    // Damaged lists add what can be read.
    FieldListTable table;
    // The count promises three items, but the second claims 40 bytes where one is left. The first
    // item is whole and is kept.
    Bytes damaged = {3, 12, 3, 2, 0x87, 1, 12, 40, 2};
    ResolveNameListParameter(Scope(), damaged.data(), static_cast<int32_t>(damaged.size()), table, false,
                             false);
    EXPECT_EQ(Table(table), "7/1=0");
}
