// Message boxes: their texts, their buttons and where they show.
#include <gtest/gtest.h>

#include <string>

#include "core/memory/counted_string.h"
#include "data/files/shared_error_text.h"
#include "platform/gui/dialogs.h"
#include "shell/app/program_message_box.h"
#include "shell/dialogs/message_box_dialog.h"
#include "shell_scene_fixture.h"

namespace shell_scene {
namespace {

// The tests here cover two stages of a message box: composing its text from a number or a given
// string, and running the box until a key answers it. The text tests need no box and compare
// strings, with counted strings first copied by their length. The box tests hand over a script of
// key presses before asking the question, since the question returns only with its answer.
// Whatever must be seen of an open box is therefore gathered inside the script and checked
// afterwards.
std::string Text(const CountedString& text) {
    return std::string(text.Text(), text.Text() + text.Length());
}

std::string Resource(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return Text(text);
}

class MessageBoxTextTest : public ShellSceneTest {};

TEST_F(MessageBoxTextTest, NumbersChooseTheirTexts) {
    // An empty resource would make the first case below equal to the one that expects no text, so
    // the test stops here.
    ASSERT_FALSE(Resource(1500).empty());
    // Number 101 reads this shared text, so it has to be set before the cases run. It outlives the
    // test, which is why the last line empties it again.
    SetSharedErrorText(String255("File PEOPLE cannot be read"), 0);
    struct Case {
        int32_t number;
        std::string expected;
    } cases[] = {
        {101500, Resource(1500)},            // above 100000: the number less 100000
        {100042, Resource(1211)},            // 42 is below 100
        {42, Resource(1211)},                //
        {70000, Resource(1211)},             // above 65535
        {101, "File PEOPLE cannot be read"}, // the last error's text
        {0, ""},                             // no text
    };
    for (const Case& c : cases) {
        String255 text;
        ComposeMessageText(c.number, nullptr, text);
        EXPECT_EQ(Text(text), c.expected) << c.number;
    }
    // A given text replaces the one that number 1500 would load.
    String255 insert("given in full"), text;
    ComposeMessageText(1500, &insert, text);
    EXPECT_EQ(Text(text), "given in full");
    SetSharedErrorText(String255(""), 0);
}

TEST_F(MessageBoxTextTest, LineBreaksBecomeCarriageReturnsAndLineFeeds) {
    struct Case {
        const char* given;
        const char* shown;
    } cases[] = {
        {"first//second", "first\r\nsecond"},
        {"one\rtwo\rthree", "one\r\ntwo\r\nthree"},
        {"kept\r\nas it is", "kept\r\nas it is"},
        {"at the end\r", "at the end\r\n"},
        {"no break", "no break"},
    };
    // A double slash and a lone carriage return each become a full pair, while a pair already
    // present must not gain a second line feed.
    for (const Case& c : cases) {
        String255 insert(c.given), text;
        PrepareMessageBoxText(1500, &insert, text);
        EXPECT_EQ(Text(text), c.shown) << c.given;
    }
}

// Runs a box with the keys a person presses and answers its result.
class MessageBoxTest : public ShellSceneTest {
protected:
    HWND Box() {
        // The box is found through its focused control, so this works only while the focus is on a
        // direct child of the dialog.
        HWND focus = GetFocus();
        return focus != nullptr ? GetParent(focus) : nullptr;
    }
};

TEST_F(MessageBoxTest, EnterAndEscapeAnswerTheDefault) {
    String255 text("Delete the record?");
    dialog_test::Script({[] { dialog_test::Key(VK_RETURN); }});
    EXPECT_FALSE(AskYesNoDefaultNo(0, &text));
    dialog_test::Script({[] { dialog_test::Key(VK_ESCAPE); }});
    EXPECT_FALSE(AskYesNoDefaultNo(0, &text));
    // The same key now gives the opposite answer, because this question has Yes as its default.
    dialog_test::Script({[] { dialog_test::Key(VK_RETURN); }});
    EXPECT_TRUE(AskYesNo(0, &text));
    dialog_test::Script({[] { dialog_test::Key('Y'); }});
    EXPECT_TRUE(AskYesNoDefaultNo(0, &text));
    EXPECT_FALSE(IsMessageBoxShowing());
}

TEST_F(MessageBoxTest, TheBoxShowsAboveTheBottomOfTheClientArea) {
    String255 text("Save the changes to Orders?//They are lost otherwise.");
    RECT box{}, client{};
    bool noIsDefault = false, twoLines = false;
    HWND focused = nullptr, no = nullptr;
    dialog_test::Script({[&] {
        HWND dialog = Box();
        ASSERT_NE(dialog, nullptr);
        GetWindowRect(dialog, &box);
        focused = GetFocus();
        no = GetDlgItem(dialog, IDNO);
        // The low four bits of a button's style hold its type, and the mask drops window bits such
        // as WS_CHILD that would spoil the comparison.
        noIsDefault = (GetWindowLongPtr(no, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON;
        twoLines = dialog_test::TextOf(GetDlgItem(dialog, MessageItemText)).find("\r\n") != std::string::npos;
        ExpectLikeReference("message_box_two_lines", box);
        dialog_test::Key(VK_ESCAPE);
    }});
    EXPECT_FALSE(AskYesNoDefaultNo(0, &text));
    GetClientRect(m_main, &client);
    // The box was measured in screen coordinates and the client area in its own, so the corner is
    // converted first. In a client area 600 high, the box would have to end at 575.
    POINT bottom{box.left, box.bottom};
    ScreenToClient(m_main, &bottom);
    EXPECT_EQ(bottom.y, client.bottom - 25);
    EXPECT_EQ(focused, no);
    EXPECT_TRUE(noIsDefault);
    EXPECT_TRUE(twoLines);
}

} // namespace
} // namespace shell_scene
