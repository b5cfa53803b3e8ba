// Typing and keys in text edit controls: the edge cases of each (a table),
// refusals that beep and change nothing, steps over CR LF pairs, Home and
// End with Control and Shift, undo twice, the selection a new text gets,
// Return in a growing control and the auto-tab length.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/host/action_result.h"
#include "core/memory/counted_string.h"
#include "core/text/key_code.h"
#include "fields/text_edit_control.h"
#include "platform/gui/message_beep.h"
#include "shell/app/platform_startup.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "shell/native_windows/window_services.h"
#include "windows/container_object.h"

namespace {

// Drives text edit controls through the calls that carry keys, characters, window messages and
// notices, then reads back what changed: text, selection, beeps, rectangle or line table. A test
// usually builds a fresh control with Make inside the fixture's container, sets the selection,
// acts, and compares. The selection has to be set after the text, because giving a control a new
// text moves it. The beep counter belongs to the platform layer and keeps running across controls,
// so tests take its value first and compare the difference.
class TextEditTyping : public testing::Test {
protected:
    void SetUp() override { BuildCharacterSets(); }
    // The mode is set before the text because a new text leaves a different selection in a single
    // line than in a multi-line control. The control is made with the container as its parent and
    // is not deleted here, so the reference stays usable for the rest of the test. The height of
    // 120 is fixed: the downward growth test divides it by the line height.
    TextEditControl& Make(const char* text, bool multiLine, int16_t width = 200) {
        auto* edit = new TextEditControl(1, &container, Rect::Make(0, 0, width, 120));
        edit->SetMultiLine(multiLine);
        edit->SetText(String255(text), false);
        return *edit;
    }
    static std::string Text(const TextEditControl& edit) {
        String255 text;
        edit.GetText(text);
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    // The pair is written as anchor:caret and is not sorted, so the direction shows. Shift Left
    // from 2 gives "2:1", the anchor staying at 2 while the caret moves.
    static std::string Selection(const TextEditControl& edit) {
        int32_t anchor = 0, caret = 0;
        edit.GetSelection(anchor, caret);
        return std::to_string(anchor) + ":" + std::to_string(caret);
    }
    // The argument between shift and control is passed as false for every key sent here, so no
    // test covers that modifier.
    static void Key(TextEditControl& edit, uint8_t number, bool shift = false, bool control = false) {
        KeyCode key{};
        MakeSpecialKeyCode(key, number, shift, false, control);
        edit.HandleKey(key);
    }
    // Sends one key per character, so whatever the control does on a key (refusing, growing,
    // posting a tab) happens after each one and not once for the string. A "\r" in the string goes
    // in as a character key, unlike Key with KeyReturn.
    static void Type(TextEditControl& edit, const char* characters) {
        for (const char* c = characters; *c != '\0'; ++c) {
            KeyCode key{};
            MakeCharacterKeyCode(key, static_cast<uint8_t>(*c), false, false, false);
            edit.HandleKey(key);
        }
    }
    ContainerObject container{1};
};

TEST_F(TextEditTyping, EdgeCasesOfTypingAndKeys) {
    // The anchor and caret are the selection before the act. The act is a plain function pointer,
    // so its lambdas cannot capture anything and get the control as their argument.
    struct Case {
        const char* name;
        const char* text;
        bool multiLine;
        int32_t anchor, caret;
        void (*act)(TextEditControl&);
        const char* textAfter;
        const char* selectionAfter;
    };
    // Offsets count bytes. In "ab\r\ncd" the pair takes 2 and 3, so Right goes from 2 to 4 and the
    // caret does not stop between them. In "ab\rcd" the second line starts at 3, and End from 0
    // stops at 2, before the CR. In "abc\rabc" the second line starts at 4, so Down from column 2
    // lands on 4 + 2 = 6.
    const Case cases[] = {
        {"an empty text has one line; Backspace at 0 does nothing", "", true, 0, 0,
         [](TextEditControl& e) {
             EXPECT_EQ(e.Lines().LineCount(), 1);
             Key(e, KeyBackspace);
         },
         "", "0:0"},
        {"typing replaces the selection", "hello", false, 1, 4, [](TextEditControl& e) { Type(e, "X"); },
         "hXo", "2:2"},
        {"Right steps over a CR LF pair", "ab\r\ncd", true, 2, 2,
         [](TextEditControl& e) { Key(e, KeyRight); }, "ab\r\ncd", "4:4"},
        {"Left steps back over it", "ab\r\ncd", true, 4, 4, [](TextEditControl& e) { Key(e, KeyLeft); },
         "ab\r\ncd", "2:2"},
        {"Backspace removes the pair", "ab\r\ncd", true, 4, 4,
         [](TextEditControl& e) { Key(e, KeyBackspace); }, "abcd", "2:2"},
        {"Delete removes the pair", "ab\r\ncd", true, 2, 2, [](TextEditControl& e) { Key(e, KeyDelete); },
         "abcd", "2:2"},
        {"Delete at the end does nothing", "ab", false, 2, 2, [](TextEditControl& e) { Key(e, KeyDelete); },
         "ab", "2:2"},
        {"Control Shift Home selects from 0 to the old caret", "one two", false, 3, 5,
         [](TextEditControl& e) { Key(e, KeyHome, true, true); }, "one two", "0:5"},
        {"Control Shift End selects from the old anchor to the end", "one two", false, 3, 5,
         [](TextEditControl& e) { Key(e, KeyEnd, true, true); }, "one two", "3:7"},
        {"Home goes to the start of the anchor's line", "ab\rcd", true, 4, 4,
         [](TextEditControl& e) { Key(e, KeyHome); }, "ab\rcd", "3:3"},
        {"End goes to the end of the anchor's line", "ab\rcd", true, 0, 0,
         [](TextEditControl& e) { Key(e, KeyEnd); }, "ab\rcd", "2:2"},
        {"Down keeps the column", "abc\rabc", true, 2, 2, [](TextEditControl& e) { Key(e, KeyDown); },
         "abc\rabc", "6:6"},
        {"Up and Down do nothing in a single line", "abc", false, 2, 2,
         [](TextEditControl& e) { Key(e, KeyDown); }, "abc", "2:2"},
        {"Control Right goes to the next word", "one two", false, 0, 0,
         [](TextEditControl& e) { Key(e, KeyRight, false, true); }, "one two", "4:4"},
        {"Shift Left extends from the caret", "abc", false, 2, 2,
         [](TextEditControl& e) { Key(e, KeyLeft, true); }, "abc", "2:1"},
        {"Left collapses a selection to its start", "abcd", false, 1, 3,
         [](TextEditControl& e) { Key(e, KeyLeft); }, "abcd", "1:1"},
        {"Return types a CR in a multi-line control", "ab", true, 1, 1,
         [](TextEditControl& e) { Key(e, KeyReturn); }, "a\rb", "2:2"},
        {"undo twice redoes", "abc", false, 3, 3,
         [](TextEditControl& e) {
             Type(e, "d");
             // The first undo takes the "d" away. The second reverses that undo, so the text is
             // "abcd" again with the caret after it at 4.
             e.Undo();
             EXPECT_EQ(Text(e), "abc");
             e.Undo();
         },
         "abcd", "4:4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEditControl& edit = Make(c.text, c.multiLine);
        // Replaces the selection that SetText left. A single line would otherwise start with
        // everything selected, and typing "X" into "hello" would give "X" instead of "hXo".
        edit.SetSelection(c.anchor, c.caret);
        c.act(edit);
        EXPECT_EQ(Text(edit), c.textAfter);
        EXPECT_EQ(Selection(edit), c.selectionAfter);
    }
}

TEST_F(TextEditTyping, TheMaximumLengthIsOneToTenMillion) {
    TextEditControl& edit = Make("", false);
    // Values outside the range are moved to its nearest end: 0 and -5 become 1, 20000000 becomes
    // 10000000, and 7 is kept. Naming std::pair in the first entry fixes the element type for the
    // braced ones after it.
    for (auto [given, kept] : {std::pair{0, 1}, {-5, 1}, {20000000, 10000000}, {7, 7}}) {
        edit.SetMaxLength(given);
        EXPECT_EQ(edit.MaxLength(), kept) << given;
    }
    edit.SetMaxLength(3);
    uint32_t beeps = platform::MessageBeepCount();
    // With a limit of 3, "a", "b" and "c" fit and "d" is refused, so exactly one beep is added.
    Type(edit, "abcd");
    EXPECT_EQ(Text(edit), "abc");
    EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
}

TEST_F(TextEditTyping, RefusedCharactersBeepAndChangeNothing) {
    struct Case {
        // Each flag admits one kind of character beyond the digits: the minus, the decimal point,
        // and the exponent in either case. A space is accepted with all three off, and "A" is
        // refused with all three on.
        bool minus, decimal, exponent;
        char character;
        bool accepted;
    };
    const Case cases[] = {
        {false, false, false, '5', true}, {false, false, false, '-', false},
        {true, false, false, '-', true},  {false, false, false, '.', false},
        {false, true, false, '.', true},  {false, false, false, 'E', false},
        {false, false, true, 'E', true},  {false, false, true, 'e', true},
        {true, true, true, 'A', false},   {false, false, false, ' ', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.character) + std::to_string(c.minus) + std::to_string(c.decimal) +
                     std::to_string(c.exponent));
        TextEditControl& edit = Make("12", false);
        edit.SetNumbersOnly(true, c.minus, c.decimal, c.exponent);
        // Selects the "2", so an accepted character must replace it, giving "1" and the character.
        // A refused one must leave the selection as well as the text, since removing the selected
        // part before the check would lose the "2".
        edit.SetSelection(1, 2);
        uint32_t beeps = platform::MessageBeepCount();
        EXPECT_EQ(edit.TypeCharacter(static_cast<uint8_t>(c.character)), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(Text(edit), std::string("1") + c.character);
        } else {
            EXPECT_EQ(Text(edit), "12");
            EXPECT_EQ(Selection(edit), "1:2");
            EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
        }
    }
    // A disabled control takes nothing.
    TextEditControl& disabled = Make("12", false);
    disabled.m_disabled = 1;
    Type(disabled, "3");
    EXPECT_EQ(Text(disabled), "12");
}

TEST_F(TextEditTyping, ASingleLineFieldLongerThanFortyKeepsItsTextInItsWidth) {
    // The two limits lie on either side of the switch. At 41 the field stops taking characters
    // once its width is full; at 40 all thirty go in, although the control is no wider.
    for (int32_t most : {41, 40}) {
        SCOPED_TRACE(most);
        TextEditControl& edit = Make("", false, 40);
        edit.SetMaxLength(most);
        std::string typed(30, 'W');
        uint32_t beeps = platform::MessageBeepCount();
        Type(edit, typed.c_str());
        int32_t length = static_cast<int32_t>(Text(edit).size());
        if (most == 41) {
            EXPECT_LT(length, 30);
            // The measured text must fit the width the lines are given, which is the rule that
            // made the later characters beep.
            EXPECT_LE(edit.Lines().Width(0, length), edit.Lines().TextWidth());
            EXPECT_GT(platform::MessageBeepCount(), beeps);
        } else {
            EXPECT_EQ(length, 30);
        }
    }
}

TEST_F(TextEditTyping, ANewTextSelectsAllInASingleLineAndKeepsTheClampedSelectionInAMultiLine) {
    TextEditControl& single = Make("abc", false);
    single.SetSelection(1, 1);
    // The new text has 11 characters and the old caret at 1 is dropped for 0:11. Asking to keep
    // the selection turns that off: 1:2 is cut to the length of "x", giving 1:1. The multi-line
    // control keeps 2:5 without being asked, cut to 2:3 by the three characters of "abc".
    single.SetText(String255("longer text"), false);
    EXPECT_EQ(Selection(single), "0:11");
    TextEditControl& kept = Make("abc", false);
    kept.SetKeepSelection(true);
    kept.SetSelection(1, 2);
    kept.SetText(String255("x"), false);
    EXPECT_EQ(Selection(kept), "1:1");
    TextEditControl& multi = Make("abcdef", true);
    multi.SetSelection(2, 5);
    multi.SetText(String255("abc"), false);
    EXPECT_EQ(Selection(multi), "2:3");
}

TEST_F(TextEditTyping, ReturnInAGrowingSingleLineMakesItMultiLineAndOneLineTaller) {
    TextEditControl& edit = Make("ab", false);
    edit.SetGrowWhileTyping(true);
    edit.SetSelection(2, 2);
    // A copy, because the key changes the control's own rectangle. The change to multi-line also
    // adds 16 to the width on the right, not just a line to the height.
    Rect before = edit.m_rect;
    Key(edit, KeyReturn);
    EXPECT_TRUE(edit.IsMultiLine());
    EXPECT_EQ(edit.m_rect.bottom - before.bottom, edit.LineHeight());
    EXPECT_EQ(edit.m_rect.right - before.right, 16);
    EXPECT_EQ(Text(edit), "ab\r");
    // Without growing, a single line beeps.
    TextEditControl& plain = Make("ab", false);
    uint32_t beeps = platform::MessageBeepCount();
    Key(plain, KeyReturn);
    EXPECT_EQ(Text(plain), "ab");
    EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
}

TEST_F(TextEditTyping, AGrowingSingleLineWidensByWhatTheTextNeedsOnItsJustifiedSide) {
    struct Case {
        TextJustification justification;
        // Counting in halves lets one formula serve all three cases. With a growth of 60, Left
        // moves the right edge by 2 * 60 / 2 = 60, and Centre moves each edge by 30.
        int16_t leftMoves, rightMoves; // in halves of the growth
    };
    const Case cases[] = {
        {TextJustification::Left, 0, 2}, {TextJustification::Right, 2, 0}, {TextJustification::Centre, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.justification));
        TextEditControl& edit = Make("", false, 40);
        edit.SetGrowWhileTyping(true);
        edit.SetJustification(c.justification);
        edit.SetSelection(0, 0);
        Rect before = edit.m_rect;
        Type(edit, "ab");
        // Text that fits leaves the rectangle alone.
        EXPECT_FALSE(edit.m_rect.Differs(before));
        Type(edit, "cdefghijklmnop");
        int32_t need = edit.Lines().Width(0, 16);
        // Without this the rest would prove nothing: a text needing 40 or less would not make the
        // control grow.
        ASSERT_GT(need, 40);
        EXPECT_EQ(edit.m_rect.right - edit.m_rect.left, need);
        int32_t grown = need - 40;
        EXPECT_EQ(before.left - edit.m_rect.left, c.leftMoves * grown / 2);
        // An odd growth cannot be split evenly when centred. For 61 the left edge moves 30 and the
        // right one 31, while the formula gives 30, hence the tolerance of 1 on this side.
        EXPECT_NEAR(edit.m_rect.right - before.right, c.rightMoves * grown / 2, 1);
        // Every character stays: the line never holds more than its width.
        EXPECT_EQ(Text(edit), "abcdefghijklmnop");
        // Deleting does not shrink it; a forced fit does.
        Key(edit, KeyBackspace);
        Key(edit, KeyBackspace);
        EXPECT_EQ(edit.m_rect.right - edit.m_rect.left, need);
        edit.GrowToFit(true);
        EXPECT_EQ(edit.m_rect.right - edit.m_rect.left, edit.Lines().Width(0, 14));
    }
}

TEST_F(TextEditTyping, AGrowingMultiLineGrowsDownwardsByTheLinesPastTheLastVisible) {
    TextEditControl& edit = Make("", true);
    edit.SetGrowWhileTyping(true);
    int32_t height = edit.LineHeight();
    // Whole lines that fit the starting height. With a line height of 15 there are 8; seven breaks
    // give 8 lines and leave the bottom at 120. Two more breaks give 10 lines, and the bottom
    // moves to 120 + 2 * 15 = 150.
    int32_t visible = 120 / height;
    edit.SetSelection(0, 0);
    for (int32_t i = 0; i < visible - 1; ++i)
        Type(edit, "x\r");
    EXPECT_EQ(edit.m_rect.bottom, 120);
    Type(edit, "x\rx\ry");
    int32_t lines = visible + 2;
    // Lines are numbered from 0, so the line holding the end of the text is one less than the
    // count.
    EXPECT_EQ(edit.Lines().LineOfOffset(edit.TextLength()), lines - 1);
    EXPECT_EQ(edit.m_rect.bottom, 120 + (lines - visible) * height);
    EXPECT_EQ(edit.m_rect.top, 0);
    // A forced fit takes the lines the text has, at least one.
    edit.SetText(String255("one"), false);
    edit.GrowToFit(true);
    EXPECT_EQ(edit.m_rect.bottom, height);
}

TEST_F(TextEditTyping, NotifiedBytesReplaceTheSelectionUpperCasedWithinTheMaximumAndUndo) {
    TextEditControl& edit = Make("hello world", false);
    edit.SetUpperCase(true);
    edit.SetMaxLength(14);
    edit.SetSelection(6, 11);
    const char bytes[] = "there friend";
    // "hello " stays and takes 6 of the 14 allowed, so 8 of the 12 bytes go in: "there fr". Bytes
    // that do not fit are cut off, where typing would refuse them one by one.
    edit.InsertNotifiedBytes(reinterpret_cast<const uint8_t*>(bytes), 12);
    // Cut to the maximum length, upper-cased, the caret after.
    EXPECT_EQ(Text(edit), "hello THERE FR");
    EXPECT_EQ(Selection(edit), "14:14");
    // A single undo takes back the whole insertion and restores the "world" it replaced.
    edit.Undo();
    EXPECT_EQ(Text(edit), "hello world");
    // A growing single line widens to take them.
    TextEditControl& growing = Make("", false, 20);
    growing.SetGrowWhileTyping(true);
    growing.SetSelection(0, 0);
    growing.InsertNotifiedBytes(reinterpret_cast<const uint8_t*>(bytes), 12);
    EXPECT_EQ(growing.m_rect.right - growing.m_rect.left, growing.Lines().Width(0, 12));
}

// Notice 8 carries the bytes' address and count to the control; without
// bytes it changes nothing, and other notices leave the text alone.
TEST_F(TextEditTyping, NoticeEightInsertsTheBytesItCarries) {
    TextEditControl& edit = Make("hello world", false);
    edit.SetSelection(6, 11);
    const char bytes[] = "there";
    edit.Notify(NotifyInsertBytes, reinterpret_cast<intptr_t>(bytes), 5);
    EXPECT_EQ(Text(edit), "hello there");
    EXPECT_EQ(Selection(edit), "11:11");
    // Each of these three calls breaks one condition: no address, no count, and another notice
    // with good bytes. If one got through, its bytes would go in at the caret, after "there".
    edit.Notify(NotifyInsertBytes, 0, 5);
    edit.Notify(NotifyInsertBytes, reinterpret_cast<intptr_t>(bytes), 0);
    edit.Notify(NotifyRulersChanged, reinterpret_cast<intptr_t>(bytes), 5);
    EXPECT_EQ(Text(edit), "hello there");
}

// Records whether the control was asked to show its data again.
class RedisplayedEdit : public TextEditControl {
public:
    using TextEditControl::TextEditControl;
    // Adds 1 for true and 100 for false, so a call with the wrong flag cannot pass for the
    // expected 0 or 1. The base class is not called, so the count is the sole effect.
    void OnDataChanged(bool flag) override { redisplays += flag ? 1 : 100; }
    int redisplays = 0;
};

TEST_F(TextEditTyping, NotifyTypingRedisplaysOnlyAFormattedFormWithAFormatOrMask) {
    struct Case {
        int16_t mode;
        bool formatted, format, mask;
        int redisplays;
    };
    // The rows change one condition at a time. A redisplay needs mode 1 or 3, the formatted form,
    // and a format or a mask; having both still gives one redisplay, not two.
    const Case cases[] = {
        {1, true, true, false, 1}, {1, true, false, true, 1}, {3, true, true, true, 1},
        {0, true, true, true, 0},  {1, false, true, true, 0}, {1, true, false, false, 0},
    };
    // The mode is set outside the control, so the value found here is put back after the loop.
    int16_t savedMode = InteractionMode();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << c.formatted << c.format << c.mask);
        auto* edit = new RedisplayedEdit(1, &container, Rect::Make(0, 0, 200, 20));
        edit->SetText(String255("12"), false);
        SetInteractionMode(c.mode);
        edit->SetShowsFormattedForm(c.formatted);
        if (c.format)
            edit->SetDisplayFormat(String255("###"));
        if (c.mask) {
            ASSERT_TRUE(edit->SetInputMask(String255("###"), false));
        }
        edit->NotifyTyping();
        EXPECT_EQ(edit->redisplays, c.redisplays);
    }
    SetInteractionMode(savedMode);
}

TEST_F(TextEditTyping, ReturnInAMultiLineOrGrowingControlIsAKeyForTheTextNotTheDefaultButton) {
    KeyCode key{};
    MakeSpecialKeyCode(key, KeyReturn, false, false, false);
    for (bool multiLine : {true, false}) {
        SCOPED_TRACE(multiLine);
        TextEditControl& edit = Make("ab", multiLine);
        // Return first arrives as a window message. A multi-line control does not type it yet but
        // answers with a pending key event that carries the same code; handing that event back to
        // HandleEvent is what types the break.
        WindowMessageAction message(WindowEventKey, nullptr, Point{0, 0}, key.code);
        ActionResult result;
        edit.HandleEvent(message, result);
        const PendingAction* answer = result.Action();
        const auto* event = answer != nullptr && answer->Kind() == PendingActionEvent
                                ? dynamic_cast<const EventObject*>(answer)
                                : nullptr;
        // Compared with multiLine so that both directions are checked: the multi-line control must
        // answer with this event, and the plain single line must not.
        EXPECT_EQ(event != nullptr && event->Type() == EventKey && event->Value2() == key.code, multiLine);
        if (multiLine) {
            // Delivered to the control, the key types a line break.
            edit.SetSelection(2, 2);
            ActionResult typed;
            edit.HandleEvent(*result.Action(), typed);
            EXPECT_EQ(Text(edit), "ab\r");
        }
    }
}

TEST_F(TextEditTyping, AutoTabPostsATabAtTheExactLength) {
    TextEditControl& edit = Make("", false);
    edit.SetAutoTabLength(3);
    // The tab is tied to reaching a length of exactly 3. Two characters post none, the third posts
    // one, and the fourth, past the length, posts no second one.
    Type(edit, "ab");
    EXPECT_EQ(edit.AutoTabsPosted(), 0);
    Type(edit, "c");
    EXPECT_EQ(edit.AutoTabsPosted(), 1);
    Type(edit, "d");
    EXPECT_EQ(edit.AutoTabsPosted(), 1);
}

TEST_F(TextEditTyping, TypingInALongTextRecomputesOnlyTheLinesNearTheCaret) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "some words on a line ";
    auto* edit = new TextEditControl(1, &container, Rect::Make(0, 0, 200, 100));
    edit->SetMultiLine(true);
    edit->SetGrowWhileTyping(true);
    // The text is 2000 * 21 = 42000 bytes, so it is passed as an address and a count instead of
    // through a String255.
    edit->SetTextBytesAndLines(reinterpret_cast<const uint8_t*>(text.data()),
                               static_cast<int32_t>(text.size()), false);
    int32_t count = edit->Lines().LineCount();
    ASSERT_GT(count, 100);
    // An edit this near the start leaves almost the whole line table behind it, so throwing away
    // the lines after the caret would show in LastComputedLine.
    edit->SetSelection(5, 5);
    Type(*edit, "x");
    // The table stayed valid to its end: nothing was rebuilt.
    EXPECT_EQ(edit->Lines().LastComputedLine(), count);
    std::vector<int32_t> retyped;
    for (int32_t line = 0; line < count; ++line)
        retyped.push_back(edit->Lines().LineStart(line));
    // The line starts read so far come from the table as typing left it. Invalidating makes the
    // next reads compute them afresh, and the two sets must agree line by line, which shows the
    // partial update gave the same breaks as a full one.
    edit->Lines().Invalidate();
    for (int32_t line = 0; line < count; ++line)
        EXPECT_EQ(edit->Lines().LineStart(line), retyped[static_cast<size_t>(line)]) << line;
}

} // namespace
