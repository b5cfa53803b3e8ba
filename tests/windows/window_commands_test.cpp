// The window commands run by methods typed as their lines: opening a window
// by its class name with the position suffixes, entering data, the window's
// event method and title, redrawing the fields bound to variables, the
// event code value and the queued window events, and what the end of a
// reversal block gives back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/record_definition.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/data_errors.h"
#include "method/command_table.h"
#include "method/method_code.h"
#include "method/run/application_commands.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "method/run/saved_state_action.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_parser.h"
#include "method/text/method_text_compiler.h"
#include "platform/gui/window_placement.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "tests/library/library_fixture.h"
#include "tests/support/method_text_store.h"
#include "tests/support/field_records_fixture.h"
#include "tests/support/window_class_builder.h"
#include "tests/windows/window_run_fixture.h"
#include "windows/class_properties.h"
#include "windows/commands/enter_data_command.h"
#include "windows/commands/event_code_commands.h"
#include "windows/commands/open_window_command.h"
#include "windows/commands/window_commands.h"
#include "windows/commands/window_position_suffixes.h"
#include "windows/front_window.h"
#include "windows/window_fields.h"
#include "windows/window_instance.h"

namespace {

using test_support::WindowClassBuilder;

// Command number that the fixture's m_note hands to Note for the length of a test. StoreLines
// builds a line straight from this number when it is given no text, so a method stored that way
// leaves its number in Trace when it runs.
constexpr uint16_t TracedCommand = 400;
// The method of the tests' lines.
constexpr int16_t RunMethodNumber = 9;

// The log is a static inside a function because Note is a plain function with no fixture to write
// to. It outlives a single test, so SetUp clears it.
std::vector<std::string>& Trace() {
    static std::vector<std::string> trace;
    return trace;
}

// The method number of the running context, and what the queue holds in
// front of it.
int16_t Note(CommandLine&, const ItemAddress& address) {
    // The address a handler receives leads back to the context running the line. That is how
    // methods 0 and 5 can share one traced command and still be told apart in the trace; a line
    // run without a context is logged as a question mark.
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    Trace().push_back(context != nullptr ? std::to_string(context->MethodNumber()) : "?");
    return 0;
}

// The application's event code value as the application record keeps it.
class EventCodeValueHeld {
public:
    // Puts the application's two event code hooks onto a static integer for the life of this
    // object. The initialiser list saves the old hooks before the body overwrites them, so a test
    // must create the object before it runs a command that sets the value.
    EventCodeValueHeld()
        : m_read(ProgramState().application.eventCodeValue),
          m_write(ProgramState().application.setEventCodeValue) {
        ProgramState().application.eventCodeValue = [] { return Value(); };
        ProgramState().application.setEventCodeValue = [](int32_t value) { Value() = value; };
    }
    // Giving the hooks back in a destructor covers a test that an ASSERT leaves early; the
    // process-wide application record would otherwise keep the replacements for the tests that
    // follow.
    ~EventCodeValueHeld() {
        ProgramState().application.eventCodeValue = m_read;
        ProgramState().application.setEventCodeValue = m_write;
    }
    // The value is static so that the lambdas need no capture. It also survives from one test to
    // the next, which is why the tests write -9 to it before running a command.
    static int32_t& Value() {
        static int32_t value = 0;
        return value;
    }

private:
    decltype(ProgramState().application.eventCodeValue) m_read;
    decltype(ProgramState().application.setEventCodeValue) m_write;
};

// Base of the window command tests. Typed lines are parsed and stored as methods of a class in
// m_library, then run through m_queue. The command tables, the run state and the windows are
// shared by the process, so SetUp and TearDown have to bring them back to a known state around a
// test.
class WindowCommandsRun : public WindowRunTest {
protected:
    void SetUp() override {
        WindowRunTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone. Without this check
        // the rest would go on with a library or display that was never set up.
        if (HasFatalFailure())
            return;
        CommandGroupList::Load();
        FreeCommandNameTables();
        Trace().clear();
        ForgetRepeatedEventSerials();
    }
    void TearDown() override {
        // The queue goes first because its entries can point at a window, as the data entry wait
        // does. The windows go next, while the library that their classes come from is still
        // there, since the base class is torn down last.
        m_queue.DeleteAll();
        CloseEveryWindow();
        // The run state is the process's: what the tests set goes.
        RunState().Init();
        // The field number is cleared on its own as well as through Init, because the data entry
        // test finishes with 42 in it and a later test must not start with that.
        RunState().eventInfo.m_fieldNumber = 0;
        FreeCommandNameTables();
        CommandGroupList::Release();
        WindowRunTest::TearDown();
    }
    void CloseEveryWindow() {
        // Closed windows wait for the main loop to destroy them; here the
        // tests do, with the open ones.
        CloseAllWindows();
        m_display.Pump();
    }
    // A window class of count entry fields; with traced, its method 0
    // notes that it ran.
    int32_t MakeClass(const char* name, int16_t count, bool traced) {
        int32_t item = Create(m_library, name, ClassTypeWindow);
        {
            // The inner block ends the builder, already saved, before a second iterator opens the
            // same class to set its rectangle. The fields sit 30 apart with a size of 20, so three
            // of them start at 10, 40 and 70; a count of zero gives a class with no fields, for
            // tests that link their own.
            WindowClassBuilder builder(m_library, item);
            for (int16_t n = 0; n < count; ++n)
                builder.Add(0, static_cast<int16_t>(10 + 30 * n), 10, 20, 20);
            builder.Iterator().Save(true);
        }
        ClassObjectIterator it(m_library, item, false);
        // Two corners, one packed word for each. The low halves are 40 and 340 and the high halves
        // 60 and 260, so the window is 300 by 200.
        ClassDefinition::SetWindowRect(it, Pack(40, 60), Pack(340, 260));
        it.Save(true);
        if (traced)
            StoreLines(item, 0, {});
        return item;
    }
    // Both halves pass through uint16_t before they are widened; a negative low half would
    // otherwise extend its sign over the high one. Pack(40, 60) is 0x003C0028 and Pack(-1, 2) is
    // 0x0002FFFF.
    static uint32_t Pack(int16_t low, int16_t high) {
        return static_cast<uint16_t>(low) | (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
    }
    // Stores the method of the typed lines; a method that notes it ran
    // (the traced command) when lines is empty.
    void StoreLines(int32_t item, int16_t number, const std::vector<std::string>& lines) {
        int16_t error = 0;
        ClassMethodTable table(m_library, item, error);
        // An ASSERT here leaves this helper and not the test that called it. The failure is
        // recorded, but the test goes on with the method missing, so the first failure reported is
        // the one to look at.
        ASSERT_EQ(error, 0);
        MethodCode code;
        ItemAddress scope;
        scope.SetFromLibraryItem(m_library, item);
        int16_t n = 0;
        if (lines.empty()) {
            EditableCommandLine line(TracedCommand);
            code.ReplaceLine(++n, line);
        }
        for (const std::string& text : lines) {
            EditableCommandLine line;
            String255 message;
            // The parser answers with a code and with a message, and both have to be clear before
            // the line is stored. An error seen later by RunForError therefore comes from running
            // the line and not from its text.
            ASSERT_EQ(ParseMethodLine(&table, scope, reinterpret_cast<const uint8_t*>(text.data()),
                                      static_cast<int32_t>(text.size()), line, message),
                      0);
            ASSERT_EQ(message.Length(), 0) << text << ": " << field_records::Text(message);
            code.ReplaceLine(++n, line);
        }
        // StoreMethod receives nothing but the code, so the number has to be set on the code
        // first; it decides which method of the class is written.
        code.SetMethodNumber(static_cast<uint16_t>(number));
        ASSERT_EQ(table.StoreMethod(code), 0);
        table.Save(true);
    }
    // Stores the text, compiled as the method editor compiles it, as method
    // number of the class.
    void StoreText(int32_t item, int16_t number, const std::string& text) {
        test_support::StoreCompiledMethodText(m_library, item, number, text);
    }
    // Runs the typed lines as method 9 of the class, to the end of the
    // queue; what it showed stays in m_messages.
    void Run(int32_t item, const std::vector<std::string>& lines) {
        // Method 9 is stored afresh on each call, so a test can run several sets of lines on one
        // class while its methods 0 and 5 stay as they were.
        StoreLines(item, RunMethodNumber, lines);
        // The qualified name calls the plain queue's own PushFront, whatever the method queue's
        // class declares under the same name. The queue takes over the context.
        m_queue.ActionQueue::PushFront(std::make_unique<ExecutionContext>(m_library, item, RunMethodNumber));
        // No pumping: a closed window waits for the main loop to destroy it
        // and until then asks to be painted.
        while (m_queue.Front() != nullptr && m_queue.RunReady()) {
        }
        // A message shown by a command counts as a failure of the run. Clearing the list
        // afterwards keeps one failure from being reported again by the next Run of the same test.
        EXPECT_TRUE(m_messages.empty()) << (lines.empty() ? "" : lines[0]);
        m_messages.clear();
    }
    // Runs the typed lines as method 9 of the class: the error the run
    // answers.
    int16_t RunForError(int32_t item, const std::vector<std::string>& lines) {
        StoreLines(item, RunMethodNumber, lines);
        auto context = std::make_unique<ExecutionContext>(m_library, item, RunMethodNumber);
        // The raw pointer has to be taken before the move, after which the queue owns the context
        // and the unique pointer is null. RunActionQueue needs it to know which context's outcome
        // to answer.
        ExecutionContext* running = context.get();
        m_queue.ActionQueue::PushFront(std::move(context));
        int16_t answer = RunActionQueue(&m_queue, running, nullptr);
        // A run that stops on an error can leave entries behind, and these would run with the next
        // method. The windows are not touched, so a test can still check that none was opened.
        m_queue.DeleteAll();
        return answer;
    }
    // The line's command number as the method compiler gives it.
    uint16_t CommandOf(const std::string& text) {
        EditableCommandLine line;
        String255 error;
        ItemAddress scope;
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value. No
        // method table and an empty scope are enough for lines that name no class or variable.
        EXPECT_EQ(ParseMethodLine(nullptr, scope, reinterpret_cast<const uint8_t*>(text.data()),
                                  static_cast<int32_t>(text.size()), line, error),
                  0);
        return line.Command();
    }
    // Builds the instance directly, without the command, which has two effects the tests use:
    // method 0 does not run, and a second window of a class can be opened where the command would
    // bring the first one forward. The tests never delete the instance; closing the windows does
    // that.
    WindowInstance* Open(int32_t item) {
        auto* window = new WindowInstance(m_library, item, true, nullptr);
        window->m_nativeWindow->BringToFront(true);
        m_display.Pump();
        return window;
    }
    // The window instances open, front to back.
    std::vector<WindowInstance*> OpenWindows() const {
        std::vector<WindowInstance*> open;
        NativeWindow* cursor = nullptr;
        // The cursor starts at null and the walk goes from front to back. Closed windows remain in
        // the list until the main loop destroys them, so they are passed over; so are windows
        // whose owner is not itself a window instance.
        while (NativeWindow::NextWindow(cursor))
            if (cursor->m_closed == 0)
                if (WindowInstance* window = AsWindowInstance(cursor->m_ownerObject);
                    window != nullptr && cursor->m_ownerObject == window)
                    open.push_back(window);
        return open;
    }
    Rect Bounds(WindowInstance& window) const {
        Rect bounds{};
        window.m_nativeWindow->GetWindowBounds(bounds);
        return bounds;
    }
    std::string Caption(WindowInstance& window) const {
        String255 title;
        window.m_nativeWindow->GetTitle(title);
        return field_records::Text(title);
    }

    // As a member the override is in force before SetUp and until after TearDown, so a method
    // still running during either would find its handler.
    CommandTableOverride m_note{TracedCommand, Note};
};

// ---- Position suffixes ----

TEST_F(WindowCommandsRun, TheSuffixesAreReadFromTheRightAndWhatCannotBeReadStays) {
    constexpr int16_t N = PositionNotGiven;
    // Parts are taken from the right, but the values keep their written order: /1/2/300/400 gives
    // 1, 2, 300, 400. An empty part uses up a place without giving a value, so //20 fills the
    // second one. The words all, each and every set a flag and use no place, so in /every/7 the 7
    // is still the first value.
    const struct {
        const char* name;
        const char* rest;
        int16_t values[4];
        bool centred;
        bool stacked;
    } cases[] = {
        {"Orders", "Orders", {N, N, N, N}, false, false},
        {"Orders/10/20", "Orders", {10, 20, N, N}, false, false},
        {"Orders//20", "Orders", {N, 20, N, N}, false, false},
        {"Orders/1/2/300/400", "Orders", {1, 2, 300, 400}, false, false},
        // After four numbers the scan stops; the rest stays in the name.
        {"Orders/9/1/2/3/4", "Orders/9", {1, 2, 3, 4}, false, false},
        {"Orders/ -5 /all", "Orders", {-5, N, N, N}, true, false},
        {"Orders/10/Each", "Orders", {10, N, N, N}, false, true},
        {"Orders/every/7", "Orders", {7, N, N, N}, false, true},
        // A part that is no number ends the scan; those right of it count.
        {"Orders/abc/10", "Orders/abc", {10, N, N, N}, false, false},
        {"Orders/32767", "Orders/32767", {N, N, N, N}, false, false},
        {"Orders/-32766", "Orders", {-32766, N, N, N}, false, false},
        {"Orders/", "Orders", {N, N, N, N}, false, false},
        {"/5", "", {5, N, N, N}, false, false},
        {"Or/ders/1-2", "Or/ders/1-2", {N, N, N, N}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        String255 name(c.name);
        WindowPosition position;
        // The name is edited in place: the parts that were read are cut off and what is left is
        // the class name. That is why each case works on a new String255 and compares the name as
        // well as the values.
        ParseWindowPositionSuffixes(name, position);
        EXPECT_EQ(field_records::Text(name), c.rest);
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(position.values[n], c.values[n]) << n;
        EXPECT_EQ(position.centred, c.centred);
        EXPECT_EQ(position.stacked, c.stacked);
    }
}

// The placement is plain arithmetic on rectangles, so this test does without the fixture and opens
// no window.
TEST(WindowCommandsSuffixes, APlacementCountsFromTheAreaInsideTheToolbars) {
    constexpr int16_t N = PositionNotGiven;
    const Rect area = Rect::Make(0, 30, 800, 600);
    // The present window is 200 by 100, a size that stays unless a third or fourth value changes
    // it. With 10/20 the top is 30 + 20 = 50, giving 10, 50, 210, 150. In 10/20/400/5 the 400 lies
    // beyond the left and becomes the right edge, while 5 does not lie beyond the top, so the
    // height stays 100.
    const Rect present = Rect::Make(100, 130, 300, 230);
    const struct {
        int16_t values[4];
        bool centred;
        bool fromAreaTop;
        int16_t leftToolbar;
        Rect wanted;
    } cases[] = {
        {{10, 20, N, N}, false, true, 0, Rect::Make(10, 50, 210, 150)},
        {{N, 20, N, N}, false, true, 0, Rect::Make(100, 50, 300, 150)},
        {{10, 20, N, N}, false, false, 0, Rect::Make(10, 20, 210, 120)},
        // The third and fourth values are the right and bottom edges when
        // they lie beyond the left and top.
        {{10, 20, 400, 5}, false, true, 0, Rect::Make(10, 50, 400, 150)},
        {{10, 20, N, N}, false, true, 16, Rect::Make(26, 50, 226, 150)},
        {{N, N, N, N}, true, true, 0, Rect::Make(300, 265, 500, 365)},
    };
    for (const auto& c : cases) {
        WindowPosition position;
        for (int n = 0; n < 4; ++n)
            position.values[n] = c.values[n];
        // Centred, the left is (800 - 200) / 2 = 300 and the top is 30 + (570 - 100) / 2 = 265,
        // because the area is 570 high and starts at 30.
        position.centred = c.centred;
        Rect placed = PlacedWindowRect(present, position, area, c.fromAreaTop, c.leftToolbar, 0);
        EXPECT_TRUE(placed.Equals(c.wanted))
            << placed.left << "," << placed.top << "," << placed.right << "," << placed.bottom;
    }
    // A window larger than the area is centred no further left or up than
    // the area's corner.
    WindowPosition centred;
    centred.centred = true;
    // Centring alone would put the left at (800 - 1000) / 2 = -100 and the top at 30 + (570 - 900)
    // / 2 = -135. Both are held at the area's corner, 0 and 30, so the window's title stays in
    // reach.
    Rect large = PlacedWindowRect(Rect::Make(0, 0, 1000, 900), centred, area, true, 0, 0);
    EXPECT_EQ(large.left, area.left);
    EXPECT_EQ(large.top, area.top);
}

// ---- Opening ----

TEST_F(WindowCommandsRun, AClassNameWithSuffixesOpensTheWindowPlaced) {
    int32_t item = MakeClass("Orders", 2, true);
    Run(item, {"Open window Orders/10/20"});
    std::vector<WindowInstance*> open = OpenWindows();
    // This has to be an ASSERT, as the lines below use open[0].
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(FrontWindowObject(), open[0]);
    EXPECT_TRUE(open[0]->m_nativeWindow->IsVisible());
    Rect placed = Bounds(*open[0]);
    EXPECT_EQ(placed.left, 10);
    EXPECT_EQ(placed.top, 20);
    // Method 0 ran, ahead of the rest of the opening method.
    EXPECT_EQ(Trace(), std::vector<std::string>{"0"});

    // Open again with only a top: the same window, its left kept, no
    // method 0 again.
    Run(item, {"Open window Orders//70"});
    open = OpenWindows();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(Bounds(*open[0]).left, 10);
    EXPECT_EQ(Bounds(*open[0]).top, 70);
    EXPECT_EQ(Trace(), std::vector<std::string>{"0"});

    // The third and fourth values size it; its fields' area grows with the
    // client, once.
    auto sizes = [&open] {
        // Client width and height come first, then those of the window's content. The lambda holds
        // the vector by reference, so it measures whatever window is first in the list at the time
        // of the call.
        platform::RECT client{};
        platform::GetClientRect(open[0]->m_nativeWindow->m_window, &client);
        Rect content{};
        open[0]->GetRect(content);
        return std::vector<int>{client.right - client.left, client.bottom - client.top, content.Width(),
                                content.Height()};
    };
    std::vector<int> before = sizes();
    Run(item, {"Open window Orders/10/20/510/420"});
    Rect sized = Bounds(*open[0]);
    EXPECT_EQ(sized.right, 510);
    EXPECT_EQ(sized.bottom, 420);
    std::vector<int> after = sizes();
    EXPECT_GT(after[0], before[0]);
    // Growth is compared and not size, since the content and the client need not be equally large.
    // If the resize reached the content twice, once from the command and once from the window's
    // size message, its growth would be double the client's.
    EXPECT_EQ(after[2] - before[2], after[0] - before[0]);
    EXPECT_EQ(after[3] - before[3], after[1] - before[1]);
}

// The line runs in a method of Items, so the class is found by name from another class of the
// library. The empty trace shows that bringing an open window forward does not run its method 0
// again, even though that method is traced.
TEST_F(WindowCommandsRun, OpeningAnOpenClassBringsItsWindowToTheFront) {
    int32_t orders = MakeClass("Orders", 1, true);
    int32_t items = MakeClass("Items", 1, false);
    WindowInstance* first = Open(orders);
    WindowInstance* second = Open(items);
    ASSERT_EQ(FrontWindowObject(), second);
    Run(items, {"Open window Orders"});
    EXPECT_EQ(OpenWindows().size(), 2u);
    EXPECT_EQ(FrontWindowObject(), first);
    EXPECT_TRUE(Trace().empty());
}

TEST_F(WindowCommandsRun, OpeningRunsMethod0FirstThenTheRefreshesThenTheOpeningMethod) {
    int32_t item = MakeClass("Orders", 1, true);
    StoreLines(item, 5, {});
    // The opening method goes on after method 0: its own traced line runs
    // second.
    StoreLines(item, RunMethodNumber, {"Open window Orders", "Call method Orders/5"});
    auto context = std::make_unique<ExecutionContext>(m_library, item, RunMethodNumber);
    ExecutionContext* running = context.get();
    m_queue.ActionQueue::PushFront(std::move(context));
    // The opening method has no traced line of its own, so its place in the order shows through
    // method 5, which it calls next. If method 0 were queued behind the running method, the trace
    // would read 5, 0.
    ASSERT_EQ(RunActionQueue(&m_queue, running, nullptr), 0);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"0", "5"}));
}

TEST_F(WindowCommandsRun, ANameOfNoWindowClassIsAnError) {
    // Both lines parse without a message, or StoreLines would fail, so the two codes come from
    // looking for the class at run time. A name that is not found and a name given by an
    // expression in square brackets end with different errors.
    int32_t item = MakeClass("Orders", 1, false);
    EXPECT_EQ(RunForError(item, {"Open window Nothing"}), ErrorExplained);
    EXPECT_EQ(RunForError(item, {"Open window [''] "}), ErrorNoMenuClass);
    EXPECT_TRUE(OpenWindows().empty());
}

TEST_F(WindowCommandsRun, AWindowOpenedInAReversalBlockClosesAtItsEnd) {
    int32_t item = MakeClass("Orders", 1, false);
    Run(item, {"Begin reversible block", "Open window Orders", "End reversible block"});
    EXPECT_TRUE(OpenWindows().empty());
    // The same command outside a block leaves its window open. This shows that the end of the
    // block closed the first one, and that the class can be opened again afterwards.
    Run(item, {"Open window Orders"});
    EXPECT_EQ(OpenWindows().size(), 1u);
}

// ---- Closing ----

TEST_F(WindowCommandsRun, CloseOtherWindowsLeavesTheFrontMostOfThreeAndCloseAllNone) {
    int32_t item = MakeClass("Orders", 1, false);
    // Three windows of one class can exist here because Open builds instances directly. The last
    // one opened is in front, and that is the one the first command has to spare.
    for (const char* line : {"Close other windows", "Close all windows"}) {
        SCOPED_TRACE(line);
        Open(item);
        Open(item);
        WindowInstance* front = Open(item);
        ASSERT_EQ(OpenWindows().size(), 3u);
        Run(item, {line});
        std::vector<WindowInstance*> open = OpenWindows();
        if (std::string(line) == "Close other windows") {
            ASSERT_EQ(open.size(), 1u);
            EXPECT_EQ(open[0], front);
        } else {
            EXPECT_TRUE(open.empty());
        }
        // The first pass leaves its front window open; without this the second pass would count
        // four windows and not three.
        CloseEveryWindow();
    }
}

// ---- Entering data ----

TEST_F(WindowCommandsRun, EnterDataIsCommand83AndWaitsAheadOfTheRunningMethod) {
    EXPECT_EQ(CommandOf("Enter data"), CommandEnterDataInWindow);
    EXPECT_EQ(CommandOf("Enter record data"), 63);
    int32_t item = MakeClass("Orders", 1, false);
    // This has to come before a window is opened, as it checks the error for having none.
    EXPECT_EQ(RunForError(item, {"Enter data"}), ErrorNoWindowToEnterData);

    WindowInstance* window = Open(item);
    StoreLines(item, 5, {});
    StoreLines(item, RunMethodNumber, {"Enter data", "Call method Orders/5"});
    // The queue is stepped by hand and not through Run, so that the test can look at it while the
    // wait is at its front. The 42 set next marks the event of that moment: it must read 0 during
    // the wait and 42 again after it.
    m_queue.ActionQueue::PushFront(std::make_unique<ExecutionContext>(m_library, item, RunMethodNumber));
    RunState().eventInfo.m_fieldNumber = 42;
    m_queue.RunReady();
    // The wait holds the queue ahead of the method, in data entry, with an
    // empty current event.
    ASSERT_NE(m_queue.Front(), nullptr);
    // The kind is checked before the cast because the queue hands out its entries by their base
    // class, and a static_cast checks nothing itself.
    ASSERT_EQ(m_queue.Front()->Kind(), PendingActionSavedState);
    auto* wait = static_cast<SavedStateAction*>(m_queue.Front());
    EXPECT_EQ(wait->Value(), WaitModeEnterData);
    EXPECT_EQ(wait->Window(), window);
    EXPECT_EQ(RunState().eventInfo.m_fieldNumber, 0);
    EXPECT_EQ(FrontWindowObject(), window);
    EXPECT_TRUE(Trace().empty());
    // A second step while the wait is in front must not get past it to the method behind, which
    // would log a 5.
    m_queue.RunReady();
    EXPECT_TRUE(Trace().empty()) << "the method waits";
    // OK ends the wait: the method goes on, and the event of the moment
    // the wait began is back.
    RunState().eventInfo.m_currentCode = WaitResultOk;
    // The close request ends the wait, and the code set just before it tells which way. Setting
    // the code afterwards would leave the request with the emptied event.
    RunState().HandleCloseRequest(0);
    while (m_queue.Front() != nullptr && m_queue.RunReady()) {
    }
    EXPECT_EQ(Trace(), std::vector<std::string>{"5"});
    EXPECT_EQ(RunState().okFlag, 1);
    EXPECT_EQ(RunState().eventInfo.m_fieldNumber, 42);
}

TEST_F(WindowCommandsRun, EnterDataEndsWithTheFlagTrueForOkAndFalseForCancel) {
    int32_t item = MakeClass("Orders", 1, false);
    Open(item);
    StoreLines(item, 5, {});
    // The flag is read by the method itself on the line after the wait: method 5 is called, and
    // leaves its 5 in the trace, when the flag is true at that point.
    StoreLines(item, RunMethodNumber, {"Enter data", "If flag true", "Call method Orders/5", "End if"});
    for (int32_t ending : {WaitResultOk, WaitResultCancel}) {
        SCOPED_TRACE(ending);
        Trace().clear();
        m_queue.ActionQueue::PushFront(std::make_unique<ExecutionContext>(m_library, item, RunMethodNumber));
        m_queue.RunReady();
        ASSERT_NE(m_queue.Front(), nullptr);
        ASSERT_EQ(m_queue.Front()->Kind(), PendingActionSavedState);
        // A method run during the wait leaves the flag as it will, for OK and
        // for Cancel alike.
        RunState().commandFlag = ending == WaitResultOk ? 0 : 1;
        // The flag was just set to the opposite of the expected result, 0 for OK and 1 for Cancel.
        // If the end of the wait left the flag alone, OK would log nothing and Cancel would log a
        // 5, so both passes would fail.
        RunState().eventInfo.m_currentCode = ending;
        RunState().HandleCloseRequest(0);
        while (m_queue.Front() != nullptr && m_queue.RunReady()) {
        }
        EXPECT_EQ(Trace(),
                  ending == WaitResultOk ? std::vector<std::string>{"5"} : std::vector<std::string>{});
    }
}

// ---- The event method ----

TEST_F(WindowCommandsRun, TheEventMethodIsSetAndAReversalBlockGivesTheOldOneBack) {
    int32_t item = MakeClass("Orders", 1, false);
    Run(item, {"Set window method Orders/4"}); // no window: nothing
    WindowInstance* window = Open(item);
    // Setting the event method records an address, the class item and a number. No method 4 is
    // stored in this class, and neither the command nor the checks need it to exist.
    Run(item, {"Set window method Orders/4"});
    EXPECT_TRUE(window->EventMethod().IsSet());
    EXPECT_EQ(window->EventMethod().method, 4);
    EXPECT_EQ(window->EventMethod().classItem, item);
    // Within the block the number becomes 6. The end of the block has to put back the earlier
    // address, 4, and not merely clear it.
    Run(item, {"Begin reversible block", "Set window method Orders/6", "End reversible block"});
    EXPECT_EQ(window->EventMethod().method, 4);
    Run(item, {"Clear window method"});
    EXPECT_FALSE(window->EventMethod().IsSet());
}

// ---- The title ----

TEST_F(WindowCommandsRun, TheTitleGoesToTheWorkingCopyAndTheCaptionAndComesBackAfterABlock) {
    int32_t item = MakeClass("Orders", 1, false);
    // A new iterator on each call reads the title from the library's class. The open window has a
    // working copy of its own, and the two must not be confused when the title is compared at the
    // end.
    auto classTitle = [this, item] {
        ClassObjectIterator it(m_library, item, false);
        String255 title;
        ClassDefinition::GetTitle(it, title);
        return field_records::Text(title);
    };
    std::string before = classTitle();
    EXPECT_EQ(RunForError(item, {"Set window title x"}), ErrorNoWindowToTitle);
    m_queue.DeleteAll();
    WindowInstance* window = Open(item);
    // The part in square brackets is worked out when the line runs: con joins d and ers, so the
    // caption reads Orders.
    Run(item, {"Set window title Or[con('d';'ers')]"});
    EXPECT_EQ(Caption(*window), "Orders");
    String255 stored;
    ClassDefinition::GetTitle(window->WorkingCopy(), stored);
    // The working copy's title is checked for being there at all and later for being the same
    // after the block, so the test does not settle whether the typed text or its result is stored.
    EXPECT_GT(stored.Length(), 0);
    Run(item, {"Begin reversible block", "Set window title Other", "End reversible block"});
    EXPECT_EQ(Caption(*window), "Orders");
    String255 restored;
    ClassDefinition::GetTitle(window->WorkingCopy(), restored);
    EXPECT_EQ(field_records::Text(restored), field_records::Text(stored));
    // The stored class keeps its own title.
    EXPECT_EQ(classTitle(), before);
}

// ---- The event code value ----

TEST_F(WindowCommandsRun, TheFieldMoveCommandsSetTheEventCodeValue) {
    EventCodeValueHeld held;
    int32_t item = MakeClass("Orders", 3, false);
    Open(item);
    // A field is given as 1000 plus its number, so field 2 of the three is 1002. A name that
    // matches no field is no error: it gives 1, the same value as staying on the field.
    const struct {
        const char* line;
        int32_t value;
    } cases[] = {
        {"Stay on field", 1}, {"Next field", 4}, {"Previous field", 5},   {"First field", 6},
        {"Last field", 7},    {"Keep field", 1}, {"Go to field 2", 1002}, {"Go to field NOTHING", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The static value would otherwise still hold the result of the case before, and a command
        // that set nothing could pass. No case expects -9.
        EventCodeValueHeld::Value() = -9;
        Run(item, {c.line});
        EXPECT_EQ(EventCodeValueHeld::Value(), c.value);
    }
}

// ---- Queued window events ----

TEST_F(WindowCommandsRun, QueuedWindowEventsGoBehindTheRestOfTheQueue) {
    int32_t item = MakeClass("Orders", 1, false);
    WindowInstance* window = Open(item);
    ItemAddress scope;
    scope.SetFromLibraryItem(m_library, item);
    auto queued = [&](const std::string& text) {
        EditableCommandLine line;
        String255 error;
        EXPECT_EQ(ParseMethodLine(nullptr, scope, reinterpret_cast<const uint8_t*>(text.data()),
                                  static_cast<int32_t>(text.size()), line, error),
                  0);
        // The queue is emptied and the handler is called directly, with no method running, so
        // whatever is found afterwards was put there by this one command.
        m_queue.DeleteAll();
        EXPECT_EQ(CommandTable::Instance().HandlerOf(line.Command())(line, scope), 0);
        std::vector<std::string> items;
        // The entries are listed in order without being run. An event reads type/subtype followed
        // by window if it is addressed to the open window and none otherwise; entries of other
        // kinds than events and commands are left out.
        for (PendingAction* action = m_queue.Front(); action != nullptr; action = action->Next()) {
            if (action->Kind() == PendingActionEvent) {
                auto* event = static_cast<EventObject*>(action);
                items.push_back(std::to_string(event->Type()) + "/" + std::to_string(event->SubType()) +
                                (event->Window() == window->m_nativeWindow ? "/window" : "/none"));
            } else if (action->Kind() == PendingActionCommand) {
                items.push_back("command " + std::to_string(static_cast<CommandAction*>(action)->Command()));
            }
        }
        return items;
    };
    EXPECT_EQ(queued("Queue window update Orders"),
              (std::vector<std::string>{"16/42/window", "command 8001"}));
    EXPECT_EQ(queued("Queue window update"), (std::vector<std::string>{"16/42/none", "command 8001"}));
    EXPECT_EQ(queued("Queue window close Orders"), (std::vector<std::string>{"20/35/window"}));
    // With a name that finds no window the update still queues its command but no event, while the
    // close below queues nothing at all.
    EXPECT_EQ(queued("Queue window update Nothing"), (std::vector<std::string>{"command 8001"}));
    EXPECT_TRUE(queued("Queue window close Nothing").empty());
    m_queue.DeleteAll();
}

// ---- Redrawing the fields of variables ----

class WindowCommandsRedraw : public WindowCommandsRun {
protected:
    VariableReference Variable(int32_t group, int16_t field) const {
        VariableReference reference;
        reference.Init();
        reference.m_library = m_library;
        reference.m_group = group;
        reference.m_field = field;
        return reference;
    }
    // Counts the window's fields from 1, so n = 2 takes one step from the first child. The n must
    // lie within the fields the window has, since the child found is used without a check. The
    // text is what the field holds at the moment, not the variable's present value.
    std::string Shown(WindowInstance& window, int n) const {
        VisualObject* child = window.FirstChild();
        for (int i = 1; i < n && child != nullptr; ++i)
            child = window.NextChild(child);
        String255 text;
        child->GetText(text);
        return field_records::Text(text);
    }
};

TEST_F(WindowCommandsRedraw, TheFieldsOfARangeOfVariablesAreRedrawn) {
    LibraryVariables(4);
    int32_t item = Create(m_library, "Shown", ClassTypeWindow);
    {
        WindowClassBuilder builder(m_library, item);
        // Variable binds the field that was added just before it, so the two calls have to stay in
        // pairs. Field n then shows library variable n, which lets the checks below use one number
        // for both.
        for (int16_t n = 1; n <= 4; ++n) {
            builder.Add(0, 10, static_cast<int16_t>(30 * n), 140, 20);
            builder.Variable(Variable(GroupLibraryVariables, n));
        }
        builder.Iterator().Save(true);
    }
    WindowInstance* window = Open(item);
    FullValueCell value;
    value.SetData(TypeCharacter, "Widget", 6, 0);
    for (int16_t n = 1; n <= 4; ++n) {
        VariableReference reference = Variable(GroupLibraryVariables, n);
        SetVariableValue(reference, value, false);
    }
    // Setting the variables leaves the open window as it was. This check matters for the rest: if
    // the fields had already changed, the redraw below would prove nothing.
    EXPECT_EQ(Shown(*window, 2), "");
    // The command's two references, as the parser would give them.
    ItemAddress scope;
    scope.SetFromLibraryItem(m_library, item);
    EditableCommandLine line(CommandRedrawVariables);
    VariableReference from = Variable(GroupLibraryVariables, 2);
    VariableReference to = Variable(GroupLibraryVariables, 3);
    line.SetFirstReference(scope, from);
    line.SetSecondReference(scope, to);
    // Both ends belong to the range: from 2 to 3, fields 2 and 3 take up the new value, and fields
    // 1 and 4 stay empty although their variables hold it too.
    ASSERT_EQ(ExecuteRedrawVariablesCommand(line, scope), 0);
    EXPECT_EQ(Shown(*window, 1), "");
    EXPECT_EQ(Shown(*window, 2), "Widget");
    EXPECT_EQ(Shown(*window, 3), "Widget");
    EXPECT_EQ(Shown(*window, 4), "");
    // A second variable of another group is refused.
    EditableCommandLine mixed(CommandRedrawVariables);
    VariableReference other = Variable(GroupClassVariables, 3);
    mixed.SetFirstReference(scope, from);
    mixed.SetSecondReference(scope, other);
    EXPECT_EQ(ExecuteRedrawVariablesCommand(mixed, scope), ErrorVariablesOfTwoGroups);
}

TEST_F(WindowCommandsRedraw, GoToFieldFindsAFieldByTheNameOfItsVariable) {
    EventCodeValueHeld held;
    LibraryVariables(3);
    int32_t item = Create(m_library, "Named", ClassTypeWindow);
    {
        WindowClassBuilder builder(m_library, item);
        // Fields and variables are added in the same order, so V3 is shown by field 3 and gives
        // 1000 + 3. V9 is shown by no field and gives 1, like any name that is not found.
        for (int16_t n = 1; n <= 3; ++n) {
            builder.Add(0, 10, static_cast<int16_t>(30 * n), 140, 20);
            builder.Variable(Variable(GroupLibraryVariables, n));
        }
        builder.Iterator().Save(true);
    }
    Open(item);
    const struct {
        const char* line;
        int32_t value;
    } cases[] = {{"Go to field V3", 1003}, {"Go to field V1", 1001}, {"Go to field V9", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EventCodeValueHeld::Value() = -9;
        Run(item, {c.line});
        EXPECT_EQ(EventCodeValueHeld::Value(), c.value);
    }
}

} // namespace

namespace {

// A field of a kind that shows a list, bound to a variable, counting the
// times it is told to show its data again.
class ListLikeField : public VisualObject {
public:
    // The variable is set before the field is linked, so the window never holds a field without
    // one. The tests do not delete these fields themselves.
    ListLikeField(int32_t kindCode, ContainerObject& window, const VariableReference& variable)
        : VisualObject(kindCode, 900, nullptr, Rect::Make(0, 0, 10, 10)) {
        m_variable.reference.CopyFrom(variable);
        window.LinkChild(this, nullptr);
    }
    // Counts the call and does nothing more, so no list or variable needs to hold data for these
    // tests.
    void OnDataChanged(bool) override { ++redrawn; }
    // This is where a redraw command can learn which variable the field shows. Returning true says
    // that there is one.
    bool GetDataReference(VariableReference& out) const override {
        out.CopyFrom(m_variable.reference);
        return true;
    }
    int redrawn = 0;

private:
    HeldReference m_variable;
};

TEST_F(WindowCommandsRedraw, TheListFieldsOfTheCurrentListOrOfEveryListAreRedrawn) {
    int32_t item = MakeClass("Lists", 0, false);
    WindowInstance* window = Open(item);
    VariableReference currentList = Variable(GroupLibraryVariables, 2);
    VariableReference otherList = Variable(GroupLibraryVariables, 1);
    auto* list = new ListLikeField(ObjectKindList, *window, currentList);
    auto* other = new ListLikeField(ObjectKindRepeatingRows, *window, otherList);
    auto* combo = new ListLikeField(1030, *window, currentList);
    // Bound to the current list like the first and third fields, but of a kind that shows no list.
    // Its count must stay 0, which shows that the kind matters as well as the variable.
    auto* notList = new ListLikeField(1025, *window, currentList);
    EXPECT_TRUE(IsListLikeField(*list));
    EXPECT_TRUE(IsListLikeField(*other));
    EXPECT_TRUE(IsListLikeField(*combo));
    EXPECT_FALSE(IsListLikeField(*notList));
    RunState().currentList.CopyFrom(currentList);
    // The counters are not reset between runs, so each expectation adds to the one before: 1, 0,
    // 1, 0 for the current list becomes 2, 1, 2, 0 once all lists are redrawn.
    auto counts = [&] {
        return std::vector<int>{list->redrawn, other->redrawn, combo->redrawn, notList->redrawn};
    };
    Run(item, {"Redraw lists"});
    EXPECT_EQ(counts(), (std::vector<int>{1, 0, 1, 0}));
    Run(item, {"Redraw lists (All lists)"});
    EXPECT_EQ(counts(), (std::vector<int>{2, 1, 2, 0}));
    // Drawing the lines again reads no data.
    EditableCommandLine linesOnly(CommandRedrawLists);
    linesOnly.SetOption(2);
    linesOnly.SetOption(3);
    ItemAddress scope;
    scope.SetFromLibraryItem(m_library, item);
    EXPECT_EQ(ExecuteRedrawListsCommand(linesOnly, scope), 0);
    EXPECT_EQ(counts(), (std::vector<int>{2, 1, 2, 0}));
    RunState().currentList.Clear();
}

} // namespace

namespace {

TEST_F(WindowCommandsRedraw, AHashRangeThatWrapsRedrawsFrom61To255And1To60) {
    int32_t item = MakeClass("Hash", 0, false);
    WindowInstance* window = Open(item);
    // A start above the end makes the range wrap. From 61 to 5 it takes in 30 and 15 as well,
    // though both lie past the end of 5, so the end given does not limit it. The group after
    // GroupHashVariables counts with it, while a library variable numbered 15 belongs to neither
    // range.
    const struct {
        int32_t group;
        int16_t field;
        bool wrapped; // redrawn by the range 61 to 5
        bool plain;   // redrawn by the range 10 to 20
    } bound[] = {
        {GroupHashVariables, 70, true, false},     {GroupHashVariables, 255, true, false},
        {GroupHashVariables, 30, true, false},     {GroupHashVariables, 5, true, false},
        {GroupHashVariables, 15, true, true},      {GroupHashVariables + 1, 12, true, true},
        {GroupLibraryVariables, 15, false, false},
    };
    std::vector<ListLikeField*> fields;
    for (const auto& b : bound)
        fields.push_back(new ListLikeField(1025, *window, Variable(b.group, b.field)));
    ItemAddress scope;
    scope.SetFromLibraryItem(m_library, item);
    // Clears the counters first, so the second range is judged without the calls made by the
    // first.
    auto redraw = [&](int16_t from, int16_t to) {
        for (ListLikeField* field : fields)
            field->redrawn = 0;
        EditableCommandLine line(CommandRedrawVariables);
        line.SetFirstReference(scope, Variable(GroupHashVariables, from));
        line.SetSecondReference(scope, Variable(GroupHashVariables, to));
        EXPECT_EQ(ExecuteRedrawVariablesCommand(line, scope), 0);
    };
    // One redraw per field is expected, not merely at least one: a wrapping range handled as two
    // parts must not reach the same field twice.
    redraw(61, 5);
    for (size_t n = 0; n < fields.size(); ++n)
        EXPECT_EQ(fields[n]->redrawn, bound[n].wrapped ? 1 : 0) << n;
    redraw(10, 20);
    for (size_t n = 0; n < fields.size(); ++n)
        EXPECT_EQ(fields[n]->redrawn, bound[n].plain ? 1 : 0) << n;
}

TEST_F(WindowCommandsRun, OpenWindowMinimizedOrMaximizedDoesWhatTheClassAsks) {
    int32_t asking = MakeClass("Asking", 1, false);
    {
        ClassObjectIterator it(m_library, asking, false);
        uint8_t separate[6] = {0, 0, 0, 0, 0, 0};
        // Style bits 15 and 2.
        ClassDefinition::SetStyleFlags(it, static_cast<uint16_t>((0x40 | 0x04) << 8), separate);
        it.Save(true);
    }
    int32_t plain = MakeClass("Plain", 1, false);
    Run(asking, {"Open window minimized Asking"});
    WindowInstance* minimized = FrontWindowObject();
    ASSERT_NE(minimized, nullptr);
    EXPECT_NE(minimized->m_nativeWindow->m_minimised, 0);
    // With the window still open, the next line would bring it to the front and not open a new one
    // maximised.
    CloseEveryWindow();
    Run(asking, {"Open window maximized Asking"});
    // The window maximises on the message it posts itself.
    m_display.Pump();
    ASSERT_NE(FrontWindowObject(), nullptr);
    EXPECT_TRUE(FrontWindowObject()->m_nativeWindow->IsMaximized());
    CloseEveryWindow();
    for (const char* line : {"Open window minimized Plain", "Open window maximized Plain"}) {
        Run(plain, {line});
        // Maximising arrives by a posted message. Without this pump the check below would pass
        // even if such a message were still waiting.
        m_display.Pump();
        ASSERT_NE(FrontWindowObject(), nullptr) << line;
        EXPECT_EQ(FrontWindowObject()->m_nativeWindow->m_minimised, 0) << line;
        EXPECT_FALSE(FrontWindowObject()->m_nativeWindow->IsMaximized()) << line;
        CloseEveryWindow();
    }
}

TEST_F(WindowCommandsRun, GoToCommandTakesABuiltInCommandNumber) {
    EventCodeValueHeld held;
    int32_t item = MakeClass("Orders", 1, false);
    EventCodeValueHeld::Value() = -9;
    // The number is passed on as it stands, with nothing added, unlike the field numbers of the
    // field commands. The two refused lines below must leave it at 11005.
    Run(item, {"Go to command 11005"});
    EXPECT_EQ(EventCodeValueHeld::Value(), 11005);
    EXPECT_EQ(RunForError(item, {"Go to command 5"}), ErrorNoCommandNumber);
    EXPECT_EQ(RunForError(item, {"Go to command Orders"}), ErrorNoCommandNumber);
    EXPECT_EQ(EventCodeValueHeld::Value(), 11005);
}

TEST_F(WindowCommandsRun, TheWindowOptionGoesToTheFrontWindowAndThePaletteSwitchToTheApplication) {
    int32_t item = MakeClass("Orders", 1, false);
    ItemAddress scope;
    scope.SetFromLibraryItem(m_library, item);
    // The line carries both options at once, and the command sends them to different places: one
    // to the front window, the other to the run state.
    EditableCommandLine both(CommandSetWindowOption);
    both.SetOption(1);
    both.SetOption(2);
    // Without a window only the switch is kept.
    EXPECT_EQ(ExecuteSetWindowOptionCommand(both, scope), 0);
    EXPECT_EQ(RunState().paletteSwitch, 1);
    WindowInstance* window = Open(item);
    EXPECT_EQ(ExecuteSetWindowOptionCommand(both, scope), 0);
    // The option is kept twice, in the window's working copy and in its native window, and the
    // command has to change both together.
    EXPECT_TRUE(ClassDefinition::GetFlag16(window->WorkingCopy()));
    EXPECT_EQ(window->m_nativeWindow->m_classOption, 1);
    // A line without options is not a line without effect: it turns both settings off again.
    EditableCommandLine none(CommandSetWindowOption);
    EXPECT_EQ(ExecuteSetWindowOptionCommand(none, scope), 0);
    EXPECT_FALSE(ClassDefinition::GetFlag16(window->WorkingCopy()));
    EXPECT_EQ(window->m_nativeWindow->m_classOption, 0);
    EXPECT_EQ(RunState().paletteSwitch, 0);
    // A new iterator reads the class from the library, where the flag is still off; the command
    // writes to the window's working copy.
    ClassObjectIterator stored(m_library, item, false);
    EXPECT_FALSE(ClassDefinition::GetFlag16(stored));
}

} // namespace

namespace {

TEST_F(WindowCommandsRedraw, TheLinesParametersBecomeMethod0sParameters) {
    LibraryVariables(1);
    int32_t item = MakeClass("Orders", 1, false);
    // Method 0 is stored as one text because it has a parameter list to declare. It keeps its
    // result in V1, a library variable, so the test can read it after the method has ended.
    StoreText(item, 0, "Parameter P (Number 0dp)\r\nEnd of parameters\r\nCalculate V1 as {P+1}");
    // The parameters follow the position suffixes, and both must be read: the window goes to left
    // 10, and P receives 41, so that V1 becomes 42. Run returns after the queue has emptied, so
    // method 0 has finished by the time the value is fetched.
    Run(item, {"Open window Orders/10/20 (41)"});
    ASSERT_EQ(OpenWindows().size(), 1u);
    EXPECT_EQ(Bounds(*OpenWindows()[0]).left, 10);
    FullValueCell value;
    VariableReference shown = Variable(GroupLibraryVariables, 1);
    GetVariableValue(shown, TypeCharacter, SubtypeNotGiven, value, false);
    String255 text;
    value.FormatText(text, false);
    EXPECT_EQ(field_records::Text(text), "42");
}

} // namespace
