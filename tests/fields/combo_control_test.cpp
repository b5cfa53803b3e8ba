// The combo control on the headless display, in both looks and with both
// entry parts: keys drop, move and close the list and copy the chosen
// line's text into the entry part; the list grows down, or up when only
// that fits; immediate selection reports each move at once; a press on the
// drop button toggles the list and a press in it chooses a line. In pop-up
// mode the list drops into the drop-down area, a window of its own, and its
// keys, presses and choice reach the combo all the same; the list is given
// back on closing and never outlives its combo.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/host/action_result.h"
#include "core/text/key_code.h"
#include "fields/combo_control.h"
#include "fields/combo_edit_part.h"
#include "fields/combo_parts.h"
#include "fields/drop_down_area.h"
#include "fields/template_fields.h"
#include "platform/display/display.h"
#include "platform/draw/drawing.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/painting.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_placement.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/view_cursor.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/container_object.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_part.h"

namespace {

const char* const Lines[] = {"Apples", "Bananas", "Cherries", "Dates", "Elderberries", "Figs", "Grapes"};

struct Look {
    bool threeD;
    int16_t entryKind; // 0: the entry shows the choice (1030), 1: typed (1034)
};

std::string LookName(const Look& look) {
    return std::string(look.threeD ? "3-D" : "classic") + (look.entryKind == 0 ? " 1030" : " 1034");
}

const Look Looks[] = {{false, 0}, {false, 1}, {true, 0}, {true, 1}};

class ComboControlTest : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        m_savedMain = QueueEntry(QueueEntryMain);
        SetQueueEntry(QueueEntryMain, &m_mainQueue);
        NativeWindowTest::SetUp();
    }
    void TearDown() override {
        SetFocusObject(nullptr);
        SetTrackingInProgress(false);
        SetTrackedObject(nullptr);
        NativeWindowTest::TearDown();
        m_mainQueue.DeleteAll();
        SetQueueEntry(QueueEntryMain, m_savedMain);
    }
    // A window with a combo of the look at the rectangle (inside the
    // window's content), its lines filled, focused.
    void Make(const Look& look, Rect rect = Rect::Make(20, 20, 180, 20)) {
        GraphicsSettings().threeDLook = look.threeD;
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(20, 20, 420, 300), native_test::DocumentKind, true);
        combo = new ComboBoxField(5, content, rect, look.entryKind, false);
        for (const char* text : Lines)
            combo->ListPart()->InsertLine(0, String255(text), 0);
        content->Realise();
        window->BringToFront(true);
        Pump();
        combo->OnFocusGained(false);
        reported.clear();
    }
    // The point of the window's client area on the screen.
    static platform::POINT OnScreen(platform::HWND in, Point point) {
        platform::POINT at{point.x, point.y};
        platform::ClientToScreen(in, &at);
        return at;
    }
    // The messages waiting, then what they queued for the program's main
    // loop.
    void PumpAndRunQueued() {
        Pump();
        while (!m_mainQueue.IsEmpty())
            m_mainQueue.RunReady();
    }
    // A click at the point of the window's client area.
    void Click(platform::HWND in, Point point) {
        const platform::POINT at = OnScreen(in, point);
        platform::InjectMouseMove(at.x, at.y);
        platform::InjectMouseButton(platform::MouseLeft, true, at.x, at.y);
        platform::InjectMouseButton(platform::MouseLeft, false, at.x, at.y);
        PumpAndRunQueued();
    }
    static uint32_t Special(uint8_t key) {
        KeyCode code{};
        MakeSpecialKeyCode(code, key, false, false, false);
        return code.code;
    }
    static uint32_t Character(uint8_t character) {
        KeyCode code{};
        MakeCharacterKeyCode(code, character, false, false, false);
        return code.code;
    }
    // Delivers an action to an object and carries out what it hands back
    // as the program would: field events of the parts go to the parts,
    // the combo's own field events are noted; then the queued actions.
    void Deliver(VisualObject* target, PendingAction& action) {
        ActionResult result;
        target->HandleEvent(action, result);
        Follow(result);
        while (!m_mainQueue.IsEmpty()) {
            std::unique_ptr<PendingAction> next = m_mainQueue.Unlink(m_mainQueue.Front());
            auto* event = dynamic_cast<EventObject*>(next.get());
            ASSERT_NE(event, nullptr);
            ActionResult queued;
            event->Target()->HandleEvent(*event, queued);
            Follow(queued);
        }
    }
    void Follow(ActionResult& result) {
        auto* event = dynamic_cast<EventObject*>(result.Action());
        if (event == nullptr || event->Type() != EventField)
            return;
        std::unique_ptr<PendingAction> taken = result.Take();
        if (event->Target() == combo) {
            reported.push_back(event->SubType());
            return;
        }
        ActionResult next;
        event->Target()->HandleEvent(*event, next);
        Follow(next);
    }
    void Key(uint32_t code) {
        EventObject key(EventKey, 0, code, combo, nullptr);
        Deliver(combo, key);
    }
    void Relabelled(int32_t earlierType) {
        EventObject event(EventRelabelledMessage, 0, 0, combo, nullptr);
        event.SetSubType(earlierType);
        Deliver(combo, event);
    }
    std::string EntryText() {
        String255 text;
        combo->EntryPart()->GetText(text);
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    // A press (and its release) at a point, as the tracking reports it.
    void Press(VisualObject* target, Point point, int32_t row = 0) {
        ActionResult result;
        target->TrackMouse(TrackPressed, point, 0, row, 0, false, result);
        target->TrackMouse(TrackReleasedInside, point, 0, row, 0, false, result);
        Follow(result);
        ActionResult none;
        while (!m_mainQueue.IsEmpty()) {
            std::unique_ptr<PendingAction> next = m_mainQueue.Unlink(m_mainQueue.Front());
            auto* event = static_cast<EventObject*>(next.get());
            ActionResult queued;
            event->Target()->HandleEvent(*event, queued);
            Follow(queued);
        }
    }
    static Point Centre(const Rect& rect) {
        return Point{static_cast<int16_t>((rect.left + rect.right) / 2),
                     static_cast<int16_t>((rect.top + rect.bottom) / 2)};
    }

    ActionQueue m_mainQueue;
    ActionQueue* m_savedMain = nullptr;
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
    ComboBoxField* combo = nullptr;
    std::vector<int32_t> reported;
};

TEST_F(ComboControlTest, ThePartsAndTheClosedHeight) {
    int16_t closed = static_cast<int16_t>(platform::GetSystemMetrics(platform::SM_CYHSCROLL) + 1);
    for (const Look& look : Looks) {
        SCOPED_TRACE(LookName(look));
        Make(look, Rect::Make(20, 20, 180, 42));
        EXPECT_EQ(combo->m_kindCode, look.entryKind == 0 ? ObjectKindComboBox : ObjectKindComboEntry);
        EXPECT_EQ(combo->m_rect.Height(), std::max<int16_t>(22, closed));
        EXPECT_EQ(combo->ListPart()->m_fieldId, ComboListPartIdent);
        EXPECT_EQ(combo->EntryPart()->m_fieldId, ComboEntryPartIdent);
        EXPECT_EQ(combo->DropButton()->m_fieldId,
                  look.threeD ? ComboDropButtonIdent3d : ComboDropButtonIdent);
        EXPECT_FALSE(combo->ListPart()->IsVisible());
        EXPECT_EQ(combo->DropButton()->m_rect.right, combo->m_rect.right - (look.threeD ? 1 : 0));
        // Only the typed entry can be typed into.
        EXPECT_EQ(dynamic_cast<ComboEditPart*>(combo->EntryPart()) != nullptr, look.entryKind == 0);
        EXPECT_EQ(combo->EntryPart()->IsDisabled(), look.entryKind == 0);
        // The focus goes to the drop button (1030) or the entry (1034).
        VisualObject* home = look.entryKind == 0 ? static_cast<VisualObject*>(combo->DropButton())
                                                 : static_cast<VisualObject*>(combo->EntryPart());
        EXPECT_EQ(combo->EventPart(), home);
        EXPECT_EQ(combo->FocusedPart(), home);
        CloseAllWindows();
    }
    // A combo lower than the closed height is made that tall.
    GraphicsSettings().threeDLook = false;
    ContainerObject holder(1);
    auto* low = new ComboControl(6, &holder, Rect::Make(0, 0, 100, 5), false, 0);
    EXPECT_EQ(low->m_rect.Height(), closed);
    auto* kept = new ComboControl(7, &holder, Rect::Make(0, 0, 100, 5), true, 0);
    EXPECT_EQ(kept->m_rect.Height(), 5);
}

TEST_F(ComboControlTest, KeysDropMoveAndChooseInBothLooks) {
    for (const Look& look : Looks) {
        SCOPED_TRACE(LookName(look));
        Make(look);
        Rect closedRect = combo->m_rect;
        Rect entryRect = combo->EntryPart()->m_rect;
        // Up in a closed combo is swallowed; Down drops the list.
        Key(Special(KeyUp));
        EXPECT_FALSE(combo->IsDropped());
        Key(Special(KeyDown));
        ASSERT_TRUE(combo->IsDropped());
        EXPECT_EQ(combo->EventPart(), combo->ListPart());
        EXPECT_EQ(combo->FocusedPart(), combo->ListPart());
        EXPECT_TRUE(combo->ListPart()->IsVisible());
        int16_t lineHeight = combo->ListPart()->LineHeight();
        ASSERT_GT(lineHeight, 0);
        EXPECT_EQ(combo->DroppedHeight(), ComboDroppedLines * lineHeight + closedRect.Height() + 4);
        EXPECT_FALSE(combo->DroppedUpwards());
        EXPECT_EQ(combo->m_rect.top, closedRect.top);
        EXPECT_EQ(combo->m_rect.bottom, closedRect.top + combo->DroppedHeight());
        EXPECT_EQ(combo->ListPart()->m_rect.top, closedRect.bottom);
        EXPECT_FALSE(combo->EntryPart()->m_rect.Differs(entryRect));
        // Moves in the open list show the line's text; nothing is reported
        // until the choice.
        Key(Special(KeyDown));
        Key(Special(KeyDown));
        EXPECT_EQ(combo->ListPart()->CurrentLine(), 2);
        EXPECT_EQ(EntryText(), "Bananas");
        EXPECT_TRUE(reported.empty());
        // Return chooses: the list closes, the combo reports its click and
        // the focus is back home.
        Key(Special(KeyReturn));
        EXPECT_FALSE(combo->IsDropped());
        EXPECT_EQ(reported, std::vector<int32_t>{FieldEventClick});
        EXPECT_EQ(EntryText(), "Bananas");
        EXPECT_FALSE(combo->m_rect.Differs(closedRect));
        EXPECT_FALSE(combo->ListPart()->IsVisible());
        EXPECT_NE(combo->FocusedPart(), combo->ListPart());
        EXPECT_FALSE(TrackingInProgress());
        // Escape closes without a choice; Tab takes the current line.
        reported.clear();
        Key(Special(KeyDown));
        Key(Special(KeyDown));
        Relabelled(EventCancelButton);
        EXPECT_FALSE(combo->IsDropped());
        EXPECT_TRUE(reported.empty());
        Key(Special(KeyDown));
        Key(Special(KeyDown));
        Relabelled(EventNextField);
        EXPECT_FALSE(combo->IsDropped());
        EXPECT_EQ(reported, std::vector<int32_t>{FieldEventClick});
        EXPECT_EQ(EntryText(), "Dates");
        CloseAllWindows();
    }
}

TEST_F(ComboControlTest, TypingInAChoiceComboFindsTheLine) {
    for (bool threeD : {false, true}) {
        Make(Look{threeD, 0});
        // The drop button hands characters to the list's type-ahead; the
        // entry part itself takes no typing.
        Key(Character('c'));
        EXPECT_EQ(combo->ListPart()->CurrentLine(), 3);
        EXPECT_EQ(EntryText(), "Cherries");
        EXPECT_FALSE(combo->IsDropped());
        CloseAllWindows();
    }
}

TEST_F(ComboControlTest, ImmediateSelectionReportsEachMove) {
    for (const Look& look : Looks) {
        SCOPED_TRACE(LookName(look));
        Make(look);
        combo->SetImmediateSelection(true);
        // Down moves the line at once and reports it; the list stays shut.
        // A 1034 entry hands the key to its text, so it is sent through
        // the drop button there.
        if (look.entryKind == 1) {
            combo->FocusPart(combo->DropButton(), false);
            combo->SetEventPart(combo->DropButton());
        }
        Key(Special(KeyDown));
        EXPECT_FALSE(combo->IsDropped());
        EXPECT_EQ(combo->ListPart()->CurrentLine(), 1);
        EXPECT_EQ(EntryText(), "Apples");
        EXPECT_EQ(reported, std::vector<int32_t>{FieldEventClick});
        CloseAllWindows();
    }
}

TEST_F(ComboControlTest, TheListGrowsUpwardsWhenOnlyThatFits) {
    for (const Look& look : Looks) {
        SCOPED_TRACE(LookName(look));
        GraphicsSettings().threeDLook = look.threeD;
        Make(look, Rect::Make(20, 230, 180, 250));
        content->m_innerRect.bottom = 260;
        Rect closedRect = combo->m_rect;
        Rect entryRect = combo->EntryPart()->m_rect;
        Key(Special(KeyDown));
        ASSERT_TRUE(combo->IsDropped());
        EXPECT_TRUE(combo->DroppedUpwards());
        EXPECT_EQ(combo->m_rect.bottom, closedRect.bottom);
        EXPECT_EQ(combo->m_rect.top, closedRect.bottom - combo->DroppedHeight());
        EXPECT_EQ(combo->ListPart()->m_rect.bottom, closedRect.top);
        EXPECT_EQ(combo->ListPart()->m_rect.top, combo->m_rect.top);
        EXPECT_FALSE(combo->EntryPart()->m_rect.Differs(entryRect));
        Relabelled(EventCancelButton);
        EXPECT_FALSE(combo->m_rect.Differs(closedRect));
        CloseAllWindows();
    }
}

TEST_F(ComboControlTest, PressesToggleTheListAndChooseALine) {
    for (const Look& look : Looks) {
        SCOPED_TRACE(LookName(look));
        Make(look);
        combo->SetPlainDropTracking(true);
        // A press on the drop button drops the list, a second closes it.
        Press(combo->DropButton(), Centre(combo->DropButton()->m_rect));
        ASSERT_TRUE(combo->IsDropped());
        EXPECT_EQ(combo->EventPart(), combo->ListPart());
        Press(combo->DropButton(), Centre(combo->DropButton()->m_rect));
        EXPECT_FALSE(combo->IsDropped());
        // A press on a 1030 entry part toggles the list too.
        if (look.entryKind == 0) {
            Press(combo->EntryPart(), Centre(combo->EntryPart()->m_rect));
            EXPECT_TRUE(combo->IsDropped());
        } else {
            Press(combo->DropButton(), Centre(combo->DropButton()->m_rect));
        }
        ASSERT_TRUE(combo->IsDropped());
        reported.clear();
        // A press in the open list chooses its line and closes the list.
        // Through the list's view the row under the press is its line.
        Press(combo->ListPart(), Centre(combo->ListPart()->m_rect), 4);
        EXPECT_FALSE(combo->IsDropped());
        EXPECT_EQ(combo->ListPart()->CurrentLine(), 4);
        EXPECT_EQ(EntryText(), "Dates");
        EXPECT_EQ(reported, std::vector<int32_t>{FieldEventClick});
        CloseAllWindows();
    }
}

// Pressing the drop button, dragging into the list and releasing there
// chooses the line under the pointer (the 3-D look follows the open list
// through the mouse tracking).
TEST_F(ComboControlTest, PressDragAndReleaseChoosesTheLineUnderThePointer) {
    for (int16_t entryKind : {int16_t{0}, int16_t{1}}) {
        Make(Look{true, entryKind});
        auto screen = [&](Point point) { return OnScreen(window->m_window, point); };
        // The third row of the list that will drop below the combo.
        Rect closedRect = combo->m_rect;
        int16_t lineHeight = combo->ListPart()->LineHeight();
        ASSERT_GT(lineHeight, 0);
        platform::POINT button = screen(Centre(combo->DropButton()->m_rect));
        platform::POINT third =
            screen(Point{static_cast<int16_t>(closedRect.left + 30),
                         static_cast<int16_t>(closedRect.bottom + 2 + 2 * lineHeight + 4)});
        platform::InjectMouseMove(button.x, button.y);
        platform::InjectMouseButton(platform::MouseLeft, true, button.x, button.y);
        platform::InjectMouseMove(third.x, third.y);
        platform::InjectMouseButton(platform::MouseLeft, false, third.x, third.y);
        Pump();
        EXPECT_EQ(combo->ListPart()->CurrentLine(), 3);
        EXPECT_EQ(EntryText(), "Cherries");
        // The choice queued by the release closes the list.
        EventObject nothing(EventNothing);
        Deliver(combo, nothing);
        EXPECT_FALSE(combo->IsDropped());
        EXPECT_FALSE(TrackingInProgress());
        EXPECT_FALSE(combo->m_rect.Differs(closedRect));
        CloseAllWindows();
    }
}

// Clicks on the display in the classic look: one on the drop button drops
// the list, one on a line of it chooses that line and closes the list.
TEST_F(ComboControlTest, ClicksOnTheButtonAndALineChooseInTheClassicLook) {
    for (int16_t entryKind : {int16_t{0}, int16_t{1}}) {
        Make(Look{false, entryKind});
        auto click = [&](Point point) { Click(window->m_window, point); };
        Rect closedRect = combo->m_rect;
        int16_t lineHeight = combo->ListPart()->LineHeight();
        click(Centre(combo->DropButton()->m_rect));
        ASSERT_TRUE(combo->IsDropped());
        // The fourth row of the list below the combo.
        click(Point{static_cast<int16_t>(closedRect.left + 30),
                    static_cast<int16_t>(closedRect.bottom + 2 + 3 * lineHeight + 4)});
        EXPECT_FALSE(combo->IsDropped());
        EXPECT_EQ(combo->ListPart()->CurrentLine(), 4);
        EXPECT_EQ(EntryText(), "Dates");
        CloseAllWindows();
    }
}

// Keys typed on the display reach the combo as the current field: Down
// drops the list and moves in it.
TEST_F(ComboControlTest, TypedKeysDropTheListAndChooseALine) {
    for (const Look& look : Looks) {
        SCOPED_TRACE(LookName(look));
        Make(look);
        SetCurrentField(combo);
        content->SetCurrentChild(combo);
        window->SetFocus();
        Pump();
        auto type = [&](uint32_t virtualKey, int scanCode) {
            platform::InjectKey(static_cast<int>(virtualKey), scanCode, true);
            platform::InjectKey(static_cast<int>(virtualKey), scanCode, false);
            // The program's main loop runs what the keys queued.
            PumpAndRunQueued();
        };
        type(platform::VK_DOWN, 0x50);
        ASSERT_TRUE(combo->IsDropped());
        type(platform::VK_DOWN, 0x50);
        type(platform::VK_DOWN, 0x50);
        type(platform::VK_DOWN, 0x50);
        EXPECT_EQ(combo->ListPart()->CurrentLine(), 3);
        EXPECT_EQ(EntryText(), "Cherries");
        // The window turns Return into its default-button event, which
        // takes the line.
        Relabelled(EventDefaultButton);
        EXPECT_FALSE(combo->IsDropped());
        EXPECT_EQ(EntryText(), "Cherries");
        SetCurrentField(nullptr);
        CloseAllWindows();
    }
}

// The window records the list dropped open in it and forgets it when the
// list closes or its combo goes; a list in the drop-down area is not the
// window's.
TEST_F(ComboControlTest, TheWindowRecordsTheListDroppedInIt) {
    for (const Look& look : Looks) {
        SCOPED_TRACE(LookName(look));
        Make(look);
        EXPECT_EQ(window->m_droppedList, nullptr);
        Key(Special(KeyDown));
        ASSERT_TRUE(combo->IsDropped());
        EXPECT_EQ(window->m_droppedList, combo->ListPart());
        Relabelled(EventCancelButton);
        EXPECT_EQ(window->m_droppedList, nullptr);
        Key(Special(KeyDown));
        ASSERT_EQ(window->m_droppedList, combo->ListPart());
        content->UnlinkChild(combo);
        delete combo;
        combo = nullptr;
        EXPECT_EQ(window->m_droppedList, nullptr);
        CloseAllWindows();
    }
    Make(Look{true, ComboEntryPopUp});
    Key(Special(KeyDown));
    ASSERT_TRUE(combo->IsDropped());
    EXPECT_EQ(window->m_droppedList, nullptr);
    Relabelled(EventCancelButton);
}

TEST_F(ComboControlTest, LosingTheFocusClosesTheList) {
    Make(Look{true, 0});
    Key(Special(KeyDown));
    ASSERT_TRUE(combo->IsDropped());
    combo->OnFocusLost(false);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->EventPart(), nullptr);
    EXPECT_EQ(combo->FocusedPart(), nullptr);
    EXPECT_FALSE(TrackingInProgress());
}

} // namespace

namespace {

// A dropped list of more lines than it shows keeps its lines inside its
// frame: the band below the dropped combo looks as it did before the drop,
// and still does once Down has moved past the last row shown.
TEST_F(ComboControlTest, ADroppedListDrawsNothingBelowItsFrame) {
    for (const Look& look : Looks) {
        SCOPED_TRACE(LookName(look));
        Make(look);
        Rect closed = combo->m_rect;
        Key(Special(KeyDown));
        ASSERT_TRUE(combo->IsDropped());
        int16_t bandTop = combo->m_rect.bottom;
        Relabelled(EventCancelButton);
        ASSERT_FALSE(combo->IsDropped());
        Pump();
        auto band = [&] {
            std::vector<platform::COLORREF> pixels;
            platform::HDC dc = platform::GetDC(window->m_window);
            for (int y = bandTop; y < bandTop + 20; ++y)
                for (int x = closed.left; x < closed.right; ++x)
                    pixels.push_back(platform::GetPixel(dc, x, y));
            platform::ReleaseDC(window->m_window, dc);
            return pixels;
        };
        std::vector<platform::COLORREF> before = band();
        Key(Special(KeyDown));
        ASSERT_TRUE(combo->IsDropped());
        ASSERT_FALSE(combo->DroppedUpwards());
        Pump();
        EXPECT_TRUE(band() == before);
        for (int n = 0; n < 7; ++n)
            Key(Special(KeyDown));
        Pump();
        EXPECT_TRUE(band() == before);
        // The scrolled list shows what a full repaint shows.
        Rect list = combo->ListPart()->m_rect;
        auto shown = [&] {
            std::vector<platform::COLORREF> pixels;
            platform::HDC dc = platform::GetDC(window->m_window);
            for (int y = list.top; y < list.bottom; ++y)
                for (int x = list.left; x < list.right; ++x)
                    pixels.push_back(platform::GetPixel(dc, x, y));
            platform::ReleaseDC(window->m_window, dc);
            return pixels;
        };
        std::vector<platform::COLORREF> scrolled = shown();
        combo->Invalidate(true, true);
        Pump();
        EXPECT_TRUE(scrolled == shown());
        EXPECT_EQ(combo->ListPart()->CurrentLine(), 7);
        EXPECT_EQ(combo->ListPart()->TopLine(), 7 - ComboDroppedLines + 1);
        CloseAllWindows();
    }
}

} // namespace

namespace {

// A combo in pop-up mode drops its list into the drop-down area, a window
// of its own inside the main window, and keeps its own size; the list's
// keys, presses and choice reach the combo as they do in place, and
// closing gives the list back to the combo.
class ComboControlPopUpTest : public ComboControlTest {
protected:
    static constexpr int16_t PopUp = ComboEntryPopUp;
    bool ListIsTheCombos() {
        ComboListPart* list = combo->ListPart();
        bool linked = false;
        for (VisualObject* child = combo->NextChild(nullptr); child != nullptr;
             child = combo->NextChild(child))
            linked = linked || child == list;
        return linked && list->m_parent == combo && !list->IsDroppedDown() && !list->IsVisible() &&
               TheDropDownArea().ShownPart() == nullptr && TheDropDownArea().Window() == nullptr;
    }
    // The combo's rectangle in the main window's client coordinates.
    Rect ComboInMain() {
        platform::POINT corners[2] = {{combo->m_rect.left, combo->m_rect.top},
                                      {combo->m_rect.right, combo->m_rect.bottom}};
        platform::MapWindowPoints(window->m_window, main, corners, 2);
        return Rect::Make(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    }
    Rect AreaInMain() {
        platform::RECT bounds{};
        platform::GetWindowRect(TheDropDownArea().Window()->m_window, &bounds);
        platform::POINT corners[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
        platform::MapWindowPoints(nullptr, main, corners, 2);
        return Rect::Make(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    }
};

TEST_F(ComboControlPopUpTest, KeysDropTheListIntoTheAreaAndChooseALine) {
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3-D" : "classic");
        Make(Look{threeD, PopUp});
        EXPECT_TRUE(combo->IsPopUpMode());
        EXPECT_EQ(combo->m_kindCode, ObjectKindComboBox);
        Rect closedRect = combo->m_rect;
        Key(Special(KeyDown));
        ASSERT_TRUE(combo->IsDropped());
        ComboListPart* list = combo->ListPart();
        ASSERT_EQ(TheDropDownArea().ShownPart(), list);
        ASSERT_NE(TheDropDownArea().Window(), nullptr);
        EXPECT_TRUE(TheDropDownArea().Window()->IsVisible());
        EXPECT_TRUE(list->IsDroppedDown());
        EXPECT_NE(list->m_parent, combo);
        EXPECT_EQ(list->m_nativeWindow, TheDropDownArea().Window());
        // The combo keeps its size; the area lies below it, as wide, five
        // lines high.
        EXPECT_FALSE(combo->m_rect.Differs(closedRect));
        Rect inMain = ComboInMain();
        Rect area = AreaInMain();
        EXPECT_EQ(area.top, inMain.bottom);
        EXPECT_EQ(area.left, inMain.left);
        EXPECT_EQ(area.right, inMain.right);
        EXPECT_EQ(area.Height(), ComboDroppedLines * list->LineHeight() + 4);
        EXPECT_EQ(combo->EventPart(), list);
        // Moves show the line's text; Return takes it and gives the list
        // back.
        Key(Special(KeyDown));
        Key(Special(KeyDown));
        EXPECT_EQ(list->CurrentLine(), 2);
        EXPECT_EQ(EntryText(), "Bananas");
        EXPECT_TRUE(reported.empty());
        Key(Special(KeyReturn));
        EXPECT_FALSE(combo->IsDropped());
        EXPECT_EQ(reported, std::vector<int32_t>{FieldEventClick});
        EXPECT_EQ(EntryText(), "Bananas");
        EXPECT_TRUE(ListIsTheCombos());
        EXPECT_NE(combo->FocusedPart(), list);
        EXPECT_FALSE(TrackingInProgress());
        // Escape closes without a choice, Tab takes the line.
        reported.clear();
        Key(Special(KeyDown));
        Key(Special(KeyDown));
        Relabelled(EventCancelButton);
        EXPECT_TRUE(ListIsTheCombos());
        EXPECT_TRUE(reported.empty());
        Key(Special(KeyDown));
        Key(Special(KeyDown));
        Relabelled(EventNextField);
        EXPECT_TRUE(ListIsTheCombos());
        EXPECT_EQ(reported, std::vector<int32_t>{FieldEventClick});
        EXPECT_EQ(EntryText(), "Dates");
        CloseAllWindows();
    }
}

// Clicks on the display: one on the drop button drops the list into the
// area, one on a row of the area's window chooses that line.
TEST_F(ComboControlPopUpTest, ClicksOnTheButtonAndOnALineOfTheArea) {
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3-D" : "classic");
        Make(Look{threeD, PopUp});
        Click(window->m_window, Centre(combo->DropButton()->m_rect));
        ASSERT_TRUE(combo->IsDropped());
        ASSERT_EQ(TheDropDownArea().ShownPart(), combo->ListPart());
        int16_t lineHeight = combo->ListPart()->LineHeight();
        // The fourth row of the list, in the area's window.
        Click(TheDropDownArea().Window()->m_window,
              Point{30, static_cast<int16_t>(2 + 3 * lineHeight + lineHeight / 2)});
        EXPECT_FALSE(combo->IsDropped());
        EXPECT_EQ(combo->ListPart()->CurrentLine(), 4);
        EXPECT_EQ(EntryText(), "Dates");
        EXPECT_TRUE(ListIsTheCombos());
        // The main window's area is left as it was.
        CloseAllWindows();
    }
}

// A press on the drop button dragged into the area's list and released on
// a row chooses that line, in both looks.
TEST_F(ComboControlPopUpTest, APressDraggedIntoTheAreaChoosesTheLineUnderThePointer) {
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3-D" : "classic");
        Make(Look{threeD, PopUp});
        int16_t lineHeight = combo->ListPart()->LineHeight();
        ASSERT_GT(lineHeight, 0);
        platform::POINT button = OnScreen(window->m_window, Centre(combo->DropButton()->m_rect));
        // The area will lie below the combo, as wide: its third row.
        Rect inMain = ComboInMain();
        platform::POINT third =
            OnScreen(main, Point{static_cast<int16_t>(inMain.left + 30),
                                 static_cast<int16_t>(inMain.bottom + 2 + 2 * lineHeight + lineHeight / 2)});
        platform::InjectMouseMove(button.x, button.y);
        platform::InjectMouseButton(platform::MouseLeft, true, button.x, button.y);
        platform::InjectMouseMove(button.x, button.y + 1);
        platform::InjectMouseMove(third.x, third.y);
        platform::InjectMouseButton(platform::MouseLeft, false, third.x, third.y);
        PumpAndRunQueued();
        EXPECT_EQ(combo->ListPart()->CurrentLine(), 3);
        EXPECT_EQ(EntryText(), "Cherries");
        EventObject nothing(EventNothing);
        Deliver(combo, nothing);
        EXPECT_FALSE(combo->IsDropped());
        EXPECT_TRUE(ListIsTheCombos());
        EXPECT_FALSE(TrackingInProgress());
        CloseAllWindows();
    }
}

// Near the bottom of the main window the list drops above the combo.
TEST_F(ComboControlPopUpTest, TheAreaGoesAboveWhenBelowPassesTheMainWindow) {
    Make(Look{true, PopUp}, Rect::Make(20, 240, 180, 260));
    platform::RECT client{};
    platform::GetClientRect(main, &client);
    // The combo's window reaches near the bottom of the main window.
    window->MoveTo(
        Rect::Make(20, static_cast<int16_t>(client.bottom - 280), 420, static_cast<int16_t>(client.bottom)),
        false);
    Pump();
    Key(Special(KeyDown));
    ASSERT_TRUE(combo->IsDropped());
    Rect inMain = ComboInMain();
    Rect area = AreaInMain();
    EXPECT_EQ(area.bottom, inMain.top);
    EXPECT_TRUE(combo->DroppedUpwards());
    Relabelled(EventCancelButton);
    EXPECT_TRUE(ListIsTheCombos());
}

// A dropped combo that goes leaves nothing behind: its list goes with it
// and the area holds nothing; a window closing under a shown list does not
// delete the list it only borrows.
TEST_F(ComboControlPopUpTest, DestroyingADroppedComboLeavesNothingBehind) {
    Make(Look{false, PopUp});
    Key(Special(KeyDown));
    ASSERT_TRUE(combo->IsDropped());
    content->UnlinkChild(combo);
    delete combo;
    combo = nullptr;
    EXPECT_EQ(TheDropDownArea().ShownPart(), nullptr);
    EXPECT_EQ(TheDropDownArea().Window(), nullptr);
    CloseAllWindows();

    // The combo's window closing while its list is dropped.
    Make(Look{true, PopUp});
    Key(Special(KeyDown));
    ASSERT_TRUE(combo->IsDropped());
    CloseAllWindows();
    combo = nullptr;
    EXPECT_EQ(TheDropDownArea().ShownPart(), nullptr);
    EXPECT_EQ(TheDropDownArea().Window(), nullptr);

    // The area's window torn down under the shown list: the list is given
    // back to the combo, which closes and drops again as before.
    Make(Look{true, PopUp});
    Key(Special(KeyDown));
    ASSERT_TRUE(combo->IsDropped());
    TheDropDownArea().Window()->Destroy();
    EXPECT_EQ(combo->ListPart()->m_parent, combo);
    EXPECT_EQ(TheDropDownArea().ShownPart(), nullptr);
    Relabelled(EventCancelButton);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_TRUE(ListIsTheCombos());
    Key(Special(KeyDown));
    EXPECT_EQ(TheDropDownArea().ShownPart(), combo->ListPart());
    Key(Special(KeyDown));
    EXPECT_EQ(EntryText(), "Apples");
    Relabelled(EventCancelButton);
    EXPECT_TRUE(ListIsTheCombos());
    CloseAllWindows();
}

// A row band the combo was given clips its entry part and drop button, not
// the combo or its list, which keep to their requested Rects.
TEST_F(ComboControlTest, LayingOutThePartsHandsTheRowBandToTheEntryAndTheButton) {
    Make(Look{false, 0});
    Rect band = combo->m_rect;
    band.bottom = static_cast<int16_t>(band.top + 6);
    combo->m_bandRect = band;
    combo->LayOutParts();
    auto clipBottom = [](VisualObject* object) {
        ViewCursor cursor;
        object->ResetPieceCursor(cursor);
        Rect piece, clip;
        return object->NextPaintClip(cursor, piece, clip) ? clip.bottom : -1;
    };
    EXPECT_EQ(clipBottom(combo->EntryPart()), band.bottom);
    EXPECT_EQ(clipBottom(combo->DropButton()), band.bottom);
    EXPECT_GT(clipBottom(combo), band.bottom);
    EXPECT_TRUE(combo->ListPart()->m_bandRect.IsEmpty());
    EXPECT_TRUE(combo->m_clipFlags & ClipToRequestedRect);
    EXPECT_TRUE(combo->ListPart()->m_clipFlags & ClipToRequestedRect);
    CloseAllWindows();
}

// With the toolbar host made, the area is the host's drag window: the host
// records the list and its combo while the list is shown, keys and clicks
// in the list reach the combo as before, and closing hides the window and
// gives the list back. A host that goes while the list is shown leaves the
// list to its combo.
class ComboControlPopUpOnHostTest : public ComboControlPopUpTest {
protected:
    void SetUp() override {
        ComboControlPopUpTest::SetUp();
        CreateToolbarGlobals();
        host = ProgramToolbarHost();
    }
    void TearDown() override {
        DestroyToolbarGlobals();
        ComboControlPopUpTest::TearDown();
    }
    ToolbarPart* Area() { return host->ToolbarAt(ToolbarSideDrag); }

    ToolbarHost* host = nullptr;
};

TEST_F(ComboControlPopUpOnHostTest, TheListDropsIntoTheHostsDragWindowAndComesBack) {
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3-D" : "classic");
        Make(Look{threeD, PopUp});
        Key(Special(KeyDown));
        ASSERT_TRUE(combo->IsDropped());
        ComboListPart* list = combo->ListPart();
        ASSERT_EQ(TheDropDownArea().ShownPart(), list);
        EXPECT_EQ(TheDropDownArea().Window(), Area()->m_window);
        EXPECT_EQ(list->m_parent, Area());
        EXPECT_EQ(list->m_nativeWindow, Area()->m_window);
        EXPECT_TRUE(Area()->IsShown());
        EXPECT_EQ(host->m_draggedObject, list);
        EXPECT_EQ(host->m_dragHome, combo);
        Rect inMain = ComboInMain();
        Rect area = AreaInMain();
        EXPECT_EQ(area.top, inMain.bottom);
        EXPECT_EQ(area.left, inMain.left);
        EXPECT_EQ(area.right, inMain.right);
        Rect rect;
        list->GetRect(rect);
        EXPECT_EQ(rect.left, 1);
        EXPECT_EQ(rect.top, 1);
        EXPECT_EQ(rect.right, area.Width() - 1);
        EXPECT_EQ(rect.bottom, area.Height() - 1);
        Key(Special(KeyDown));
        Key(Special(KeyDown));
        EXPECT_EQ(EntryText(), "Bananas");
        Key(Special(KeyReturn));
        EXPECT_FALSE(combo->IsDropped());
        EXPECT_EQ(reported, std::vector<int32_t>{FieldEventClick});
        EXPECT_TRUE(ListIsTheCombos());
        EXPECT_FALSE(Area()->IsShown());
        EXPECT_FALSE(Area()->HasPanels());
        EXPECT_EQ(host->m_draggedObject, nullptr);
        EXPECT_EQ(host->m_dragHome, nullptr);

        // A click on a row of the drag window chooses that line.
        Click(window->m_window, Centre(combo->DropButton()->m_rect));
        ASSERT_TRUE(combo->IsDropped());
        int16_t lineHeight = list->LineHeight();
        Click(Area()->m_window->m_window,
              Point{30, static_cast<int16_t>(2 + 3 * lineHeight + lineHeight / 2)});
        EXPECT_FALSE(combo->IsDropped());
        EXPECT_EQ(EntryText(), "Dates");
        EXPECT_TRUE(ListIsTheCombos());
        CloseAllWindows();
    }
}

TEST_F(ComboControlPopUpOnHostTest, AHostThatGoesUnderAShownListLeavesTheListToItsCombo) {
    Make(Look{true, PopUp});
    Key(Special(KeyDown));
    ASSERT_TRUE(combo->IsDropped());
    DestroyToolbarGlobals();
    host = nullptr;
    Relabelled(EventCancelButton);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_TRUE(ListIsTheCombos());
    // Without a host the next drop takes a window of the area's own.
    Key(Special(KeyDown));
    ASSERT_TRUE(combo->IsDropped());
    ASSERT_NE(TheDropDownArea().Window(), nullptr);
    EXPECT_TRUE(TheDropDownArea().Window()->IsVisible());
    Relabelled(EventCancelButton);
    EXPECT_TRUE(ListIsTheCombos());
    CloseAllWindows();
}

} // namespace
