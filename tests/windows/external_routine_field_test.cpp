// The external routine field in a window of the headless display, with a
// routine registered in the process that notes every message: the order of
// the messages of realising, painting, focus, a key and a click; the
// routine's answers as focus flags, cursor and click events; the late
// tracking phases; and the field painted all by the routine.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/host/action_result.h"
#include "externals/host/external_routine_field.h"
#include "platform/draw/drawing.h"
#include "platform/gui/painting.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/container_object.h"

namespace {

using namespace platform;

// Fixture whose registered routine both records and answers. It appends each message number to
// messages and replies from acceptsInput, cursorIndex and clickAnswer. A test therefore sets those
// members before the message arrives and reads the record afterwards.
class ExternalRoutineFieldTest : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        // The lambda captures this, so the registration must not outlive the fixture; TearDown
        // unregisters the same name.
        ExternalRoutines().Register("TESTLIB/Noter",
                                    [this](VisualObject&, int32_t message, ExternalMessageBlock& block) {
                                        messages.push_back(message);
                                        if (message == ExternalMessageRealised)
                                            block.acceptsInput = acceptsInput;
                                        if (message == ExternalMessageCursor)
                                            block.cursorIndex = cursorIndex;
                                        // The return value matters for the release inside the
                                        // field; every other message is answered with 0.
                                        return message == ExternalMessageReleasedInside ? clickAnswer : 0;
                                    });
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(20, 20, 420, 260), native_test::DocumentKind, true);
        field = new ExternalRoutineField(3, content, Rect::Make(10, 10, 200, 80));
        field->SetRoutineName(String255("TESTLIB/Noter"));
    }
    void TearDown() override {
        // The base teardown runs before the routine is unregistered, so a message sent during it
        // still finds the lambda and a living fixture.
        SetCurrentField(nullptr);
        NativeWindowTest::TearDown();
        ExternalRoutines().Unregister("TESTLIB/Noter");
    }
    // Realises the content before the window comes to the front. acceptsInput is read while
    // realising, so a test must change it before calling this.
    void Show() {
        content->Realise();
        window->BringToFront(true);
        Pump();
    }
    // Tells a missing action from an event without detail: -1 means no field event at all, 0 a
    // field event with subtype 0.
    static int32_t Detail(ActionResult& result) {
        auto* event = dynamic_cast<EventObject*>(result.Action());
        return event != nullptr && event->Type() == EventField ? event->SubType() : -1;
    }

    std::vector<int32_t> messages;
    uint8_t acceptsInput = 1;
    int16_t cursorIndex = 0;
    int32_t clickAnswer = 1;
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
    ExternalRoutineField* field = nullptr;
};

TEST_F(ExternalRoutineFieldTest, MessagesInOrderForRealisePaintFocusKeyAndClick) {
    Show();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], ExternalMessageRealised);
    EXPECT_NE(std::find(messages.begin(), messages.end(), ExternalMessagePaint), messages.end());
    // Drops what realising and painting recorded, so the final comparison covers the focus, key
    // and click messages alone.
    messages.clear();
    field->OnFocusGained(true);
    WindowMessageAction key(WindowEventKey, window, Point{0, 0}, 0x80041);
    ActionResult keyResult;
    field->HandleMessage(key, keyResult);
    EXPECT_EQ(field->Block().key, 0x80041u);
    ActionResult click;
    // Tracking phase 3 reaches the routine as 103, that is 100 plus the phase, while phase 2
    // arrives as the message for a release inside.
    field->TrackMouse(3, Point{20, 20}, 0, 0, 0, false, click);
    field->TrackMouse(2, Point{20, 20}, 0, 0, 0, false, click);
    field->OnFocusLost(true);
    // The whole vector is compared, so an extra, missing or swapped message fails as well.
    EXPECT_EQ(messages, (std::vector<int32_t>{ExternalMessageFocusGained, ExternalMessageKey, 103,
                                              ExternalMessageReleasedInside, ExternalMessageFocusLost}));
}

TEST_F(ExternalRoutineFieldTest, ARoutineThatTakesNoInputMakesTheFieldDeafToKeys) {
    acceptsInput = 0;
    Show();
    // The 0 answered at realising has become two flags on the field, and the search for a focus
    // target then passes it over.
    EXPECT_NE(field->m_noKeys, 0);
    EXPECT_NE(field->m_noFocus, 0);
    EXPECT_EQ(field->FindFocusTarget(false, false), nullptr);
}

TEST_F(ExternalRoutineFieldTest, AReleaseAnsweredWithOneIsAClick) {
    Show();
    // An answer of 1 makes a click, or a double click when the flag is set. Answers 0 and 2 still
    // leave a field event, but with detail 0; Detail would give -1 if there were none.
    struct Case {
        int32_t answer;
        bool doubleClick;
        int32_t detail;
    } cases[] = {{1, false, FieldEventClick}, {1, true, FieldEventDoubleClick}, {0, false, 0}, {2, true, 0}};
    for (const Case& c : cases) {
        clickAnswer = c.answer;
        ActionResult result;
        field->TrackMouse(2, Point{20, 20}, 0, 0, 0x10000, c.doubleClick, result);
        EXPECT_EQ(Detail(result), c.detail) << c.answer << c.doubleClick;
    }
}

TEST_F(ExternalRoutineFieldTest, LatePhasesAndCursors) {
    Show();
    messages.clear();
    ActionResult result;
    // Phases 5 to 8 and 46 are offset by 100, whereas 47 and 50 are offset by 1000, giving 1047
    // and 1050.
    for (int16_t phase : {5, 6, 7, 8, 46, 47, 50})
        field->TrackMouse(phase, Point{20, 20}, 0, 0, 0, false, result);
    EXPECT_EQ(messages, (std::vector<int32_t>{105, 106, 107, 108, 146, 1047, 1050}));
    EXPECT_EQ(ExternalCursorKind(0), 0);
    EXPECT_EQ(ExternalCursorKind(6), 6);
    // 16 is the highest index passed through; 17 falls back to 0.
    EXPECT_EQ(ExternalCursorKind(16), 16);
    EXPECT_EQ(ExternalCursorKind(17), 0);
    EXPECT_EQ(ExternalMessageForEventKind(3), 116);
    EXPECT_EQ(ExternalMessageForEventKind(4), 157);
    // A kind without a message of its own gives 0.
    EXPECT_EQ(ExternalMessageForEventKind(9), 0);
}

TEST_F(ExternalRoutineFieldTest, WithoutTheFrameFlagTheRoutinePaintsAll) {
    // Both fields get the same background colour, so the frame flag is what makes their pixels
    // differ.
    field->m_port.m_backColour = 0x0000FF;
    field->SetDrawFrame(false);
    auto* framed = new ExternalRoutineField(4, content, Rect::Make(210, 10, 300, 80));
    framed->m_port.m_backColour = 0x0000FF;
    Show();
    HDC dc = GetDC(window->m_window);
    // Both points lie on row 40, the first within the columns 10 to 200 of the bare field, the
    // second within 210 to 300 of the framed one.
    COLORREF bare = GetPixel(dc, 50, 40), withFrame = GetPixel(dc, 250, 40);
    ReleaseDC(window->m_window, dc);
    EXPECT_EQ(withFrame, 0x0000FFu); // the base filled its background
    EXPECT_NE(bare, 0x0000FFu);      // here only the routine paints
}

} // namespace
