// Dialogs from templates: modal runs driven from the keyboard (Tab, Enter,
// Escape, mnemonics), the default button, the program's own dialog class
// with its object in window long 30, and hidden dialogs read back control
// by control.
#include <map>
#include <string>
#include <vector>

#include "gui_dialog_support.h"

namespace dialog_test {
namespace {

constexpr uint16_t NameId = 101;
constexpr uint16_t CheckId = 102;

// The dialog's findings when it ended.
struct Findings {
    std::string name;
    uint32_t check = 0;
    std::vector<uintptr_t> commands;
};
Findings g_found;

intptr_t FormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG)
        return 1; // the focus goes to the first tab stop
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        uintptr_t id = LOWORD(wParam);
        g_found.commands.push_back(id);
        if (id == IDOK || id == IDCANCEL) {
            g_found.name = TextOf(GetDlgItem(dialog, NameId));
            g_found.check = IsDlgButtonChecked(dialog, CheckId);
            EndDialog(dialog, static_cast<intptr_t>(id));
        }
        return 1;
    }
    return 0;
}

DialogTemplate Form() {
    DialogTemplate form;
    form.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    form.x = 20;
    form.y = 20;
    form.width = 180;
    form.height = 80;
    form.fontSize = 8;
    form.fontName = "MS Sans Serif";
    form.title = "Form";
    form.items = {
        Item(StaticClassName, 0xFFFF, SS_LEFT, 6, 8, 30, 9, "&Name:"),
        Item(EditClassName, NameId, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 40, 6, 80, 12),
        Item(ButtonClassName, CheckId, WS_TABSTOP | BS_AUTOCHECKBOX, 40, 24, 80, 10, "&Check me"),
        Item(ButtonClassName, static_cast<uint16_t>(IDOK), WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 124, 6,
             50, 14, "OK"),
        Item(ButtonClassName, static_cast<uint16_t>(IDCANCEL), WS_TABSTOP | BS_PUSHBUTTON, 124, 24, 50, 14,
             "Cancel"),
    };
    return form;
}

class DialogsTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        g_found = Findings{};
        EnterIdleCount() = 0;
        main = MakeMain();
    }
    intptr_t Run() {
        DialogTemplate form = Form();
        return DialogBoxIndirectParam(nullptr, &form, main, FormProc, 0);
    }
    HWND main = nullptr;
};

TEST_F(DialogsTest, TabMovesThroughTheStopsAndEnterPressesTheDefaultButton) {
    uintptr_t focusAfterTab = 0;
    bool ownerDisabled = false;
    Script({[&] {
                ownerDisabled = !IsWindowEnabled(main);
                Type("Abc");
                Key(VK_TAB);
            },
            [&] {
                focusAfterTab = GetDlgCtrlID(GetFocus());
                Key(VK_SPACE); // the check box has the focus
                Key(VK_RETURN);
            }});
    EXPECT_EQ(Run(), IDOK);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(focusAfterTab, CheckId);
    EXPECT_EQ(g_found.name, "Abc");
    EXPECT_EQ(g_found.check, BST_CHECKED);
    // The check box told of its click; Enter pressed OK, not the check box.
    EXPECT_EQ(g_found.commands, (std::vector<uintptr_t>{CheckId, static_cast<uintptr_t>(IDOK)}));
    EXPECT_GE(EnterIdleCount(), 1);
    EXPECT_EQ(GetActiveWindow(), main);
}

TEST_F(DialogsTest, EnterPressesTheFocusedPushButtonAndShiftTabGoesBack) {
    std::vector<uintptr_t> focusIds;
    auto note = [&] { focusIds.push_back(GetDlgCtrlID(GetFocus())); };
    Script({[&] {
                note();
                KeyWith(VK_SHIFT, VK_TAB); // from the edit field back round to Cancel
            },
            [&] {
                note();
                Key(VK_TAB); // and on again to the edit field
            },
            [&] {
                note();
                KeyWith(VK_SHIFT, VK_TAB);
            },
            [&] {
                note();
                Key(VK_RETURN);
            }});
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(focusIds, (std::vector<uintptr_t>{NameId, static_cast<uintptr_t>(IDCANCEL), NameId,
                                                static_cast<uintptr_t>(IDCANCEL)}));
}

TEST_F(DialogsTest, EscapeAndTheCloseBoxCancel) {
    Script({[] { Key(VK_ESCAPE); }});
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(g_found.commands, (std::vector<uintptr_t>{static_cast<uintptr_t>(IDCANCEL)}));

    g_found = Findings{};
    Script({[] { KeyWith(VK_MENU, VK_F4); }});
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(g_found.commands, (std::vector<uintptr_t>{static_cast<uintptr_t>(IDCANCEL)}));
}

TEST_F(DialogsTest, AltWithAMnemonicClicksItsControlAndALabelHandsOnTheFocus) {
    uintptr_t afterLabel = 0;
    Script({[] {
                Key(VK_TAB);
                KeyWith(VK_MENU, 'C'); // "&Check me" from the check box itself
            },
            [] { KeyWith(VK_MENU, 'N'); }, // "&Name:" gives the focus to the edit field
            [&] {
                afterLabel = GetDlgCtrlID(GetFocus());
                Key(VK_ESCAPE);
            }});
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(g_found.check, BST_CHECKED);
    EXPECT_EQ(afterLabel, NameId);
}

// A fatal error unwinds through the modal loop: no procedure is called on
// the way, the owner is usable again at once and the dialog goes when the
// queue next reaches it.
struct Unwind {};
bool g_unwinding = false;
int g_callsWhileUnwinding = 0;

intptr_t ThrowingProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (g_unwinding)
        ++g_callsWhileUnwinding;
    if (message == WM_INITDIALOG)
        return 1;
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        g_unwinding = true;
        throw Unwind{};
    }
    return 0;
}

TEST_F(DialogsTest, AnUnwindLeavesTheOwnerEnabledAndTheDialogGoesLater) {
    g_unwinding = false;
    g_callsWhileUnwinding = 0;
    HWND dialog = nullptr;
    Script({[&] {
        dialog = GetActiveWindow();
        Key(VK_RETURN);
    }});
    DialogTemplate form = Form();
    bool caught = false;
    try {
        DialogBoxIndirectParam(nullptr, &form, main, ThrowingProc, 0);
    } catch (const Unwind&) {
        caught = true;
    }
    g_unwinding = false;
    EXPECT_TRUE(caught);
    EXPECT_EQ(g_callsWhileUnwinding, 0);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_TRUE(IsWindow(dialog));
    Pump();
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(DialogsTest, WithoutAnyInputTheLoopEndsWithMinusOneAndTheOwnerComesBack) {
    EXPECT_EQ(Run(), -1);
    EXPECT_TRUE(IsWindowEnabled(main));
}

// The program's own dialog class: it clears window long 30 at WM_CREATE and
// passes everything to DefDlgProc; its dialog procedure keeps its object
// there.
LRESULT ProgramDialogClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE)
        SetWindowLong(window, 30, 0);
    return DefDlgProc(window, message, wParam, lParam);
}

struct ProgramDialogObject {
    int serial = 0;
    std::vector<LONG_PTR> seen; // window long 30 at each command
};

intptr_t ProgramDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLong(dialog, 30, lParam);
        // The default moves from Yes to No by style, as the program does.
        SendDlgItemMessage(dialog, IDYES, BM_SETSTYLE, BS_PUSHBUTTON, 1);
        SendDlgItemMessage(dialog, IDNO, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
        SetFocus(GetDlgItem(dialog, NameId));
        return 0;
    }
    auto* object = reinterpret_cast<ProgramDialogObject*>(GetWindowLong(dialog, 30));
    if (!object)
        return 0;
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        object->seen.push_back(GetWindowLong(dialog, 30));
        uintptr_t id = LOWORD(wParam);
        if (id == IDYES || id == IDNO || id == IDCANCEL) {
            EndDialog(dialog, static_cast<intptr_t>(id));
            return 1;
        }
    }
    return 0;
}

TEST_F(DialogsTest, TheProgramsDialogClassKeepsItsObjectAndTheDefaultMovesByStyle) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        WNDCLASS info;
        info.lpfnWndProc = ProgramDialogClassProc;
        info.cbWndExtra = 34;
        info.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(5 + 1));
        info.lpszClassName = "FileDlgWClass";
        ASSERT_NE(RegisterClass(&info), 0);
    }
    DialogTemplate box;
    box.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    box.width = 160;
    box.height = 60;
    box.fontSize = 8;
    box.fontName = "MS Sans Serif";
    box.className = "FileDlgWClass";
    box.title = "Question";
    box.items = {
        Item(EditClassName, NameId, WS_BORDER | WS_TABSTOP, 6, 6, 100, 12),
        Item(ButtonClassName, static_cast<uint16_t>(IDYES), WS_TABSTOP | BS_DEFPUSHBUTTON, 20, 40, 50, 14,
             "&Yes"),
        Item(ButtonClassName, static_cast<uint16_t>(IDNO), WS_TABSTOP | BS_PUSHBUTTON, 80, 40, 50, 14, "&No"),
    };
    ProgramDialogObject object;
    Script({[] { Key(VK_RETURN); }}); // from the edit field: the default button
    intptr_t result =
        DialogBoxIndirectParam(nullptr, &box, main, ProgramDialogProc, reinterpret_cast<LPARAM>(&object));
    EXPECT_EQ(result, IDNO);
    ASSERT_EQ(object.seen.size(), 1u);
    EXPECT_EQ(object.seen[0], reinterpret_cast<LONG_PTR>(&object));
}

// A template read back from a hidden dialog, as the conversion of templates
// into the program's own fields does: class names (a class the program
// registers among them), styles, texts and rectangles in dialog units
// mapped to pixels.
LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

struct Seen {
    std::string className, text;
    uint32_t style;
    uintptr_t id;
    RECT rect;
};

TEST_F(DialogsTest, AHiddenDialogAnswersEachControlsClassStyleTextAndRectangle) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        WNDCLASS info;
        info.lpfnWndProc = PlainProc;
        info.lpszClassName = "ProgramSplitter";
        RegisterClass(&info);
    }
    DialogTemplate layout;
    layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT; // no WS_VISIBLE
    layout.width = 200;
    layout.height = 100;
    layout.fontSize = 8;
    layout.fontName = "MS Sans Serif";
    layout.title = "Layout";
    layout.items = {
        Item(StaticClassName, 10, SS_CENTER, 4, 4, 60, 10, "Centred"),
        Item(EditClassName, 11, WS_BORDER | ES_MULTILINE, 4, 16, 60, 30, "Two\r\nlines"),
        Item(ListBoxClassName, 12, LBS_SORT | WS_VSCROLL, 70, 4, 60, 40),
        Item(ComboBoxClassName, 13, CBS_DROPDOWNLIST, 70, 50, 60, 50),
        Item(ButtonClassName, 254, BS_DEFPUSHBUTTON, 140, 4, 50, 14, ""),
        Item("ProgramSplitter", 14, 0, 4, 60, 120, 4),
    };
    layout.items[0].style &= ~WS_VISIBLE;
    HWND active = GetActiveWindow();
    HWND dialog = CreateDialogIndirectParam(nullptr, &layout, main, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    m_windows.push_back(dialog);
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_EQ(GetActiveWindow(), active);

    std::vector<Seen> seen;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM parameter) -> BOOL {
            auto* out = reinterpret_cast<std::vector<Seen>*>(parameter);
            if (GetParent(child) != GetParent(GetDlgItem(GetParent(child), 10)))
                return 1; // only the dialog's own controls, not the combo box's parts
            Seen s;
            char name[64];
            GetClassName(child, name, sizeof name);
            s.className = name;
            s.text = TextOf(child);
            s.style = static_cast<uint32_t>(GetWindowLong(child, GWL_STYLE));
            s.id = GetDlgCtrlID(child);
            GetWindowRect(child, &s.rect);
            MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&s.rect), 2);
            out->push_back(s);
            return 1;
        },
        reinterpret_cast<LPARAM>(&seen));
    ASSERT_EQ(seen.size(), 6u);
    std::vector<std::string> classes;
    for (const Seen& s : seen)
        classes.push_back(s.className);
    EXPECT_EQ(classes, (std::vector<std::string>{"Static", "Edit", "ListBox", "ComboBox", "Button",
                                                 "ProgramSplitter"}));
    EXPECT_EQ(seen[0].text, "Centred");
    EXPECT_EQ(seen[0].style & (WS_VISIBLE | SS_TYPEMASK), SS_CENTER);
    EXPECT_EQ(seen[1].text, "Two\r\nlines");
    EXPECT_EQ(seen[2].style & LBS_SORT, LBS_SORT);
    EXPECT_EQ(seen[4].id, 254u);
    for (size_t i = 0; i < seen.size(); ++i) {
        // Place and size are mapped from dialog units each on its own.
        const DialogItem& item = layout.items[i];
        RECT place{item.x, item.y, item.width, item.height};
        MapDialogRect(dialog, &place);
        EXPECT_EQ(seen[i].rect.left, place.left) << classes[i];
        EXPECT_EQ(seen[i].rect.top, place.top) << classes[i];
        EXPECT_EQ(seen[i].rect.right - seen[i].rect.left, place.right) << classes[i];
        if (classes[i] != "ComboBox") { // a closed combo box is one line high
            EXPECT_EQ(seen[i].rect.bottom - seen[i].rect.top, place.bottom) << classes[i];
        }
    }
    // Dialog units follow the font: 4 across are its average letter width.
    RECT unit{0, 0, 4, 8};
    MapDialogRect(dialog, &unit);
    EXPECT_GT(unit.right, 3);
    EXPECT_GT(unit.bottom, 8);
}

TEST_F(DialogsTest, ItemTextsNumbersAndChecks) {
    DialogTemplate form = Form();
    form.style |= WS_VISIBLE;
    HWND dialog = CreateDialogIndirectParam(nullptr, &form, main, FormProc, 0);
    ASSERT_NE(dialog, nullptr);
    m_windows.push_back(dialog);
    EXPECT_TRUE(SetDlgItemInt(dialog, NameId, static_cast<uint32_t>(-42), true));
    bool ok = false;
    EXPECT_EQ(static_cast<int32_t>(GetDlgItemInt(dialog, NameId, &ok, true)), -42);
    EXPECT_TRUE(ok);
    GetDlgItemInt(dialog, NameId, &ok, false);
    EXPECT_FALSE(ok);
    SetDlgItemText(dialog, NameId, "12x");
    GetDlgItemInt(dialog, NameId, &ok, true);
    EXPECT_FALSE(ok);
    char text[8];
    EXPECT_EQ(GetDlgItemText(dialog, NameId, text, sizeof text), 3u);
    EXPECT_STREQ(text, "12x");
    CheckDlgButton(dialog, CheckId, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, CheckId), BST_CHECKED);
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(SendMessage(dialog, DM_GETDEFID, 0, 0))), IDOK);
    SendMessage(dialog, DM_SETDEFID, IDCANCEL, 0);
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(SendMessage(dialog, DM_GETDEFID, 0, 0))), IDCANCEL);
    EXPECT_EQ(GetWindowLong(GetDlgItem(dialog, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_EQ(GetWindowLong(GetDlgItem(dialog, IDCANCEL), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
}

} // namespace
} // namespace dialog_test
