// The toolbars of the main window's docks in notation: the hosts of the
// application item found by number and by name, their names, their shown
// state and button size, the toolbars of a dock found in its group and by
// name among all, and the controls of a toolbar, which answer nothing of
// their own once their toolbar is gone.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/values/value_cell.h"
#include "fields/items/toolbar_items.h"
#include "notation/core/notation_item.h"
#include "notation/items/application_item.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/support/resource_library_fixture.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"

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

class ToolbarItemsTest : public NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        CreateToolbarGlobals();
        host = ProgramToolbarHost();
        ASSERT_NE(host, nullptr);
        application.reset(MakeApplicationItem(nullptr));
    }
    void TearDown() override {
        application.reset();
        DestroyToolbarGlobals();
        NativeWindowTest::TearDown();
    }
    ToolbarPanel* Show(const char* name, int16_t side, int buttons) {
        ToolbarClassHead head;
        head.number = side;
        head.name.AssignCText(name);
        ToolbarPanel* panel = host->ShowToolbarClass(head, Buttons(buttons), nullptr, side);
        host->ShowToolbar(side);
        Pump();
        return panel;
    }
    void Ask(NotationItem& item, int16_t p, int16_t c, std::initializer_list<ValueCell*> arguments,
             FullValueCell& result) {
        std::vector<ValueCell*> cells(arguments);
        item.Invoke(p, c, 0, caller, NotationAnyType, NotationAnySubtype,
                    cells.empty() ? nullptr : cells.data(), -static_cast<int32_t>(cells.size()), result, 0);
    }
    // The member an object answer holds, copied out (null for none).
    std::unique_ptr<NotationItem> Member(NotationItem& item, int16_t p, int16_t c,
                                         std::initializer_list<ValueCell*> arguments = {}) {
        FullValueCell result;
        Ask(item, p, c, arguments, result);
        NotationItem* held = result.Type() == TypeObject ? HeldItem(result) : nullptr;
        std::unique_ptr<NotationItem> copy(held != nullptr ? held->CloneChain() : nullptr);
        result.Release();
        return copy;
    }
    std::unique_ptr<NotationItem> Host(int32_t n) {
        FullValueCell number;
        number.SetInteger(n);
        return Member(*application, GroupToolbarHosts, MemberByNumber, {&number});
    }
    int32_t Integer(NotationItem& item, int16_t p, int16_t c = 0,
                    std::initializer_list<ValueCell*> arguments = {}) {
        FullValueCell result;
        result.SetInteger(-7);
        Ask(item, p, c, arguments, result);
        const int32_t n = result.GetInteger();
        result.Release();
        return n;
    }
    int32_t Assign(NotationItem& item, int16_t p, int32_t n) {
        FullValueCell value;
        value.SetInteger(n);
        return Integer(item, p, PropertyAssign, {&value});
    }
    std::string Text(NotationItem& item, int16_t p) {
        FullValueCell result;
        Ask(item, p, 0, {}, result);
        String255 text;
        result.FormatText(text, false);
        result.Release();
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    Rect DockWindow(int16_t side) const {
        Rect rect;
        host->ToolbarAt(side)->m_window->GetWindowBounds(rect);
        return rect;
    }

    // The names of the dock constants are texts of the resource library.
    test_support::ResourceLibraryScope resources;
    ItemAddress caller;
    ToolbarHost* host = nullptr;
    std::unique_ptr<NotationItem> application;
};

TEST_F(ToolbarItemsTest, HostsAreFoundByNumberAndByTheirConstantAndNamedByIt) {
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
    EXPECT_EQ(Integer(*none, 446), -7);
    EXPECT_EQ(Assign(*none, 446, 1), 0);

    FullValueCell right;
    right.SetConstant(453);
    auto byName = Member(*application, GroupToolbarHosts, MemberByName, {&right});
    right.Release();
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(Integer(*byName, PropertyIdentText), 4);
    // The first host and the one after the last.
    EXPECT_EQ(Integer(*Member(*application, GroupToolbarHosts, MemberFirst), PropertyIdentText), 1);
    FullValueCell last;
    last.SetObject(Host(4).release(), true);
    EXPECT_EQ(Member(*application, GroupToolbarHosts, MemberNext, {&last}), nullptr);
    last.Release();
}

TEST_F(ToolbarItemsTest, LargeButtonsWidenASideDockBy26AndHeightenTheTopDockBy13) {
    Show("Left", DockLeft, 3);
    Show("Top", DockTop, 3);
    struct Case {
        int16_t side;
        int16_t grows; // width for a side dock, height for the top
    };
    for (const Case& c : {Case{DockLeft, 26}, Case{DockTop, 13}}) {
        auto item = Host(c.side);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(Integer(*item, 446), 1);
        const Rect before = DockWindow(c.side);
        EXPECT_EQ(Integer(*item, 212), 0);
        EXPECT_EQ(Assign(*item, 212, 1), 1);
        Pump();
        EXPECT_EQ(Integer(*item, 212), 1);
        const Rect large = DockWindow(c.side);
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
    EXPECT_EQ(Assign(*left, 446, 0), 1);
    Pump();
    EXPECT_FALSE(host->ToolbarAt(DockLeft)->IsShown());
}

TEST_F(ToolbarItemsTest, TheToolbarsOfADockAndTheirControlsAreFoundAndFollowTheirToolbar) {
    ToolbarPanel* panel = Show("Edit", DockTop, 3);
    ASSERT_NE(panel, nullptr);
    ToolbarPanel* empty = Show("Empty", DockBottom, 0);
    ASSERT_NE(empty, nullptr);
    auto top = Host(DockTop);
    auto first = Member(*top, GroupHostToolbars, MemberFirst);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Kind(), NotationInstalledToolbarItem);
    EXPECT_EQ(Text(*first, PropertyName), "Edit");
    FullValueCell held, missing;
    held.SetInteger(panel->m_fieldId);
    missing.SetInteger(panel->m_fieldId + 5);
    EXPECT_NE(Member(*top, GroupHostToolbars, MemberByNumber, {&held}), nullptr);
    EXPECT_EQ(Member(*top, GroupHostToolbars, MemberByNumber, {&missing}), nullptr);
    // By name among all the host's toolbars.
    FullValueCell name;
    name.SetData(TypeCharacter, "Empty", 5, 0);
    auto found = Member(*application, GroupToolbarHosts, 830, {&name});
    name.Release();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(static_cast<InstalledToolbarItem*>(found.get())->Panel(), empty);

    // A toolbar without items finds no control.
    for (int16_t member : {MemberByName, MemberByNumber, MemberFirst}) {
        FullValueCell one;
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
    after.SetObject(control->CloneChain(), true);
    auto third = Member(*first, GroupToolbarControls, MemberNext, {&after});
    after.Release();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(Integer(*third, PropertyIdentText), 3);
    auto* item = static_cast<ToolbarControlItem*>(third.get());
    VisualObject* button = FindToolbarControlObject(*item);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Integer(*third, 250), 3);
    EXPECT_EQ(Assign(*third, 250, 9), 1);
    EXPECT_EQ(Integer(*third, 250), 9);
    EXPECT_EQ(panel->Items().GetItemNumber(3), 9);
    EXPECT_EQ(Assign(*third, 506, 1), 1);
    EXPECT_TRUE(button->IsDisabled());
    EXPECT_EQ(Integer(*third, 506), 1);

    // Once the toolbar is gone its control answers nothing of its own.
    host->RemoveToolbarClass(panel->Name());
    Pump();
    EXPECT_EQ(item->Panel(), nullptr);
    EXPECT_EQ(FindToolbarControlObject(*item), nullptr);
    EXPECT_EQ(Assign(*third, 506, 0), 0);
    EXPECT_EQ(Integer(*third, 250), 0);
}

} // namespace
