// The stored layout of a repeating-row field read from bytes written by hand
// from its offset table, and texts cut at every boundary of its parts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fields/row_layout_text.h"
#include "tests/fields/row_layout_bytes.h"

namespace {

using row_layout_bytes::Layout;
using row_layout_bytes::LayoutBytes;

// Title "AB", pens 1, 2, 3, band ends 20, 40, 62; column rules at 80 and
// 160; one row rule at 50.
std::vector<uint8_t> Sample() {
    Layout layout;
    layout.title = "AB";
    layout.pens[0] = 1;
    layout.pens[1] = 2;
    layout.pens[2] = 3;
    layout.ends[0] = 20;
    layout.ends[1] = 40;
    layout.ends[2] = 62;
    layout.columns = {{0, 5, 80, 0, 1}, {2, 7, 160, 2, 0}};
    layout.rows = {{1, 9, 50, 0, 0}};
    return LayoutBytes(layout);
}

TEST(RepeatingRowLayoutText, ReadsEveryPartOfTheTable) {
    std::vector<uint8_t> text = Sample();
    ASSERT_EQ(text.size(), 4u + 2 + 36 + 2 + 32 + 2 + 16);
    RowLayout layout;
    ASSERT_TRUE(ParseObjectText(text.data(), static_cast<int32_t>(text.size()), layout));
    EXPECT_EQ(layout.titleOffset, 4);
    EXPECT_EQ(layout.titleLength, 2);
    EXPECT_EQ(layout.header.titlePen, 1u);
    EXPECT_EQ(layout.header.headingPen, 2u);
    EXPECT_EQ(layout.header.rowPen, 3u);
    EXPECT_EQ(layout.header.titleEnd, 20);
    EXPECT_EQ(layout.header.headingEnd, 40);
    EXPECT_EQ(layout.header.rowEnd, 62);
    ASSERT_EQ(layout.columnRules.size(), 2u);
    EXPECT_EQ(layout.columnRules[0].colourWord, 5u);
    EXPECT_EQ(layout.columnRules[0].position, 80);
    EXPECT_EQ(layout.columnRules[0].EffectiveStyle(), 1); // the fallback of a style 0
    EXPECT_EQ(layout.columnRules[1].penWord, 2u);
    EXPECT_EQ(layout.columnRules[1].position, 160);
    EXPECT_EQ(layout.columnRules[1].EffectiveStyle(), 2);
    ASSERT_EQ(layout.rowRules.size(), 1u);
    EXPECT_EQ(layout.rowRules[0].position, 50);
    EXPECT_EQ(layout.rowRules[0].colourWord, 9u);
}

TEST(RepeatingRowLayoutText, ATextEndingInsideAnyPartHoldsNoLayout) {
    std::vector<uint8_t> whole = Sample();
    // The boundaries of the parts: the title length, the title, the header,
    // the column count, each column rule, the row count and the row rule.
    const int32_t ends[] = {4, 6, 42, 44, 60, 76, 78, 94};
    ASSERT_EQ(ends[7], static_cast<int32_t>(whole.size()));
    RowLayout layout;
    for (int32_t length = 0; length < ends[7]; ++length) {
        layout.columnRules.resize(3);
        EXPECT_FALSE(ParseObjectText(whole.data(), length, layout)) << length;
        EXPECT_TRUE(layout.columnRules.empty()) << length;
        EXPECT_EQ(layout.header.rowEnd, 0) << length;
    }
    // Bytes after the row rules are not the layout's business.
    whole.push_back(0);
    EXPECT_TRUE(ParseObjectText(whole.data(), static_cast<int32_t>(whole.size()), layout));
}

TEST(RepeatingRowLayoutText, CountsAndLengthsThatReachPastTheTextAreRefused) {
    struct Case {
        const char* name;
        size_t offset; // where a big-endian word is overwritten
        int width;
        uint32_t value;
    };
    const Case cases[] = {
        {"a title length past the end", 0, 4, 1000},
        {"a title length that wraps", 0, 4, 0xFFFFFFFF},
        {"a title that leaves no room for the header", 0, 4, 60},
        {"a column rule count past the end", 42, 2, 4},
        {"a huge column rule count", 42, 2, 0xFFFF},
        {"a row rule count past the end", 76, 2, 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> text = Sample();
        for (int i = 0; i < c.width; ++i)
            text[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * (c.width - 1 - i)));
        RowLayout layout;
        EXPECT_FALSE(ParseObjectText(text.data(), static_cast<int32_t>(text.size()), layout)) << c.name;
    }
    RowLayout layout;
    EXPECT_FALSE(ParseObjectText(nullptr, 100, layout));
}

} // namespace
