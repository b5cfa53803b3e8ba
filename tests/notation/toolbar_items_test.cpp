// The toolbars of the main window's docks in notation: the hosts of the
// application item found by number and by name, their names, their shown
// state and button size, the toolbars of a dock found in its group and by
// name among all, and the controls of a toolbar, which answer nothing of
// their own once their toolbar is gone; and the toolbar of an open window.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/values/value_cell.h"
#include "fields/combo_parts.h"
#include "fields/items/class_item_properties.h"
#include "fields/items/toolbar_items.h"
#include "fields/items/window_instance_items.h"
#include "fields/toolbar_controls.h"
#include "notation/core/notation_item.h"
#include "notation/items/application_item.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/support/field_records_fixture.h"
#include "tests/support/resource_library_fixture.h"
#include "tests/support/window_class_builder.h"
#include "tests/windows/window_run_fixture.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"
#include "windows/window_instance.h"

namespace {

using namespace native_test;

std::unique_ptr<ToolbarItemList> Buttons(int count) {
    auto list = std::make_unique<ToolbarItemList>(false);
    for (int n = 0; n < count; ++n) {
        ToolbarItem item;
        item.InitAs(n == 1 ? ToolbarSeparator : ToolbarPushButton, static_cast<int16_t>(n + 1));
        item.name.AssignCText(("b" + std::to_string(n + 1)).c_str());
        list->WriteItem(0, item);
    }
    return list;
}

// Shared ground for the tests of the program's docks. Requests go through Ask, and the helpers
// above it turn the answer cell into an item, an integer or a text and release the cell, so a test
// body owns what it gets back and has no answer cells to clean up.
class ToolbarItemsTest : public NativeWindowTest {
protected:
    // The toolbar globals must exist before the host is fetched, since ProgramToolbarHost is
    // asserted to be there. A failed assertion here leaves the application item null, which
    // TearDown copes with.
    void SetUp() override {
        NativeWindowTest::SetUp();
        CreateToolbarGlobals();
        host = ProgramToolbarHost();
        ASSERT_NE(host, nullptr);
        application.reset(MakeApplicationItem(nullptr));
    }
    // Undoes SetUp in reverse: the item goes while the docks still exist, and the window system of
    // the base goes last.
    void TearDown() override {
        application.reset();
        DestroyToolbarGlobals();
        NativeWindowTest::TearDown();
    }
    // Puts a toolbar of the given number of lines on a dock and shows that dock. The side serves
    // as the class number too, so toolbars on different docks get different numbers. Pumping at
    // the end lets pending events run before a test measures anything. The panel stays with the
    // host and must not be deleted by the caller.
    ToolbarPanel* Show(const char* name, int16_t side, int buttons) {
        ToolbarClassHead head;
        head.number = side;
        head.name.AssignCText(name);
        ToolbarPanel* panel = host->ShowToolbarClass(head, Buttons(buttons), nullptr, side);
        host->ShowToolbar(side);
        Pump();
        return panel;
    }
    // The one path by which this fixture sends requests. The cells are passed by pointer and stay
    // the caller's, who releases those that hold text or an owned object.
    void Ask(NotationItem& item, int16_t p, int16_t c, std::initializer_list<ValueCell*> arguments,
             FullValueCell& result) {
        std::vector<ValueCell*> cells(arguments);
        // The argument count is passed negated: two cells go as -2. Without arguments the call
        // gets a null pointer and 0.
        item.Invoke(p, c, 0, caller, NotationAnyType, NotationAnySubtype,
                    cells.empty() ? nullptr : cells.data(), -static_cast<int32_t>(cells.size()), result, 0);
    }
    // The member an object answer holds, copied out (null for none).
    std::unique_ptr<NotationItem> Member(NotationItem& item, int16_t p, int16_t c,
                                         std::initializer_list<ValueCell*> arguments = {}) {
        FullValueCell result;
        Ask(item, p, c, arguments, result);
        NotationItem* held = result.Type() == TypeObject ? HeldItem(result) : nullptr;
        // The clone has to be made before the cell is released, because the held item belongs to
        // the cell. An object answer that holds null gives null, just like an answer of another
        // type.
        std::unique_ptr<NotationItem> copy(held != nullptr ? held->CloneChain() : nullptr);
        result.Release();
        return copy;
    }
    // Goes through the application item rather than making a host item directly, so the lookup by
    // number is exercised wherever a test needs a host. A number outside 1 to 4 gives null.
    std::unique_ptr<NotationItem> Host(int32_t n) {
        FullValueCell number;
        number.SetInteger(n);
        return Member(*application, GroupToolbarHosts, MemberByNumber, {&number});
    }
    int32_t Integer(NotationItem& item, int16_t p, int16_t c = 0,
                    std::initializer_list<ValueCell*> arguments = {}) {
        FullValueCell result;
        // A mark that no expected answer uses. If the request leaves the cell untouched the caller
        // sees -7, which keeps "not answered" apart from a real answer of 0.
        result.SetInteger(-7);
        Ask(item, p, c, arguments, result);
        const int32_t n = result.GetInteger();
        result.Release();
        return n;
    }
    // Returns the answer to the assignment, not the new value: 1 when it was taken, 0 when it was
    // refused. Read the property again to see what it holds now.
    int32_t Assign(NotationItem& item, int16_t p, int32_t n) {
        FullValueCell value;
        value.SetInteger(n);
        return Integer(item, p, PropertyAssign, {&value});
    }
    // Formats the answer into a counted string, so numbers come out as digits and the result is
    // limited to 255 characters. The stored length is used, not a terminator.
    std::string Text(NotationItem& item, int16_t p) {
        FullValueCell result;
        Ask(item, p, 0, {}, result);
        String255 text;
        result.FormatText(text, false);
        result.Release();
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    // The bounds of the dock's own window, read from the part and not through notation, so that
    // they check the items independently. The part is used without a null test, so the side must
    // be one that has been shown.
    Rect DockWindow(int16_t side) const {
        Rect rect;
        host->ToolbarAt(side)->m_window->GetWindowBounds(rect);
        return rect;
    }

    // The names of the dock constants are texts of the resource library.
    test_support::ResourceLibraryScope resources;
    // Left as constructed in these tests; the window fixture further down sets a library in its
    // own caller.
    ItemAddress caller;
    // Borrowed from the toolbar globals and valid from CreateToolbarGlobals to
    // DestroyToolbarGlobals.
    ToolbarHost* host = nullptr;
    std::unique_ptr<NotationItem> application;
};

// The hosts, and the toolbars with their controls.
class ToolbarHostItemsTest : public ToolbarItemsTest {};
class InstalledToolbarItemsTest : public ToolbarItemsTest {};

// Covers both ends of the number range: 1 to 4 give hosts that report the same number back, while
// 0 and 5 give null.
TEST_F(ToolbarHostItemsTest, HostsAreFoundByNumberAndByTheirConstantAndNamedByIt) {
    for (int32_t n : {1, 2, 3, 4}) {
        auto item = Host(n);
        ASSERT_NE(item, nullptr) << n;
        EXPECT_EQ(item->Kind(), NotationToolbarHostKind);
        EXPECT_EQ(Integer(*item, PropertyIdentText), n);
    }
    EXPECT_EQ(Host(5), nullptr);
    EXPECT_EQ(Host(0), nullptr);
    EXPECT_EQ(Text(*Host(3), PropertyName), "kToolbarLeft");
    // A host of a number no constant has is named by its digits, and
    // without a part its shown state is left as given and cannot be set.
    std::unique_ptr<NotationItem> none(MakeToolbarHostItem(0, nullptr, 0));
    EXPECT_EQ(Text(*none, PropertyName), "0");
    // The -7 is what Integer put in the cell beforehand, so this shows that the request wrote
    // nothing.
    EXPECT_EQ(Integer(*none, 446), -7);
    EXPECT_EQ(Assign(*none, 446, 1), 0);

    FullValueCell right;
    // The name of a host can be given as a constant cell. The constant's value is not the host's
    // number: 453 leads to host 4.
    right.SetConstant(453);
    auto byName = Member(*application, GroupToolbarHosts, MemberByName, {&right});
    right.Release();
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(Integer(*byName, PropertyIdentText), 4);
    // The first host and the one after the last.
    EXPECT_EQ(Integer(*Member(*application, GroupToolbarHosts, MemberFirst), PropertyIdentText), 1);
    FullValueCell last;
    // The released item passes to the cell, with true making the cell its owner, so last.Release()
    // below frees it. Asking for the member after host 4 must give null and not start again at
    // host 1.
    last.SetObject(Host(4).release(), true);
    EXPECT_EQ(Member(*application, GroupToolbarHosts, MemberNext, {&last}), nullptr);
    last.Release();
}

// Measures the real dock windows before and after the size is switched. The expected growth lies
// in one direction per dock: 26 in width on the left, 13 in height at the top.
TEST_F(ToolbarHostItemsTest, LargeButtonsWidenASideDockBy26AndHeightenTheTopDockBy13) {
    Show("Left", DockLeft, 3);
    Show("Top", DockTop, 3);
    struct Case {
        int16_t side;
        int16_t grows; // width for a side dock, height for the top
    };
    // Each pass ends with the small size restored, so the second dock is measured from the same
    // starting state as the first.
    for (const Case& c : {Case{DockLeft, 26}, Case{DockTop, 13}}) {
        auto item = Host(c.side);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(Integer(*item, 446), 1);
        // Taken after Show has pumped, so it is the settled size with small buttons that the
        // growth is counted from.
        const Rect before = DockWindow(c.side);
        EXPECT_EQ(Integer(*item, 212), 0);
        EXPECT_EQ(Assign(*item, 212, 1), 1);
        // Pending events are run before the bounds are read again.
        Pump();
        EXPECT_EQ(Integer(*item, 212), 1);
        const Rect large = DockWindow(c.side);
        // Picks the direction that should grow. For the top dock a height going from h to h + 13
        // passes; for the left one the width must go from w to w + 26.
        EXPECT_EQ(c.side == DockTop ? large.Height() - before.Height() : large.Width() - before.Width(),
                  c.grows)
            << c.side;
        EXPECT_EQ(Assign(*item, 212, 0), 1);
        Pump();
        EXPECT_EQ(DockWindow(c.side).Width(), before.Width()) << c.side;
        EXPECT_EQ(DockWindow(c.side).Height(), before.Height()) << c.side;
    }
    // Hiding a dock through its host.
    auto left = Host(DockLeft);
    // The result is checked on the dock's part itself, so an item that merely remembered the
    // assigned 0 would fail.
    EXPECT_EQ(Assign(*left, 446, 0), 1);
    Pump();
    EXPECT_FALSE(host->ToolbarAt(DockLeft)->IsShown());
}

// Follows one toolbar from its dock down to a single control, changes the control through notation
// and then removes the toolbar while the items that refer to it are still held.
TEST_F(InstalledToolbarItemsTest, TheToolbarsOfADockAndTheirControlsAreFoundAndFollowTheirToolbar) {
    ToolbarPanel* panel = Show("Edit", DockTop, 3);
    ASSERT_NE(panel, nullptr);
    // A toolbar without lines on a second dock. It serves the search across docks and the check
    // that an empty toolbar yields no control.
    ToolbarPanel* empty = Show("Empty", DockBottom, 0);
    ASSERT_NE(empty, nullptr);
    auto top = Host(DockTop);
    auto first = Member(*top, GroupHostToolbars, MemberFirst);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Kind(), NotationInstalledToolbarItem);
    EXPECT_EQ(Text(*first, PropertyName), "Edit");
    FullValueCell held, missing;
    // Within a dock a toolbar is found by its panel's field ident, so the number is read from the
    // panel rather than assumed. Five more is a number this dock does not have.
    held.SetInteger(panel->m_fieldId);
    missing.SetInteger(panel->m_fieldId + 5);
    EXPECT_NE(Member(*top, GroupHostToolbars, MemberByNumber, {&held}), nullptr);
    EXPECT_EQ(Member(*top, GroupHostToolbars, MemberByNumber, {&missing}), nullptr);
    // By name among all the host's toolbars.
    FullValueCell name;
    name.SetData(TypeCharacter, "Empty", 5, 0);
    // This asks the application's group of hosts, not one host, so the toolbar is found although
    // it sits on the bottom dock and the items above came from the top one.
    auto found = Member(*application, GroupToolbarHosts, 830, {&name});
    name.Release();
    ASSERT_NE(found, nullptr);
    // The item must refer to the very panel that was shown, not to a copy of it.
    EXPECT_EQ(static_cast<InstalledToolbarItem*>(found.get())->Panel(), empty);

    // A toolbar without items finds no control.
    for (int16_t member : {MemberByName, MemberByNumber, MemberFirst}) {
        FullValueCell one;
        // The same argument is passed for all three members; 1 would be the first line if the
        // toolbar had one.
        one.SetInteger(1);
        EXPECT_EQ(Member(*found, GroupToolbarControls, member, {&one}), nullptr) << member;
    }

    // The controls are numbered by their lines; the separator of line 2 has
    // none, so the first after line 1 is line 3.
    auto control = Member(*first, GroupToolbarControls, MemberFirst);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Integer(*control, PropertyIdentText), 1);
    EXPECT_EQ(Text(*control, PropertyName), "b1");
    FullValueCell after;
    // The cell gets a clone of its own to free, so control remains owned by its pointer after the
    // release.
    after.SetObject(control->CloneChain(), true);
    auto third = Member(*first, GroupToolbarControls, MemberNext, {&after});
    after.Release();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(Integer(*third, PropertyIdentText), 3);
    // An alias of third for calls that need the concrete type. It owns nothing and stays valid as
    // long as third does, even after the toolbar has gone.
    auto* item = static_cast<ToolbarControlItem*>(third.get());
    VisualObject* button = FindToolbarControlObject(*item);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Integer(*third, 250), 3);
    EXPECT_EQ(Assign(*third, 250, 9), 1);
    EXPECT_EQ(Integer(*third, 250), 9);
    EXPECT_EQ(panel->Items().GetItemNumber(3), 9);
    // Assigning 1 disables the real button, and the property then reads back as 1.
    EXPECT_EQ(Assign(*third, 506, 1), 1);
    EXPECT_TRUE(button->IsDisabled());
    EXPECT_EQ(Integer(*third, 506), 1);

    // Once the toolbar is gone its control answers nothing of its own.
    host->RemoveToolbarClass(panel->Name());
    // From here on panel and button must not be used, as their toolbar has been removed. The
    // notation items are still valid objects and are asked what they find now.
    Pump();
    EXPECT_EQ(item->Panel(), nullptr);
    EXPECT_EQ(FindToolbarControlObject(*item), nullptr);
    // Both answers are a real 0 and not the -7 mark: the assignment is refused, and the number
    // reads 0 although it was 9 before the removal.
    EXPECT_EQ(Assign(*third, 506, 0), 0);
    EXPECT_EQ(Integer(*third, 250), 0);
}

} // namespace

// Assigns texts to the one button of a toolbar and looks for them in three places: the property
// read back, the column of the toolbar's line and the button object itself.
TEST_F(InstalledToolbarItemsTest, AControlsTextsAreKeptInItsLineAndByTheControl) {
    ToolbarPanel* panel = Show("Texts", DockTop, 1);
    ASSERT_NE(panel, nullptr);
    auto top = Host(DockTop);
    auto toolbar = Member(*top, GroupHostToolbars, MemberFirst);
    ASSERT_NE(toolbar, nullptr);
    auto control = Member(*toolbar, GroupToolbarControls, MemberFirst);
    ASSERT_NE(control, nullptr);
    // The checked cast gives null if the object found is some other kind of control, which the
    // assertion below then reports before the button is used.
    auto* button = dynamic_cast<ToolbarButton*>(
        FindToolbarControlObject(*static_cast<ToolbarControlItem*>(control.get())));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Integer(*control, 257), ToolbarPushButton);
    // Asks whether the property may be assigned, without trying it; 0 means no.
    EXPECT_EQ(Integer(*control, 252, PropertyCanAssign), 0);
    // The two sides of the length limit: 80 characters are taken, 81 are refused as a whole and
    // not cut short.
    const std::string longest(80, 'x'), tooLong(81, 'x');
    struct Case {
        int16_t property;
        std::string text;
        int32_t taken;
        int16_t column; // the line's column that keeps it, 0: none
    };
    // The order matters. The refused long and empty texts come after the 80 characters, so the
    // caption read at the end shows that a refusal leaves the earlier text in place. Putting
    // "Save" last would break that check.
    const Case cases[] = {
        {256, "Save", 1, ToolbarColumnText},
        {256, longest, 1, ToolbarColumnText},
        {256, tooLong, 0, 0},
        {256, "", 0, 0},
        {253, "Orders.Save", 1, ToolbarColumnMethod},
        {254, "Rows", 0, 0}, // a button shows no list
        {262, "Saves the order", 1, 0},
    };
    for (const Case& c : cases) {
        FullValueCell value;
        value.SetData(TypeCharacter, c.text.data(), static_cast<int32_t>(c.text.size()), 0);
        EXPECT_EQ(Integer(*control, c.property, PropertyAssign, {&value}), c.taken)
            << c.property << " " << c.text;
        value.Release();
        // A refused text has nothing to read back.
        if (c.taken == 0)
            continue;
        EXPECT_EQ(Text(*control, c.property), c.text) << c.property;
        // Column 0 marks a text the line does not keep. That is the tip, which is read from the
        // button after the loop.
        if (c.column != 0) {
            String255 kept;
            panel->Items().GetItemText(1, c.column, kept);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.Text()), kept.Length()), c.text);
        }
    }
    String255 caption, tip;
    button->GetText(caption);
    // Still the 80 characters of the second case: neither of the two refused texts replaced them.
    EXPECT_EQ(caption.Length(), 80);
    button->GetTip(tip);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tip.Text()), tip.Length()), "Saves the order");
}

// ---------------------------------------------------------------------------
// The toolbar of an open window: member 230, its large buttons growing the
// window, and its toolbar laid out again on another side.

namespace {

// Opens a real window made from a stored class, so that the effect of a toolbar on the window's
// own bounds can be measured. The tests reach the toolbar through the window's item, and the panel
// is installed by hand.
class InstalledToolbarItemsOfAWindowTest : public WindowRunTest {
protected:
    // A fatal failure in the base's SetUp returns from that function alone, so it has to be asked
    // for here before the library is used.
    void SetUp() override {
        WindowRunTest::SetUp();
        if (HasFatalFailure())
            return;
        caller.m_library = m_library;
        const int32_t item = Create(m_library, "Orders", ClassTypeWindow);
        {
            // The inner block ends the builder once the class is saved, before the window is
            // opened from it.
            test_support::WindowClassBuilder builder(m_library, item);
            builder.Add(0, 10, 10, 140, 20);
            builder.Iterator().Save(true);
        }
        window = new WindowInstance(m_library, item, true, nullptr);
        m_display.Pump();
        windowItem.reset(MakeWindowInstanceItem(caller, window, nullptr, 0));
    }
    // The item refers to the window, so it is deleted first. The window is ended by CloseWindow
    // and is not deleted here.
    void TearDown() override {
        windowItem.reset();
        CloseWindow(window);
        WindowRunTest::TearDown();
    }
    // Sends at most one argument, as a count of -1. Unlike the helper of the dock tests it puts no
    // mark in the cell beforehand, so an unanswered request cannot be told from the value of a
    // fresh cell.
    int32_t Ask(NotationItem& item, int16_t p, int16_t c, ValueCell* argument = nullptr) {
        FullValueCell result;
        ValueCell* cells[] = {argument};
        item.Invoke(p, c, 0, caller, NotationAnyType, NotationAnySubtype,
                    argument != nullptr ? cells : nullptr, argument != nullptr ? -1 : 0, result, 0);
        const int32_t n = result.GetInteger();
        result.Release();
        return n;
    }
    // Sets the toolbar position by its word, such as "top" or "left", and pumps so that the window
    // is laid out before it is measured. Returns 1 when the position was taken.
    int32_t Side(const char* side) {
        FullValueCell text;
        text.SetData(TypeCharacter, side, static_cast<int32_t>(strlen(side)), 0);
        const int32_t n = Ask(*windowItem, ClassPropertyNumberToolbarPosition, PropertyAssign, &text);
        text.Release();
        m_display.Pump();
        return n;
    }
    // The window's toolbar part given a toolbar of three items, as a
    // toolbar class installs it.
    ToolbarPanel* InstallPanel() {
        // The window must have its toolbar part by now, so a position has to be set with Side
        // before this is called.
        auto* part = static_cast<ToolbarPart*>(window->m_toolbarPart);
        std::unique_ptr<ToolbarItemList> items = Buttons(3);
        // The extent depends on the side the part is on and must be read now, because the list is
        // moved into the panel in the next statement.
        const Rect rect = items->GetToolbarExtent(part->Side());
        auto* panel =
            new ToolbarPanel(std::move(items), WindowPartPanelIdent, part, rect, false, nullptr, window);
        // Both directions of the link are set before Realise runs on the part, so that the new
        // panel is included. The returned pointer is borrowed.
        part->LinkChild(panel, nullptr);
        panel->SetParent(part);
        part->Realise();
        return panel;
    }
    // Asks the window's item for its toolbar and clones the answer before the cell goes. Null
    // means that the window has no toolbar to give.
    std::unique_ptr<NotationItem> Toolbar() {
        FullValueCell result;
        windowItem->Invoke(MemberWindowToolbar, 0, 0, caller, NotationAnyType, NotationAnySubtype, nullptr, 0,
                           result, 0);
        NotationItem* held = result.Type() == TypeObject ? HeldItem(result) : nullptr;
        std::unique_ptr<NotationItem> copy(held != nullptr ? held->CloneChain() : nullptr);
        result.Release();
        return copy;
    }
    // The bounds of the whole native window, which is what has to grow when the toolbar takes more
    // room.
    Rect Bounds() const {
        Rect r;
        window->m_nativeWindow->GetBounds(r);
        return r;
    }

    ItemAddress caller;
    WindowInstance* window = nullptr;
    std::unique_ptr<NotationItem> windowItem;
};

// Runs the same switch to large buttons and back on two sides and checks that the window grows in
// the direction across the toolbar and not in the other.
TEST_F(InstalledToolbarItemsOfAWindowTest, LargeButtonsGrowTheWindowByWhatItsToolbarTakesOnEachSide) {
    EXPECT_EQ(Toolbar(), nullptr);
    // The position comes before the panel: InstallPanel needs the part and asks it for its side.
    ASSERT_EQ(Side("top"), 1);
    ToolbarPanel* panel = InstallPanel();
    auto toolbar = Toolbar();
    ASSERT_NE(toolbar, nullptr);
    ASSERT_EQ(toolbar->Kind(), NotationInstalledToolbarItem);
    EXPECT_EQ(static_cast<InstalledToolbarItem*>(toolbar.get())->Panel(), panel);
    String255 generic;
    // The toolbar of a window answers its name with the name of the member that leads to it, so
    // the expected text is looked up and not written out here.
    GetPropertyName(MemberWindowToolbar, generic);
    FullValueCell name;
    toolbar->Invoke(PropertyName, 0, 0, caller, NotationAnyType, NotationAnySubtype, nullptr, 0, name, 0);
    String255 read;
    name.FormatText(read, false);
    name.Release();
    EXPECT_EQ(read.Length(), generic.Length());
    EXPECT_EQ(read.Compare(generic), 0);

    struct Case {
        const char* side;
        int16_t taller, wider;
    };
    // The first pass sets "top" a second time, which must be taken as well. The second pass moves
    // the same panel to the left instead of installing a new one.
    for (const Case& c : {Case{"top", 13, 0}, Case{"left", 0, 26}}) {
        ASSERT_EQ(Side(c.side), 1) << c.side;
        // On the left the toolbar stands upright.
        Rect shape;
        panel->GetRect(shape);
        // Compares two truths: the panel must be higher than wide exactly when growth in width is
        // expected. For "top" both sides are false, for "left" both are true.
        EXPECT_EQ(shape.Height() > shape.Width(), c.wider != 0) << c.side;
        auto item = Toolbar();
        ASSERT_NE(item, nullptr);
        // Measured after the move to the new side, so that what the move itself does to the window
        // is not counted as growth.
        const Rect before = Bounds();
        EXPECT_EQ(Ask(*item, 212, 0), 0);
        FullValueCell on, off;
        on.SetInteger(1);
        off.SetInteger(0);
        EXPECT_EQ(Ask(*item, 212, PropertyAssign, &on), 1);
        m_display.Pump();
        EXPECT_EQ(Ask(*item, 212, 0), 1);
        // Bit 0x80 of the window's setting follows the button size: it is set here and must be
        // clear again at the end of the pass.
        EXPECT_NE(window->m_toolbarSetting & 0x80, 0);
        EXPECT_EQ(Bounds().Height() - before.Height(), c.taller) << c.side;
        EXPECT_EQ(Bounds().Width() - before.Width(), c.wider) << c.side;
        // The same size again changes nothing.
        EXPECT_EQ(Ask(*item, 212, PropertyAssign, &on), 1);
        EXPECT_EQ(Bounds().Height() - before.Height(), c.taller) << c.side;
        // Back to small buttons: the window must return to its exact earlier size, which also
        // gives the next side a clean start.
        EXPECT_EQ(Ask(*item, 212, PropertyAssign, &off), 1);
        m_display.Pump();
        EXPECT_EQ(Bounds().Height(), before.Height()) << c.side;
        EXPECT_EQ(Bounds().Width(), before.Width()) << c.side;
        EXPECT_EQ(window->m_toolbarSetting & 0x80, 0);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// A list field of a toolbar over a list variable of 50 lines: the line it
// shows and the calculation its lines come through.

namespace {

// Shows one list field on the top dock and asks its control item directly. The answers are
// compared with what the field really displays, through Entry and GetChoiceText.
class InstalledToolbarItemsOverAListTest : public field_records::FieldRecordsTest {
protected:
    void SetUp() override {
        FieldRecordsTest::SetUp();
        if (HasFatalFailure())
            return;
        // The list is filled before the toolbar is made, so the field has its 50 lines when it is
        // shown.
        FillList(50, field_records::LineName);
        CreateToolbarGlobals();
        auto items = std::make_unique<ToolbarItemList>(false);
        ToolbarItem item;
        item.InitAs(ToolbarListField, 0);
        // The name of the list variable the field takes its lines from; the test reads it back as
        // property 254.
        item.listName.AssignCText("L");
        items->WriteItem(0, item);
        ToolbarClassHead head;
        head.name.AssignCText("Lists");
        ToolbarPanel* panel =
            ProgramToolbarHost()->ShowToolbarClass(head, std::move(items), LibraryScope().m_library, DockTop);
        ASSERT_NE(panel, nullptr);
        ProgramToolbarHost()->ShowToolbar(DockTop);
        // The toolbar has a single line, so its first child is the list field. The checked cast
        // gives null for another kind of control.
        field = dynamic_cast<ToolbarField*>(panel->FirstChild());
        ASSERT_NE(field, nullptr);
        control.reset(MakeToolbarControlItem(ProgramToolbarHost()->ToolbarAt(DockTop), panel, 1, nullptr, 0));
    }
    void TearDown() override {
        control.reset();
        DestroyToolbarGlobals();
        FieldRecordsTest::TearDown();
    }
    // Returns the answer as an integer but leaves the cell filled, so that ReadText can format it.
    // The caller releases it.
    int32_t Ask(int16_t p, int16_t c, ValueCell* argument, FullValueCell& result) {
        ValueCell* cells[] = {argument};
        control->Invoke(p, c, 0, caller, NotationAnyType, NotationAnySubtype,
                        argument != nullptr ? cells : nullptr, argument != nullptr ? -1 : 0, result, 0);
        return result.GetInteger();
    }
    // The number n is sent only with PropertyAssign; for other requests it is ignored and no
    // argument goes along.
    int32_t Integer(int16_t p, int16_t c = 0, int32_t n = 0) {
        FullValueCell value, result;
        value.SetInteger(n);
        const int32_t answer = Ask(p, c, c == PropertyAssign ? &value : nullptr, result);
        result.Release();
        return answer;
    }
    int32_t AssignText(int16_t p, const std::string& text) {
        FullValueCell value, result;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        const int32_t answer = Ask(p, PropertyAssign, &value, result);
        value.Release();
        result.Release();
        return answer;
    }
    std::string ReadText(int16_t p) {
        FullValueCell result;
        Ask(p, 0, nullptr, result);
        String255 text;
        result.FormatText(text, false);
        result.Release();
        return field_records::Text(text);
    }
    // The text the field's entry part shows, taken past the notation so that it can confirm what
    // the item says.
    std::string Entry() {
        String255 text;
        field->EntryPart()->GetText(text);
        return field_records::Text(text);
    }

    ItemAddress caller;
    ToolbarField* field = nullptr;
    std::unique_ptr<NotationItem> control;
};

// Works through the chosen line, the calculation and the list name in turn, checking the field
// itself after each change.
TEST_F(InstalledToolbarItemsOverAListTest, TheLineShownAndTheCalculationOfTheLinesAreTheControls) {
    // A button's own properties answer 0 for a list field.
    EXPECT_EQ(Integer(250), 0);
    EXPECT_EQ(Integer(251, PropertyAssign, 1), 0);

    EXPECT_EQ(Integer(622, PropertyAssign, 12), 1);
    m_display.Pump();
    EXPECT_EQ(Integer(622), 12);
    EXPECT_EQ(Entry(), field_records::LineName(12));

    EXPECT_EQ(ReadText(255), "T");
    EXPECT_EQ(AssignText(255, "con(T;'*')"), 1);
    EXPECT_EQ(ReadText(255), "con(T;'*')");
    String255 text;
    field->GetChoiceText(3, text);
    EXPECT_EQ(field_records::Text(text), field_records::LineName(3) + "*");

    // The list name is kept in the line and binds the field again.
    EXPECT_EQ(ReadText(254), "L");
    // An empty name is refused; giving "L" again is taken and must leave the field bound.
    EXPECT_EQ(AssignText(254, ""), 0);
    EXPECT_EQ(AssignText(254, "L"), 1);
    EXPECT_TRUE(field->IsBound());
}

} // namespace
