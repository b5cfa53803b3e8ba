// The standard controls in a window of their own, driven by injected mouse
// and keyboard input, with the notifications their parent gets.
#include <string>
#include <vector>

#include "gui_dialog_support.h"
#include "platform/draw/device_context.h"
#include "platform/draw/gdi_objects.h"
#include "platform/gui/painting.h"
#include "platform/gui/scroll_bar.h"

namespace dialog_test {
namespace {

// Works buttons, edit fields, list boxes, combo boxes and static texts inside a real parent
// window, checking the state they report and the notifications they send. The parent's window
// procedure appends a control's WM_COMMAND to a shared list, which tests filter by control id.
// Mouse and keyboard input is injected and takes effect when messages are pumped, so a pump
// belongs between the input and its check. The list is emptied at the end of set-up, and again
// inside a test where earlier notices would blur the next expectation.
struct Notice {
    uintptr_t id;
    uint16_t code;
};
// These are globals because a window procedure is a plain function and has no way to reach the
// fixture.
std::vector<Notice> g_notices;
int g_parentClicks = 0;
HBRUSH g_staticBrush = nullptr; // what the parent answers WM_CTLCOLORSTATIC with

LRESULT ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // With no brush set, the message falls through to the default handling. The brush returned
    // here paints the control's background and stays the property of the test that made it.
    if (message == WM_CTLCOLORSTATIC && g_staticBrush) {
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(g_staticBrush);
    }
    if (message == WM_LBUTTONDOWN)
        ++g_parentClicks;
    // lParam is the control's window and is zero for menu and accelerator commands, which are
    // therefore not recorded. The low word of wParam is the control id, the high word the
    // notification code.
    if (message == WM_COMMAND && lParam)
        g_notices.push_back(Notice{LOWORD(wParam), HIWORD(wParam)});
    return DefWindowProc(window, message, wParam, lParam);
}

class ControlsTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        RegisterStandardControls();
        // A window class lasts for the whole process while set-up runs for every test, so the name
        // is registered only once.
        static bool registered = false;
        if (!registered) {
            registered = true;
            WNDCLASS info;
            info.lpfnWndProc = ParentProc;
            // A class background may be a system colour index plus one in place of a brush; the
            // added one keeps index 0 distinct from null.
            info.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(15 + 1));
            info.lpszClassName = "ControlsTestParent";
            RegisterClass(&info);
        }
        parent = CreateWindowEx(0, "ControlsTestParent", "Controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                                600, 400, nullptr, nullptr, nullptr, nullptr);
        m_windows.push_back(parent);
        Pump();
        // Cleared after the pump, so nothing sent while the window was being created is counted in
        // a test.
        g_notices.clear();
    }
    HWND Make(const char* className, uintptr_t id, uint32_t style, int x, int y, int w, int h,
              const char* text = "") {
        // For a child window the menu argument carries the control id, the same id that later
        // comes back in WM_COMMAND.
        HWND control = CreateWindowEx(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                      reinterpret_cast<HMENU>(id), nullptr, nullptr);
        // An ASSERT cannot be used here, as it returns without a value and this function must
        // return the window.
        EXPECT_NE(control, nullptr);
        Pump();
        return control;
    }
    // Keeps the order of arrival, so a test can compare a whole sequence and not just its members.
    std::vector<uint16_t> CodesOf(uintptr_t id) const {
        std::vector<uint16_t> codes;
        for (const Notice& n : g_notices)
            if (n.id == id)
                codes.push_back(n.code);
        return codes;
    }
    // Pumps after the key, so consecutive presses are handled one at a time.
    static void Press(uint32_t key) {
        Key(key);
        Pump();
    }
    HWND parent = nullptr;
};

TEST_F(ControlsTest, CheckBoxesToggleAndRadioButtonsOfAGroupExcludeEachOther) {
    HWND check = Make(ButtonClassName, 1, BS_AUTOCHECKBOX | WS_TABSTOP, 10, 10, 120, 20, "Check");
    // WS_GROUP opens a group that runs until the next control with that style: this one and "B"
    // belong together, and "Other group" starts anew.
    HWND a = Make(ButtonClassName, 2, BS_AUTORADIOBUTTON | WS_GROUP, 10, 40, 120, 20, "A");
    HWND b = Make(ButtonClassName, 3, BS_AUTORADIOBUTTON, 10, 60, 120, 20, "B");
    HWND other = Make(ButtonClassName, 4, BS_AUTORADIOBUTTON | WS_GROUP, 10, 80, 120, 20, "Other group");
    // Groups follow the sibling order. Sending each button to the bottom in turn fixes that order
    // as check, a, b, other, however creation placed them.
    for (HWND button : {check, a, b, other})
        SetWindowPos(button, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Click(check);
    Pump();
    EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    Click(check);
    Pump();
    EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(CodesOf(1), (std::vector<uint16_t>{BN_CLICKED, BN_CLICKED}));

    // Checked first, so that the clicks on the other group have a chance to clear it wrongly.
    Click(other);
    Click(a);
    Pump();
    Click(b);
    Pump();
    EXPECT_EQ(SendMessage(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessage(other, BM_GETCHECK, 0, 0), BST_CHECKED); // another group is left alone
}

TEST_F(ControlsTest, APushButtonClicksOnlyWhenReleasedOverIt) {
    HWND push = Make(ButtonClassName, 7, BS_PUSHBUTTON, 10, 10, 80, 24, "Push");
    POINT inside = CentreOf(push);
    InjectMouseMove(inside.x, inside.y);
    InjectMouseButton(MouseLeft, true, inside.x, inside.y);
    Pump();
    EXPECT_TRUE(SendMessage(push, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // The button is 80 wide, so 200 to the right of its centre is well outside. It must still
    // learn of the release there, or it would stay pushed.
    InjectMouseMove(inside.x + 200, inside.y);
    InjectMouseButton(MouseLeft, false, inside.x + 200, inside.y);
    Pump();
    EXPECT_TRUE(CodesOf(7).empty());
    EXPECT_FALSE(SendMessage(push, BM_GETSTATE, 0, 0) & BST_PUSHED);
    Click(push);
    Pump();
    EXPECT_EQ(CodesOf(7), (std::vector<uint16_t>{BN_CLICKED}));
    // Space from the keyboard is a click too.
    SetFocus(push);
    Press(VK_SPACE);
    EXPECT_EQ(CodesOf(7).size(), 2u);
}

TEST_F(ControlsTest, AnEditFieldTypesSelectsAndReplaces) {
    HWND edit = Make(EditClassName, 20, WS_BORDER | ES_AUTOHSCROLL, 10, 10, 200, 24);
    SetFocus(edit);
    Pump();
    // Taking the focus can send notices of its own, which would spoil the count below.
    g_notices.clear();
    Type("Hello");
    Pump();
    EXPECT_EQ(TextOf(edit), "Hello");
    EXPECT_EQ(CodesOf(20).size(), 10u); // EN_UPDATE and EN_CHANGE for each letter
    // Shift+Left twice selects "lo"; typing replaces it.
    KeyWith(VK_SHIFT, VK_LEFT);
    KeyWith(VK_SHIFT, VK_LEFT);
    Pump();
    uint32_t from = 0, to = 0;
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    // The caret stood at 5 after "Hello"; two steps back give the range 3 to 5, whose end is
    // exclusive.
    EXPECT_EQ(from, 3u);
    EXPECT_EQ(to, 5u);
    // "lo" becomes "p", giving "Help". Two backspaces leave "He", and Delete at the start leaves
    // "e".
    Type("p");
    Press(VK_BACK);
    Press(VK_BACK);
    Press(VK_HOME);
    Press(VK_DELETE);
    Pump();
    EXPECT_EQ(TextOf(edit), "e");
    // The range 0 to -1 selects the whole text, so the replacement leaves nothing of the old one.
    SendMessage(edit, EM_SETSEL, 0, -1);
    SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("replaced"));
    EXPECT_EQ(TextOf(edit), "replaced");
    // The limit cuts what is typed and tells the parent.
    SendMessage(edit, EM_LIMITTEXT, 9, 0);
    g_notices.clear();
    // "replaced" has 8 characters and the limit is 9, so x fits while y and z are refused.
    Type("xyz");
    Pump();
    EXPECT_EQ(TextOf(edit), "replacedx");
    std::vector<uint16_t> codes = CodesOf(20);
    // Searched for and not compared as a whole, because the accepted x sends its own notices as
    // well.
    EXPECT_NE(std::find(codes.begin(), codes.end(), EN_MAXTEXT), codes.end());
}

TEST_F(ControlsTest, AMultiLineEditFieldKeepsItsLines) {
    HWND edit = Make(EditClassName, 21, WS_BORDER | ES_MULTILINE | ES_WANTRETURN, 10, 10, 200, 80);
    SetWindowText(edit, "first\r\nsecond line\r\nthird");
    EXPECT_EQ(SendMessage(edit, EM_GETLINECOUNT, 0, 0), 3);
    // EM_GETLINE reads the buffer's capacity from its first two bytes, so they are filled in
    // before the message is sent.
    char line[32] = {};
    *reinterpret_cast<uint16_t*>(line) = sizeof line;
    // The copied line need not end in a null, so the string is built from the returned length.
    LRESULT copied = SendMessage(edit, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line));
    EXPECT_EQ(std::string(line, static_cast<size_t>(copied)), "second line");
    // Line breaks count as two characters: 5 + 2 for the first line and 11 + 2 for the second make
    // 20.
    EXPECT_EQ(SendMessage(edit, EM_LINEINDEX, 2, 0), 20);
    SetFocus(edit);
    Press(VK_DOWN); // the caret moves to line two, column 0
    Press(VK_END);
    Type("s");
    // Return at the end of line two adds a break before the one already there, which leaves an
    // empty line.
    Press(VK_RETURN);
    Pump();
    EXPECT_EQ(TextOf(edit), "first\r\nsecond lines\r\n\r\nthird");
}

TEST_F(ControlsTest, AListBoxSortsFindsAndFollowsTheKeyboardAndMouse) {
    HWND list = Make(ListBoxClassName, 30, WS_BORDER | LBS_SORT | LBS_NOTIFY, 10, 10, 150, 120);
    for (const char* text : {"pear", "Apple", "banana", "cherry"})
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    char text[32];
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i) {
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        order.push_back(text);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Apple", "banana", "cherry", "pear"}));
    // Starting at -1 searches from the top. The match is on the beginning of the line and ignores
    // case, so "CH" finds "cherry" at 2.
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("CH")), 2);
    // The exact search needs the whole line, so a mere beginning finds nothing.
    EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ch")),
              LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);

    SetFocus(list);
    Press(VK_DOWN);
    Press(VK_DOWN);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    Press(VK_END);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);
    // A typed letter jumps to a line beginning with it: from "pear" at 3 back up to "banana" at 1.
    Type("b");
    Pump();
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    // Messages change the selection without telling the parent.
    g_notices.clear();
    SendMessage(list, LB_SETCURSEL, 2, 0);
    EXPECT_TRUE(CodesOf(30).empty());

    RECT item;
    SendMessage(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    POINT first{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    // The item's rectangle is in the list's own coordinates, while injected clicks need screen
    // coordinates.
    ClientToScreen(list, &first);
    ClickAt(first, true);
    Pump();
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(CodesOf(30), (std::vector<uint16_t>{LBN_SELCHANGE, LBN_DBLCLK}));

    // Deleting lines keeps the selection on its line.
    SendMessage(list, LB_SETCURSEL, 3, 0);
    SendMessage(list, LB_DELETESTRING, 0, 0);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 7, 0), LB_ERR);
}

TEST_F(ControlsTest, AListBoxWithAScrollBarScrollsByItAndKeepsItUpToDate) {
    HWND list = Make(ListBoxClassName, 31, WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 10, 10, 150, 100);
    for (int i = 0; i < 30; ++i) {
        std::string line = "Line " + std::to_string(i);
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &info));
    // The range is 0 to 29 for 30 lines: the maximum is the last index, not the count.
    EXPECT_EQ(info.nMax, 29);
    // Read from the bar and not assumed, since the number of lines that fit depends on their
    // height.
    int page = static_cast<int>(info.nPage);
    EXPECT_GT(page, 1);
    SendMessage(list, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), page);
    // The high word is the position asked for. 100 is past the end, so the top line stops at 30
    // less one page.
    SendMessage(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 100), 0);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 30 - page); // no further than the last page
    GetScrollInfo(list, SB_VERT, &info);
    EXPECT_EQ(info.nPos, 30 - page);
    // The keyboard brings the selection into view, and the bar follows.
    SetFocus(list);
    Press(VK_HOME);
    GetScrollInfo(list, SB_VERT, &info);
    EXPECT_EQ(info.nPos, 0);
}

TEST_F(ControlsTest, AComboBoxDropsItsListAndTakesTheLineChosen) {
    HWND combo = Make(ComboBoxClassName, 40, CBS_DROPDOWNLIST | WS_TABSTOP, 10, 10, 150, 120);
    for (const char* text : {"One", "Two", "Three"})
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(TextOf(combo), "One");
    RECT closed;
    // Taken while the list is closed; the click further down is worked out from this rectangle.
    GetWindowRect(combo, &closed);
    EXPECT_LT(closed.bottom - closed.top, 40); // closed, it is one line high

    // Closed, the arrows change the line at once.
    SetFocus(combo);
    Press(VK_DOWN);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(TextOf(combo), "Two");
    EXPECT_EQ(CodesOf(40).back(), CBN_SELCHANGE);

    // A click drops it; a click on a line takes it and closes it.
    g_notices.clear();
    Click(combo);
    Pump();
    ASSERT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 1);
    RECT dropped;
    SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    int lineHeight = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
    // The middle of the third line lies two and a half line heights below the top of the list,
    // which opens under the closed box.
    POINT third{(closed.left + closed.right) / 2, closed.bottom + 2 + lineHeight * 2 + lineHeight / 2};
    ClickAt(third);
    Pump();
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(TextOf(combo), "Three");
    // The order matters as well: the choice is confirmed, then the change is told, and the closing
    // comes last.
    EXPECT_EQ(CodesOf(40), (std::vector<uint16_t>{CBN_DROPDOWN, CBN_SELENDOK, CBN_SELCHANGE, CBN_CLOSEUP}));

    // Escape while dropped puts the old line back.
    g_notices.clear();
    Press(VK_F4);
    ASSERT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 1);
    Press(VK_UP);
    Press(VK_ESCAPE);
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(CodesOf(40), (std::vector<uint16_t>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

TEST_F(ControlsTest, AComboBoxWithAnEditFieldTakesTypingAndTheListsArrows) {
    HWND combo = Make(ComboBoxClassName, 41, CBS_DROPDOWN | WS_TABSTOP, 10, 10, 150, 120);
    for (const char* text : {"Red", "Green", "Blue"})
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SetFocus(combo);
    Pump();
    HWND edit = GetDlgItem(combo, ComboEditId);
    ASSERT_NE(edit, nullptr);
    // The combo passes the focus on to its edit field, so the typing below goes there.
    EXPECT_EQ(GetFocus(), edit);
    g_notices.clear();
    Type("Cyan");
    Pump();
    EXPECT_EQ(TextOf(combo), "Cyan");
    std::vector<uint16_t> codes = CodesOf(41);
    EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_EDITCHANGE), codes.end());
    // "Cyan" matches no line and nothing is selected, so Down starts at index 0 and its text
    // replaces what was typed.
    Press(VK_DOWN); // the list's first line
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(TextOf(combo), "Red");
    Press(VK_F4);
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 1);
    Press(VK_DOWN);
    Press(VK_RETURN);
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(TextOf(combo), "Green");
}

TEST_F(ControlsTest, AStaticTextLetsClicksThroughAndShowsItsText) {
    HWND label = Make(StaticClassName, 50, SS_LEFT, 10, 10, 200, 20, "Label");
    g_parentClicks = 0;
    Click(label);
    Pump();
    // Without SS_NOTIFY the label does not take the mouse, and the click lands on the parent
    // beneath it.
    EXPECT_EQ(g_parentClicks, 1);
    SetWindowText(label, "Changed");
    EXPECT_EQ(TextOf(label), "Changed");
    HWND notifying = Make(StaticClassName, 51, SS_LEFT | SS_NOTIFY, 10, 40, 200, 20, "Notify");
    Click(notifying);
    Pump();
    // Still 1: with SS_NOTIFY the static takes the click itself and the parent sees no button
    // press.
    EXPECT_EQ(g_parentClicks, 1);

    // The parent chooses the colours.
    g_staticBrush = CreateSolidBrush(RGB(200, 0, 0));
    // Setting the brush repaints nothing; the label asks its parent for colours again only when it
    // is redrawn.
    InvalidateRect(label, nullptr, true);
    Pump();
    RECT r;
    GetWindowRect(label, &r);
    // Three pixels in from the bottom right corner is plain background, clear of the short
    // left-aligned text.
    uint32_t pixel = ScreenPixel(r.right - 3, r.bottom - 3);
    // 200 is 0xC8. The screen pixel has red in its high byte, whereas RGB() puts red in the low
    // one.
    EXPECT_EQ(pixel, 0xC80000u);
    DeleteObject(g_staticBrush);
    // Back to null, so the window procedure cannot hand out the deleted brush.
    g_staticBrush = nullptr;
}

} // namespace
} // namespace dialog_test
