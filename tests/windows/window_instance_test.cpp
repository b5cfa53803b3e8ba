// Windows of a window class made in a real library file, opened on the
// headless display: the fields the factory builds into them, the native
// window sized as the class asks, the scroll range, the methods their
// events post and the order those run in, the interaction mode, and what
// closing leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/host/program_state.h"
#include "core/host/system_sources.h"
#include "core/host/window_host.h"
#include "core/lists/list_handle.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "data/context/data_context.h"
#include "fields/field_factory.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/command_table.h"
#include "method/method_code.h"
#include "method/run/event_info.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/run/run_services.h"
#include "method/run/run_state.h"
#include "method/run/saved_state_action.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "platform/display/display.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_beep.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_placement.h"
#include "shell/app/keyboard_connection.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"
#include "tests/library/library_fixture.h"
#include "tests/support/field_records_fixture.h"
#include "tests/support/record_definition_builder.h"
#include "tests/support/window_class_builder.h"
#include "tests/windows/window_run_fixture.h"
#include "windows/class_properties.h"
#include "windows/commands/window_commands.h"
#include "windows/front_window.h"
#include "windows/navigation.h"
#include "windows/window_fields.h"
#include "windows/window_instance.h"

namespace {

using test_support::WindowClassBuilder;

// The stored test methods hold one line of this command. What that line does is decided by the
// command table override in force, so the same class can trace through Note or, in the Tab test,
// through NoteEvent.
constexpr uint16_t TracedCommand = 400;

// "method/field number of the event" of every traced line, in order.
std::vector<std::string>& Trace() {
    // The handlers that write here are plain functions with no way to reach a fixture, so the
    // trace is a process-wide static. SetUp empties it, because it would otherwise carry lines
    // from one test into the next.
    static std::vector<std::string> trace;
    return trace;
}

// Writes two facts from different places: the method number comes from the execution context
// behind the address, the field number from the run state's event info at the moment the line
// runs. So "3/2" means method 3 ran while the current event belonged to field 2, which is how the
// tests tell a method's number from its field's. Returning 0 reports no error.
int16_t Note(CommandLine&, const ItemAddress& address) {
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    Trace().push_back((context != nullptr ? std::to_string(context->MethodNumber()) : "?") + "/" +
                      std::to_string(RunState().eventInfo.m_fieldNumber));
    return 0;
}

// An event of a field as the window is handed it.
class FieldEvent : public PendingAction {
public:
    // The kind, code and value are fixed by the test and handed back unchanged through
    // GetEventInfo, so a test can deliver an event without going through mouse or keyboard
    // handling. The value matters for a few events, such as the key in the list test.
    FieldEvent(int32_t kind, int32_t code, int32_t value = 0)
        : PendingAction(PendingActionEvent), m_kind(kind), m_code(code), m_value(value) {}
    void Run() override {}
    bool GetEventInfo(VisualObject*, int32_t& kind, int32_t& code, int32_t& field, int32_t& value) override {
        kind = m_kind;
        code = m_code;
        // The event names no field. The traces still show field 1 or 2 because the window works
        // the number out from the object passed beside the event, not from the event.
        field = 0;
        value = m_value;
        return true;
    }

private:
    int32_t m_kind;
    int32_t m_code;
    int32_t m_value;
};

class WindowInstanceTest : public WindowRunTest {
protected:
    void SetUp() override {
        WindowRunTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so this one has to
        // look for it and stop by itself.
        if (HasFatalFailure())
            return;
        Trace().clear();
        // This state lives outside the fixture, so it must be reset with the trace. Otherwise a
        // focus event in one test could be judged against what an earlier test left.
        ForgetRepeatedEventSerials();
    }
    void TearDown() override {
        // The window was built on the fixture's library and display, so it is closed before the
        // base class takes its turn.
        CloseWindow();
        WindowRunTest::TearDown();
    }
    // A class with an entry field (1) and a push button (2), the window's
    // rectangle as given; methods 0, 1 and 2 each trace one line.
    int32_t MakeClass(const char* name, uint32_t leftTop, uint32_t rightBottom, bool methods = true) {
        int32_t item = Create(m_library, name, ClassTypeWindow);
        {
            // The inner scope ends the builder, and the iterator it holds, before the class is
            // opened again below for its methods and its rectangle.
            WindowClassBuilder builder(m_library, item);
            // The first argument is the object kind (0 an entry field, 3 a push button, 5 a list),
            // then come left, top, width and height. The order of the Add calls gives the fields
            // their numbers, so this entry field is field 1 and the button below is field 2.
            builder.Add(0, 10, 10, 140, 20);
            builder.Column(ObjectColumnSubKind, 1);
            builder.Add(3, 10, 40, 100, 24);
            builder.TypedText(14, "Push");
            builder.Iterator().Save(true);
        }
        if (methods)
            for (int16_t n = 0; n <= 2; ++n)
                StoreMethod(item, n, TracedCommand);
        ClassObjectIterator it(m_library, item, false);
        ClassDefinition::SetWindowRect(it, leftTop, rightBottom);
        it.Save(true);
        // A second iterator reads the class again after the save, so the check sees what was
        // stored and not what the first iterator still holds.
        ClassObjectIterator check(m_library, item, false);
        Rect stored{};
        ClassDefinition::GetWindowRect(check, stored);
        // This has to be an EXPECT: the fatal ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_EQ(stored.PackedFirst(), leftTop);
        return item;
    }
    WindowInstance* Open(int32_t item, bool quiet = false) {
        // The pointer is overwritten without a look at the old one. A test that opens a second
        // window must call CloseWindow first, or TearDown will know nothing of the earlier window.
        window = new WindowInstance(m_library, item, quiet, nullptr);
        // Handles the messages that opening put on the display, so the test starts from a settled
        // window.
        m_display.Pump();
        return window;
    }
    void CloseWindow() {
        // Both checks are needed because this runs again from TearDown after tests that closed the
        // window themselves, and after tests that opened none.
        if (window != nullptr && window->m_nativeWindow != nullptr) {
            // The native pointer is copied out first, so nothing has to be read through the window
            // object once Destroy has run.
            NativeWindow* native = window->m_nativeWindow;
            native->Destroy();
            delete native;
        }
        // Clearing the pointer makes the next call do nothing, and lets Open be used again in the
        // same test.
        window = nullptr;
    }
    // Walks the queue from its head without removing anything, so it can be called repeatedly
    // between steps. An item becomes its kind number, and three kinds add a detail after a colon:
    // "9:1" is an execution context for method 1 and "1:701" is command 701. Other kinds, such as
    // the event record "17" or the saved state "11", show the number alone.
    std::vector<std::string> QueueContents() const {
        std::vector<std::string> items;
        for (PendingAction* item = m_queue.Front(); item != nullptr; item = item->Next()) {
            std::string text = std::to_string(item->Kind());
            // The downcasts in this chain rely on the kind number to name the real class, so a
            // cast must stay behind the test for its own kind.
            if (item->Kind() == PendingActionExecutionContext)
                text += ":" + std::to_string(static_cast<ExecutionContext*>(item)->MethodNumber());
            else if (item->Kind() == PendingActionCommand)
                text += ":" + std::to_string(static_cast<CommandAction*>(item)->Command());
            else if (item->Kind() == PendingActionWait)
                text += ":" + std::to_string(static_cast<WaitAction*>(item)->SubKind());
            items.push_back(text);
        }
        return items;
    }
    void RunQueue() {
        // Stops on an empty queue or when RunReady reports false. The second condition matters
        // when an item that is not ready stands at the head: the queue then stays non-empty, and
        // testing Front alone would loop forever.
        while (m_queue.Front() != nullptr && m_queue.RunReady()) {
        }
    }
    VisualObject* Field(int n) const {
        // Counts from 1 in the order of the window's children: Field(1) is the first child and the
        // loop does not run. A number past the last child gives null.
        VisualObject* child = window->FirstChild();
        for (int i = 1; i < n && child != nullptr; ++i)
            child = window->NextChild(child);
        return child;
    }
    // A press and release inside the button: the button's own handling,
    // then the way up to its window that the program's delivery takes.
    static void Click(VisualObject& button) {
        // Five units in from the top left corner, in the same coordinates as the button's
        // rectangle. A rectangle that starts at 10, 40 gives the point 15, 45.
        Point inside{static_cast<int16_t>(button.m_rect.left + 5),
                     static_cast<int16_t>(button.m_rect.top + 5)};
        ActionResult pressed, released;
        // Both mouse steps are made before either result is delivered. The loop below then takes
        // them in the order press, release, and passes over a step that produced no event.
        button.TrackMouse(TrackPressed, inside, 0, 0, 0, false, pressed);
        button.TrackMouse(TrackReleasedInside, inside, 0, 0, 0, false, released);
        for (ActionResult* step : {&pressed, &released})
            if (std::unique_ptr<PendingAction> event = step->Take()) {
                // The button gets the event first. It goes on to the window's handling only when
                // the button left the result unset, so an event the button answered itself is not
                // delivered twice.
                ActionResult next;
                button.HandleEvent(*event, next);
                if (!next.IsSet())
                    HandleObjectEvent(button, *event, next);
            }
    }
    platform::RECT Client() const {
        // The inside of the native window, without its frame, which is what the class rectangle's
        // width and height are compared with.
        platform::RECT client{};
        platform::GetClientRect(window->m_nativeWindow->m_window, &client);
        return client;
    }

    // As a fixture member the override is in place before SetUp runs and stays until the test
    // object goes, so a stored method can run at any point in a test.
    CommandTableOverride m_note{TracedCommand, Note};
    // The window under test, as set by Open. Tests that create windows directly keep their own
    // pointers and close those themselves.
    WindowInstance* window = nullptr;
};

uint32_t Pack(int16_t low, int16_t high) {
    // The low half holds the first coordinate and the high half the second. The casts to uint16_t
    // come before the widening so that a negative low value cannot spread its sign into the high
    // half: Pack(-1, 2) is 0x0002FFFF. Pack(30, 40) is 0x0028001E.
    return static_cast<uint16_t>(low) | (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}

TEST_F(WindowInstanceTest, OpeningBuildsTheFieldsSizesTheClientAndPostsMethod0) {
    int32_t item = MakeClass("Entry", Pack(30, 40), Pack(330, 240));
    Open(item);
    // Fatal, because the checks that follow read through the native window.
    ASSERT_NE(window->m_nativeWindow, nullptr);
    EXPECT_EQ(window->ChildCount(), 2);
    EXPECT_EQ(Field(1)->m_kindCode, ObjectKindTextEdit);
    EXPECT_EQ(window->OrderNumberOfField(*Field(1)), 1);
    EXPECT_EQ(window->OrderNumberOfField(*Field(2)), 2);
    platform::RECT client = Client();
    // The rectangle runs from 30, 40 to 330, 240, so the client area must be 330 - 30 = 300 wide
    // and 240 - 40 = 200 high. A frame counted into that size would make these fail.
    EXPECT_EQ(client.right - client.left, 300);
    EXPECT_EQ(client.bottom - client.top, 200);
    // Opening makes the window reachable in three ways: as the front window, by its class and by
    // its serial number.
    EXPECT_EQ(FrontWindowObject(), window);
    EXPECT_EQ(FindOpenWindowOfClass(m_library, item), window);
    EXPECT_EQ(FindWindowInstanceBySerial(window->Serial()), window);
    // Method 0 waits in the queue; it runs from the main loop later.
    EXPECT_EQ(QueueContents(), std::vector<std::string>{"9:0"});
    EXPECT_TRUE(Trace().empty());
    RunQueue();
    // Method 0 runs for the opening and not for a field, so the event's field number is 0 too.
    EXPECT_EQ(Trace(), std::vector<std::string>{"0/0"});
}

TEST_F(WindowInstanceTest, AQuietWindowAndAClassWithoutMethodsPostNothing) {
    // Two separate reasons for an empty queue are tested one at a time. This window is quiet
    // although its class has method 0, and the second is not quiet but its class has no methods.
    Open(MakeClass("Quiet", Pack(0, 0), Pack(200, 100)), true);
    EXPECT_TRUE(QueueContents().empty());
    CloseWindow();
    Open(MakeClass("Bare", Pack(0, 0), Pack(200, 100), false));
    EXPECT_TRUE(QueueContents().empty());
}

TEST_F(WindowInstanceTest, AnEmptyClassRectangleOpensAtTheDefaultSize) {
    // Left, top, right and bottom are zero, so the rectangle has no size of its own to give the
    // window.
    Open(MakeClass("Empty", 0, 0));
    platform::RECT client = Client();
    EXPECT_EQ(client.right - client.left, EmptyClassWindowWidth);
    EXPECT_EQ(client.bottom - client.top, EmptyClassWindowHeight);
}

TEST_F(WindowInstanceTest, TheScrollRangeIsRoundedPastTheFurthestObject) {
    struct Case {
        // The pairs fit (edge / 16 + 2) * 16 with division toward zero. An edge of 100 gives 6,
        // then 8 * 16 = 128, and 112 gives 7, then 144. For -5 the quotient is 0 and the result
        // 32, where rounding down would give 16. For -20 it is -1 and the result 16.
        int32_t edge, rounded;
    } cases[] = {{100, 128}, {112, 144}, {0, 32}, {15, 32}, {16, 48}, {-5, 32}, {-20, 16}};
    for (const Case& c : cases)
        EXPECT_EQ(WindowInstance::RoundScrollEdge(c.edge), c.rounded) << c.edge;
    Open(MakeClass("Range", Pack(0, 0), Pack(200, 100)));
    // The starting values are the wrong way round on purpose for the checks: a call that wrote
    // nothing would leave 1 and 0 and fail.
    int32_t minimum = 1, maximum = 0;
    window->GetScrollRange(false, minimum, maximum);
    EXPECT_EQ(minimum, 0);
    // The entry field reaches further right than the button: 10 + 140 = 150 against 10 + 100 =
    // 110. That is why field 1 supplies the edge, and 150 rounds to 176.
    EXPECT_EQ(maximum, WindowInstance::RoundScrollEdge(Field(1)->m_rect.right));
}

TEST_F(WindowInstanceTest, AFieldEventPostsTheRecordTheFieldMethodAndTheReselection) {
    // Opened quiet, so that method 0 is not in the queue and the contents below come from the one
    // event.
    Open(MakeClass("Events", Pack(0, 0), Pack(300, 200)), true);
    window->ApplyMode(WindowModeEnterData, true, false);
    // Kind 3 with code 4 is the leave of a field toward the next one, the same pair the Tab test
    // sees in its trace.
    FieldEvent leave(3, 4);
    ActionResult result;
    window->HandleNavigation(Field(1), leave, result);
    // Pushed at the head: the record runs first, the re-selection last.
    EXPECT_EQ(QueueContents(), (std::vector<std::string>{"17", "9:1", "1:701"}));
    EXPECT_TRUE(result.IsSet());
    RunQueue();
    EXPECT_EQ(Trace(), std::vector<std::string>{"1/1"});
}

TEST_F(WindowInstanceTest, ACodeThatRunsAtOnceRunsTheEventsMethodsBeforeTheDeliveryReturns) {
    Open(MakeClass("AtOnce", Pack(0, 0), Pack(300, 200)), true);
    // For these codes the trace is already filled when HandleNavigation returns. No RunQueue call
    // stands between, which is the point of the test.
    for (int32_t code : {19, 20, 21, 31}) {
        Trace().clear();
        FieldEvent event(3, code);
        ActionResult result;
        window->HandleNavigation(Field(1), event, result);
        EXPECT_EQ(Trace(), std::vector<std::string>{"1/1"}) << code;
        // Drops whatever the delivery left behind, so that the next code starts from an empty
        // queue.
        m_queue.DeleteAll();
    }
}

TEST_F(WindowInstanceTest, APushButtonClickRunsTheRecordThenTheButtonsMethod) {
    Open(MakeClass("Click", Pack(0, 0), Pack(300, 200)), true);
    window->ApplyMode(WindowModeEnterData, true, false);
    VisualObject* button = Field(2);
    Click(*button);
    ASSERT_FALSE(QueueContents().empty());
    // Just the head is checked. The event record must run before the button's method, because the
    // method reads the field number from the run state, and the trace below would not show field 2
    // without it.
    EXPECT_EQ(QueueContents().front(), "17");
    RunQueue();
    ASSERT_FALSE(Trace().empty());
    EXPECT_EQ(Trace().front(), "2/2");
}

// The code a push button sets for its click goes with that click's event
// only: the window's next event is reported with its own code.
TEST_F(WindowInstanceTest, APushButtonsCodeGoesWithItsOwnEventOnly) {
    // Static, so that lambdas without a capture can read and write it. A static initialiser would
    // run once per process, so the value is assigned separately for each run of the test.
    static int32_t value;
    value = 5003;
    ApplicationRecordServices saved = ProgramState().application;
    ProgramState().application.eventCodeValue = [] { return value; };
    ProgramState().application.setEventCodeValue = [](int32_t v) { value = v; };
    Open(MakeClass("Codes", Pack(0, 0), Pack(300, 200)), true);
    window->ApplyMode(WindowModeEnterData, true, false);
    VisualObject* button = Field(2);
    // Makes one click and returns the code held in the event record at the head of the queue, or
    // -1 when no record is there. Emptying the queue afterwards ensures that the next call reads
    // the record of its own click.
    auto click = [&] {
        Click(*button);
        PendingAction* front = m_queue.Front();
        EXPECT_NE(front, nullptr);
        int32_t code = front != nullptr && front->Kind() == PendingActionEventRecord
                           ? static_cast<EventRecordAction*>(front)->Info().m_currentCode
                           : -1;
        m_queue.DeleteAll();
        return code;
    };
    EXPECT_EQ(click(), 5003);
    EXPECT_EQ(value, 0) << "taken, the code is spent";
    // The second click must still post a record, hence the check against -1, but with a code of
    // its own now that 5003 has been used up.
    int32_t own = click();
    EXPECT_NE(own, 5003);
    EXPECT_NE(own, -1);
    // The replaced functions are put back by hand. The checks above are EXPECTs that carry on
    // after a failure; an ASSERT among them would return early and leave the test's lambdas
    // installed for later tests.
    ProgramState().application.eventCodeValue = saved.eventCodeValue;
    ProgramState().application.setEventCodeValue = saved.setEventCodeValue;
}

// A click on a push button of a window with an event method (3) and a
// library hook method (4): the record, the button's method, the event
// method, the hook, then the re-selection; a code answered at once adds the
// wait that ends the run behind them and runs them all before the delivery
// returns.
TEST_F(WindowInstanceTest, AClickOnAPushButtonRunsItsMethodThenTheWindowsThenTheHooks) {
    int32_t item = MakeClass("Order", Pack(0, 0), Pack(300, 200));
    // MakeClass has already stored methods 0 to 2. These two have numbers above the field count of
    // 2, so they do not belong to a field and run only through the event method and the hook set
    // below.
    for (int16_t n = 3; n <= 4; ++n)
        StoreMethod(item, n, TracedCommand);
    Open(item, true);
    // The library is added to the open list only if it was not there, and the end of the test
    // removes it under the same condition, so the list is left as it was found.
    bool wasOpen = OpenLibraries::Contains(m_library);
    if (!wasOpen)
        AppendOpenLibrary(m_library);
    // The hook belongs to the library object and not to the window, so closing the window would
    // not remove it. It is saved here and restored at the end.
    LibraryHookMethod savedHook = m_library->m_hookMethod;
    m_library->m_hookMethod = LibraryHookMethod{m_library, item, 4, {0, 0}};
    window->SetEventMethod(WindowEventMethod{m_library, item, 3});
    window->ApplyMode(WindowModeEnterData, true, false);

    VisualObject* button = Field(2);
    Click(*button);
    EXPECT_EQ(QueueContents(), (std::vector<std::string>{"17", "9:2", "9:3", "9:4", "1:701"}));
    EXPECT_TRUE(Trace().empty()) << "nothing runs inside the delivery";
    RunQueue();
    // The three methods report field 2: the event method and the hook run with the event info of
    // the click that caused them, not with one of their own.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"2/2", "3/2", "4/2"}));

    Trace().clear();
    m_queue.DeleteAll();
    // Code 19 is one of the codes answered at once. The same three methods must run in the same
    // order, this time without a RunQueue call.
    FieldEvent atOnce(4, 19);
    ActionResult result;
    window->HandleNavigation(button, atOnce, result);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"2/2", "3/2", "4/2"}));
    // The re-selection ran too, and the wait pushed first ended the run.
    EXPECT_TRUE(QueueContents().empty());

    m_library->m_hookMethod = savedHook;
    if (!wasOpen)
        UnlinkOpenLibrary(m_library);
}

TEST_F(WindowInstanceTest, TheWorkingCopyReadsTheClasssWindowProperties) {
    int32_t item = MakeClass("Props", Pack(30, 40), Pack(330, 240), false);
    {
        ClassObjectIterator it(m_library, item, false);
        // The title goes in with quotation marks as part of the text. Further down, the copy is
        // compared with what the class holds and not with this literal, so the test does not
        // depend on the form in which a title is stored.
        ClassDefinition::SetTitle(it, String255("\"Orders\""));
        it.Save(true);
    }
    Open(item, true);
    ClassObjectIterator stored(m_library, item, false);
    Rect copied{}, original{};
    ClassDefinition::GetWindowRect(window->WorkingCopy(), copied);
    ClassDefinition::GetWindowRect(stored, original);
    // Checked against the known value as well as against the class: two rectangles that both
    // failed to load would also be equal. The length check on the title serves the same purpose.
    EXPECT_EQ(copied.PackedFirst(), Pack(30, 40));
    EXPECT_TRUE(copied.Equals(original));
    String255 title, storedTitle;
    ClassDefinition::GetTitle(window->WorkingCopy(), title);
    ClassDefinition::GetTitle(stored, storedTitle);
    EXPECT_GT(title.Length(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(title.Text()), title.Length()),
              std::string(reinterpret_cast<const char*>(storedTitle.Text()), storedTitle.Length()));
    uint16_t packed = 0, storedPacked = 0;
    uint8_t separate[6] = {}, storedSeparate[6] = {};
    ClassDefinition::GetStyleFlags(window->WorkingCopy(), packed, separate);
    ClassDefinition::GetStyleFlags(stored, storedPacked, storedSeparate);
    EXPECT_EQ(packed, storedPacked);
}

TEST_F(WindowInstanceTest, TheSameFieldTakingTheFocusTwicePostsOnce) {
    Open(MakeClass("Focus", Pack(0, 0), Pack(300, 200)), true);
    window->ApplyMode(WindowModeEnterData, true, false);
    FieldEvent focus(1, 2);
    ActionResult first, second;
    window->HandleNavigation(Field(1), focus, first);
    size_t posted = QueueContents().size();
    // Without this check the test would also pass if neither event posted anything, since 0 equals
    // 0.
    EXPECT_GT(posted, 0u);
    // The queue is not emptied between the two deliveries, so an unchanged size means that the
    // second one added nothing.
    window->HandleNavigation(Field(1), focus, second);
    EXPECT_EQ(QueueContents().size(), posted);
}

// Events name a window instance's fields by their order numbers, as the
// window's methods number them: a base of 1000, 2000 or 3000 added to a
// field's ident (1001 and on) would read as another event's code, the
// activation of field 2 as a click on it. A code names its field back.
TEST_F(WindowInstanceTest, EventCodesNameTheFieldsByTheirOrderNumbers) {
    Open(MakeClass("Numbers", Pack(0, 0), Pack(300, 200)), true);
    VisualObject* entry = Field(1);
    VisualObject* button = Field(2);
    // Makes sure that the idents and the order numbers really differ; with idents of 1 and 2 the
    // codes below would come out right by either route. An ident of 1002 added to a base of 1000
    // would give 2002, the very code expected for a click on field 2.
    ASSERT_GE(button->m_fieldId, 1000);
    // The codes name the fields of the current field's window.
    SetCurrentField(entry);
    struct Case {
        VisualObject* target;
        int32_t type;
        // The type the action is changed to before its code is read. The expected code is a base
        // plus the order number, such as 1000 + 2 = 1002 for the activation of the button.
        int32_t relabelled;
        int32_t code;
    };
    for (const Case& c : {Case{entry, EventGiveCurrentField, EventFirstActivation, 1001},
                          Case{button, EventGiveCurrentField, EventReactivation, 1002},
                          Case{button, EventClickOnField, EventRelabelledMessage, 2002},
                          Case{button, EventClickNotEnterable, EventRelabelledMessage, 3002}}) {
        std::unique_ptr<PendingAction> slot = std::make_unique<EventObject>(c.type, 0, 0, c.target, nullptr);
        static_cast<EventObject&>(*slot).SetTarget(c.target, true);
        // RetypeAction receives the owning pointer itself and so is free to put another object in
        // it. Later reads therefore go through slot, and no pointer to the original EventObject is
        // kept.
        EventObject::RetypeAction(c.relabelled, slot);
        int32_t kind = 0, code = 0, number = 0, value = 0;
        ASSERT_TRUE(slot->GetEventInfo(c.target, kind, code, number, value)) << c.code;
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(number, window->OrderNumberOfField(*c.target)) << c.code;
        // The way back: an event that knows just the code has to arrive at the same field object,
        // which would fail if the number were looked up in another window.
        EventObject back(EventRelabelledMessage);
        back.SetEventCode(c.code);
        EXPECT_EQ(back.Target(), c.target) << c.code;
    }
    // The current field is global and points into this window, so it is cleared before TearDown
    // closes the window.
    SetCurrentField(nullptr);
}

TEST_F(WindowInstanceTest, TheModeEnablesTheEntryFieldWhileEnteringData) {
    Open(MakeClass("Modes", Pack(0, 0), Pack(300, 200)), true);
    window->ApplyMode(WindowModeNone, true, true);
    EXPECT_EQ(window->FieldWindowMode(), WindowModeNone);
    EXPECT_TRUE(Field(1)->IsDisabled());
    window->ApplyMode(WindowModeEnterData, true, false);
    EXPECT_EQ(window->FieldWindowMode(), WindowModeEnterData);
    EXPECT_FALSE(Field(1)->IsDisabled());
    // WindowModeComputed is a request and not a mode to be kept. The window works out its mode
    // from the run state, and with no data entry going on it reports WindowModeNone.
    window->ApplyMode(WindowModeComputed, true, false);
    EXPECT_EQ(window->FieldWindowMode(), WindowModeNone);
}

// A button that needs a current record (Edit, Delete of a generated
// window) sleeps while none is loaded and wakes when the windows are told
// to apply the run mode after one was, as the idle after the record
// commands tells them.
TEST_F(WindowInstanceTest, AButtonThatNeedsARecordFollowsItWhenTheWindowsApplyTheRunMode) {
    int32_t item = Create(m_library, "Records", ClassTypeWindow);
    {
        WindowClassBuilder builder(m_library, item);
        builder.Add(3, 10, 10, 100, 24);
        builder.TypedText(14, "Edit");
        builder.Options({FieldOptionActiveNotEntering, FieldOptionNeedsRecord});
        builder.Iterator().Save(true);
    }
    static bool loaded;
    // The static outlives the test, so it is reset here and not just where it is defined.
    loaded = false;
    WindowHostServices saved = WindowHost();
    WindowHost().hasCurrentRecord = [] { return loaded; };
    Open(item, true);
    EXPECT_TRUE(Field(1)->IsDisabled());
    // The sequence covers both directions, waking and going back to sleep, and then a second
    // waking. Changing loaded does nothing by itself; the button follows at the ApplyRunMode call.
    for (bool record : {true, false, true}) {
        loaded = record;
        ApplyRunModeToWindowInstances();
        EXPECT_EQ(Field(1)->IsDisabled(), !record) << "record loaded " << record;
    }
    WindowHost().hasCurrentRecord = saved.hasCurrentRecord;
}

TEST_F(WindowInstanceTest, RunTimeChangesGoToTheWorkingCopyAndClosingLeavesTheClass) {
    int32_t item = MakeClass("Copy", Pack(0, 0), Pack(300, 200), false);
    Open(item, true);
    // SetColumn writes to the row the iterator stands on, so the seek to the first field has to
    // come first.
    window->WorkingCopy().SeekIndex(1);
    window->WorkingCopy().SetColumn(ObjectColumnLeft, 77);
    int16_t error = 0;
    // The list is handed over as a unique_ptr, so the test keeps no claim on it, and the window is
    // then closed while holding it.
    window->SetInstanceVariables(std::unique_ptr<ListObject>(ListObject::NewList(error, nullptr)));
    EXPECT_EQ(error, 0);
    CloseWindow();
    EXPECT_EQ(FrontWindowObject(), nullptr);
    ClassObjectIterator stored(m_library, item, false);
    ASSERT_TRUE(stored.SeekIndex(1));
    // MakeClass gave the entry field a left edge of 10. The 77 written to the working copy must
    // not have reached the class, even after the window closed.
    EXPECT_EQ(stored.GetColumn(ObjectColumnLeft), 10);
}

// The wait of data entry: the window enters data while the wait is
// queued, OK and Cancel end it, and its end puts back what it saved.
class WindowInstanceWaitTest : public WindowInstanceTest {
protected:
    void TearDown() override {
        // The tests of this class change global run state such as the interaction mode, the OK
        // flag and the duplicate key setting. It is reset before the window closes and the base
        // fixtures go.
        RunState().Init();
        WindowInstanceTest::TearDown();
    }
    // Closes the event cycle with the result, as the queue runner does.
    void EndCycle(int32_t result) {
        // The result is placed in the current event's code before the close request, since that is
        // where the request finds it. A result of 0 stands for a cycle that ends with neither OK
        // nor Cancel.
        RunState().eventInfo.m_currentCode = result;
        RunState().HandleCloseRequest(0);
    }
    // One run of the method queue, as the main loop makes it: it stops at a
    // wait that is not ready.
    void RunOnce() { m_queue.RunReady(); }
};

TEST_F(WindowInstanceWaitTest, DataEntryWaitsUntilOkOrCancelAndThenPutsBackTheState) {
    for (int32_t ending : {WaitResultOk, WaitResultCancel}) {
        Open(MakeClass("Wait", Pack(0, 0), Pack(300, 200), false), true);
        ASSERT_EQ(FrontWindowObject(), window);
        // Known values for the wait to save. The 42 is in place when the SavedStateAction is made
        // and is overwritten with 0 straight after, so finding 42 at the end proves that the wait
        // put it back.
        RunState().interactionMode = 0;
        RunState().eventInfo.m_fieldNumber = 42;
        // The qualified name calls ActionQueue's own PushFront, whatever the class of m_queue
        // declares under that name.
        m_queue.ActionQueue::PushFront(std::make_unique<SavedStateAction>(WaitModeEnterData, 0, window));
        RunState().eventInfo.m_fieldNumber = 0;
        // The cycle that follows the command puts the window into the mode.
        EndCycle(0);
        EXPECT_EQ(RunState().interactionMode, WaitModeEnterData);
        EXPECT_EQ(window->Mode(), WindowModeEnterData);
        EXPECT_FALSE(Field(1)->IsDisabled());
        // The wait is at the head and not ready, so this run must leave it there. "11" is the kind
        // number of the saved state.
        RunOnce();
        ASSERT_EQ(QueueContents(), std::vector<std::string>{"11"}) << "the wait holds the queue";
        // Another result keeps it waiting.
        EndCycle(4);
        RunOnce();
        EXPECT_EQ(QueueContents(), std::vector<std::string>{"11"});
        EndCycle(ending);
        // The OK flag is already decided when the cycle closes. The wait itself leaves the queue
        // at the next run, which is why RunOnce comes between this check and those on the restored
        // state.
        EXPECT_EQ(RunState().okFlag, ending == WaitResultOk ? 1 : 0);
        RunOnce();
        EXPECT_TRUE(QueueContents().empty()) << ending;
        // The state of the moment the wait began.
        EXPECT_EQ(RunState().interactionMode, 0);
        EXPECT_EQ(RunState().eventInfo.m_fieldNumber, 42);
        EXPECT_EQ(window->Mode(), WindowModeNone);
        // The loop opens a new window on its second pass, and Open does not close the old one.
        CloseWindow();
    }
}

TEST_F(WindowInstanceWaitTest, OkWithAValueThatIsAlreadyAKeyIsRefusedAndTheWaitGoesOn) {
    // A file class of one indexed field, with the records "n1" and "n2".
    String255 folder = Folder();
    OpenDataFile* link = nullptr;
    // The helper reports fatal failures by returning early, which would leave link unset. The
    // wrapper turns that into an early return from this test too.
    ASSERT_NO_FATAL_FAILURE(OpenNewShopFile(folder, link));
    int32_t Orders = Create(m_library, "Orders", ClassTypeFile);
    RegisterFileClasses(m_library);
    ItemAddress scope;
    scope.m_library = m_library;
    RecordDefinition* orders = test_records::NewDefinition({{"NAME", TypeCharacter, 30}});
    // The index goes into the definition before the definition is handed to the file class entry.
    // It is what makes NAME a key, and so a value that can be a duplicate.
    test_records::AddIndex(orders, 1, 1, 30, 2);
    CurrentDataContext()->FindFileClassEntry(scope, Orders)->SetDefinitions(orders);
    SetFileClassMode(m_library, Orders, StorageModeLocked);
    ASSERT_TRUE(SetFileClassDataFile(scope, Orders, link, 0));
    VariableReference name = test_records::FieldReference(scope, Orders, 1);
    DataSession* session = MainDataSession();
    // Sets the field in the current record's memory, without writing to the file. Later in the
    // test this stands in for typing a value into the bound entry field.
    auto setName = [&](const char* text) {
        FullValueCell value;
        value.SetData(TypeCharacter, text, static_cast<int32_t>(std::strlen(text)), 0);
        SetVariableValue(name, value, false);
    };
    for (const char* text : {"n1", "n2"}) {
        setName(text);
        ASSERT_EQ(session->WriteRecords(true, &name, true), 0);
    }
    ASSERT_EQ(session->EndUpdate(true, false, false), 0);
    VariableReference record = test_records::FieldReference(scope, Orders, 0);
    // Clears the record left over from writing "n2", so that the data entry below starts from an
    // empty record and the "n2" set there counts as a new value.
    session->ClearRecord(record);

    // A second entry field, not bound, before the one that is: every entry
    // field of the window is tested.
    int32_t item = Create(m_library, "Keys", ClassTypeWindow);
    {
        WindowClassBuilder builder(m_library, item);
        builder.Add(0, 10, 10, 140, 20);
        builder.Add(0, 10, 40, 140, 20);
        builder.Variable(name);
        builder.Iterator().Save(true);
    }
    Open(item, true);
    m_messages.clear();
    // Turns on the test for values that are already keys. The last loop shows the same OK passing
    // with this set to 0.
    RunState().duplicateKeyTest = 1;
    m_queue.ActionQueue::PushFront(std::make_unique<SavedStateAction>(WaitModeEnterData, 0, window));
    EndCycle(0);
    // "n2" was written to the file above, so OK has to be refused: one message appears, the window
    // stays in data entry and the wait stays queued. Afterwards "n3", which no record holds, is
    // accepted without a second message.
    setName("n2");
    EndCycle(WaitResultOk);
    EXPECT_EQ(m_messages, std::vector<int32_t>{MessageDuplicateValue});
    EXPECT_EQ(window->Mode(), WindowModeEnterData);
    RunOnce();
    ASSERT_EQ(QueueContents(), std::vector<std::string>{"11"}) << "still waiting";
    // A new value is accepted.
    setName("n3");
    EndCycle(WaitResultOk);
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(RunState().okFlag, 1);
    RunOnce();
    EXPECT_TRUE(QueueContents().empty());
    // Without the setting the value is not tested; Cancel always ends.
    for (uint8_t setting : {0, 1}) {
        RunState().duplicateKeyTest = setting;
        setName("n1");
        m_queue.ActionQueue::PushFront(std::make_unique<SavedStateAction>(WaitModeEnterData, 0, window));
        EndCycle(setting != 0 ? WaitResultCancel : WaitResultOk);
        RunOnce();
        EXPECT_TRUE(QueueContents().empty()) << int(setting);
    }
    EXPECT_EQ(m_messages.size(), 1u);
    session->EndUpdate(false, false, false);
}

TEST_F(WindowInstanceWaitTest, AWaitWhoseWindowHasGoneEndsAtTheNextCycle) {
    Open(MakeClass("Gone", Pack(0, 0), Pack(300, 200), false), true);
    m_queue.ActionQueue::PushFront(std::make_unique<SavedStateAction>(WaitModeEnterData, 0, window));
    EndCycle(0);
    CloseWindow();
    // With the window still open, a result that is neither OK nor Cancel would keep the wait
    // going. Here the missing window alone ends it, and the OK flag is 0 as after a Cancel.
    EndCycle(0);
    RunOnce();
    EXPECT_TRUE(QueueContents().empty());
    EXPECT_EQ(RunState().okFlag, 0);
}

// The window's own settings from its class: built-in menu 107, the
// options the native window keeps, clicks through to the windows behind.
class WindowInstanceSettingsTest : public WindowInstanceTest {
protected:
    // A class whose style asks for menu 107 and lets clicks through or not,
    // with native option A and the column-16 option.
    int32_t MakeStyled(const char* name, bool menu107, bool clicksThrough) {
        int32_t item = MakeClass(name, Pack(0, 0), Pack(300, 200), false);
        ClassObjectIterator it(m_library, item, false);
        uint16_t packed = 0;
        uint8_t separate[6] = {};
        // The flags are read before they are changed because SetStyleFlags writes the whole set
        // back. Starting from zeros would wipe the other settings of the class.
        ClassDefinition::GetStyleFlags(it, packed, separate);
        separate[2] = menu107 ? 1 : 0;
        separate[3] = clicksThrough ? 1 : 0;
        separate[4] = 1;
        ClassDefinition::SetStyleFlags(it, packed, separate);
        ClassDefinition::SetFlag16(it, true);
        it.Save(true);
        return item;
    }
    // For windows a test creates directly. TearDown closes just the one held in the window member,
    // so these tests must call this for each window of their own.
    static void Close(WindowInstance* open) {
        NativeWindow* native = open->m_nativeWindow;
        native->Destroy();
        delete native;
    }
};

TEST_F(WindowInstanceSettingsTest, OnlyTheWindowThatInstalledMenu107RemovesIt) {
    // The installed menus as the application keeps them, recorded.
    WindowHostServices saved = WindowHost();
    // Reached from lambdas without a capture, so it is static and is cleared at the start of the
    // test.
    static std::vector<int16_t> installed;
    installed.clear();
    WindowHost().menuInstalled = [](int16_t menu) {
        return std::find(installed.begin(), installed.end(), menu) != installed.end();
    };
    WindowHost().updateInstalledMenu = [](int16_t menu, bool install) {
        if (install)
            installed.push_back(menu);
        else
            installed.erase(std::remove(installed.begin(), installed.end(), menu), installed.end());
    };
    int32_t asks = MakeStyled("Menu", true, false);
    auto* first = new WindowInstance(m_library, asks, true, nullptr);
    // Comparing with a whole one-element vector checks both that the menu was installed and that
    // it was installed once.
    EXPECT_EQ(installed, std::vector<int16_t>{WindowBuiltInMenu});
    // The second finds it installed and leaves it to the first.
    auto* second = new WindowInstance(m_library, asks, true, nullptr);
    Close(second);
    EXPECT_EQ(installed, std::vector<int16_t>{WindowBuiltInMenu});
    // A window whose class does not ask leaves it too.
    auto* plain = new WindowInstance(m_library, MakeStyled("Plain", false, false), true, nullptr);
    Close(plain);
    EXPECT_EQ(installed.size(), 1u);
    // The first window closes last. Had one of the earlier closings removed the menu, the checks
    // before this one would have failed.
    Close(first);
    EXPECT_TRUE(installed.empty());
    WindowHost().menuInstalled = saved.menuInstalled;
    WindowHost().updateInstalledMenu = saved.updateInstalledMenu;
}

TEST_F(WindowInstanceSettingsTest, TheNativeWindowKeepsTheClasssOptions) {
    Open(MakeStyled("Options", false, false), true);
    // MakeStyled sets separate[4] and flag 16 for every class it makes. Both have to arrive as 1
    // in the native window, while m_reserved2 stays 0.
    EXPECT_TRUE(window->Settings().nativeOptionA);
    EXPECT_EQ(window->m_nativeWindow->m_reserved1, 1);
    EXPECT_EQ(window->m_nativeWindow->m_reserved2, 0);
    EXPECT_EQ(window->m_nativeWindow->m_classOption, 1);
}

TEST_F(WindowInstanceSettingsTest, AClickThatWouldActivateAWindowBehindIsRefusedByTheWindowInFront) {
    Point point{5, 5};
    for (bool clicksThrough : {false, true}) {
        auto* back = new WindowInstance(m_library, MakeStyled("Back", false, false), true, nullptr);
        // The order of these calls sets the stacking: back is raised first and front afterwards,
        // so front ends up covering it.
        back->m_nativeWindow->BringToFront(true);
        auto* front = new WindowInstance(m_library, MakeStyled("Front", false, clicksThrough), true, nullptr);
        front->m_nativeWindow->BringToFront(true);
        m_display.Pump();
        // The window behind is asked about itself, but the answer depends on the setting of the
        // one in front: null when that window does not let clicks through.
        EXPECT_EQ(back->FindTargetByUse(point, 6), clicksThrough ? back : nullptr) << clicksThrough;
        EXPECT_EQ(front->FindTargetByUse(point, 6), front);
        // While a method waits for new windows to close, no window is
        // activated by a click.
        m_queue.ActionQueue::PushFront(std::make_unique<WaitAction>(WaitForNewWindows));
        uint32_t beeps = platform::MessageBeepCount();
        EXPECT_EQ(front->FindTargetByUse(point, 6), nullptr);
        EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
        // The wait would also refuse the clicks of the next pass, so it is removed before the
        // windows close.
        m_queue.DeleteAll();
        Close(front);
        Close(back);
    }
}

} // namespace

namespace {

// What a window's events and its re-selection leave in the queues.
class WindowInstanceReselectTest : public WindowInstanceTest {
protected:
    void SetUp() override {
        WindowInstanceTest::SetUp();
        // Registers a fixture member as the global main queue. TearDown has to take it out again,
        // or the entry would point at a destroyed object.
        SetQueueEntry(QueueEntryMain, &m_main);
    }
    void TearDown() override {
        // Items still queued may refer to windows or to the library, so they are deleted while
        // those exist.
        m_main.DeleteAll();
        SetQueueEntry(QueueEntryMain, nullptr);
        RunState().Init();
        WindowInstanceTest::TearDown();
    }
    ActionQueue m_main;
};

TEST_F(WindowInstanceReselectTest, ClearingReselectionsNeutralisesThemInBothQueues) {
    m_main.Append(std::make_unique<CommandAction>(CommandReselectWindow));
    m_main.Append(std::make_unique<CommandAction>(5));
    m_queue.ActionQueue::PushFront(std::make_unique<CommandAction>(CommandReselectWindow));
    ClearReselectActions();
    // The re-selection is turned into command 0 where it stands and is not taken out, so the
    // command 5 behind it is still the second item. The same happens in the method queue, shown as
    // "1:0".
    EXPECT_EQ(static_cast<CommandAction*>(m_main.Front())->Command(), 0);
    EXPECT_EQ(static_cast<CommandAction*>(m_main.Front()->Next())->Command(), 5);
    EXPECT_EQ(QueueContents(), std::vector<std::string>{"1:0"});
    EXPECT_NE(ReselectStamp(), 0);
}

TEST_F(WindowInstanceReselectTest, TheEventRecordAndTheRefreshRunFocusFirstThenTheCycleEndThenTheRecord) {
    RunState().eventInfo.m_fieldNumber = 7;
    RunState().eventInfo.m_currentCode = 15;
    PostEventRecordAndRefresh(nullptr);
    EXPECT_EQ(QueueContents(), (std::vector<std::string>{"1:8001", "1:8000", "17"}));
    EXPECT_EQ(RunState().eventInfo.m_currentCode, EventCodeNone) << "cleared";
    // Third in the queue, behind the two commands. The record carries its own copy of the event,
    // and so still has code 15 and field 7 although the run state's code has been cleared.
    auto* record = static_cast<EventRecordAction*>(m_queue.Front()->Next()->Next());
    EXPECT_EQ(record->Info().m_currentCode, 15);
    EXPECT_EQ(record->Info().m_fieldNumber, 7);
}

TEST_F(WindowInstanceReselectTest, ReselectionLeavesAWindowInstanceInFront) {
    Open(MakeClass("Front", Pack(0, 0), Pack(300, 200), false), true);
    window->m_nativeWindow->BringToFront(true);
    EXPECT_EQ(ReselectWindowInstance(), 0);
    EXPECT_EQ(FrontWindowObject(), window);
}

TEST_F(WindowInstanceReselectTest, ReselectionBringsTheFrontMostWindowInstanceBackButNotAYoungFormatBrowser) {
    String255 savedName;
    // The name is copied before it is changed, because it belongs to the shared fixture library
    // and is put back at the end.
    savedName.Copy(m_library->Name());
    m_library->SetName(String255("k7dshell"));
    auto* other =
        new WindowInstance(m_library, MakeClass("Other", Pack(0, 0), Pack(300, 200), false), true, nullptr);
    other->m_nativeWindow->BringToFront(true);
    auto* browser = new WindowInstance(
        m_library, MakeClass("Format_Browser", Pack(0, 0), Pack(300, 200), false), true, nullptr);
    browser->m_nativeWindow->BringToFront(true);
    // A window of the program's own in front of both.
    auto* plain = new NativeWindow(new ContainerObject(0), Rect::Make(10, 10, 200, 100), KindCaption, true);
    // Both passes start with the same stacking: plain on top, then browser, then other. They
    // differ in the ClearReselectActions call, which leaves a fresh stamp: with it the browser is
    // passed over and other comes forward, without it the browser does as the front-most instance.
    for (bool young : {true, false}) {
        browser->m_nativeWindow->BringToFront(true);
        plain->BringToFront(true);
        m_display.Pump();
        ASSERT_EQ(NativeWindow::FrontWindow(), plain);
        ForgetRepeatedEventSerials();
        if (young)
            ClearReselectActions();
        EXPECT_EQ(ReselectWindowInstance(), 0);
        EXPECT_EQ(NativeWindow::FrontWindow(), (young ? other : browser)->m_nativeWindow) << young;
    }
    for (NativeWindow* native : {plain, browser->m_nativeWindow, other->m_nativeWindow}) {
        native->Destroy();
        delete native;
    }
    m_library->SetName(savedName);
}

TEST_F(WindowInstanceReselectTest, BecomingCurrentPausesUnlessAReselectionOrAWaitIsQueued) {
    Open(MakeClass("Pause", Pack(0, 0), Pack(300, 200), false), true);
    struct Case {
        const char* queued;
        // The last case separates a wait at the head from a wait further back. The method is
        // pushed after the wait and so stands before it, and becoming current pauses as if no wait
        // were there.
        uint8_t paused;
    } cases[] = {{"", 1}, {"701", 0}, {"wait", 0}, {"method then wait", 1}};
    for (const Case& c : cases) {
        RunState().paused = 0;
        // The queue of the previous case must go, since OnActivate decides by what it finds there.
        m_queue.DeleteAll();
        std::string queued = c.queued;
        if (queued == "701")
            m_queue.ActionQueue::PushFront(std::make_unique<CommandAction>(CommandReselectWindow));
        if (queued == "wait" || queued == "method then wait") {
            m_queue.ActionQueue::PushFront(std::make_unique<SavedStateAction>(WaitModeEnterData));
            if (queued != "wait")
                m_queue.ActionQueue::PushFront(
                    std::make_unique<ExecutionContext>(m_library, window->ClassItem(), 0));
        }
        window->OnActivate(true);
        EXPECT_EQ(RunState().paused, c.paused) << c.queued;
    }
    // Leaves no wait and no pause behind for the code that closes the window.
    m_queue.DeleteAll();
    RunState().paused = 0;
}

TEST_F(WindowInstanceReselectTest, AWindowEventOfAnotherWindowInstanceIsHandedToIt) {
    int32_t item = MakeClass("Twins", Pack(0, 0), Pack(300, 200));
    auto* back = new WindowInstance(m_library, item, true, nullptr);
    back->m_nativeWindow->BringToFront(true);
    Open(item, true);
    window->m_nativeWindow->BringToFront(true);
    m_display.Pump();
    // Both windows come from the same class, so the class cannot tell them apart. Their different
    // event methods can: "9:1" in the queue means the window behind handled the event, "9:2" would
    // mean the front one did.
    back->SetEventMethod(WindowEventMethod{m_library, item, 1});
    window->SetEventMethod(WindowEventMethod{m_library, item, 2});
    // A window event (kind 10) of the window behind, delivered to the one in
    // front.
    class WindowEvent : public EventObject {
    public:
        explicit WindowEvent(NativeWindow* window)
            : EventObject(EventWindowNotDocked, 0, 0, nullptr, window) {}
        bool GetEventInfo(VisualObject*, int32_t& kind, int32_t& code, int32_t& field,
                          int32_t& value) override {
            kind = 10;
            code = 9;
            // With no field in the event, no field method is posted, and the window's own event
            // method is the only method queued.
            field = value = 0;
            return true;
        }
    } event(back->m_nativeWindow);
    ActionResult result;
    window->TranslateEvent(nullptr, event, result);
    EXPECT_EQ(QueueContents(), (std::vector<std::string>{"17", "9:1", "1:701"}));
    m_queue.DeleteAll();
    // The fixture knows just the window in front, so the one behind is closed here.
    NativeWindow* native = back->m_nativeWindow;
    native->Destroy();
    delete native;
}

// "method:kind/code" of the event each traced line runs for.
int16_t NoteEvent(CommandLine&, const ItemAddress& address) {
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    // Read while the method runs, so the trace shows the event that the run state held at that
    // moment, not the one last posted.
    const EventInfo& info = RunState().eventInfo;
    Trace().push_back((context != nullptr ? std::to_string(context->MethodNumber()) : "?") + ":" +
                      std::to_string(info.m_eventKind) + "/" + std::to_string(info.m_currentCode));
    return 0;
}

// Tab and Shift+Tab between two entry fields, each with a method of its
// own, typed into the window's native window and run as the main loop runs
// them: the field left runs its method for the leave (kind 3, code 4 for
// the next field, 5 for the previous one), then the field entered runs its
// method for the enter (kind 1, or 2 for a field entered before), once
// each.
TEST_F(WindowInstanceReselectTest, TabRunsTheLeaveOfTheFieldLeftThenTheEnterOfTheFieldEntered) {
    // Replaces the fixture's Note for this test, because kind and code are needed here and not the
    // field number. It is local, so it goes before the fixture's own override does.
    CommandTableOverride noteEvents{TracedCommand, NoteEvent};
    // The key codes read Shift from the window manager's key states.
    ScopedValue<KeyboardSourceServices> keyboard(SystemSources().keyboard, SystemSources().keyboard);
    ConnectKeyboardQueries();
    int32_t item = Create(m_library, "Tabs", ClassTypeWindow);
    {
        WindowClassBuilder builder(m_library, item);
        for (int16_t top : {10, 40}) {
            builder.Add(0, 10, top, 140, 20);
            builder.Column(ObjectColumnSubKind, 1);
        }
        builder.Iterator().Save(true);
    }
    for (int16_t n = 1; n <= 2; ++n)
        StoreMethod(item, n, TracedCommand);
    Open(item, true);
    window->m_nativeWindow->BringToFront(true);
    window->ApplyMode(WindowModeEnterData, true, true);
    platform::SetFocus(window->m_nativeWindow->m_window);
    m_display.Pump();
    SetFocusObject(CurrentField());
    // Fatal, because the rest depends on starting in field 1: Tab would otherwise leave a
    // different field and the traces would not match.
    ASSERT_EQ(CurrentField(), Field(1));
    // A Tab (with Shift held when asked) as the keyboard types it, its
    // messages translated and dispatched, then the queues run as the main
    // loop runs them, until neither has work.
    auto pump = [] {
        platform::MSG message;
        // PeekMessage returns at once when there are no more messages, so this ends where a
        // blocking read would hang the test.
        while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE)) {
            platform::TranslateMessage(&message);
            platform::DispatchMessage(&message);
        }
    };
    auto press = [this, &pump](bool shift) {
        if (shift) {
            // Shift goes down and is pumped through before Tab is injected, so its state is
            // already recorded when the Tab message is handled.
            platform::InjectKey(platform::VK_SHIFT, 0x2A, true);
            pump();
        }
        platform::InjectKey(platform::VK_TAB, 0x0F, true);
        platform::InjectKey(platform::VK_TAB, 0x0F, false);
        pump();
        for (;;) {
            // The main queue is looked at again after every single item, so work that a method
            // adds there runs before the method queue goes on. The loop ends when neither queue
            // has a ready item.
            if (m_main.HasReadyItem())
                m_main.RunReady();
            else if (m_queue.HasReadyItem())
                m_queue.RunReady();
            else
                break;
        }
        // Shift is let go after the queues have run, so it counts as held throughout the handling.
        // The pump that follows takes the release in, so that it does not affect a later key
        // press.
        if (shift)
            platform::InjectKey(platform::VK_SHIFT, 0x2A, false);
        pump();
    };
    press(false);
    EXPECT_EQ(CurrentField(), Field(2));
    EXPECT_EQ(Trace(), (std::vector<std::string>{"1:3/4", "2:1/1"}));
    Trace().clear();
    press(true);
    EXPECT_EQ(CurrentField(), Field(1));
    EXPECT_EQ(Trace(), (std::vector<std::string>{"2:3/5", "1:2/1"}));
    EXPECT_TRUE(QueueContents().empty());
    EXPECT_EQ(m_main.Front(), nullptr);
    // The focus object and the current field are globals pointing at this window's fields, and
    // have to be cleared before TearDown closes the window.
    SetFocusObject(nullptr);
    SetCurrentField(nullptr);
}

TEST_F(WindowInstanceReselectTest, AFieldTakingTheFocusIsMarkedEntered) {
    Open(MakeClass("Entered", Pack(0, 0), Pack(300, 200)), true);
    window->ApplyMode(WindowModeEnterData, true, false);
    // Set to 0 first, so that the 1 found below can come only from the event.
    Field(1)->m_entered = 0;
    FieldEvent focus(1, 2);
    ActionResult result;
    window->HandleNavigation(Field(1), focus, result);
    EXPECT_EQ(Field(1)->m_entered, 1);
}

TEST_F(WindowInstanceReselectTest, ReturnInAListActsAsOkWhileTheSettingIsOn) {
    int32_t item = Create(m_library, "List", ClassTypeWindow);
    {
        WindowClassBuilder builder(m_library, item);
        builder.Add(5, 10, 10, 140, 80);
        builder.Iterator().Save(true);
    }
    StoreMethod(item, 1, TracedCommand);
    Open(item, true);
    ASSERT_EQ(Field(1)->m_kindCode, ObjectKindList);
    window->ApplyMode(WindowModeEnterData, true, false);
    for (uint8_t setting : {0, 1}) {
        m_queue.DeleteAll();
        RunState().returnInList = setting;
        // The 7 is a marker that the handling itself does not write. With the setting off both
        // flags must still be 7; with it on they become 0 and 1, and the recorded code changes
        // from 3 to 6.
        RunState().returnFlags[0] = 7;
        RunState().returnFlags[1] = 7;
        FieldEvent key(5, 3, 28);
        ActionResult result;
        window->HandleNavigation(Field(1), key, result);
        ASSERT_FALSE(QueueContents().empty());
        ASSERT_EQ(QueueContents().front(), "17");
        auto* record = static_cast<EventRecordAction*>(m_queue.Front());
        EXPECT_EQ(record->Info().m_currentCode, setting ? 6 : 3);
        EXPECT_EQ(RunState().returnFlags[0], setting ? 0 : 7);
        EXPECT_EQ(RunState().returnFlags[1], setting ? 1 : 7);
    }
}

} // namespace

namespace {

// Five entry fields, each with a method of its own number.
class WindowFieldsTest : public WindowInstanceTest {
protected:
    int32_t MakeFiveFields() {
        int32_t item = Create(m_library, "Five", ClassTypeWindow);
        {
            WindowClassBuilder builder(m_library, item);
            for (int16_t n = 0; n < 5; ++n)
                builder.Add(0, 10, static_cast<int16_t>(10 + 30 * n), 140, 20);
            builder.Iterator().Save(true);
        }
        for (int16_t n = 1; n <= 5; ++n)
            StoreMethod(item, n, TracedCommand);
        return item;
    }
    // The method each field of the window runs, in order.
    std::vector<int16_t> Methods() const {
        // Asks the window for the method of each field by its present number. After a removal the
        // answer shows whether the fields kept their own methods: 1, 3, 4, 5 and not 1, 2, 3, 4.
        std::vector<int16_t> methods;
        for (int16_t n = 1; n <= window->WorkingCopy().FieldCount(); ++n) {
            Library* library = nullptr;
            int32_t classItem = 0;
            int16_t method = 0;
            EXPECT_TRUE(window->GetFieldClassReference(n, library, classItem, method, true)) << n;
            methods.push_back(method);
        }
        return methods;
    }
};

TEST_F(WindowFieldsTest, AFieldIsFoundByItsIdentOrByItsOrderNumber) {
    Open(MakeFiveFields(), true);
    VisualObject* third = Field(3);
    // The same field is found by its ident and by its number 3. Numbers outside 1 to 5, such as 0
    // and 6, give null.
    EXPECT_EQ(window->FindFieldByNumber(third->m_fieldId), third);
    EXPECT_EQ(window->FindFieldByNumber(3), third);
    EXPECT_EQ(window->FindFieldByNumber(6), nullptr);
    EXPECT_EQ(window->FindFieldByNumber(0), nullptr);
}

TEST_F(WindowFieldsTest, RemovingAFieldLeavesTheFieldsAfterItRunningTheirMethods) {
    Open(MakeFiveFields(), true);
    // The third field, which runs method 3. Once field 2 is removed it answers to number 2, and
    // the trace "3/2" further down shows both at once: its old method under its new number.
    VisualObject* fourth = Field(3);
    ASSERT_TRUE(window->RemoveField(2));
    EXPECT_EQ(window->ChildCount(), 4);
    EXPECT_EQ(window->WorkingCopy().FieldCount(), 4);
    EXPECT_EQ(window->FindFieldByNumber(2), fourth);
    EXPECT_EQ(Methods(), (std::vector<int16_t>{1, 3, 4, 5}));
    // An event of the field now numbered 2 runs method 3.
    window->ApplyMode(WindowModeEnterData, true, false);
    FieldEvent leave(3, 4);
    ActionResult result;
    window->HandleNavigation(fourth, leave, result);
    RunQueue();
    EXPECT_EQ(Trace(), std::vector<std::string>{"3/2"});
    // Four fields are left, so there is no longer a field 5 to remove.
    EXPECT_FALSE(window->RemoveField(5));
}

TEST_F(WindowFieldsTest, AFieldNumberTextIsDigitsAboveZero) {
    struct Case {
        const char* text;
        bool valid;
        int32_t number;
    } cases[] = {
        {"3", true, 3},   {"1003", true, 1003}, {"0", false, 0},           {"03", false, 0},
        {"3a", false, 0}, {"", false, 0},       {"99999999999", false, 0}, {"2147483647", true, 2147483647}};
    for (const Case& c : cases) {
        int32_t number = -1;
        EXPECT_EQ(ParseFieldNumberText(String255(c.text), number), c.valid) << c.text;
        // The number is compared just for valid texts, so nothing is promised about the output
        // after a refusal.
        if (c.valid) {
            EXPECT_EQ(number, c.number) << c.text;
        }
    }
    Open(MakeFiveFields(), true);
    WindowInstance* found = nullptr;
    VisualObject* field = nullptr;
    EXPECT_TRUE(FindFieldByNameOrNumber(String255("4"), false, found, field, false));
    EXPECT_EQ(found, window);
    EXPECT_EQ(field, Field(4));
    EXPECT_FALSE(FindFieldByNameOrNumber(String255("04"), false, found, field, false));
    EXPECT_FALSE(FindFieldByNameOrNumber(String255("4x"), false, found, field, false));
}

} // namespace

namespace {

// Commands that change the stored states of a range of fields, run by a
// method of the window's class.
class WindowCommandsTest : public WindowInstanceTest {
protected:
    // Lays the fields out in rows of 20, ten units apart and 8 by 8 in size, so they do not
    // overlap even when there are hundreds. Field 22, for example, has n = 21 and lies at 10 * 1,
    // 10 * 1.
    int32_t MakeFields(int16_t count) {
        int32_t item = Create(m_library, "Many", ClassTypeWindow);
        WindowClassBuilder builder(m_library, item);
        for (int16_t n = 0; n < count; ++n)
            builder.Add(0, static_cast<int16_t>(10 * (n % 20)), static_cast<int16_t>(10 * (n / 20)), 8, 8);
        builder.Iterator().Save(true);
        return item;
    }
    // A line of the command with calculations as its parameters.
    void AddLine(MethodCode& code, int16_t number, uint16_t command, const std::vector<const char*>& values,
                 int32_t item) {
        // Builds one command line. A value is compiled as a calculation in the scope of the class,
        // so a number is passed as "3", while a text needs quotation marks inside the string, as
        // in "\"Many\"". Parameters are numbered from 0 in the order given.
        EditableCommandLine line(command);
        int16_t n = 0;
        ItemAddress scope;
        scope.SetFromLibraryItem(m_library, item);
        for (const char* value : values) {
            MemoryBlock compiled;
            int32_t errorStart = 0, errorEnd = 0;
            std::string text = value;
            ASSERT_EQ(TokeniseMethodText(scope, 1, reinterpret_cast<const uint8_t*>(text.data()),
                                         static_cast<int32_t>(text.size()), compiled, errorStart, errorEnd,
                                         true),
                      0);
            line.SetParameter(n++, 1, compiled.Data(), compiled.Length());
        }
        code.ReplaceLine(number, line);
    }
    // Stores the lines as method 9 of the class, saves it, then queues a context for it and runs
    // the queue. Calling it again reuses the number, so a method lasts until the next call. Errors
    // do not come back from here, which is why the tests for error codes call RunActionQueue
    // themselves.
    void RunMethod(int32_t item, const std::vector<std::pair<uint16_t, std::vector<const char*>>>& lines) {
        MethodCode code;
        int16_t number = 0;
        for (const auto& [command, values] : lines)
            AddLine(code, ++number, command, values, item);
        code.SetMethodNumber(9);
        int16_t error = 0;
        {
            // The context names the method just by library, class and number, so the table has to
            // be saved and closed before the method runs.
            ClassMethodTable table(m_library, item, error);
            ASSERT_EQ(error, 0);
            ASSERT_EQ(table.StoreMethod(code), 0);
            table.Save(true);
        }
        m_queue.ActionQueue::PushFront(std::make_unique<ExecutionContext>(m_library, item, 9));
        RunQueue();
    }
    int CountHidden() const {
        int hidden = 0;
        // Adds up the stored flag, which is 1 for a hidden field and 0 for a shown one.
        for (VisualObject* child = window->FirstChild(); child != nullptr; child = window->NextChild(child))
            hidden += child->m_storedHidden;
        return hidden;
    }
};

TEST_F(WindowCommandsTest, HidingARangeHidesItUpToTheFieldCount) {
    int32_t item = MakeFields(12);
    Open(item, true);
    // Hides from field 3 to an end far past the last field. The range stops at field 12, which
    // makes 12 - 3 + 1 = 10 hidden fields.
    RunMethod(item, {{286, {"3", "700"}}});
    EXPECT_EQ(CountHidden(), 10);
    EXPECT_EQ(Field(2)->m_storedHidden, 0);
    EXPECT_EQ(Field(3)->m_storedHidden, 1);
    // An end of 0 means the first field alone, so showing field 5 brings the count from 10 to 9.
    RunMethod(item, {{287, {"5", "0"}}});
    EXPECT_EQ(CountHidden(), 9);
    EXPECT_EQ(Field(5)->m_storedHidden, 0);
}

TEST_F(WindowCommandsTest, AReversalBlockShowsEveryFieldItHidAgain) {
    int32_t item = MakeFields(400);
    Open(item, true);
    ASSERT_EQ(window->ChildCount(), 400);
    // Commands 10 and 11 begin and end the reversal block, and what was hidden between them is
    // shown again at its end.
    RunMethod(item, {{10, {}}, {286, {"1", "400"}}, {11, {}}});
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(CountHidden(), 0);
    // The same command outside a block hides all 400 fields. That shows the 0 above came from the
    // reversal and not from a command that did nothing.
    RunMethod(item, {{286, {"1", "400"}}});
    EXPECT_EQ(CountHidden(), 400);
}

TEST_F(WindowCommandsTest, WithoutAWindowTheFieldCommandsFail) {
    int32_t item = MakeFields(2);
    MethodCode code;
    AddLine(code, 1, 297, {"1", "2"}, item);
    code.SetMethodNumber(9);
    int16_t error = 0;
    {
        ClassMethodTable table(m_library, item, error);
        ASSERT_EQ(table.StoreMethod(code), 0);
        table.Save(true);
    }
    EXPECT_EQ(FrontWindowObject(), nullptr);
    auto context = std::make_unique<ExecutionContext>(m_library, item, 9);
    // The raw pointer is kept because the queue takes over the context, and RunActionQueue has to
    // be told whose result to return.
    ExecutionContext* running = context.get();
    m_queue.ActionQueue::PushFront(std::move(context));
    EXPECT_EQ(RunActionQueue(&m_queue, running, nullptr), ErrorNoWindowForFields);
}

} // namespace

namespace {

// A list field and the list-line fields after it.
class WindowListLinesTest : public WindowInstanceTest {
protected:
    void SetUp() override {
        WindowInstanceTest::SetUp();
        if (HasFatalFailure())
            return;
        OneLibraryVariable(TypeList, 8, m_list);
        ListHandle lines;
        ASSERT_EQ(lines.ResetList(0), 0);
        ASSERT_EQ(lines.SetLineCount(3), 0);
        FullValueCell held;
        held.SetList(lines.List(), true);
        // The variable gets its three-line list before a test opens a window, so that the list
        // field has a list to show.
        SetVariableValue(m_list, held, false);
    }
    VariableReference m_list;
};

TEST_F(WindowListLinesTest, AListLineFieldReadsTheLineOfTheListFieldBeforeIt) {
    int32_t item = Create(m_library, "Lines", ClassTypeWindow);
    {
        WindowClassBuilder builder(m_library, item);
        builder.Add(5, 10, 10, 140, 80);
        builder.Variable(m_list);
        builder.Add(0, 10, 100, 140, 20);
        builder.Options({FieldOptionListLine});
        builder.Add(0, 10, 130, 140, 20);
        builder.Options({FieldOptionListLine});
        builder.Add(0, 10, 160, 140, 20);
        builder.Iterator().Save(true);
    }
    Open(item, true);
    EXPECT_FALSE(window->IsListLineField(*Field(1)));
    EXPECT_TRUE(window->IsListLineField(*Field(2)));
    EXPECT_FALSE(window->IsListLineField(*Field(4)));
    FieldListLine line;
    // Field 3 follows another list-line field and still has to find the list in field 1, so the
    // search does not stop at the nearest neighbour. Field 4 also comes after the list but lacks
    // the option, and gets no line.
    ASSERT_TRUE(window->GetCalculationLineReference(*Field(3), line));
    EXPECT_EQ(line.listField, Field(1));
    EXPECT_NE(line.list, nullptr);
    EXPECT_FALSE(window->GetCalculationLineReference(*Field(4), line));
}

} // namespace

namespace {

TEST_F(WindowCommandsTest, TheFieldTestsTellWhetherAFieldOfTheFrontWindowIsEnabledAndShown) {
    int32_t item = MakeFields(3);
    // Set to 1 beforehand, so that the 0 found after the command is its answer and not a leftover.
    RunState().commandFlag = 1;
    RunMethod(item, {{CommandFieldShown, {"1"}}});
    EXPECT_EQ(RunState().commandFlag, 0); // no window
    Open(item, true);
    // Hides field 2 and tests it in the same method. The state then stays with the window, so the
    // later calls have to test other fields.
    RunMethod(item, {{286, {"2", "0"}}, {CommandFieldShown, {"2"}}});
    EXPECT_EQ(RunState().commandFlag, 0);
    RunMethod(item, {{CommandFieldShown, {"1"}}});
    EXPECT_EQ(RunState().commandFlag, 1);
    RunMethod(item, {{297, {"3", "0"}}, {CommandFieldEnabled, {"3"}}});
    EXPECT_EQ(RunState().commandFlag, 0);
    RunMethod(item, {{CommandFieldEnabled, {"2"}}});
    EXPECT_EQ(RunState().commandFlag, 1);
    // The window has three fields. A number past the last one answers 0 like a disabled field, not
    // with an error.
    RunMethod(item, {{CommandFieldEnabled, {"9"}}});
    EXPECT_EQ(RunState().commandFlag, 0);
}

TEST_F(WindowCommandsTest, TheCloseCommandsCloseTheWindowInstancesTheyName) {
    int32_t item = MakeFields(1);
    for (uint16_t command : {CommandCloseAllWindows, CommandCloseOtherWindows, CommandCloseFrontWindow}) {
        WindowInstance* back = new WindowInstance(m_library, item, true, nullptr);
        back->m_nativeWindow->BringToFront(true);
        WindowInstance* front = new WindowInstance(m_library, item, true, nullptr);
        front->m_nativeWindow->BringToFront(true);
        m_display.Pump();
        ASSERT_EQ(FrontWindowObject(), front);
        RunMethod(item, {{command, {}}});
        // One formula per window covers the three commands: closing all closes both, closing the
        // others spares the front window, and closing the front window spares the one behind.
        EXPECT_EQ(front->m_nativeWindow->m_closed != 0, command != CommandCloseOtherWindows) << command;
        EXPECT_EQ(back->m_nativeWindow->m_closed != 0, command != CommandCloseFrontWindow) << command;
        for (WindowInstance* open : {front, back}) {
            // The close commands set m_closed and the native window can still be read afterwards,
            // so the test destroys and deletes both windows in each pass, closed or not.
            NativeWindow* native = open->m_nativeWindow;
            native->Destroy();
            delete native;
        }
    }
}

TEST_F(WindowCommandsTest, RemovingTheEventMethodInAReversalBlockIsUndoneAtItsEnd) {
    int32_t item = MakeFields(1);
    Open(item, true);
    // The class holds no method 4, and the test does not need one: the event method is just
    // compared and not run.
    window->SetEventMethod(WindowEventMethod{m_library, item, 4});
    RunMethod(item, {{10, {}}, {CommandRemoveEventMethod, {}}, {11, {}}});
    EXPECT_EQ(window->EventMethod().method, 4);
    EXPECT_TRUE(window->EventMethod().IsSet());
    // Without the block the removal lasts, which shows that the command does remove the method and
    // that the block's end brought it back.
    RunMethod(item, {{CommandRemoveEventMethod, {}}});
    EXPECT_FALSE(window->EventMethod().IsSet());
}

} // namespace

namespace {

TEST_F(WindowCommandsTest, AWindowOfANamedClassIsTestedAndClosed) {
    int32_t item = MakeFields(1);
    RunState().commandFlag = 1;
    // The class exists but has no open window yet, so the test must answer 0. The flag starts at 1
    // to make that visible.
    RunMethod(item, {{CommandWindowOpen, {"\"Many\""}}});
    EXPECT_EQ(RunState().commandFlag, 0);
    Open(item, true);
    RunMethod(item, {{CommandWindowOpen, {"\"Many\""}}});
    EXPECT_EQ(RunState().commandFlag, 1);
    RunMethod(item, {{CommandCloseWindowOfClass, {"\"Many\""}}});
    // The window is marked as closed but still there, and TearDown destroys it.
    EXPECT_NE(window->m_nativeWindow->m_closed, 0);
}

} // namespace

namespace {

TEST_F(WindowCommandsTest, RedrawingShowsTheChangedValueOfTheVariable) {
    int16_t error = 0;
    VariableReference name;
    OneLibraryVariable(TypeCharacter, 10, name);
    int32_t item = Create(m_library, "Shown", ClassTypeWindow);
    {
        WindowClassBuilder builder(m_library, item);
        builder.Add(0, 10, 10, 140, 20);
        builder.Variable(name);
        builder.Iterator().Save(true);
    }
    // Reads the text the field itself holds, not the variable, so the two can be seen to differ
    // until a redraw.
    auto shown = [this] {
        String255 text;
        Field(1)->GetText(text);
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    };
    // Command 221 without a window.
    MethodCode code;
    EditableCommandLine line(CommandRedrawRange);
    code.ReplaceLine(1, line);
    code.SetMethodNumber(9);
    {
        ClassMethodTable table(m_library, item, error);
        ASSERT_EQ(table.StoreMethod(code), 0);
        table.Save(true);
    }
    auto context = std::make_unique<ExecutionContext>(m_library, item, 9);
    // Kept for RunActionQueue, because the queue takes over the context in the next step.
    ExecutionContext* running = context.get();
    m_queue.ActionQueue::PushFront(std::move(context));
    EXPECT_EQ(RunActionQueue(&m_queue, running, nullptr), ErrorNoWindowToRedraw);

    Open(item, true);
    EXPECT_EQ(shown(), "");
    FullValueCell value;
    for (uint16_t command : {CommandRedrawAll, CommandRedrawRange}) {
        // Both texts are six characters long, which is why one length fits either. They differ, so
        // the second pass cannot succeed with the text the first one left.
        value.SetData(TypeCharacter, command == CommandRedrawAll ? "Widget" : "Gadget", 6, 0);
        SetVariableValue(name, value, false);
        // Changing the variable does not reach the field by itself. Without this check the test
        // would pass even if the redraw command did nothing.
        EXPECT_NE(shown(), command == CommandRedrawAll ? "Widget" : "Gadget");
        MethodCode redraw;
        EditableCommandLine step(command);
        redraw.ReplaceLine(1, step);
        redraw.SetMethodNumber(9);
        {
            ClassMethodTable table(m_library, item, error);
            ASSERT_EQ(table.StoreMethod(redraw), 0);
            table.Save(true);
        }
        m_queue.ActionQueue::PushFront(std::make_unique<ExecutionContext>(m_library, item, 9));
        RunQueue();
        EXPECT_EQ(shown(), command == CommandRedrawAll ? "Widget" : "Gadget") << command;
    }
}

} // namespace
