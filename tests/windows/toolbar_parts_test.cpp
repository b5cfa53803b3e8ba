// Toolbar panels and their controls: the controls built from the items,
// radio groups, list fields on vertical docks, a click on a button reaching
// what its item runs (a built-in command while it is available, a method
// behind its event record), deferred runs, and dragging a panel out to
// float, onto another dock and back by the mouse.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/program_state.h"
#include "core/host/window_host.h"
#include "core/memory/scoped_value.h"
#include "fields/toolbar_controls.h"
#include "platform/display/display.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/window_manager.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/toolbar_drag.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/command_state_source.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"

namespace {

using namespace native_test;

ToolbarItem Item(int16_t type, const char* name = "", uint8_t flagDown = 0, uint8_t flagSelected = 0) {
    ToolbarItem item;
    item.InitAs(type, 0);
    item.name.AssignCText(name);
    item.down = flagDown;
    item.selected = flagSelected;
    return item;
}

ToolbarClassHead Head(const char* name, int16_t side) {
    ToolbarClassHead head;
    head.number = side;
    head.name.AssignCText(name);
    head.canFloat = 1;
    return head;
}

// The method queue's and the main queue's items, head first, as kinds.
std::vector<int16_t> Kinds(ActionQueue& queue) {
    std::vector<int16_t> kinds;
    for (PendingAction* item = queue.Front(); item != nullptr; item = item->Next())
        kinds.push_back(item->Kind());
    return kinds;
}

// Shows a top and a left dock and makes what a button runs readable instead of carrying it out.
// The main and method queues are swapped for members of this class, and the two services that turn
// a method and its event into actions are replaced by makers of plain actions that note each call.
// A click then leaves its trace in mainQueue, methodQueue, contextsMade and recordsMade. What
// SetUp replaces, TearDown puts back.
class ToolbarPartsTest : public NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        m_savedMain = QueueEntry(QueueEntryMain);
        m_savedMethods = QueueEntry(QueueEntryMethods);
        SetQueueEntry(QueueEntryMain, &mainQueue);
        SetQueueEntry(QueueEntryMethods, &methodQueue);
        m_savedContext = WindowHost().makeMethodContext;
        m_savedRecord = WindowHost().makeEventRecord;
        // The method and its event record as plain actions of their kinds.
        WindowHost().makeMethodContext = [](Library*, int32_t, int16_t method, uint32_t,
                                            std::unique_ptr<PendingAction>& out) {
            // The method number goes in negated, so method 3 becomes command -3 and cannot be
            // taken for a built-in command such as 5. The action's kind is PendingActionCommand,
            // which the tests look for in the method queue.
            out = std::make_unique<CommandAction>(-method);
            contextsMade().push_back(method);
        };
        WindowHost().makeEventRecord = [](const WindowEvent& event, std::unique_ptr<PendingAction>& out) {
            out = std::make_unique<BareAction>(PendingActionEventRecord);
            recordsMade().push_back({event.kind, event.code, event.fieldNumber});
        };
        // The two records are static, since the lambdas above capture nothing and have no fixture
        // to write to. They outlive a test, so they are emptied before each one.
        contextsMade().clear();
        recordsMade().clear();
        SetCommandStateSource(AllAvailable);
        CreateToolbarGlobals();
        host = ProgramToolbarHost();
        host->ShowToolbar(DockTop);
        host->ShowToolbar(DockLeft);
        Pump();
    }
    void TearDown() override {
        // The toolbars go while the test's queues still stand. The queues are then emptied and the
        // old ones installed before this object ends, or the entries would point to dead members.
        DestroyToolbarGlobals();
        SetCommandStateSource(nullptr);
        WindowHost().makeMethodContext = m_savedContext;
        WindowHost().makeEventRecord = m_savedRecord;
        mainQueue.DeleteAll();
        methodQueue.DeleteAll();
        SetQueueEntry(QueueEntryMain, m_savedMain);
        SetQueueEntry(QueueEntryMethods, m_savedMethods);
        NativeWindowTest::TearDown();
    }
    static std::vector<int16_t>& contextsMade() {
        static std::vector<int16_t> made;
        return made;
    }
    static std::vector<std::vector<int32_t>>& recordsMade() {
        static std::vector<std::vector<int32_t>> made;
        return made;
    }
    // Appends the items in order, as row 0 means the end of the list, and shows them as the class
    // called name. Two panels in one test need different names, because a second Bar would replace
    // the first.
    ToolbarPanel* Show(std::vector<ToolbarItem> items, int16_t side = DockTop, const char* name = "Bar") {
        auto list = std::make_unique<ToolbarItemList>(false);
        for (const ToolbarItem& item : items)
            list->WriteItem(0, item);
        ToolbarPanel* panel = host->ShowToolbarClass(Head(name, side), std::move(list), nullptr, 0);
        Pump();
        return panel;
    }
    // Controls are numbered from 1 in item order and separators take no number, so after a
    // separator ident is smaller than the item's row.
    VisualObject* Control(ToolbarPanel* panel, int32_t ident) { return panel->FindChild(ident, false); }
    // The centre of a control in screen coordinates.
    POINT CentreOnScreen(VisualObject* control) {
        // The control's rectangle counts from the window of its dock, so the conversion goes
        // through that window and not through main.
        Rect rect;
        control->GetRect(rect);
        POINT p{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(control->m_nativeWindow->m_window, &p);
        return p;
    }
    void Click(POINT p) {
        InjectMouseMove(p.x, p.y);
        Pump();
        // Both at once: the button follows the mouse until the release.
        InjectMouseButton(MouseLeft, true, p.x, p.y);
        InjectMouseButton(MouseLeft, false, p.x, p.y);
        Pump();
    }

    ActionQueue mainQueue;
    ActionQueue methodQueue;
    ToolbarHost* host = nullptr;

private:
    ActionQueue* m_savedMain = nullptr;
    ActionQueue* m_savedMethods = nullptr;
    decltype(WindowHostServices::makeMethodContext) m_savedContext{"", ""};
    decltype(WindowHostServices::makeEventRecord) m_savedRecord{"", ""};
};

TEST_F(ToolbarPartsTest, ItemsMakeControlsNumberedInOrderWithTheirGroupsAndFlags) {
    ToolbarItem disabled = Item(ToolbarPushButton, "Off");
    disabled.disabled = 1;
    disabled.tip.AssignCText("Not now");
    ToolbarPanel* panel =
        Show({Item(ToolbarPushButton, "Push"), Item(ToolbarCheckButton, "Check", 1), Item(ToolbarSeparator),
              Item(ToolbarRadioButton, "R1", 0, 1), Item(ToolbarRadioButton, "R2", 0, 1),
              Item(ToolbarSeparator), Item(ToolbarRadioButton, "S1"), Item(ToolbarRadioButton, "S2", 0, 1),
              Item(ToolbarListField, "List"), disabled});
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->ChildCount(), 8) << "separators make no control outside design mode";
    EXPECT_EQ(panel->ControlCount(3), 2);
    // The numbers run 1 push, 2 check, 3 R1, 4 R2, 5 S1, 6 S2, 7 list field, 8 Off: ten items less
    // two separators. The cast gives null for a control that is not a button, such as 7.
    auto button = [&](int32_t ident) { return dynamic_cast<ToolbarButton*>(Control(panel, ident)); };
    ASSERT_NE(button(2), nullptr);
    EXPECT_EQ(button(2)->ButtonMode(), ButtonModeCheck);
    EXPECT_TRUE(button(2)->IsChecked()) << "a check button with the down flag is down";
    EXPECT_EQ(button(3)->ButtonMode(), ButtonModeRadio);
    EXPECT_TRUE(button(3)->IsChecked()) << "the first flagged radio button of a group wins";
    EXPECT_FALSE(button(4)->IsChecked());
    EXPECT_TRUE(button(3)->IsGroupStart());
    EXPECT_FALSE(button(4)->IsGroupStart());
    EXPECT_TRUE(button(5)->IsGroupStart()) << "a new group after the separator";
    EXPECT_TRUE(button(6)->IsChecked());
    VisualObject* list = Control(panel, 7);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_kindCode, ToolbarListFieldKind);
    EXPECT_TRUE(list->IsVisible());
    ASSERT_NE(dynamic_cast<ToolbarField*>(list), nullptr);
    EXPECT_FALSE(static_cast<ToolbarField*>(list)->IsBound()) << "an empty list name binds no list";
    EXPECT_EQ(button(8)->m_disabled, 1);
    String255 tip;
    ToolbarControlTip(*button(8), tip);
    EXPECT_EQ(std::string(tip.CText()), "Not now");
    Rect rect;
    button(2)->GetRect(rect);
    // Row 2 and control 2 are the same item because no separator stands before it; control 3 is
    // already row 4. The panel lies at the dock's left end, so both coordinates agree.
    EXPECT_EQ(rect.left, panel->Items().GetItemRect(DockTop, 2).left);

    // On the left dock the list field hides; back on the top it shows.
    panel->MoveTo(host->ToolbarAt(DockLeft), host->ToolbarAt(DockTop), Rect::Make(0, 0, 0, 0), false);
    EXPECT_FALSE(Control(panel, 7)->IsVisible());
    // MoveTo takes the destination first and the part being left second, so the two swap for the
    // way back. The field was hidden, not deleted, and keeps its number 7.
    panel->MoveTo(host->ToolbarAt(DockTop), host->ToolbarAt(DockLeft), Rect::Make(0, 0, 0, 0), false);
    EXPECT_TRUE(Control(panel, 7)->IsVisible());
}

TEST_F(ToolbarPartsTest, AClickOnAButtonRunsItsBuiltInCommandOnlyWhileItIsAvailable) {
    ToolbarPanel* panel = Show({Item(ToolbarPushButton, "Cmd")});
    VisualObject* button = Control(panel, 1);
    ASSERT_NE(button, nullptr);
    ToolbarMethodAddress address;
    // Without a library, method 11005 is queued as the built-in command 11005 - 11000 = 5.
    address.method = 11005;
    AsToolbarControl(button)->SetMethodAddress(address);
    Click(CentreOnScreen(button));
    ASSERT_EQ(Kinds(mainQueue), (std::vector<int16_t>{PendingActionCommand}));
    EXPECT_EQ(static_cast<CommandAction*>(mainQueue.Front())->Command(), 5);
    mainQueue.DeleteAll();

    // The button itself is not changed: the state is asked for again after the toolbar was built,
    // so a command greyed later is stopped as well.
    SetCommandStateSource(
        [](int32_t command) { return command == 5 ? CommandState::Disabled : CommandState::Enabled; });
    Click(CentreOnScreen(button));
    EXPECT_TRUE(Kinds(mainQueue).empty()) << "a greyed command does not run";
    SetCommandStateSource(
        [](int32_t command) { return command == 5 ? CommandState::Hidden : CommandState::Enabled; });
    Click(CentreOnScreen(button));
    EXPECT_TRUE(Kinds(mainQueue).empty()) << "nor a hidden one";

    // Pressed on the button and released outside it: nothing runs.
    SetCommandStateSource(AllAvailable);
    // Press, move and release are all injected before Pump, because the press is followed until
    // the release. 200 pixels away is far outside a button 24 wide and 22 high.
    POINT inside = CentreOnScreen(button);
    InjectMouseMove(inside.x, inside.y);
    Pump();
    InjectMouseButton(MouseLeft, true, inside.x, inside.y);
    InjectMouseMove(inside.x + 200, inside.y + 200);
    InjectMouseButton(MouseLeft, false, inside.x + 200, inside.y + 200);
    Pump();
    EXPECT_TRUE(Kinds(mainQueue).empty());
}

TEST_F(ToolbarPartsTest, AMethodRunsBehindItsEventRecordAndADeferredRunWaitsForItsEvent) {
    ToolbarPanel* panel = Show({Item(ToolbarPushButton, "A"), Item(ToolbarPushButton, "B")});
    int library = 0;
    ToolbarMethodAddress address;
    address.library = reinterpret_cast<Library*>(&library);
    address.classItem = 7;
    address.method = 3;
    AsToolbarControl(Control(panel, 2))->SetMethodAddress(address);
    Click(CentreOnScreen(Control(panel, 2)));
    EXPECT_EQ(Kinds(methodQueue), (std::vector<int16_t>{PendingActionEventRecord, PendingActionCommand}))
        << "the event record runs first, the method after it";
    ASSERT_EQ(recordsMade().size(), 1u);
    EXPECT_EQ(recordsMade()[0], (std::vector<int32_t>{3, 4, 2})) << "event kind 3, code 4, the control";
    EXPECT_EQ(contextsMade(), (std::vector<int16_t>{3}));
    methodQueue.DeleteAll();

    // A part that defers runs queues an event of its own first.
    panel->CurrentPart()->m_deferRuns = 1;
    // Calls the run directly, without the mouse. With the flag set the run is kept pending and
    // just an event is queued.
    panel->RunItem(2, address);
    ASSERT_EQ(Kinds(methodQueue), (std::vector<int16_t>{PendingActionEvent}));
    auto* deferred = static_cast<EventObject*>(methodQueue.Front());
    EXPECT_EQ(deferred->Type(), EventRelabelledMessage);
    EXPECT_EQ(deferred->SubType(), 86);
    EXPECT_TRUE(deferred->IsDirect()) << "the event is the panel's own, not the current field's";
    EXPECT_EQ(contextsMade().size(), 1u) << "nothing made before the event arrives";
    // Unlink hands over ownership, so the event leaves the queue, stays alive here and can be
    // delivered a second time below.
    std::unique_ptr<PendingAction> event = methodQueue.Unlink(methodQueue.Front());
    ActionResult result;
    panel->HandleEvent(*event, result);
    EXPECT_EQ(Kinds(methodQueue), (std::vector<int16_t>{PendingActionEventRecord, PendingActionCommand}));
    EXPECT_EQ(contextsMade().size(), 2u);
    // The first delivery used up the pending run, so a repeated event finds nothing to do and the
    // method does not run twice.
    panel->HandleEvent(*event, result);
    EXPECT_EQ(contextsMade().size(), 2u) << "the pending run is carried out once";

    // A deferred built-in command becomes event 16/44 on the main queue.
    ToolbarMethodAddress command;
    command.method = 11005;
    panel->RunItem(1, command);
    ASSERT_EQ(Kinds(mainQueue), (std::vector<int16_t>{PendingActionEvent}));
    EXPECT_EQ(static_cast<EventObject*>(mainQueue.Front())->SubType(), 44);
}

TEST_F(ToolbarPartsTest, APanelIsDraggedOutToFloatOntoTheLeftDockAndBackByTheMouse) {
    ToolbarPanel* panel =
        Show({Item(ToolbarPushButton, "A"), Item(ToolbarListField, "L"), Item(ToolbarPushButton, "B")});
    ToolbarPart* top = host->ToolbarAt(DockTop);
    ToolbarPart* left = host->ToolbarAt(DockLeft);
    // Injects the press, a point half way, the target and the release before TrackRubberBand is
    // called, so the tracking finds the entire gesture waiting and ends with the release. The
    // first move is pumped alone to bring the pointer to the start.
    auto drag = [&](POINT from, POINT to) {
        InjectMouseMove(from.x, from.y);
        Pump();
        InjectMouseButton(MouseLeft, true, from.x, from.y);
        InjectMouseMove((from.x + to.x) / 2, (from.y + to.y) / 2);
        InjectMouseMove(to.x, to.y);
        InjectMouseButton(MouseLeft, false, to.x, to.y);
        TrackRubberBand(panel);
        Pump();
    };
    auto onScreen = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(main, &p);
        return p;
    };
    Rect rect;
    panel->GetRect(rect);
    panel->m_port.RectToMainWindow(rect);
    // Out into the client area: it floats there.
    drag(onScreen(rect.left + 2, rect.top + 2), onScreen(rect.left + 302, rect.top + 252));
    // The press was 2, 2 into the panel, on its margin: the first item starts 6 from the left, so
    // no button takes the press. The target is 300 further right and 250 further down.
    ASSERT_TRUE(panel->IsFloating());
    EXPECT_EQ(host->FloatingCount(), 1);
    EXPECT_EQ(panel->HomePart(), top);
    // Onto the left dock: docked there, the list field hidden, the frame gone.
    Rect leftWindow;
    left->m_window->GetWindowBounds(leftWindow);
    Rect floatingRect;
    panel->CurrentPart()->m_window->GetWindowBounds(floatingRect);
    drag(onScreen(floatingRect.left + 4, floatingRect.top + 4),
         onScreen(leftWindow.left + 10, leftWindow.top + 60));
    EXPECT_FALSE(panel->IsFloating());
    EXPECT_EQ(panel->CurrentPart(), left);
    // The drop takes the emptied floating part away too, so no frame stays behind and none of the
    // limited floating places is used up.
    EXPECT_EQ(host->FloatingCount(), 0);
    EXPECT_FALSE(Control(panel, 2)->IsVisible());
    // Back onto the top dock: the list field shows again.
    panel->GetRect(rect);
    panel->m_port.RectToMainWindow(rect);
    Rect topWindow;
    top->m_window->GetWindowBounds(topWindow);
    drag(onScreen(rect.left + 2, rect.top + 2), onScreen(topWindow.left + 200, topWindow.top + 10));
    EXPECT_EQ(panel->CurrentPart(), top);
    EXPECT_TRUE(Control(panel, 2)->IsVisible());
}

TEST_F(ToolbarPartsTest, WithTheEditFlagADoubleClickAsksForTheEditorAndPressesNoButton) {
    ToolbarPanel* panel = Show({Item(ToolbarPushButton, "Cmd")});
    VisualObject* button = Control(panel, 1);
    ToolbarMethodAddress address;
    address.method = 11005;
    AsToolbarControl(button)->SetMethodAddress(address);
    ToolbarPart* top = host->ToolbarAt(DockTop);
    top->m_editFlag = 1;
    POINT p = CentreOnScreen(button);
    InjectMouseMove(p.x, p.y);
    Pump();
    // Both clicks are injected before Pump with no move between them, so they arrive as one double
    // click.
    for (int n = 0; n < 2; ++n) {
        InjectMouseButton(MouseLeft, true, p.x, p.y);
        InjectMouseButton(MouseLeft, false, p.x, p.y);
    }
    Pump();
    EXPECT_EQ(top->m_editorRequests, 1);
    // Emptied so that the last check sees just the command of the single click below; the editor
    // count must stay at 1.
    mainQueue.DeleteAll();
    top->m_editFlag = 0;
    Click(CentreOnScreen(button));
    EXPECT_EQ(top->m_editorRequests, 1);
    EXPECT_EQ(Kinds(mainQueue), (std::vector<int16_t>{PendingActionCommand})) << "without it the button runs";
}

TEST_F(ToolbarPartsTest, ReleasedOverItsOwnDockAPanelMovesAlongItAndTheCursorClipComesBack) {
    ToolbarPanel* panel = Show({Item(ToolbarPushButton, "A"), Item(ToolbarPushButton, "B")});
    // A clip is set before the drag, so that its return can be told from a clip that was merely
    // lifted.
    RECT before{5, 5, 700, 500};
    ClipCursor(&before);
    Rect start;
    panel->GetRect(start);
    panel->m_port.RectToMainWindow(start);
    // 100 along and 4 down: the pointer stays over the top dock, so the drop moves the panel by
    // 100 and ignores the 4, since a horizontal dock sets the top itself.
    POINT from{start.left + 2, start.top + 2}, to{start.left + 102, start.top + 6};
    ClientToScreen(main, &from);
    ClientToScreen(main, &to);
    InjectMouseMove(from.x, from.y);
    Pump();
    InjectMouseButton(MouseLeft, true, from.x, from.y);
    InjectMouseMove(to.x, to.y);
    InjectMouseButton(MouseLeft, false, to.x, to.y);
    TrackRubberBand(panel);
    Pump();
    Rect now;
    panel->GetRect(now);
    panel->m_port.RectToMainWindow(now);
    EXPECT_EQ(panel->CurrentPart(), host->ToolbarAt(DockTop));
    EXPECT_FALSE(panel->IsFloating());
    EXPECT_EQ(now.left, start.left + 100);
    EXPECT_EQ(now.top, start.top) << "a horizontal dock keeps the top";
    EXPECT_EQ(now.Width(), start.Width());
    RECT after{};
    GetClipCursor(&after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    // The clip is shared by the whole desktop and would outlast the test; null lifts it.
    ClipCursor(nullptr);
}

TEST_F(ToolbarPartsTest, ADoubleClickOnAPanelTogglesFloating) {
    ToolbarPanel* panel = Show({Item(ToolbarPushButton, "A")});
    // One event object serves for both directions, as the panel goes by where it is now: docked it
    // floats, floating it docks.
    EventObject doubleClick(EventDoubleClickOnObject, 0, 0, panel, nullptr);
    ActionResult result;
    panel->HandleEvent(doubleClick, result);
    EXPECT_TRUE(panel->IsFloating());
    EXPECT_EQ(host->FloatingCount(), 1);
    panel->HandleEvent(doubleClick, result);
    EXPECT_FALSE(panel->IsFloating());
    EXPECT_EQ(panel->CurrentPart(), host->ToolbarAt(DockTop));
    EXPECT_EQ(host->FloatingCount(), 0) << "the emptied floating part went";
}

} // namespace

namespace {

// Drives the hover timer by hand: the display clock is moved on one interval at a time, so the
// tests count ticks instead of waiting for real time. The tip has a part of its own in the host,
// at ToolbarSideTip, and is shown or hidden like a dock.
class ToolbarTipsTest : public ToolbarPartsTest {
protected:
    // A top toolbar of count buttons with tips (on or off), the pointer
    // resting on the last one.
    VisualObject* RestOnLast(int count, bool tips) {
        auto list = std::make_unique<ToolbarItemList>(false);
        for (int n = 0; n < count; ++n) {
            ToolbarItem item = Item(ToolbarPushButton);
            item.tip.AssignCText("Open the file");
            list->WriteItem(0, item);
        }
        // Show makes its own header, so the panel is shown directly here to set the tips flag. The
        // buttons have tip texts in both cases; the flag alone decides.
        ToolbarClassHead head = Head("Tips", DockTop);
        head.tips = tips ? 1 : 0;
        ToolbarPanel* panel = host->ShowToolbarClass(head, std::move(list), nullptr, 0);
        Pump();
        VisualObject* last = Control(panel, count);
        POINT p = CentreOnScreen(last);
        InjectMouseMove(p.x, p.y);
        Pump();
        return last;
    }
    void Tick() {
        AdvanceDisplayClock(HoverTimerInterval);
        Pump();
    }
    bool TipShown() const { return host->ToolbarAt(ToolbarSideTip)->IsShown(); }
};

TEST_F(ToolbarTipsTest, ATipShowsOnTheFifthTickBelowItsButton) {
    VisualObject* button = RestOnLast(2, true);
    ASSERT_TRUE(IsHoverTimerRunning());
    for (int tick = 1; tick <= 4; ++tick) {
        Tick();
        EXPECT_FALSE(TipShown()) << "tick " << tick;
    }
    Tick();
    ASSERT_TRUE(TipShown());
    String255 text;
    text.Copy(host->TipText());
    EXPECT_EQ(std::string(text.CText()), "Open the file");
    Rect control, tip;
    button->GetRect(control);
    button->m_port.RectToMainWindow(control);
    host->ToolbarAt(ToolbarSideTip)->m_window->GetWindowBounds(tip);
    EXPECT_EQ(tip.left, control.left);
    EXPECT_EQ(tip.top, control.bottom + 3);
    Tick();
    EXPECT_TRUE(TipShown()) << "it stays while the pointer rests";
}

TEST_F(ToolbarTipsTest, APanelWithTipsOffShowsNone) {
    RestOnLast(2, false);
    for (int tick = 1; tick <= 8; ++tick)
        Tick();
    EXPECT_FALSE(TipShown());
}

TEST_F(ToolbarTipsTest, NoTipShowsWhileTheProgramIsNotTheActiveApplication) {
    RestOnLast(2, true);
    // Set after the pointer came to rest, so the state has to count during the ticks. It is global
    // and must be put back; EXPECT lets the test run on to that line even when it fails.
    platform::gui::SetApplicationActive(false);
    for (int tick = 1; tick <= 8; ++tick)
        Tick();
    EXPECT_FALSE(TipShown());
    platform::gui::SetApplicationActive(true);
}

TEST_F(ToolbarTipsTest, ATipAtTheRightEdgeIsShiftedLeftToStayInside) {
    RECT box{};
    GetClientRect(main, &box);
    // The bar's fixed room is 8 + 6, and each button after the first adds 23. A window 640 wide
    // gives 626 / 23 = 27 buttons and a bar 8 + 24 + 26 * 23 + 6 = 636 long, so the last button
    // stands at the right edge and a tip starting at its left would run out.
    int count = (box.right - 8 - 6) / 23;
    RestOnLast(count, true);
    for (int tick = 1; tick <= 5; ++tick)
        Tick();
    ASSERT_TRUE(TipShown());
    Rect tip;
    host->ToolbarAt(ToolbarSideTip)->m_window->GetWindowBounds(tip);
    EXPECT_LE(tip.right, box.right);
    EXPECT_GT(tip.Width(), 8);
}

} // namespace

namespace {

// The toolbars as a person sees them, against pictures checked by eye:
// top and left docks with push, check (down) and radio buttons,
// separators and a list field, a floating toolbar and a tip, in both
// looks. Without an icon store the buttons show empty faces.
class ToolbarScreensTest : public ToolbarTipsTest {
protected:
    // The pictures are taken in either look; the tests after these draw in
    // the look they had before.
    ScopedValue<bool> m_look{GraphicsSettings().threeDLook, GraphicsSettings().threeDLook};
    // SetUp has built toolbars in the look in force then. The look is changed first and the
    // globals made anew, so docks and panels are laid out in it from the start. The old host is
    // gone after that, so host has to be fetched again.
    void ShowMixed(bool threeD) {
        GraphicsSettings().threeDLook = threeD;
        DestroyToolbarGlobals();
        CreateToolbarGlobals();
        host = ProgramToolbarHost();
        host->ShowToolbar(DockTop);
        host->ShowToolbar(DockLeft);
        std::vector<ToolbarItem> items = {Item(ToolbarPushButton),     Item(ToolbarCheckButton, "", 1),
                                          Item(ToolbarSeparator),      Item(ToolbarRadioButton, "", 0, 1),
                                          Item(ToolbarRadioButton),    Item(ToolbarSeparator),
                                          Item(ToolbarListField, "L"), Item(ToolbarPushButton)};
        // The same items need different class names, or the left panel would replace the top one.
        // On the left dock the list field is hidden and takes no room.
        Show(items, DockTop, "Top");
        Show(items, DockLeft, "Left");
        ToolbarPanel* floating = Show({Item(ToolbarPushButton), Item(ToolbarPushButton)}, DockTop, "Float");
        host->ToolbarAt(DockTop)->ToggleFloating(*floating);
        Pump();
    }
    void ExpectScreen(const std::string& name) {
        // Windows still waiting to be painted would show old contents, so they are brought up to
        // date before the screen is read. The area compared is main's client area in screen
        // coordinates.
        UpdateAllWindows();
        Pump();
        POINT origin{0, 0};
        ClientToScreen(main, &origin);
        RECT box{};
        GetClientRect(main, &box);
        reference_picture::ExpectScreenMatches(name, origin.x, origin.y, origin.x + box.right,
                                               origin.y + box.bottom, 0);
    }
};

TEST_F(ToolbarScreensTest, DocksAndAFloatingToolbarInTheFlatLook) {
    ShowMixed(false);
    ExpectScreen("toolbars_flat");
}

TEST_F(ToolbarScreensTest, DocksAndAFloatingToolbarInThe3DLook) {
    ShowMixed(true);
    ExpectScreen("toolbars_3d");
}

TEST_F(ToolbarScreensTest, ATipInBothLooks) {
    for (bool threeD : {false, true}) {
        GraphicsSettings().threeDLook = threeD;
        DestroyToolbarGlobals();
        CreateToolbarGlobals();
        host = ProgramToolbarHost();
        host->ShowToolbar(DockTop);
        RestOnLast(3, true);
        for (int tick = 1; tick <= 5; ++tick)
            Tick();
        ASSERT_TRUE(TipShown());
        ExpectScreen(threeD ? "toolbar_tip_3d" : "toolbar_tip_flat");
    }
}

} // namespace

namespace {

// Holds the bar that AnswerToolbarTestBar returns. The installed entry is a plain function with no
// fixture to ask, so the pointer is static; returning it by reference lets the test set and clear
// it.
HelpBar*& ToolbarTestBar() {
    static HelpBar* bar = nullptr;
    return bar;
}
HelpBar* AnswerToolbarTestBar() {
    return ToolbarTestBar();
}

TEST_F(ToolbarPartsTest, ThePointerOverAButtonShowsItsMethodsHelpLineAndABuiltInCommandClearsIt) {
    auto savedBar = ProgramState().application.helpBar.Installation();
    auto savedLine = WindowHost().methodHelpLine;
    auto bar = std::make_unique<HelpBar>();
    ToolbarTestBar() = bar.get();
    ProgramState().application.helpBar = &AnswerToolbarTestBar;
    bar->SetEnabled(true);
    bar->ShowStrip();
    // The help line's text stands as it is.
    bar->SetMethodHelpEvaluator([](const MethodHelpLine& line, bool) {
        return std::string(reinterpret_cast<const char*>(line.calculation), static_cast<size_t>(line.length));
    });
    WindowHost().methodHelpLine = [](Library*, int32_t, int16_t method, uint32_t options,
                                     CountedString& out) {
        // Puts the method number and the options into the text, so the line on the bar shows which
        // values the toolbar asked with.
        out.AssignCText(
            ("Help of " + std::to_string(method) + " options " + std::to_string(options)).c_str());
        return true;
    };
    ToolbarPanel* panel = Show({Item(ToolbarPushButton, "M"), Item(ToolbarCheckButton, "C", 1)});
    int library = 0;
    ToolbarMethodAddress address;
    address.library = reinterpret_cast<Library*>(&library);
    address.method = 4;
    AsToolbarControl(Control(panel, 2))->SetMethodAddress(address);
    ToolbarMethodAddress command;
    command.method = 11005;
    AsToolbarControl(Control(panel, 1))->SetMethodAddress(command);
    ToolbarPart* top = host->ToolbarAt(DockTop);
    // Hands the move straight to the dock's part instead of injecting the mouse. The point counts
    // from the dock's window, as the control's rectangle does, so nothing is converted; Point is
    // set with 16-bit values, hence the casts.
    auto moveTo = [&](VisualObject* control) {
        Rect rect;
        control->GetRect(rect);
        Point point;
        point.Set(static_cast<int16_t>((rect.left + rect.right) / 2),
                  static_cast<int16_t>((rect.top + rect.bottom) / 2));
        WindowMessageAction move(WindowEventMouseMove, top->m_window, point, 0);
        ActionResult result;
        top->HandleMessage(move, result);
    };
    moveTo(Control(panel, 2));
    EXPECT_NE(bar->ShownText().find("Help of 4 options 2"), std::string::npos) << bar->ShownText();
    moveTo(Control(panel, 1));
    EXPECT_EQ(bar->ShownText().find("Help of"), std::string::npos) << bar->ShownText();
    // The service and the bar's installation are put back, then the toolbars go, and the bar dies
    // last, when nothing leads to it. The checks above are EXPECT, as an ASSERT would leave early
    // and keep a dead bar installed. TearDown destroys the globals once more, so that call has to
    // accept that none exist.
    WindowHost().methodHelpLine = savedLine;
    ProgramState().application.helpBar = savedBar;
    ToolbarTestBar() = nullptr;
    DestroyToolbarGlobals();
    bar.reset();
}

} // namespace
