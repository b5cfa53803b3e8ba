// Styled text in text edit controls: the codes a colour or a style puts on
// a selection, the style restored after the range, codes of the kind set
// removed inside it, a colour whose code does not fit, the style prefix of a
// copied selection, and the removal of every code.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "fields/styled_text.h"
#include "fields/text_edit_control.h"
#include "library/manage/style_value.h"
#include "shell/app/platform_startup.h"
#include "windows/container_object.h"

namespace {

class RecordingSource : public TextStyleSource {
public:
    void StyleChanged(const StyleValue& value) override { told.push_back(value.kind); }
    std::vector<int16_t> told;
};

class StyledText : public testing::Test {
protected:
    void SetUp() override { BuildCharacterSets(); }
    TextEditControl& Make(const std::string& text) {
        auto* edit = new TextEditControl(1, &container, Rect::Make(0, 0, 300, 100));
        edit->SetMultiLine(true);
        edit->SetStyleSource(&source);
        edit->SetTextBytesAndLines(reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<int32_t>(text.size()), false);
        return *edit;
    }
    static std::string Text(const TextEditControl& edit) {
        MemoryBlock block;
        edit.CopyText(block);
        return std::string(reinterpret_cast<const char*>(block.Data()), block.Length());
    }
    RecordingSource source;
    ContainerObject container{1};
};

TEST_F(StyledText, AColourOnASelectionPutsItsCodeAndRestoresTheOneBefore) {
    struct Case {
        int16_t colour;
        std::string expected;
    };
    const Case cases[] = {
        {3, std::string("ab\x0f\x04") + "cd" + "\x0f\x01" + "ef"},
        {20, std::string("ab\x10\x00\x15", 5) + "cd" + "\x0f\x01" + "ef"},
        {0, "abcdef"}, // the colour in effect: nothing to mark
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        TextEditControl& edit = Make("abcdef");
        edit.SetSelection(2, 4);
        edit.SetColourNumber(c.colour, false);
        EXPECT_EQ(Text(edit), c.expected);
    }
}

TEST_F(StyledText, AStyleRangeRemovesCodesOfItsKindAndRestoresTheLastOneAfterIt) {
    // "ab" then style 2 from "c" on; style 5 over "b..d" removes that code
    // and puts style 2 back after the range.
    TextEditControl& edit = Make(std::string("ab\x0e\x03") + "cdef");
    edit.ApplyStyle(1, 6, 5, StyleLeftAlone);
    EXPECT_EQ(Text(edit), std::string("a\x0e\x06") + "bcd" + "\x0e\x03" + "ef");
    int16_t style = 0, colour = 0;
    edit.StyleAt(8, style, colour);
    EXPECT_EQ(style, 2);
    // At the end of the text nothing is restored.
    TextEditControl& whole = Make("abc");
    whole.ApplyStyle(1, 3, 4, StyleLeftAlone);
    EXPECT_EQ(Text(whole), std::string("a\x0e\x05") + "bc");
}

TEST_F(StyledText, AColourWhoseCodeDoesNotFitGetsNone) {
    TextEditControl& edit = Make("abcdef");
    edit.SetMaxLength(8);
    // Colour 300 needs 3 bytes, more than the 2 left: a 2-byte code could
    // only carry its low bits, so no code goes in at all.
    edit.ApplyStyle(1, 3, StyleLeftAlone, 300);
    EXPECT_EQ(Text(edit), "abcdef");
    // Colour 200 falls back to the 2-byte code, which holds it.
    edit.ApplyStyle(1, 3, StyleLeftAlone, 200);
    EXPECT_EQ(Text(edit), std::string("a\x0f\xc9") + "bcdef");
}

TEST_F(StyledText, ACopiedSelectionBeginsWithTheStyleInEffect) {
    TextEditControl& edit = Make(std::string("a\x0e\x03") + "bc\x0f\x05" + "d");
    edit.SetSelection(3, 8);
    MemoryBlock copied;
    ASSERT_EQ(edit.CopySelection(copied), 0);
    EXPECT_EQ(copied.Length(), 5 + 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copied.Data()), copied.Length()),
              std::string("\x0e\x03\x0f\x01") + "bc\x0f\x05" + "d");
    // The selection took the style at its anchor and told the source: the
    // style, then the colour.
    EXPECT_EQ(edit.CurrentStyle(), 2);
    ASSERT_GE(source.told.size(), 2u);
    EXPECT_EQ(source.told[source.told.size() - 2], StyleByte8);
    EXPECT_EQ(source.told.back(), StyleColour13);
}

TEST_F(StyledText, StrippingRemovesEveryCodeWithItsBytes) {
    std::string text = std::string("a\x0e\x02") + "b\x0f\x03" + "c\x10\x01\x02" + "d\re";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    int32_t kept = StripStyleCodes(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(kept, static_cast<int32_t>(text.size()) - 2 - 2 - 3);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + kept), "abcd\re");
    // A code cut short at the end ends there.
    std::vector<uint8_t> cut = {'x', 16, 1};
    EXPECT_EQ(StripStyleCodes(cut.data(), 3), 1);
}

} // namespace
