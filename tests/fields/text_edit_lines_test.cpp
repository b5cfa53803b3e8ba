// The display lines of text edit controls: breaks at blanks, word-break
// characters, inside a long word, at CR and CR LF, at two widths; steps over
// CR LF pairs and codes; a width of nothing over a megabyte; retyping that
// shifts the following lines; positions and points through a real control
// for each justification.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "fields/text_edit_control.h"
#include "fields/text_edit_lines.h"
#include "shell/app/platform_startup.h"
#include "windows/container_object.h"

namespace {

// Every character is 6 pixels wide; "," and "-" break words.
class FixedSource : public TextLineSource {
public:
    explicit FixedSource(std::string text) : text(std::move(text)) {}
    const uint8_t* LineText() const override { return reinterpret_cast<const uint8_t*>(text.data()); }
    int32_t LineTextLength() const override { return static_cast<int32_t>(text.size()); }
    int32_t MeasureWidth(const uint8_t*, int32_t length) override {
        ++measures;
        return 6 * length;
    }
    int32_t DigitAdvance() override { return 6; }
    bool IsWordBreak(uint8_t c) const override { return c == ',' || c == '-'; }
    std::string text;
    int64_t measures = 0;
};

std::vector<int32_t> Starts(TextEditLines& lines) {
    std::vector<int32_t> starts;
    int32_t count = lines.LineCount();
    for (int32_t line = 0; line < count; ++line)
        starts.push_back(lines.LineStart(line));
    return starts;
}

TEST(TextEditLines, BreaksAtBlanksWordBreaksLongWordsAndLineEndsAtTwoWidths) {
    struct Case {
        const char* text;
        int32_t width;
        std::vector<int32_t> starts;
    };
    const Case cases[] = {
        {"alpha beta gamma", 60, {0, 11}}, // "alpha beta" fits; its blank stays
        {"alpha beta gamma", 36, {0, 6, 11}},
        {"one,two,three", 30, {0, 4, 8}}, // after the word-break character
        {"one,two,three", 60, {0, 8}},
        {"abcdefghij", 24, {0, 4, 8}}, // a word wider than the line is cut
        {"abcdefghij", 42, {0, 7}},
        {"ab\rcd", 600, {0, 3}},
        {"ab\rcd", 6, {0, 1, 3, 4}},
        {"ab\r\ncd", 600, {0, 4}}, // the LF belongs to the break
        {"ab\r\ncd", 12, {0, 4}},
        {"ab\r", 600, {0, 3}},  // a last empty line after a CR
        {"a    b", 12, {0, 5}}, // blanks at the break stay on the line
        {"", 60, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.width));
        FixedSource source(c.text);
        TextEditLines lines(source);
        lines.SetLineLimit(ManyLinesLimit);
        lines.SetTextWidth(c.width);
        EXPECT_EQ(Starts(lines), c.starts);
        // The entry after the last line is the end marker.
        EXPECT_EQ(lines.LineStart(lines.LineCount()), source.LineTextLength() + 1);
    }
}

TEST(TextEditLines, ALineLimitEndsTheTable) {
    FixedSource source("a\rb\rc\rd");
    TextEditLines lines(source);
    lines.SetLineLimit(2);
    EXPECT_EQ(lines.LineCount(), 2);
    EXPECT_EQ(lines.LineStart(2), 8);
    EXPECT_EQ(lines.LineOfOffset(7), 1);
}

TEST(TextEditLines, ACarriageReturnLineFeedAndEachCodeAreOneStep) {
    FixedSource source("a\r\nb\x0e\x02z\x10\x01\x05q");
    TextEditLines lines(source);
    lines.SetLineLimit(ManyLinesLimit);
    EXPECT_EQ(lines.StepForward(1, false), 3);
    EXPECT_EQ(lines.StepBack(3), 1);
    // Plain text steps over codes one byte at a time.
    EXPECT_EQ(lines.StepForward(4, false), 5);
    lines.SetStyled(true);
    lines.Invalidate();
    EXPECT_EQ(lines.StepForward(4, false), 6);
    EXPECT_EQ(lines.StepForward(7, false), 10); // code 16 takes 3 bytes
    EXPECT_EQ(lines.StepBack(10), 7);
    EXPECT_EQ(lines.StepForward(3, true), 6); // skipping codes after the step
    // Codes are not measured.
    EXPECT_EQ(lines.Width(3, 11), 6 * 3);
    // A code cut short at the end of the text ends there.
    FixedSource cut("ab\x10\x01");
    TextEditLines cutLines(cut);
    cutLines.SetStyled(true);
    EXPECT_EQ(cutLines.StepForward(2, false), 4);
}

TEST(TextEditLines, AWidthOfNothingOverAMegabyteGivesOneLinePerStep) {
    std::string text(1 << 20, 'w');
    for (size_t i = 7; i < text.size(); i += 8)
        text[i] = ' ';
    text[100] = '\r';
    text[101] = '\n';
    FixedSource source(text);
    TextEditLines lines(source);
    lines.SetLineLimit(1 << 21);
    lines.SetTextWidth(0);
    // One line per character, the CR LF pair one step.
    EXPECT_EQ(lines.LineCount(), static_cast<int32_t>(text.size()) - 1);
    EXPECT_EQ(lines.LineStart(100), 100);
    EXPECT_EQ(lines.LineStart(101), 102);
    // Measuring stayed proportional to the text.
    EXPECT_LT(source.measures, 8 * static_cast<int64_t>(text.size()));
}

TEST(TextEditLines, RetypingShiftsTheLinesAfterTheChangeWithoutBreakingThemAgain) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "word" + std::to_string(i % 10) + " and more\r";
    FixedSource source(text);
    TextEditLines lines(source);
    lines.SetLineLimit(ManyLinesLimit);
    lines.SetTextWidth(600);
    int32_t count = lines.LineCount();
    std::vector<int32_t> before = Starts(lines);
    // Type one character in line 3.
    int32_t offset = before[3] + 2;
    source.text.insert(static_cast<size_t>(offset), 1, 'x');
    source.measures = 0;
    int32_t first = -1;
    int32_t last = lines.Retype(offset, 0, 1, first);
    EXPECT_LE(first, 3);
    EXPECT_EQ(last, 3);
    EXPECT_LT(source.measures, 40); // a few lines measured, not 200
    EXPECT_EQ(lines.LastComputedLine(), count);
    std::vector<int32_t> after = Starts(lines);
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], before[i] + (i > 3 ? 1 : 0)) << i;
    // The shifted table is the table built afresh.
    lines.Invalidate();
    EXPECT_EQ(Starts(lines), after);
}

TEST(TextEditLines, RetypingThatRewrapsRecomputesUntilTheStartsSettle) {
    FixedSource source("aaaa bbbb cccc dddd\reeee");
    TextEditLines lines(source);
    lines.SetLineLimit(ManyLinesLimit);
    lines.SetTextWidth(60);
    EXPECT_EQ(Starts(lines), (std::vector<int32_t>{0, 10, 20}));
    source.text.insert(0, "zz");
    int32_t first = -1;
    lines.Retype(0, 0, 2, first);
    EXPECT_EQ(first, 0);
    std::vector<int32_t> retyped = Starts(lines);
    lines.Invalidate();
    EXPECT_EQ(retyped, Starts(lines));
    EXPECT_EQ(retyped, (std::vector<int32_t>{0, 7, 17, 22}));
}

class TextEditPositions : public testing::Test {
protected:
    void SetUp() override { BuildCharacterSets(); }
};

TEST_F(TextEditPositions, PositionsAndPointsGoRoundTripForEachJustification) {
    for (TextJustification justification :
         {TextJustification::Left, TextJustification::Right, TextJustification::Centre}) {
        SCOPED_TRACE(static_cast<int>(justification));
        ContainerObject container(1);
        auto* edit = new TextEditControl(1, &container, Rect::Make(0, 0, 150, 200));
        edit->SetMultiLine(true);
        edit->SetGrowWhileTyping(true);
        edit->SetJustification(justification);
        std::string text = "The quick brown fox jumps over the lazy dog, twice.\r\nThen it sleeps.";
        edit->SetTextBytesAndLines(reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<int32_t>(text.size()), false);
        TextEditLines& lines = edit->Lines();
        ASSERT_GE(lines.LineCount(), 3);
        for (int32_t offset = 0; offset <= static_cast<int32_t>(text.size()); ++offset) {
            if (offset > 0 && text[static_cast<size_t>(offset - 1)] == '\r')
                continue; // inside the CR LF step
            int32_t x = 0, line = 0;
            bool clipped = false;
            edit->PositionToPoint(offset, x, line, clipped);
            if (clipped)
                continue; // blanks kept past the width
            int32_t back = edit->PointToPosition(x, line);
            // A position at a wrapped line's end shows at the next line's
            // start; both give the same place.
            if (back != offset) {
                EXPECT_EQ(lines.LineStart(line), offset) << offset;
            }
        }
        // Right and centre leave the free width before the text.
        int32_t x = 0, line = 0;
        bool clipped = false;
        edit->PositionToPoint(lines.LineStart(1), x, line, clipped);
        if (justification == TextJustification::Left)
            EXPECT_EQ(x, 0);
        else
            EXPECT_GT(x, 0);
    }
}

TEST_F(TextEditPositions, APointPastTheLineEndIsBeforeItsBreakAndHalfwayGoesLeft) {
    ContainerObject container(1);
    auto* edit = new TextEditControl(1, &container, Rect::Make(0, 0, 400, 100));
    edit->SetMultiLine(true);
    edit->SetText(String255("iii\rWWW"), false);
    EXPECT_EQ(edit->PointToPosition(1000, 0), 3);
    EXPECT_EQ(edit->PointToPosition(1000, 5), 7);
    EXPECT_EQ(edit->PointToPosition(-4, 1), 4);
    int32_t x = 0, line = 0;
    bool clipped = false;
    edit->PositionToPoint(5, x, line, clipped);
    int32_t w = x; // one "W"
    ASSERT_GE(w, 2);
    EXPECT_EQ(edit->PointToPosition(w / 2, 1), 4);
    EXPECT_EQ(edit->PointToPosition(w / 2 + 1, 1), 5);
}

} // namespace
