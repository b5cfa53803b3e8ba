// Input masks of text edit controls: a telephone mask takes its digits and
// shows its literals, completes with an auto-tab, refuses what it does not
// accept with a beep and no change, the number rules move past the "." and
// a refused picture leaves no mask.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/memory/counted_string.h"
#include "fields/text_edit_control.h"
#include "platform/gui/message_beep.h"
#include "shell/app/platform_startup.h"
#include "windows/container_object.h"

namespace {

// A control whose bound item is numeric.
class NumericEdit : public TextEditControl {
public:
    using TextEditControl::TextEditControl;
    bool UsesNumberRules() const override { return true; }
};

class TextEditMask : public testing::Test {
protected:
    void SetUp() override { BuildCharacterSets(); }
    static std::string Text(const TextEditControl& edit) {
        String255 text;
        edit.GetText(text);
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    static void Type(TextEditControl& edit, const char* characters) {
        for (const char* c = characters; *c != '\0'; ++c)
            edit.TypeCharacter(static_cast<uint8_t>(*c));
    }
    ContainerObject container{1};
};

TEST_F(TextEditMask, ATelephoneMaskTakesItsDigitsAndTabsOnWhenComplete) {
    auto* edit = new TextEditControl(1, &container, Rect::Make(0, 0, 200, 20));
    ASSERT_TRUE(edit->SetInputMask(String255("###-####"), true));
    EXPECT_EQ(Text(*edit), "___-____");
    String255 pattern;
    edit->GetMaskPattern(pattern);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pattern.Text()), pattern.Length()), "___-____");
    edit->SetSelection(0, 0);
    edit->SetAutoTabLength(1);
    Type(*edit, "123456");
    EXPECT_EQ(Text(*edit), "123-456_");
    EXPECT_EQ(edit->AutoTabsPosted(), 0);
    Type(*edit, "7");
    EXPECT_EQ(Text(*edit), "123-4567");
    EXPECT_EQ(edit->AutoTabsPosted(), 1);
    // A full mask refuses more, with a beep and no change.
    uint32_t beeps = platform::MessageBeepCount();
    EXPECT_FALSE(edit->TypeCharacter('8'));
    EXPECT_EQ(Text(*edit), "123-4567");
    EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
    // Backspace clears the position before the caret.
    edit->SetSelection(8, 8);
    edit->TypeCharacter(8);
    EXPECT_EQ(Text(*edit), "123-456_");
    EXPECT_EQ(edit->CaretPosition(), 7);
}

TEST_F(TextEditMask, RefusedCharactersBeepAndChangeNothing) {
    auto* edit = new TextEditControl(1, &container, Rect::Make(0, 0, 200, 20));
    ASSERT_TRUE(edit->SetInputMask(String255("###-####"), true));
    edit->SetSelection(0, 0);
    for (char c : {'x', '.', 'A'}) {
        SCOPED_TRACE(c);
        uint32_t beeps = platform::MessageBeepCount();
        EXPECT_FALSE(edit->TypeCharacter(static_cast<uint8_t>(c)));
        EXPECT_EQ(Text(*edit), "___-____");
        EXPECT_EQ(edit->CaretPosition(), 0);
        EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
    }
}

TEST_F(TextEditMask, TheNumberRulesMovePastThePoint) {
    auto* edit = new NumericEdit(1, &container, Rect::Make(0, 0, 200, 20));
    ASSERT_TRUE(edit->SetInputMask(String255("###.##"), true));
    EXPECT_EQ(Text(*edit), "000.00"); // a numeric field's text is padded
    edit->SetSelection(1, 1);
    uint32_t beeps = platform::MessageBeepCount();
    EXPECT_TRUE(edit->TypeCharacter('.'));
    EXPECT_EQ(edit->CaretPosition(), 4);
    EXPECT_EQ(platform::MessageBeepCount(), beeps);
    // The general rules refuse it.
    auto* general = new TextEditControl(2, &container, Rect::Make(0, 0, 200, 20));
    ASSERT_TRUE(general->SetInputMask(String255("###.##"), true));
    general->SetSelection(1, 1);
    EXPECT_FALSE(general->TypeCharacter('.'));
    EXPECT_EQ(general->CaretPosition(), 1);
}

TEST_F(TextEditMask, ARefusedPictureLeavesNoMask) {
    auto* edit = new TextEditControl(1, &container, Rect::Make(0, 0, 200, 20));
    ASSERT_TRUE(edit->SetInputMask(String255("###"), true));
    EXPECT_TRUE(edit->HasInputMask());
    EXPECT_FALSE(edit->SetInputMask(String255("##*"), true));
    EXPECT_FALSE(edit->HasInputMask());
    EXPECT_EQ(edit->InputMask(), nullptr);
    // Typing is plain again.
    edit->SetSelection(0, 10000000);
    edit->TypeCharacter('x');
    EXPECT_EQ(Text(*edit), "x");
    // An empty picture removes a mask and answers true.
    ASSERT_TRUE(edit->SetInputMask(String255("###"), false));
    EXPECT_TRUE(edit->SetInputMask(String255(""), false));
    EXPECT_FALSE(edit->HasInputMask());
}

} // namespace
