// The list box field with lines given by text, on the headless display:
// splitting a text into lines (the caller's text is left as it was), the
// type-ahead search with its wait cursor and its polls for a stop, presses
// below the last line, and the list part of a combo dropping into the
// drop-down area and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host/action_result.h"
#include "core/host/user_dialogs.h"
#include "core/text/cursor_shape.h"
#include "fields/combo_control.h"
#include "fields/combo_parts.h"
#include "fields/drop_down_area.h"
#include "fields/list_fields.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/window_events.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/support/host_snapshot.h"
#include "windows/container_object.h"
#include "windows/navigation.h"

namespace {

// The length comes from the text itself, so no closing zero byte is needed and an empty text gives
// an empty string.
std::string Text(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

class ListFieldsTest : public native_test::NativeWindowTest {
protected:
    // Window and list are both built on the content object, so it comes first. Realise runs once
    // both exist, and the pump lets the messages this caused be handled before a test starts.
    void SetUp() override {
        NativeWindowTest::SetUp();
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(20, 20, 420, 260), native_test::DocumentKind, true);
        list = new ListBoxField(1001, content, Rect::Make(10, 10, 210, 110));
        content->Realise();
        Pump();
    }
    // Reads the lines through the field's own list handle, not through the field's line text, so a
    // test sees what is stored. Lines count from 1 up to and including LineCount; an empty list
    // gives an empty vector.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        ListHandle& handle = list->GetLineList();
        for (int32_t line = 1; line <= handle.LineCount(); ++line) {
            String255 text;
            handle.LineText(line, text);
            lines.push_back(Text(text));
        }
        return lines;
    }
    // The search for a typed text; the sub type of the field event it
    // raised (0 for none) is noted.
    bool Find(const char* typed, bool fromCurrent, int32_t& eventType) {
        String255 part(typed);
        const CountedString* parts[] = {&part};
        ActionResult result;
        bool found = list->FindByTyping(parts, 1, false, fromCurrent, result);
        // The cast gives null both for no action and for an object of another class, so either
        // reports 0, as does an event that is not a field event.
        auto* event = dynamic_cast<EventObject*>(result.Action());
        eventType = event != nullptr && event->Type() == EventField ? event->SubType() : 0;
        return found;
    }

    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
    ListBoxField* list = nullptr;
};

TEST_F(ListFieldsTest, LinesFromTextEndAtTheFirstEmptyPieceAndLeaveTheTextAsItWas) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
        int32_t current;
    };
    // A plus sign ends a piece. In "Anna++Bert" the second piece is empty, so Bert is never
    // reached; in "+Anna" the first one is, so no line is made. The current line is 1 as soon as
    // there is a line, otherwise 0.
    const Case cases[] = {
        {"Anna+Bert+Carl", {"Anna", "Bert", "Carl"}, 1},
        {"", {}, 0},
        {"Anna++Bert", {"Anna"}, 1},
        {"Anna+Bert+", {"Anna", "Bert"}, 1},
        {"+Anna", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        String255 text(c.text);
        // One list serves all the cases, so each call must also drop the lines of the case before:
        // the empty text follows three lines and has to leave none.
        list->SetLinesFromText(text);
        EXPECT_EQ(Text(text), c.text);
        EXPECT_EQ(Lines(), c.lines);
        EXPECT_EQ(list->GetLineList().CurrentLine(), c.current);
        EXPECT_TRUE(list->OwnsLines());
    }
}

TEST_F(ListFieldsTest, TheSelectedLineIsTheCurrentOneOrNone) {
    list->SetLinesFromText(String255("Anna+Bert"));
    int32_t line = 0;
    String255 text;
    EXPECT_TRUE(list->GetSelectedLine(line, text));
    EXPECT_EQ(line, 1);
    EXPECT_EQ(Text(text), "Anna");
    list->AddLine(String255("Carl"));
    list->GetLineList().SetCurrentLine(3);
    EXPECT_TRUE(list->GetSelectedLine(line, text));
    EXPECT_EQ(Text(text), "Carl");
    list->ClearLines();
    // With no line left the call fails but still overwrites both outputs; the 3 and "Carl" of the
    // call before must not survive.
    EXPECT_FALSE(list->GetSelectedLine(line, text));
    EXPECT_EQ(line, -1);
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(ListFieldsTest, TypeAheadFromTheLastLineForwardFindsNothing) {
    list->SetLinesFromText(String255("Anna+Bert+Carl"));
    int32_t event = 0;
    EXPECT_TRUE(Find("B", false, event));
    EXPECT_EQ(list->CurrentLine(), 2);
    EXPECT_EQ(event, FieldEventClick);
    list->ScrollToLine(3, false, true);
    EXPECT_FALSE(Find("A", true, event));
    EXPECT_EQ(list->CurrentLine(), 3);
    EXPECT_EQ(event, 0);
}

TEST_F(ListFieldsTest, ALongSearchShowsTheWaitCursorAndPollsEveryTwentyLines) {
    HostSnapshot snapshot;
    list->ClearLines();
    for (int n = 1; n <= 250; ++n)
        list->AddLine(String255(((n == 250 ? "Zed" : "Line") + std::to_string(n)).c_str()));
    // Static variables can be used in the lambda without a capture. They outlive the test, so both
    // are set again before use.
    static int polls;
    static int stopAt;
    polls = 0;
    stopAt = 0;
    // Polls are numbered from 1 and only the one equal to stopAt answers true, so a stopAt of 0
    // never stops the search.
    UserDialogs().pollForCancel = [](bool) { return ++polls == stopAt; };
    SetCursorShape(CursorCode::Arrow);
    int32_t event = 0;
    EXPECT_TRUE(Find("ZED", false, event));
    EXPECT_EQ(list->CurrentLine(), 250);
    EXPECT_EQ(CurrentCursorShape(), CursorCode::Wait);
    // The division drops the remainder: with an interval of 20, 250 lines give 12 polls and the
    // last ten lines cause none.
    EXPECT_EQ(polls, 250 / TypeAheadPollInterval);

    // A stop asked at the third poll ends the search without a match.
    list->ScrollToLine(1, false, true);
    polls = 0;
    stopAt = 3;
    EXPECT_FALSE(Find("ZED", false, event));
    // Exactly three means that no poll follows the one that asked for the stop; the current line
    // stays where ScrollToLine put it.
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(list->CurrentLine(), 1);

    // A short list neither polls nor changes the cursor.
    list->SetLinesFromText(String255("Anna+Bert"));
    // The long search left the wait cursor standing, so the arrow must be put back before the last
    // check can tell anything.
    SetCursorShape(CursorCode::Arrow);
    polls = 0;
    EXPECT_TRUE(Find("BE", false, event));
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(CurrentCursorShape(), CursorCode::Arrow);
}

TEST_F(ListFieldsTest, APressBelowTheLastLineLeavesAPlainListWithoutACurrentLine) {
    list->SetLinesFromText(String255("Anna+Bert"));
    list->ScrollToLine(2, false, true);
    ActionResult result;
    list->TrackMouse(TrackPressed, Point{20, 90}, 0, 5, 0, false, result);
    EXPECT_EQ(list->CurrentLine(), 0);
}

TEST_F(ListFieldsTest, TheListPartOfAComboDropsIntoTheAreaAndComesBack) {
    auto* combo = new ComboControl(1002, content, Rect::Make(220, 10, 380, 32), false, ComboEntryPopUp);
    ComboListPart* part = combo->ListPart();
    ASSERT_NE(part, nullptr);
    part->SetLinesFromText(String255("Anna+Bert"));
    // The combo was added after SetUp had realised the content, so the content is realised once
    // more.
    content->Realise();
    Pump();
    // The sibling after the part and its closed rectangle are noted now, to check later that it
    // returns to the same place among the combo's children.
    VisualObject* next = combo->NextChild(part);
    Rect closed;
    part->GetRect(closed);

    part->ShowDropDown(true, Rect::Make(240, 52, 400, 132));
    DropDownArea& area = TheDropDownArea();
    EXPECT_EQ(area.ShownPart(), part);
    ASSERT_NE(area.Window(), nullptr);
    EXPECT_TRUE(area.Window()->IsVisible());
    EXPECT_NE(part->m_parent, combo);
    Rect rect;
    part->GetRect(rect);
    // The part now has the drop-down window's coordinates. The area is 160 wide (240 to 400) and
    // 80 high (52 to 132), and the part keeps one pixel free on every side: 1 to 159 and 1 to 79.
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 1);
    EXPECT_EQ(rect.right, 159);
    EXPECT_EQ(rect.bottom, 79);
    // In the drop-down a press below the last line does nothing.
    part->ScrollToLine(2, false, true);
    ActionResult result;
    part->TrackMouse(TrackPressed, Point{20, 70}, 0, 5, 0, false, result);
    EXPECT_EQ(part->CurrentLine(), 2);

    // The rectangle passed for closing is empty, so the place checked below cannot come from this
    // argument.
    part->ShowDropDown(false, Rect{});
    EXPECT_EQ(area.ShownPart(), nullptr);
    EXPECT_EQ(area.Window(), nullptr);
    EXPECT_EQ(part->m_parent, combo);
    EXPECT_EQ(combo->NextChild(part), next);
    part->GetRect(rect);
    EXPECT_EQ(rect.left, closed.left);
    EXPECT_EQ(rect.right, closed.right);
    EXPECT_EQ(part->LineCount(), 2);
}

} // namespace
