// The operations other parts of the program call on text edit controls
// (a table of their edge cases), and styled text drawn with word wrap: a
// word wider than the rectangle cut into lines of what fits, the measured
// size, and a centred line whose trailing blanks do not count.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "fields/text_edit_control.h"
#include "fields/wrapped_text.h"
#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "shell/app/default_fonts.h"
#include "shell/app/platform_startup.h"
#include "shell/drawing/drawing_port.h"
#include "windows/container_object.h"

namespace {

// Checks editing and selection calls on a multi-line control, then the measuring and drawing of
// wrapped text. The first fixture turns a control's text and selection into strings, so a table
// row can state the outcome of an operation as two literals. The second opens the headless display
// and draws through a DrawingPort on a screen context. Its expected sizes are multiples of the
// advance and line height that the same port reports, so they follow the font, and the centring
// test reads pixels back from the context.
class TextEditOperations : public testing::Test {
protected:
    void SetUp() override { BuildCharacterSets(); }
    TextEditControl& Make(const char* text) {
        auto* edit = new TextEditControl(1, &container, Rect::Make(0, 0, 300, 200));
        edit->SetMultiLine(true);
        edit->SetText(String255(text), false);
        return *edit;
    }
    static std::string Text(const TextEditControl& edit) {
        String255 text;
        edit.GetText(text);
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    // Joins the offsets in the order anchor, caret without sorting them, so "0:6" tells that the
    // anchor moved to 0 while the caret stayed at 6.
    static std::string Selection(const TextEditControl& edit) {
        int32_t anchor = 0, caret = 0;
        edit.GetSelection(anchor, caret);
        return std::to_string(anchor) + ":" + std::to_string(caret);
    }
    ContainerObject container{1};
};

TEST_F(TextEditOperations, EdgeCasesOfTheOperations) {
    struct Case {
        const char* name;
        int32_t anchor, caret;
        // A plain function pointer, so only lambdas without captures fit; the arguments of an
        // operation have to be written inside its lambda.
        void (*act)(TextEditControl&);
        const char* textAfter;
        // Offsets in the text as it is after the operation. Inserting "big " with 4:6 selected
        // replaces nothing: the four bytes go in at 4 and both ends land behind them at 8.
        // Deleting 3:7 takes " two" out and leaves 3:3, in front of the CR.
        const char* selectionAfter;
    };
    // "one two\rthree" : line 0 is 0..7 with its CR, line 1 starts at 8.
    const Case cases[] = {
        {"to the text start, extending, keeps the caret", 5, 6,
         [](TextEditControl& e) { e.SelectToTextStart(true); }, "one two\rthree", "0:6"},
        {"to the text start without extending is empty at 0", 5, 6,
         [](TextEditControl& e) { e.SelectToTextStart(false); }, "one two\rthree", "0:0"},
        {"to the text end, extending, keeps the anchor", 2, 2,
         [](TextEditControl& e) { e.SelectToTextEnd(true); }, "one two\rthree", "2:13"},
        {"to the line start, extending, from the old anchor", 10, 10,
         [](TextEditControl& e) { e.SelectToLineStart(true); }, "one two\rthree", "8:10"},
        {"to the line end: the last character of the anchor's line", 1, 1,
         [](TextEditControl& e) { e.SelectToLineEnd(false); }, "one two\rthree", "7:7"},
        {"a caret offset of 0 is ignored", 3, 5, [](TextEditControl& e) { e.SetCaretOffset(0); },
         "one two\rthree", "3:5"},
        {"a caret offset", 3, 5, [](TextEditControl& e) { e.SetCaretOffset(9); }, "one two\rthree", "9:9"},
        {"select the anchor's line", 10, 10, [](TextEditControl& e) { e.SelectLine(-1); }, "one two\rthree",
         "8:13"},
        {"select line 0 up to its break", 10, 10, [](TextEditControl& e) { e.SelectLine(0); },
         "one two\rthree", "0:7"},
        {"a line break at line 1", 0, 0, [](TextEditControl& e) { e.InsertLineBreakAt(1); },
         "one two\r\rthree", "9:9"},
        {"move to the end of the text", 0, 0, [](TextEditControl& e) { e.MoveCaretToLineStart(-1); },
         "one two\rthree", "13:13"},
        {"insert at the anchor", 4, 6,
         [](TextEditControl& e) { e.InsertText(reinterpret_cast<const uint8_t*>("big "), 4, false); },
         "one big two\rthree", "8:8"},
        {"clear the text", 2, 3, [](TextEditControl& e) { e.ClearText(); }, "", "0:0"},
        {"delete the selection", 3, 7, [](TextEditControl& e) { e.DeleteSelection(); }, "one\rthree", "3:3"},
        {"widen to words", 5, 10, [](TextEditControl& e) { e.SelectWords(5, 10); }, "one two\rthree", "4:13"},
        {"the word to the caret", 6, 9, [](TextEditControl& e) { e.SelectWordToCaret(); }, "one two\rthree",
         "4:9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new control for each row, so the text and selection left by one operation cannot reach
        // the next.
        TextEditControl& edit = Make("one two\rthree");
        edit.SetSelection(c.anchor, c.caret);
        c.act(edit);
        // Both results are compared in every row, so an operation that should only move the
        // selection also fails if it touches the text.
        EXPECT_EQ(Text(edit), c.textAfter);
        EXPECT_EQ(Selection(edit), c.selectionAfter);
    }
}

TEST_F(TextEditOperations, LinesOfTheSelectionAndTheCaret) {
    TextEditControl& edit = Make("one two\rthree\rfour");
    EXPECT_EQ(edit.LineAtOffset(9), 1);
    // The text is 18 bytes long, so 99 lies past its end and belongs to no line.
    EXPECT_EQ(edit.LineAtOffset(99), -1);
    int32_t first = 0, last = 0;
    edit.GetLineCharRange(1, first, last);
    EXPECT_EQ(first, 8);
    // 13 is the offset of the CR behind "three": the range of a line stops before its break.
    EXPECT_EQ(last, 13);
    edit.SetSelection(10, 15);
    edit.GetSelectedLines(first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    edit.SetSelection(10, 10);
    edit.GetSelectedLines(first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(edit.GetCaretLine(), 1);
    // The column counts from the start of the line: 10 - 8 = 2.
    EXPECT_EQ(edit.CaretColumn(), 2);
    MemoryBlock range;
    ASSERT_EQ(edit.CopyTextRange(range, 4, 7), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(range.Data()), range.Length()), "two");
    // The block still holds the three bytes of the copy before. A range whose end lies before its
    // start is no error, but it must leave the block empty.
    ASSERT_EQ(edit.CopyTextRange(range, 7, 4), 0);
    EXPECT_EQ(range.Length(), 0);
}

class WrappedText : public testing::Test {
protected:
    void SetUp() override {
        BuildCharacterSets();
        // Set before the display is opened; the last argument makes it replace a value already in
        // the environment.
        setenv("ZERVA_DISPLAY", "headless", 1);
        platform::OpenDisplay();
        dc = platform::CreateScreenDC();
        port = std::make_unique<DrawingPort>(dc);
        FontSpec::Copy(port->m_font, DefaultFontSpec());
    }
    void TearDown() override {
        // The port was built on the context, so it goes first. Left to the fixture's destructor it
        // would outlive the context deleted in the next line.
        port.reset();
        platform::DeleteDC(dc);
    }
    platform::HDC dc = nullptr;
    std::unique_ptr<DrawingPort> port;
};

TEST_F(WrappedText, AWordWiderThanTheRectangleIsCutIntoLinesOfWhatFits) {
    int16_t w = port->CharAdvance('W', port->m_font, 0);
    int16_t height = port->LineHeight(port->m_font);
    const auto* word = reinterpret_cast<const uint8_t*>("WWWWWWWWW");
    // Room for three and a half characters: the fourth "W" does not fit, so nine of them make 3
    // lines. The Rect starts 1 pixel high, so the expected bottom can only come from the
    // measuring.
    Rect rect = Rect::Make(10, 10, 10 + w * 3 + w / 2, 11);
    MeasureWrappedText(*port, word, 9, 0, true, rect);
    EXPECT_EQ(rect.bottom, 10 + 3 * height);
    // Without wrapping the width of the first line.
    Rect line = Rect::Make(10, 10, 11, 11);
    // The Rect starts 1 pixel wide; without wrapping its right edge is moved out to hold all nine
    // characters.
    MeasureWrappedText(*port, word, 9, 0, false, line);
    EXPECT_EQ(line.right, 10 + 9 * w);
    // Blanks break before the word that does not fit; a CR always.
    const auto* words = reinterpret_cast<const uint8_t*>("ab cd\ref");
    int16_t a = port->CharAdvance('a', port->m_font, 0);
    // Four times the advance of "a" is too narrow for "ab cd", so the lines are "ab", "cd" and,
    // after the CR, "ef".
    Rect two = Rect::Make(0, 0, a * 4, 1);
    MeasureWrappedText(*port, words, 8, 0, true, two);
    EXPECT_EQ(two.bottom, 3 * height);
    // A width of nothing still ends, one character a line.
    Rect none = Rect::Make(0, 0, 0, 1);
    MeasureWrappedText(*port, word, 9, 0, true, none);
    EXPECT_EQ(none.bottom, 9 * height);
}

TEST_F(WrappedText, ACentredLineIsCentredWithoutItsTrailingBlanks) {
    Rect rect = Rect::Make(100, 100, 300, 130);
    for (const char* text : {"Hello", "Hello      "}) {
        SCOPED_TRACE(text);
        // Wipes the text of the pass before. The fill reaches beyond the area scanned below, so
        // any pixel there that is not white was drawn by this pass.
        port->FillRect(Rect::Make(90, 90, 320, 140), 0xFFFFFF, 0xFFFFFF, 0, 0);
        DrawWrappedText(*port, nullptr, rect, reinterpret_cast<const uint8_t*>(text),
                        static_cast<int32_t>(std::string(text).size()), 0, 0, WrappedTextCentre, true);
        // Start values that no pixel in the scan can give. If nothing was drawn, right stays below
        // left and the assertion after the loop stops the test.
        int left = 1000, right = -1;
        for (int y = 100; y < 130; ++y)
            for (int x = 95; x < 310; ++x)
                if ((platform::GetPixel(dc, x, y) & 0xFFFFFF) != 0xFFFFFF) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, left);
        // Compares the free space on both sides; the Rect's right edge is exclusive, so its last
        // column is 299. Had the trailing blanks been counted, the two would differ by the whole
        // width of the blanks, far more than the 3 pixels allowed for the shape of the letters and
        // rounding.
        EXPECT_NEAR(left - 100, 300 - 1 - right, 3);
    }
}

} // namespace
