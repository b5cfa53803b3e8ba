// The rules of a query's result report layout: format texts, band kinds
// and the widths of texts and characters.

#include <gtest/gtest.h>

#include <string>

#include <deque>
#include <vector>

#include "core/text/resource_text.h"
#include "data/context/variable_reference.h"
#include "sql/query_report_layout.h"
#include "tests/support/resource_library_fixture.h"

namespace {

TEST(QueryReportLayout, FormatTextsGiveWidthAndAlignment) {
    test_support::ResourceLibraryScope resources;
    ASSERT_NE(resources.Module(), nullptr);
    const std::string letters = ResourceTextString(TextFormatLetters);
    ASSERT_EQ(letters, "RCNEBDTPXLUZAKSHGWI$FO");
    struct Case {
        const char* format;
        int32_t width;
        int32_t alignment;
    };
    const Case cases[] = {
        {"", -1, 15},            // nothing given: the presets stay
        {"12", 12, 15},          // digits alone: the width
        {"r", -1, 1},            // right, upper-cased first
        {"C20", 20, 2},          // centred, 20 characters
        {"F", -1, 0},            // left
        {"N2", -1, 15},          // a number option's digits are not a width
        {"E-3 8", 8, 15},        // a negative option number, then a width
        {"N25", 5, 15},          // the option stops before 25: 2 is its, 5 the width
        {"P9", -1, 15},          // the character after P is skipped
        {"X12R", -1, 15},        // all after X is literal text
        {"50", 50, 15},          // wider than the type rule's 40
        {"0", -1, 15},           // 0 is no width
        {"40000", -1, 15},       // past 30000 is no width
        {"99999999999", -1, 15}, // the number stops growing and stays too large
        {"R7C", 7, 2},           // the last alignment letter counts
    };
    for (const Case& test : cases) {
        int32_t width = -1;
        int32_t alignment = 15;
        ParseColumnFormat(test.format, letters, width, alignment);
        EXPECT_EQ(width, test.width) << test.format;
        EXPECT_EQ(alignment, test.alignment) << test.format;
    }
}

TEST(QueryReportLayout, BandKindsFollowTheSamplesOfALine) {
    struct Case {
        BandSamples samples;
        int32_t kind;
    };
    const Case cases[] = {
        {{true, true, false, false}, 1},  {{true, true, true, true}, 1},     {{false, false, true, true}, 2},
        {{true, false, true, true}, 2},   {{true, false, false, false}, 3},  {{true, false, false, true}, 3},
        {{false, false, true, false}, 4}, {{false, true, true, false}, 4},   {{true, false, true, false}, 5},
        {{false, true, false, true}, 0},  {{false, false, false, false}, 0},
    };
    for (const Case& test : cases) {
        const BandSamples& s = test.samples;
        EXPECT_EQ(BandKindOf(s), test.kind) << s.value1 << s.value2 << s.heading1 << s.heading2;
    }
}

TEST(QueryReportLayout, GapsAndWidths) {
    EXPECT_EQ(SampleGap(1000, 1010), 200); // closer than 20
    EXPECT_EQ(SampleGap(1000, 1020), 20);
    EXPECT_EQ(SampleGap(1000, 900), 200); // overlapping samples
    EXPECT_EQ(PixelsToThousandths(96, 96), 1000);
    EXPECT_EQ(PixelsToThousandths(1, 96), 10); // 1000/96 = 10.4
    EXPECT_EQ(PixelsToThousandths(100000, 96), 30000);
    EXPECT_EQ(CharacterWidth(10, 8, 96), 996); // 83 each, six fifths
    EXPECT_EQ(CharacterWidth(1000, 8, 96), 30000);
}

TEST(QueryReportLayout, SampleObjectsOfATemplate) {
    struct Case {
        int32_t group;
        int16_t field;
        int32_t column;
    };
    const Case values[] = {{100, 1, 1}, {117, 2, 2}, {124, 1, 1}, {118, 1, 0},
                           {99, 1, 0},  {100, 3, 0}, {1, 1, 0}};
    for (const Case& test : values)
        EXPECT_EQ(ValueSampleColumn(test.group, test.field), test.column) << test.group << "/" << test.field;
    struct Text {
        const char* text;
        int32_t column;
    };
    const Text headings[] = {{"#1", 1}, {"Name #2", 2}, {"#3 #1", 0}, {"#", 0}, {"none", 0}, {"x#12", 1}};
    for (const Text& test : headings)
        EXPECT_EQ(HeadingSampleColumn(test.text), test.column) << test.text;
}

TEST(QueryReportLayout, ColumnsAreTheFirstLineOfEachShownReference) {
    std::deque<VariableReference> refs;
    auto ref = [&](int32_t group, int16_t field) {
        VariableReference& r = refs.emplace_back();
        r.Init();
        r.m_group = group;
        r.m_field = field;
        return &r;
    };
    const VariableReference* id = ref(1, 1);
    const VariableReference* name = ref(1, 2);
    const VariableReference* amount = ref(1, 3);
    std::vector<QueryColumnLine> lines = {
        {1, 1, id, 0},     {2, 2, name, 0}, // a line of another kind
        {3, 1, name, 2},                    // flagged
        {4, 1, id, 0},                      // the same reference again
        {5, 1, amount, 1},                  // hidden
    };
    int32_t mode = 9;
    int32_t changed = 0;
    std::vector<QueryColumnEntry> columns = BuildColumnList(lines, mode, 3, changed);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].line, 1);
    EXPECT_EQ(columns[1].line, 3);
    EXPECT_TRUE(columns[1].flagged);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(mode, 9);

    // The line being hidden is listed all the same, as a removal.
    mode = 3;
    columns = BuildColumnList(lines, mode, 5, changed);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(mode, 8);
    // A changed line that is no column.
    mode = 4;
    BuildColumnList(lines, mode, 4, changed);
    EXPECT_EQ(changed, -1);

    std::vector<QueryColumnLine> many;
    for (int16_t n = 1; n <= 250; ++n)
        many.push_back({n, 1, ref(2, n), 0});
    mode = 1;
    EXPECT_EQ(BuildColumnList(many, mode, 0, changed).size(), 240u);
}

} // namespace
