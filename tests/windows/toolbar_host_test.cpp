// The toolbar host: its dock parts on each side, the room they leave the
// other windows, panels of toolbar classes shown, floated and docked again,
// hiding and showing with the main window, and the toolbars of a library
// that closes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/memory/scoped_value.h"
#include "library/manage/run_time_access.h"
#include "shell/native_windows/window_services.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"

namespace {

using namespace native_test;

std::string Show(Rect r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Row 0 appends, so button n + 1 becomes row n + 1 of the list.
std::unique_ptr<ToolbarItemList> Buttons(int count) {
    auto list = std::make_unique<ToolbarItemList>(false);
    for (int n = 0; n < count; ++n) {
        ToolbarItem item;
        item.InitAs(ToolbarPushButton, static_cast<int16_t>(n + 1));
        list->WriteItem(0, item);
    }
    return list;
}

// ShowToolbarClass reads number as the side to dock on and takes the name as the identity of the
// class, so tests that want two panels need two names.
ToolbarClassHead Head(const char* name, int16_t side, bool canFloat = true) {
    ToolbarClassHead head;
    head.number = side;
    head.name.AssignCText(name);
    head.canFloat = canFloat ? 1 : 0;
    return head;
}

// Gives each test a fresh host on the main window of the base fixture. The docks live in that
// window, so the toolbar globals are made after the base SetUp and destroyed before the base
// TearDown. client holds the main window's client area as it was before a dock was shown.
class ToolbarHostTest : public NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        CreateToolbarGlobals();
        host = ProgramToolbarHost();
        // A fatal failure here makes GoogleTest skip the test body, so the tests use host without
        // checking it.
        ASSERT_NE(host, nullptr);
        RECT box{};
        GetClientRect(main, &box);
        client = Rect::FromRECT(box);
    }
    void TearDown() override {
        DestroyToolbarGlobals();
        NativeWindowTest::TearDown();
    }
    Rect WindowOf(int16_t side) const {
        Rect rect;
        host->ToolbarAt(side)->m_window->GetWindowBounds(rect);
        return rect;
    }
    void ShowSides(std::initializer_list<int16_t> sides) {
        for (int16_t side : sides)
            host->ShowToolbar(side);
        Pump();
    }

    ToolbarHost* host = nullptr;
    Rect client{0, 0, 0, 0};
};

TEST_F(ToolbarHostTest, DocksSitAlongTheirEdgesAndTheSideDocksBetweenTopAndBottom) {
    // The expected thicknesses belong to the flat look: a small horizontal toolbar is 30 thick
    // there and 32 in the 3-D look. ScopedValue puts the old look back when the test ends.
    ScopedValue<bool> flat(GraphicsSettings().threeDLook, false);
    EXPECT_EQ(TheToolbarHost(), host);
    for (int16_t side = 1; side <= 6; ++side) {
        ASSERT_NE(host->ToolbarAt(side), nullptr) << side;
        EXPECT_FALSE(host->ToolbarAt(side)->IsShown()) << "made hidden: " << side;
        EXPECT_EQ(host->ToolbarAt(side)->m_kindCode, ObjectKindToolbar);
    }
    EXPECT_EQ(host->ToolbarAt(7), nullptr);
    // The docks are laid out in a rectangle one pixel larger than the client area on each side, so
    // their outer borders fall out of sight. A client area that starts at 0, 0 gives -1, -1.
    Rect m = host->MainRect();
    EXPECT_EQ(Show(m),
              Show(Rect::Make(client.left - 1, client.top - 1, client.right + 1, client.bottom + 1)));

    ShowSides({DockTop, DockLeft});
    // Thirty thick from -1 to 29, so 29 pixels are seen inside the client area.
    EXPECT_EQ(Show(WindowOf(DockTop)), Show(Rect::Make(m.left, -1, m.right, 30 - 1)));
    EXPECT_EQ(WindowOf(DockLeft).top, WindowOf(DockTop).bottom) << "the left dock starts at the top's bottom";
    EXPECT_EQ(WindowOf(DockLeft).bottom, m.bottom);
    EXPECT_EQ(WindowOf(DockLeft).Width(), 34);

    // The docks already shown have to be laid out again: the left dock reached m.bottom before and
    // must now end 30 higher, where the bottom dock starts.
    ShowSides({DockBottom, DockRight});
    EXPECT_EQ(Show(WindowOf(DockBottom)), Show(Rect::Make(m.left, m.bottom - 30, m.right, m.bottom)));
    EXPECT_EQ(WindowOf(DockLeft).bottom, WindowOf(DockBottom).top);
    EXPECT_EQ(Show(WindowOf(DockRight)),
              Show(Rect::Make(m.right - 34, WindowOf(DockTop).bottom, m.right, WindowOf(DockBottom).top)));
    EXPECT_EQ(host->ShownCount(), 4);
    host->ShowToolbar(DockTop);
    EXPECT_EQ(host->ShownCount(), 4) << "a shown dock is not listed twice";
    EXPECT_TRUE(IsDockedWindow(host->ToolbarAt(DockRight)->m_window->m_window));
    EXPECT_TRUE(AnyDockedWindowShown());

    host->HideToolbar(DockTop);
    Pump();
    EXPECT_FALSE(host->ToolbarAt(DockTop)->IsShown());
    EXPECT_EQ(host->ShownCount(), 3);
    EXPECT_EQ(WindowOf(DockLeft).top, -1) << "without the top dock the side docks start at the top";
}

// One row of the table. The four edges are losses against the client area, not coordinates, while
// the near and far values are positions.
struct FreeAreaCase {
    const char* docks; // t b l r
    bool large;
    // What the free area loses at each edge.
    int16_t top, bottom, left, right;
    // Where a window asked for at (10, 10) and at (100, 100) is put.
    int16_t nearX, nearY, farX, farY;
};

TEST_F(ToolbarHostTest, TheFreeAreaAndTheWindowsPlacedInItFollowTheShownDocks) {
    ScopedValue<bool> flat(GraphicsSettings().threeDLook, false);
    // A top or left dock takes its thickness less the hidden pixel from the free area: 30 - 1 = 29
    // and 34 - 1 = 33, or 43 - 1 = 42 and 60 - 1 = 59 with large buttons. A window that starts
    // under such a dock moves by the full thickness instead: 10 + 30 = 40, 10 + 34 = 44, 10 + 43 =
    // 53 and 10 + 60 = 70.
    const FreeAreaCase cases[] = {
        {"", false, 0, 0, 0, 0, 10, 10, 100, 100},         {"t", false, 29, 0, 0, 0, 10, 40, 100, 100},
        {"b", false, 0, 29, 0, 0, 10, 10, 100, 100},       {"l", false, 0, 0, 33, 0, 44, 10, 100, 100},
        {"r", false, 0, 0, 0, 35, 10, 10, 100, 100},       {"tl", false, 29, 0, 33, 0, 44, 40, 100, 100},
        {"tblr", false, 29, 29, 33, 35, 44, 40, 100, 100}, {"tl", true, 42, 0, 59, 0, 70, 53, 100, 100},
    };
    for (const FreeAreaCase& c : cases) {
        // The host keeps shown docks and button sizes from the row before, so the docks are hidden
        // first and the size is set again even where it is small.
        for (int16_t side : {DockTop, DockBottom, DockLeft, DockRight})
            host->HideToolbar(side);
        for (int16_t side : {DockTop, DockLeft})
            host->ToolbarAt(side)->SetLargeButtons(c.large);
        std::string docks = c.docks;
        for (char d : docks)
            host->ShowToolbar(d == 't' ? DockTop : d == 'b' ? DockBottom : d == 'l' ? DockLeft : DockRight);
        Rect free;
        ToolbarFreeArea(free);
        EXPECT_EQ(Show(free), Show(Rect::Make(client.left + c.left, client.top + c.top,
                                              client.right - c.right, client.bottom - c.bottom)))
            << docks << " large " << c.large;
        Rect nearRect = Rect::Make(10, 10, 110, 60);
        ExcludeToolbars(nearRect);
        EXPECT_EQ(nearRect.left, c.nearX) << docks;
        EXPECT_EQ(nearRect.top, c.nearY) << docks;
        // 100 lies past the thickest dock of the table, 60, so this rectangle keeps its place: the
        // shift depends on where a window starts.
        Rect farRect = Rect::Make(100, 100, 200, 160);
        ExcludeToolbars(farRect);
        EXPECT_EQ(farRect.left, c.farX) << "already beyond the toolbars: " << docks;
        EXPECT_EQ(farRect.top, c.farY) << docks;
    }
}

TEST_F(ToolbarHostTest, ShowingTheTopOrLeftDockMovesTheOtherWindowsAndHidingMovesThemBack) {
    ScopedValue<bool> flat(GraphicsSettings().threeDLook, false);
    NativeWindow* window = Make(Rect::Make(200, 150, 400, 300));
    Pump();
    Rect before;
    // The shifts are measured against this place, before a dock was shown. They come at once: no
    // Pump stands between a call to the host and the reading after it.
    window->GetWindowBounds(before);
    host->ShowToolbar(DockTop);
    Rect moved;
    window->GetWindowBounds(moved);
    EXPECT_EQ(moved.top - before.top, 30);
    EXPECT_EQ(moved.left, before.left);
    host->ShowToolbar(DockLeft);
    window->GetWindowBounds(moved);
    EXPECT_EQ(moved.left - before.left, 34);
    // A new button size on a shown dock moves the windows by the difference alone: 60 - 34 = 26 to
    // the right, and for the top dock 43 - 30 = 13 down.
    host->ToolbarAt(DockLeft)->SetLargeButtons(true);
    window->GetWindowBounds(moved);
    EXPECT_EQ(moved.left - before.left, 34 + 26) << "large buttons on the left: 26 further";
    host->ToolbarAt(DockTop)->SetLargeButtons(true);
    window->GetWindowBounds(moved);
    EXPECT_EQ(moved.top - before.top, 30 + 13);
    // The steps are undone one by one and must cancel exactly: 34 + 26 - 26 - 34 across and 30 +
    // 13 - 13 - 30 down. A remainder would make windows creep with each showing and hiding.
    host->ToolbarAt(DockTop)->SetLargeButtons(false);
    host->ToolbarAt(DockLeft)->SetLargeButtons(false);
    host->HideToolbar(DockTop);
    host->HideToolbar(DockLeft);
    window->GetWindowBounds(moved);
    EXPECT_EQ(Show(moved), Show(before));
}

TEST_F(ToolbarHostTest, AToolbarClassShownTwiceReplacesItsPanelAndAnotherGoesAfterIt) {
    ScopedValue<bool> flat(GraphicsSettings().threeDLook, false);
    host->ShowToolbar(DockTop);
    ToolbarPanel* first = host->ShowToolbarClass(Head("Main", DockTop), Buttons(2), nullptr, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->CurrentPart(), host->ToolbarAt(DockTop));
    EXPECT_EQ(first->m_fieldId, 1);
    Rect firstRect;
    first->GetRect(firstRect);
    EXPECT_EQ(firstRect.left, 0);
    // 8 and 6 are the fixed room along the toolbar and 24 is the first button. The second adds 23,
    // because in the flat look it starts on the first one's border: 61 in all.
    EXPECT_EQ(firstRect.Width(), 8 + 24 + 23 + 6);

    ToolbarPanel* other = host->ShowToolbarClass(Head("Other", DockTop), Buttons(1), nullptr, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->CurrentPart(), host->ToolbarAt(DockTop)) << "the header's number is the side";
    Rect otherRect;
    other->GetRect(otherRect);
    EXPECT_EQ(otherRect.left, firstRect.right) << "after the right-most panel";
    EXPECT_EQ(other->m_fieldId, 2);

    // The name decides which panel goes, whatever side the header now asks for. The left dock
    // takes the new panel without having been shown. first points to the panel that went and must
    // not be used from here on.
    ToolbarPanel* again = host->ShowToolbarClass(Head("Main", DockLeft), Buttons(3), nullptr, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(host->ToolbarAt(DockTop)->ChildCount(), 1) << "the old panel of the class went";
    EXPECT_EQ(host->ToolbarAt(DockLeft)->ChildCount(), 1);
    ToolbarPart* part = nullptr;
    ToolbarPanel* found = nullptr;
    EXPECT_TRUE(host->FindPanelByName(String255("Main"), part, found));
    EXPECT_EQ(found, again);
    EXPECT_EQ(part, host->ToolbarAt(DockLeft));
    EXPECT_EQ(host->ShowToolbarClass(Head("Nowhere", 9), Buttons(1), nullptr, 0), nullptr);
}

TEST_F(ToolbarHostTest, APanelFloatsAndDocksBackAtItsOldPlaceAndTheTwentyFirstStaysDocked) {
    host->ShowToolbar(DockTop);
    ToolbarPart* top = host->ToolbarAt(DockTop);
    ToolbarPanel* panel = host->ShowToolbarClass(Head("Float", DockTop), Buttons(2), nullptr, 0);
    ASSERT_NE(panel, nullptr);
    Rect docked;
    panel->GetRect(docked);
    top->ToggleFloating(*panel);
    Pump();
    ASSERT_TRUE(panel->IsFloating());
    // Floating moves the same panel into a part of its own, so panel stays valid while CurrentPart
    // changes. The home part is still the top dock, and m_panelKey ties the new part to the panel
    // by its field id.
    ToolbarPart* floating = panel->CurrentPart();
    ASSERT_NE(floating, top);
    EXPECT_EQ(floating->Side(), ToolbarSideFloating);
    EXPECT_EQ(floating->m_window->GetKindWord(), FloatingToolbarKindWord);
    EXPECT_TRUE(floating->IsShown());
    EXPECT_EQ(host->FloatingCount(), 1);
    EXPECT_EQ(panel->HomePart(), top);
    EXPECT_EQ(floating->m_panelKey, panel->m_fieldId);
    EXPECT_TRUE(IsDockedWindow(floating->m_window->m_window));
    String255 title;
    floating->m_window->GetTitle(title);
    EXPECT_EQ(std::string(title.CText()), "Float");

    // The toggle is asked of the part the panel is in now, the floating one. The emptied part is
    // then deleted by a call of its own, after which floating must not be used.
    floating->ToggleFloating(*panel);
    host->DeleteFloatingPart(floating);
    Pump();
    EXPECT_FALSE(panel->IsFloating());
    EXPECT_EQ(panel->CurrentPart(), top);
    Rect back;
    panel->GetRect(back);
    EXPECT_EQ(Show(back), Show(docked));
    EXPECT_EQ(host->FloatingCount(), 0);

    // Twenty panels float; the next stays in its dock.
    for (int n = 0; n < MaxFloatingToolbars; ++n) {
        // Each class needs its own name, F0 to F19, since a repeated one would replace the panel
        // before it.
        std::string name = "F" + std::to_string(n);
        ToolbarPanel* each = host->ShowToolbarClass(Head(name.c_str(), DockBottom), Buttons(1), nullptr, 0);
        ASSERT_NE(each, nullptr);
        host->ToolbarAt(DockBottom)->ToggleFloating(*each);
    }
    EXPECT_EQ(host->FloatingCount(), MaxFloatingToolbars);
    top->ToggleFloating(*panel);
    EXPECT_FALSE(panel->IsFloating());
    EXPECT_EQ(panel->CurrentPart(), top);
    EXPECT_EQ(host->FloatingCount(), MaxFloatingToolbars);
    ToolbarPanel* fixed = host->ShowToolbarClass(Head("Fixed", DockTop, false), Buttons(1), nullptr, 0);
    top->ToggleFloating(*fixed);
    EXPECT_FALSE(fixed->IsFloating()) << "a toolbar that cannot float stays";
}

TEST_F(ToolbarHostTest, TheShownAndFloatingListsKeepEachToolbarOnceAndMoveOneToTheirEnd) {
    ShowSides({DockTop, DockBottom, DockLeft});
    ToolbarPart* top = host->ToolbarAt(DockTop);
    // The shown list counts from 1 in the order of showing: top, bottom, left. Moving the top dock
    // to the end gives bottom, left, top, so ShownAt(3) is the top and ShownAt(1) the bottom.
    EXPECT_EQ(host->FirstShownWindow(), top->m_window);
    EXPECT_TRUE(host->IsShownToolbarWindow(top->m_window->m_window));
    host->MoveShownToEnd(top->m_window->m_window);
    EXPECT_EQ(host->ShownAt(3), top);
    EXPECT_EQ(host->ShownAt(1), host->ToolbarAt(DockBottom));
    // HideAll takes the docks from sight but keeps them in the list. ShowToolbar in between must
    // find the entry there, or the top dock would stand in the list twice.
    host->HideAll();
    host->ShowToolbar(DockTop);
    EXPECT_EQ(host->ShownCount(), 3) << "shown while all are hidden: still listed once";
    host->ShowAll();
    EXPECT_EQ(host->FirstFloatingWindow(), nullptr);
    ToolbarPanel* a = host->ShowToolbarClass(Head("A", DockTop), Buttons(1), nullptr, 0);
    ToolbarPanel* b = host->ShowToolbarClass(Head("B", DockTop), Buttons(1), nullptr, 0);
    // The floating list is separate and also counts from 1. It holds a, then b; after a moves to
    // the end it holds b, then a.
    top->ToggleFloating(*a);
    top->ToggleFloating(*b);
    NativeWindow* first = host->FirstFloatingWindow();
    ASSERT_EQ(first, a->CurrentPart()->m_window);
    EXPECT_TRUE(host->IsFloatingToolbarWindow(first->m_window));
    EXPECT_FALSE(host->IsFloatingToolbarWindow(top->m_window->m_window));
    host->MoveFloatingToEnd(first->m_window);
    EXPECT_EQ(host->FloatingAt(2), a->CurrentPart());
    EXPECT_EQ(host->FirstFloatingWindow(), b->CurrentPart()->m_window);
}

TEST_F(ToolbarHostTest, MinimisingHidesTheToolbarsAndRestoringShowsWhatWasShown) {
    host->ShowToolbar(DockTop);
    ToolbarPanel* panel = host->ShowToolbarClass(Head("Float", DockTop), Buttons(1), nullptr, 0);
    host->ToolbarAt(DockTop)->ToggleFloating(*panel);
    ToolbarPart* floating = panel->CurrentPart();
    Pump();
    ASSERT_TRUE(floating->IsShown());
    ShowWindow(main, SW_MINIMIZE);
    Pump();
    EXPECT_FALSE(host->ToolbarAt(DockTop)->IsShown());
    EXPECT_FALSE(floating->IsShown());
    EXPECT_FALSE(host->ToolbarAt(DockBottom)->IsShown());
    ShowWindow(main, SW_RESTORE);
    Pump();
    EXPECT_TRUE(host->ToolbarAt(DockTop)->IsShown());
    EXPECT_TRUE(floating->IsShown());
    EXPECT_FALSE(host->ToolbarAt(DockBottom)->IsShown()) << "what was hidden stays hidden";
    // The floating toolbar is shown too but stands in its own list, so this counts the top dock
    // alone.
    EXPECT_EQ(host->ShownCount(), 1);
}

TEST_F(ToolbarHostTest, ALibraryThatClosesTakesItsDockedAndFloatingPanels) {
    // Two addresses are enough for the host to tell the libraries apart. No Library stands behind
    // them, so nothing on these paths may look into one.
    int closing = 0, staying = 0;
    auto* closingLibrary = reinterpret_cast<Library*>(&closing);
    auto* stayingLibrary = reinterpret_cast<Library*>(&staying);
    host->ShowToolbar(DockTop);
    host->ShowToolbarClass(Head("A", DockTop), Buttons(1), closingLibrary, 0);
    host->ShowToolbarClass(Head("B", DockTop), Buttons(1), stayingLibrary, 0);
    // Put on the left dock and then floated, so the removal below has to look beyond the docks to
    // find this panel.
    ToolbarPanel* floated = host->ShowToolbarClass(Head("C", DockLeft), Buttons(1), closingLibrary, 0);
    host->ToolbarAt(DockLeft)->ToggleFloating(*floated);
    ASSERT_EQ(host->FloatingCount(), 1);
    // A and C go and B stays, which leaves one child in the top dock. The floating part that held
    // C must go too, or an empty frame would remain.
    host->RemoveLibraryToolbars(closingLibrary);
    ToolbarPart* part = nullptr;
    ToolbarPanel* panel = nullptr;
    EXPECT_FALSE(host->FindPanelByName(String255("A"), part, panel));
    EXPECT_TRUE(host->FindPanelByName(String255("B"), part, panel));
    EXPECT_FALSE(host->FindPanelByName(String255("C"), part, panel));
    EXPECT_EQ(host->FloatingCount(), 0);
    EXPECT_EQ(host->ToolbarAt(DockTop)->ChildCount(), 1);
    // Closing a library asks the same through the library's window services.
    RunTimeAccess().windows.removeLibraryToolbars(stayingLibrary);
    EXPECT_FALSE(host->FindPanelByName(String255("B"), part, panel));
}

} // namespace
