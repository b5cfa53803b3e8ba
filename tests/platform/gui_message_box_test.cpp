// Message boxes answered from the keyboard and the mouse, with and without
// an owner, before any main window exists, and task-modal over every window
// of the program.
#include <string>

#include "gui_dialog_support.h"
#include "platform/gui/message_box.h"

namespace dialog_test {
namespace {

using MessageBoxTest = DialogTest;

// The box that is up: the active window.
HWND Box() {
    // This means the box only inside a Script step, while MessageBox has yet to return. Outside
    // one it gives whatever window is active, or null.
    return GetActiveWindow();
}

// Script must come before MessageBox, since the call returns only once the box is answered. The
// step runs while the box is up, copies what it shows into locals, and the checks follow after the
// return.
TEST_F(MessageBoxTest, ABoxAnswersBeforeAnyMainWindowExists) {
    ASSERT_EQ(GetTopWindow(nullptr), nullptr);
    uint32_t beeps = MessageBeepCount();
    std::string caption, text;
    Script({[&] {
        caption = TextOf(Box());
        // The text is shown as it is: "&" is no mnemonic in it.
        text = TextOf(GetDlgItem(Box(), 0xFFFF));
        Key(VK_RETURN);
    }});
    EXPECT_EQ(MessageBox(nullptr, "Cannot initialize: A & B", "Zerva 7",
                         MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL),
              IDOK);
    EXPECT_EQ(caption, "Zerva 7");
    EXPECT_EQ(text, "Cannot initialize: A & B");
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
    EXPECT_EQ(GetTopWindow(nullptr), nullptr); // nothing is left behind
}

TEST_F(MessageBoxTest, TheDefaultButtonTakesEnterAndEscapeCancelsOnlyWhereItMay) {
    struct Case {
        uint32_t type;
        std::initializer_list<uint32_t> keys;
        int32_t answer;
    };
    // In the sixth case Escape leaves the box up with Yes still the default, Tab moves on to No,
    // and Enter answers IDNO. An Escape that closed the box would never let Tab and Enter reach
    // it.
    const Case cases[] = {
        {MB_YESNO, {VK_RETURN}, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, {VK_RETURN}, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {VK_RETURN}, IDCANCEL},
        {MB_OK, {VK_ESCAPE}, IDOK},
        {MB_OKCANCEL, {VK_ESCAPE}, IDCANCEL},
        {MB_YESNO, {VK_ESCAPE, VK_TAB, VK_RETURN}, IDNO}, // Escape does nothing without Cancel
        {MB_ABORTRETRYIGNORE, {'I'}, IDIGNORE},           // a button's mnemonic
        {MB_RETRYCANCEL, {VK_RIGHT, VK_RETURN}, IDCANCEL},
    };
    for (const Case& c : cases) {
        // The step captures its own copy of the keys, so it does not lean on the storage behind
        // the initializer list.
        std::vector<uint32_t> keys(c.keys);
        Script({[keys] {
            for (uint32_t key : keys)
                Key(key);
        }});
        EXPECT_EQ(MessageBox(nullptr, "Question?", "Box", c.type), c.answer) << std::hex << c.type;
    }
}

TEST_F(MessageBoxTest, AnOwnedBoxStopsItsOwnerAndAnswersAClick) {
    HWND main = MakeMain();
    bool ownerDisabled = false;
    RECT boxRect{}, ownerRect{};
    Script({[&] {
        // This has to be read while the box is up: by the time MessageBox returns, the owner is
        // enabled again.
        ownerDisabled = !IsWindowEnabled(main);
        GetWindowRect(Box(), &boxRect);
        GetWindowRect(main, &ownerRect);
        Click(GetDlgItem(Box(), IDNO));
    }});
    EXPECT_EQ(MessageBox(main, "Save the changes?", "Zerva 7", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(GetActiveWindow(), main);
    // Centred over its owner.
    EXPECT_NEAR((boxRect.left + boxRect.right) / 2, (ownerRect.left + ownerRect.right) / 2, 1);
    // Halving whole pixels can drop half a pixel on either side, hence the tolerance of 1.
    EXPECT_NEAR((boxRect.top + boxRect.bottom) / 2, (ownerRect.top + ownerRect.bottom) / 2, 1);
}

TEST_F(MessageBoxTest, ATaskModalBoxStopsEveryWindowOfTheProgram) {
    HWND first = MakeMain();
    // The box below gets no owner, so neither window is singled out; MB_TASKMODAL alone has to
    // disable both.
    HWND second = MakeMain();
    bool bothDisabled = false;
    Script({[&] {
        bothDisabled = !IsWindowEnabled(first) && !IsWindowEnabled(second);
        Key(VK_RETURN);
    }});
    EXPECT_EQ(MessageBox(nullptr, "Busy", nullptr, MB_OK | MB_TASKMODAL), IDOK);
    EXPECT_TRUE(bothDisabled);
    EXPECT_TRUE(IsWindowEnabled(first));
    EXPECT_TRUE(IsWindowEnabled(second));
}

TEST_F(MessageBoxTest, ALongTextWrapsAndTheBoxGrowsToHoldIt) {
    std::string text(255, 'x');
    // Spaces fall at 9, 19 and so on up to 249, which makes 25 words of nine letters and a tail of
    // five, with plenty of places to break.
    for (size_t i = 9; i < text.size(); i += 10)
        text[i] = ' ';
    RECT label{};
    std::string shown;
    Script({[&] {
        HWND item = GetDlgItem(Box(), 0xFFFF);
        GetWindowRect(item, &label);
        shown = TextOf(item);
        Key(VK_RETURN);
    }});
    EXPECT_EQ(MessageBox(nullptr, text.c_str(), "Long", MB_OK), IDOK);
    // Wrapping is a matter of drawing only: the control's text comes back with no line breaks
    // added.
    EXPECT_EQ(shown, text);
    EXPECT_GT(label.bottom - label.top, 40); // several lines
    EXPECT_LE(label.right - label.left, 420);
}

} // namespace
} // namespace dialog_test
