// Button strips in notation: the strip of a window class (its buttons kept
// in the class's pane list) and of an open window (the strip part's list
// and its per-button values), reached as member 800 of the class's item
// and of the window's item.
#include <gtest/gtest.h>

#include <string>

#include "core/rows/list_object.h"
#include "core/text/named_constants.h"
#include "fields/items/button_strip_items.h"
#include "fields/items/window_instance_items.h"
#include "notation/items/class_items.h"
#include "shell/drawing/drawing_port.h"
#include "tests/notation/strip_and_menu_fixture.h"
#include "windows/button_strip_part.h"
#include "windows/window_parts.h"

namespace {

using namespace strip_and_menu;

constexpr int16_t RequestMayAssign = 10;
constexpr int16_t GroupButtons = 801, MemberByNumberCode = 41, MemberAdd = 44, MemberNextCode = 47,
                  MemberRemove = 49;
constexpr int16_t CurrentButton = 803, StripShown = 804, StripFont = 465, StripFontSize = 466;
constexpr int16_t Framed = 449, FrameStyle = 494, Sizing = 802, Side = 810, Width = 404, Text444 = 444,
                  Colour = 416, ProgressMin = 806, ProgressMax = 807, ProgressValue = 808, ProgressMode = 809;

std::string ConstantText(int16_t n) {
    String255 name;
    ConstantName(n, name);
    return Plain(name);
}

struct ConstantValue : FullValueCell {
    explicit ConstantValue(int16_t n) { SetConstant(n); }
};

class ButtonStripItemsTest : public StripAndMenuTest {
protected:
    // The strip of the class as its typed item's child 800.
    NotationItem* ClassStrip(int32_t item) {
        NotationItem* typed =
            Keep(MakeTypedClassItem(m_caller, m_library, item, ClassTypeWindow, nullptr, 0));
        return typed->FindChild(m_caller, PropertyButtonStrip, false);
    }
    NotationItem* WindowStrip(WindowInstance* window) {
        NotationItem* owner = Keep(MakeWindowInstanceItem(m_caller, window, nullptr, 0));
        return owner->FindChild(m_caller, PropertyButtonStrip, false);
    }
    NotationItem* AddButton(NotationItem* strip, std::initializer_list<ValueCell*> arguments = {}) {
        return Member(strip, GroupButtons, MemberAdd, arguments);
    }
    NotationItem* Button(NotationItem* strip, int32_t n) {
        IntegerValue number(n);
        return Member(strip, GroupButtons, MemberByNumberCode, {&number});
    }
    // Removes the button of the number (a button item made for it, whatever
    // the number).
    int32_t Remove(NotationItem* strip, int32_t n) {
        const auto& state = static_cast<ButtonStripItem*>(strip)->State();
        ObjectValue button(MakeButtonStripButtonItem(m_caller, state.m_window, state.m_library, state.m_class,
                                                     static_cast<int16_t>(n), nullptr, 0));
        return Integer(strip, GroupButtons, MemberRemove, {&button});
    }
    int32_t ButtonCount(NotationItem* strip) {
        int32_t count = 0;
        for (int32_t n = 1; n <= 21; ++n) {
            NotationItem* button = Button(strip, n);
            if (button == nullptr || Integer(button, Width) == 0)
                break;
            count = n;
        }
        return count;
    }
    int16_t Height(WindowInstance* window) {
        Rect rect;
        window->GetRect(rect);
        return static_cast<int16_t>(rect.bottom - rect.top);
    }
};

// A class's strip: buttons added with their widths, styled, counted and
// removed, the current button following; a button below 1 removes nothing.
TEST_F(ButtonStripItemsTest, AClassStripsButtonsAreAddedStyledAndRemoved) {
    const int32_t item = WindowClass("Plain", false);
    NotationItem* strip = ClassStrip(item);
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->Kind(), NotationButtonStripItem);
    EXPECT_TRUE(static_cast<ButtonStripItem*>(strip)->IsDesign());
    EXPECT_EQ(Integer(strip, StripShown), 0);
    EXPECT_EQ(Assign(strip, StripShown, 1), 1);
    EXPECT_EQ(Integer(strip, StripShown), 1);

    IntegerValue narrow(5), wide(90);
    NotationItem* first = AddButton(strip, {&narrow});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Integer(first, Width), 10) << "a width below 10 becomes 10";
    NotationItem* second = AddButton(strip);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Integer(second, Width), 60);
    AddButton(strip, {&wide});
    AddButton(strip);
    ASSERT_EQ(ButtonCount(strip), 4);
    // The class keeps them.
    {
        ClassObjectIterator it(m_library, item, false);
        ButtonStripSettings settings;
        GetClassButtonStripSettings(it, settings);
        EXPECT_EQ(settings.paneCount, 4);
    }
    // A new button is framed, style 1, fixed, from the left.
    NotationItem* third = Button(strip, 3);
    EXPECT_EQ(Integer(third, Width), 90);
    EXPECT_EQ(Integer(third, Framed), 1);
    EXPECT_EQ(Text(third, FrameStyle), ConstantText(476));
    EXPECT_EQ(Text(third, Sizing), ConstantText(681));
    EXPECT_EQ(Text(third, Side), ConstantText(170));
    const struct {
        int16_t property;
        int32_t value;
        int32_t answer;
    } assigns[] = {
        {Framed, 2, 0},
        {Framed, 0, 1},
        {Width, 9, 0},
        {Width, 33, 1},
    };
    for (const auto& a : assigns)
        EXPECT_EQ(Assign(third, a.property, a.value), a.answer) << a.property << " " << a.value;
    EXPECT_EQ(Integer(third, Framed), 0);
    EXPECT_EQ(Integer(third, Width), 33);
    ConstantValue stretch(682), right(171), style2(477);
    EXPECT_EQ(Integer(third, Sizing, PropertyAssign, {&stretch}), 1);
    EXPECT_EQ(Integer(third, Side, PropertyAssign, {&right}), 1);
    EXPECT_EQ(Integer(third, FrameStyle, PropertyAssign, {&style2}), 1);
    EXPECT_EQ(Text(third, Sizing), ConstantText(682));
    EXPECT_EQ(Text(third, Side), ConstantText(171));
    EXPECT_EQ(Text(third, FrameStyle), ConstantText(477));
    // A class's button has no text of its own: the base answers.
    EXPECT_EQ(Text(third, Text444), "");
    EXPECT_EQ(AssignText(third, Text444, "Ready"), 0);

    // Walking the buttons ends at the last one.
    NotationItem* fourth = Button(strip, 4);
    ObjectValue last(fourth->Clone());
    FullValueCell after;
    Ask(strip, GroupButtons, MemberNextCode, {&last}, after);
    EXPECT_EQ(HeldItem(after), nullptr);
    after.Release();

    EXPECT_EQ(Assign(strip, CurrentButton, 5), 0) << "past the last button";
    EXPECT_EQ(Assign(strip, CurrentButton, 3), 1);
    EXPECT_EQ(Integer(strip, CurrentButton), 3);
    // A button below 1 is no button: nothing goes, the current one stays.
    for (int32_t k : {0, -1}) {
        EXPECT_EQ(Remove(strip, k), 0) << k;
        EXPECT_EQ(ButtonCount(strip), 4) << k;
        EXPECT_EQ(Integer(strip, CurrentButton), 3) << k;
    }
    EXPECT_EQ(Remove(strip, 5), 0);
    // One before the current button moves it down; the current one itself
    // leaves none current, and the strip keeps the rest.
    EXPECT_EQ(Remove(strip, 1), 1);
    EXPECT_EQ(ButtonCount(strip), 3);
    EXPECT_EQ(Integer(strip, CurrentButton), 2);
    EXPECT_EQ(Integer(Button(strip, 2), Width), 33) << "the third button is now the second";
    EXPECT_EQ(Remove(strip, 2), 1);
    EXPECT_EQ(Integer(strip, CurrentButton), 0);
    EXPECT_EQ(ButtonCount(strip), 2);
    EXPECT_EQ(Integer(Button(strip, 2), Width), 60);
}

// At most 20 buttons; the strip's font by its number in the library's
// window font table, and its size up to 72.
TEST_F(ButtonStripItemsTest, AClassStripTakesTwentyButtonsAndItsFontByNumber) {
    NotationItem* strip = ClassStrip(WindowClass("Full", false));
    ASSERT_NE(strip, nullptr);
    for (int32_t n = 1; n <= 20; ++n)
        ASSERT_NE(AddButton(strip), nullptr) << n;
    EXPECT_EQ(AddButton(strip), nullptr) << "the 21st";
    EXPECT_EQ(ButtonCount(strip), 20);

    // The window fonts of the library, each of its own face.
    const char* const faces[] = {"Arial", "Courier", "Helv", "MS Sans Serif"};
    for (int n = 0; n < 4; ++n)
        FontSpec::Set(m_library->m_fonts[0][n], faces[n], 10, 0, 0, 0);
    EXPECT_EQ(Assign(strip, StripFont, 3), 1);
    EXPECT_EQ(Integer(strip, StripFont), 3);
    EXPECT_EQ(Assign(strip, StripFontSize, 73), 0);
    EXPECT_EQ(Assign(strip, StripFontSize, 12), 1);
    EXPECT_EQ(Integer(strip, StripFontSize), 12);
    EXPECT_EQ(Integer(strip, StripFont), 3) << "the size keeps the font";
    EXPECT_EQ(Integer(strip, StripFontSize, RequestMayAssign), 1);
}

// An open window's strip: its height follows the font, the buttons keep
// their texts, colours and progress values in the part, and showing and
// hiding it resizes the window.
TEST_F(ButtonStripItemsTest, AWindowsStripFollowsItsFontAndKeepsButtonValues) {
    WindowInstance* window = Open(WindowClass("Shown", true));
    ASSERT_NE(window->m_stripPart, nullptr);
    auto* part = static_cast<ButtonStripPart*>(window->m_stripPart);
    NotationItem* strip = WindowStrip(window);
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(static_cast<ButtonStripItem*>(strip)->IsDesign());
    EXPECT_EQ(Integer(strip, StripShown), 1);
    ASSERT_EQ(ButtonCount(strip), 2);

    ASSERT_EQ(Assign(strip, StripFontSize, 8), 1);
    const int16_t before = Height(window);
    const uint8_t stripBefore = window->m_stripHeight;
    ASSERT_EQ(Assign(strip, StripFontSize, 10), 1);
    FontSpec eight = part->m_port.m_font, ten = part->m_port.m_font;
    eight.size = 8;
    ten.size = 10;
    DrawingPort port;
    const int32_t growth = port.LineHeight(ten) - port.LineHeight(eight);
    EXPECT_GT(growth, 0);
    EXPECT_EQ(Height(window) - before, growth);
    EXPECT_EQ(window->m_stripHeight - stripBefore, growth);

    NotationItem* button = Button(strip, 1);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(AssignText(button, Text444, "Ready"), 1);
    EXPECT_EQ(Text(button, Text444), "Ready");
    String255 shown;
    part->GetPaneText(1, shown);
    EXPECT_EQ(Plain(shown), "Ready");
    EXPECT_EQ(Assign(button, Colour, 5), 1);
    EXPECT_EQ(Integer(button, Colour), 5);
    EXPECT_EQ(part->GetPaneColour(1), 4);
    EXPECT_EQ(Assign(button, ProgressMode, 1), 1);
    EXPECT_EQ(Integer(button, ProgressMode), 1);
    EXPECT_EQ(Integer(button, ProgressMax), 100);
    EXPECT_EQ(Assign(button, ProgressValue, 40), 1);
    EXPECT_EQ(Integer(button, ProgressValue), 40);
    EXPECT_EQ(Assign(button, ProgressMin, 10), 1);
    EXPECT_EQ(part->GetProgressMin(1), 10);

    // A button added at run time lives in the part's own list.
    NotationItem* added = AddButton(strip);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(part->PaneCount(), 3);
    EXPECT_EQ(Text(added, Text444), "");

    const int16_t shownHeight = Height(window);
    const uint8_t height = window->m_stripHeight;
    EXPECT_EQ(Assign(strip, StripShown, 0), 1);
    EXPECT_EQ(Integer(strip, StripShown), 0);
    EXPECT_EQ(Height(window), shownHeight - height);
    EXPECT_EQ(Assign(strip, StripShown, 1), 1);
    EXPECT_EQ(Height(window), shownHeight);
    EXPECT_EQ(window->m_stripPart, part) << "the part is kept";
}

// A window without a strip gets its part when asked for one; a closed
// window's strip takes no assignment.
TEST_F(ButtonStripItemsTest, AWindowGetsItsFirstStripAndAClosedOneRefuses) {
    WindowInstance* window = Open(WindowClass("Bare", false));
    ASSERT_EQ(window->m_stripPart, nullptr);
    NotationItem* strip = WindowStrip(window);
    const int16_t before = Height(window);
    EXPECT_EQ(Assign(strip, StripShown, 1), 1);
    ASSERT_NE(window->m_stripPart, nullptr);
    EXPECT_EQ(window->m_stripPart->m_kindCode, ButtonStripPartKind);
    EXPECT_GT(window->m_stripHeight, 0);
    EXPECT_EQ(Height(window) - before, window->m_stripHeight);
    Rect part, expected;
    window->m_stripPart->GetRect(part);
    window->GetPartRect(PartButtonStrip, expected);
    EXPECT_FALSE(part.Differs(expected));
    IntegerValue width(75);
    ASSERT_NE(AddButton(strip, {&width}), nullptr);
    auto* made = static_cast<ButtonStripPart*>(window->m_stripPart);
    ASSERT_EQ(made->PaneCount(), 1) << "the part's own list";
    EXPECT_EQ(made->PaneWidth(1), 75);
    EXPECT_EQ(made->PaneFlags(1), NewPaneFlags);
    NotationItem* button = Button(strip, 1);

    NativeWindow* native = window->m_nativeWindow;
    native->Destroy();
    delete native;
    m_display.Pump();
    EXPECT_EQ(Assign(strip, StripShown, 0), 0);
    EXPECT_EQ(AssignText(button, Text444, "Gone"), 0);
    EXPECT_EQ(Assign(button, Width, 50), 0);
    EXPECT_EQ(Integer(strip, StripShown), 0);
}

// A strip without buttons has no first button, whether the strip is a
// class's or an open window's.
TEST_F(ButtonStripItemsTest, AStripWithoutButtonsHasNoFirstButton) {
    constexpr int16_t MemberFirstCode = 42;
    const int32_t classItem = WindowClass("Empty", false);
    WindowInstance* window = Open(WindowClass("Bare", false));
    NotationItem* windowStrip = WindowStrip(window);
    ASSERT_EQ(Assign(windowStrip, StripShown, 1), 1);
    ASSERT_NE(window->m_stripPart, nullptr);
    const struct {
        const char* name;
        NotationItem* strip;
    } cases[] = {{"a class's strip", ClassStrip(classItem)}, {"a window's strip", windowStrip}};
    for (const auto& c : cases) {
        ASSERT_NE(c.strip, nullptr) << c.name;
        EXPECT_EQ(Member(c.strip, GroupButtons, MemberFirstCode, {}), nullptr) << c.name;
        ASSERT_NE(AddButton(c.strip), nullptr) << c.name;
        EXPECT_NE(Member(c.strip, GroupButtons, MemberFirstCode, {}), nullptr) << c.name;
    }
}

} // namespace
