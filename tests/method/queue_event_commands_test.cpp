// The commands that queue input, typed as method lines and run against an
// open window: what each appends to the method queue, in order, and the
// queued input taken by the window once the running method has ended.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/memory/counted_string.h"
#include "core/text/key_code.h"
#include "fields/repeating_row_field.h"
#include "method/command_table.h"
#include "method/run/execution_context.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_parser.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "shell/native_windows/window_message_action.h"
#include "tests/fields/row_layout_bytes.h"
#include "tests/support/field_records_fixture.h"
#include "tests/support/window_class_builder.h"
#include "tests/windows/window_run_fixture.h"
#include "windows/class_properties.h"
#include "windows/commands/queue_event_commands.h"
#include "windows/window_fields.h"
#include "windows/window_instance.h"

namespace {

using test_support::WindowClassBuilder;

// The key word of a queued key or focus event: its code with the queued bit.
uint32_t Queued(uint32_t code) {
    return code | KeyQueuedBit;
}
uint32_t Special(uint8_t key, bool shift = false) {
    KeyCode code;
    MakeSpecialKeyCode(code, key, shift, false, false);
    return code.code;
}
uint32_t Character(uint8_t character, bool shift = false, bool control = false) {
    KeyCode code;
    MakeCharacterKeyCode(code, character, shift, false, control);
    return code.code;
}

class QueueEventCommands : public WindowRunTest {
protected:
    void SetUp() override {
        WindowRunTest::SetUp();
        if (HasFatalFailure())
            return;
        CommandGroupList::Load();
        FreeCommandNameTables();
        m_savedPoint = MouseTracking().lastMousePoint;
        RecordMousePoint(Point{12, 34});
    }
    void TearDown() override {
        m_queue.DeleteAll();
        CloseAllWindows();
        m_display.Pump();
        RecordMousePoint(m_savedPoint);
        RunState().Init();
        FreeCommandNameTables();
        CommandGroupList::Release();
        WindowRunTest::TearDown();
    }
    // A window class of count entry fields, opened in front; with entering
    // its fields take the focus.
    WindowInstance* OpenFields(int16_t count, bool entering = true) {
        int32_t item = Create(m_library, "Orders", ClassTypeWindow);
        {
            WindowClassBuilder builder(m_library, item);
            for (int16_t n = 0; n < count; ++n)
                builder.Add(0, 10, static_cast<int16_t>(10 + 30 * n), 120, 20);
            builder.Iterator().Save(true);
        }
        return OpenClass(item, entering);
    }
    WindowInstance* OpenClass(int32_t item, bool entering) {
        ClassObjectIterator it(m_library, item, false);
        ClassDefinition::SetWindowRect(it, Pack(40, 60), Pack(400, 300));
        it.Save(true);
        auto* window = new WindowInstance(m_library, item, true, nullptr);
        window->m_nativeWindow->BringToFront(true);
        // Entry fields take the focus while data is entered.
        if (entering)
            window->ApplyMode(WindowModeEnterData, false, false);
        m_display.Pump();
        m_window = window;
        m_item = item;
        return window;
    }
    static uint32_t Pack(int16_t low, int16_t high) {
        return static_cast<uint16_t>(low) | (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
    }
    // The field of the open window by its order number.
    VisualObject* Field(int16_t number) {
        WindowInstance* window = nullptr;
        VisualObject* field = nullptr;
        String255 text(std::to_string(number).c_str());
        EXPECT_TRUE(FindFieldByNameOrNumber(text, false, window, field, false)) << number;
        return field;
    }
    // The line typed, run by its handler in the window's class: what the
    // method queue holds afterwards, one text an item.
    std::vector<std::string> Queue(const std::string& text) {
        ItemAddress scope;
        scope.SetFromLibraryItem(m_library, m_item);
        EditableCommandLine line;
        String255 error;
        EXPECT_EQ(ParseMethodLine(nullptr, scope, reinterpret_cast<const uint8_t*>(text.data()),
                                  static_cast<int32_t>(text.size()), line, error),
                  0)
            << text;
        EXPECT_EQ(error.Length(), 0) << text << ": " << field_records::Text(error);
        m_queue.DeleteAll();
        EXPECT_EQ(CommandTable::Instance().HandlerOf(line.Command())(line, scope), 0) << text;
        return Items();
    }
    std::vector<std::string> Items() {
        std::vector<std::string> items;
        for (PendingAction* action = m_queue.Front(); action != nullptr; action = action->Next())
            items.push_back(Describe(*action));
        return items;
    }
    // wait N; key K (hex); event T/S value V key K at F (the target's
    // order number, - for none); command C.
    std::string Describe(PendingAction& action) {
        std::ostringstream out;
        out << std::hex;
        switch (action.Kind()) {
        case PendingActionWait:
            out << "wait " << static_cast<WaitAction&>(action).SubKind();
            break;
        case PendingActionWindowMessage: {
            auto& message = static_cast<WindowMessageAction&>(action);
            out << "message " << message.Code() << (message.Target() == nullptr ? "" : " window") << " key "
                << message.KeyCodeValue();
            break;
        }
        case PendingActionEvent: {
            auto& event = static_cast<EventObject&>(action);
            out << std::dec << "event " << event.Type() << "/" << event.SubType() << " value "
                << event.Value() << std::hex << " key " << event.Value2() << " at ";
            if (event.Target() == nullptr) {
                out << "-";
            } else {
                EXPECT_EQ(event.TargetSerial(), event.Target()->Serial());
                int16_t number = m_window->OrderNumberOfField(*event.Target());
                out << std::dec << (number != 0 ? std::to_string(number) : "rows");
            }
            break;
        }
        case PendingActionCommand:
            out << std::dec << "command " << static_cast<CommandAction&>(action).Command();
            break;
        default:
            out << std::dec << "kind " << action.Kind();
        }
        return out.str();
    }
    static std::string Text(VisualObject& field) {
        String255 text;
        field.GetText(text);
        return field_records::Text(text);
    }
    static std::string Hex(uint32_t value) {
        std::ostringstream out;
        out << std::hex << value;
        return out.str();
    }
    // The focus event of the plain form at the test's mouse point, and the
    // wait after it.
    static std::vector<std::string> Focus(const std::string& at) {
        return {"event 16/30 value " + std::to_string(static_cast<int32_t>(Point{12, 34}.Packed())) +
                    " key " + Hex(Queued(KeySpecialBit)) + " at " + at,
                "wait 5"};
    }
    static std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }
    static std::string Key(uint32_t code) { return "message 4 key " + Hex(Queued(code)); }
    static std::string Event(int32_t type, int32_t value, uint32_t key, const std::string& at) {
        return "event " + std::to_string(type) + "/0 value " + std::to_string(value) + " key " + Hex(key) +
               " at " + at;
    }

    WindowInstance* m_window = nullptr;
    int32_t m_item = 0;
    Point m_savedPoint{0, 0};
};

TEST_F(QueueEventCommands, EachCommandQueuesAWaitThenItsInputBehindWhatWaits) {
    OpenFields(3);
    const std::vector<std::string> wait = {"wait 5"};
    struct Case {
        std::string line;
        std::vector<std::string> items;
    } cases[] = {
        {"Queue cancel", Join({wait, {Key(Special(KeyEscape))}})},
        {"Queue OK", Join({wait, {Key(Special(KeyEnter))}})},
        {"Queue tab", Join({wait, {Key(Special(KeyTab)), "wait 5"}})},
        {"Queue tab (Shift)", Join({wait, {Key(Special(KeyTab, true)), "wait 5"}})},
        {"Queue quit", Join({wait, {"command 9"}})},
        // A field number as text.
        {"Queue focus {3}", Join({wait, Focus("3")})},
        {"Queue focus {9}", wait},
        // One element: the focus events, the click (and for 402 the double
        // click), no presses.
        {"Queue click {2}", Join({wait, Focus("2"), {Event(48, 0, Character(0), "2")}})},
        {"Queue double click {2}",
         Join({wait, Focus("2"), {Event(48, 0, Character(0), "2"), Event(49, 0, Character(0), "2")}})},
        {"Queue double click {2(7)}", Join({wait,
                                            Focus("2"),
                                            {Event(47, 7, Character(1), "2"), Event(48, 0, Character(0), "2"),
                                             Event(49, 0, Character(0), "2")}})},
        {"Queue double click (Shift,Control) {1(7;-8)}",
         Join({wait,
               Focus("1"),
               {Event(47, 7, Character(1, true, true), "1"), Event(47, -8, Character(2, true), "1"),
                Event(48, 0, Character(0, true, true), "1"), Event(49, 0, Character(0, true, true), "1")}})},
        // A field that no window has: the events go without a target.
        {"Queue click {NOSUCH(5)}",
         Join({wait, {Event(47, 5, Character(1), "-"), Event(48, 0, Character(0), "-")}})},
        // Two bytes a key; after a Tab the run ends.
        {"Queue keys {a Shift-B Tab Alt-F5}",
         Join({wait,
               {Key(Character('a')), Key(Character('B', true)), Key(Special(KeyTab)), "wait 5",
                Key(Special(5) | KeyAltBit)}})},
        {"Queue keys", wait},
        // A first number outside the choices: no key.
        {"Queue scroll {2}", Join({wait, Focus("2"), {Event(50, 1, 0, "2")}})},
        {"Queue scroll (Up) {2}", Join({wait, Focus("2"), {Event(50, 1, Special(KeyUp), "2")}})},
        {"Queue scroll (Page,Up) {2(3)}", Join({wait, Focus("2"), {Event(50, 3, Special(KeyPageUp), "2")}})},
        {"Queue scroll (Down) {2}", Join({wait, Focus("2"), {Event(50, 1, Special(KeyDown), "2")}})},
        {"Queue scroll (Page,Down) {2}", Join({wait, Focus("2"), {Event(50, 1, Special(KeyPageDown), "2")}})},
        {"Queue scroll (Left) {2}", Join({wait, Focus("2"), {Event(50, 1, Special(KeyLeft), "2")}})},
        {"Queue scroll (Page,Left) {2}", Join({wait, Focus("2"), {Event(50, 1, Special(23), "2")}})},
        {"Queue scroll (Right) {2}", Join({wait, Focus("2"), {Event(50, 1, Special(KeyRight), "2")}})},
        {"Queue scroll (Page,Right) {2}", Join({wait, Focus("2"), {Event(50, 1, Special(24), "2")}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Queue(c.line), c.items) << c.line;
}

TEST_F(QueueEventCommands, QueuedItemsGoBeforeTheSavedStateRestorersAtTheEnd) {
    OpenFields(1);
    m_queue.DeleteAll();
    ItemAddress scope;
    scope.SetFromLibraryItem(m_library, m_item);
    m_queue.Append(std::make_unique<WaitAction>(WaitReady));
    m_queue.Append(std::make_unique<BareAction>(PendingActionSavedState));
    EditableCommandLine line(CommandQueueQuit);
    EXPECT_EQ(ExecuteQueueEventCommands(line, scope), 0);
    EXPECT_EQ(Items(), (std::vector<std::string>{"wait 0", "wait 5", "command 9", "kind 11"}));
}

TEST_F(QueueEventCommands, AFieldThatCannotTakeTheFocusGetsNoFocusEventsAndIsNoTarget) {
    OpenFields(2, false);
    EXPECT_EQ(Queue("Queue focus {2}"), (std::vector<std::string>{"wait 5"}));
    EXPECT_EQ(Queue("Queue click {2(4)}"),
              (std::vector<std::string>{"wait 5", Event(47, 4, Character(1), "-"),
                                        Event(48, 0, Character(0), "-")}));
}

// A focus event is the program's own click at the last mouse point: the
// mouse tracking remembers its field with the point.
TEST_F(QueueEventCommands, AFocusEventIsTheProgramsClickForItsFieldAtTheLastMousePoint) {
    OpenFields(3);
    Queue("Queue click {2}");
    EXPECT_EQ(PendingClickObjectAt(Point{12, 34}), Field(2));
    EXPECT_EQ(PendingClickObjectAt(Point{13, 34}), nullptr);
}

TEST_F(QueueEventCommands, AFieldInARepeatingRowFieldHasTheRowsFocusedFirstAndItsOwnEventInTheCellForm) {
    OpenFields(2);
    VisualObject* field = Field(2);
    ASSERT_NE(field, nullptr);
    VisualObject rows(ObjectKindRepeatingRows);
    VisualObject* parent = field->m_parent;
    field->m_parent = &rows;
    std::vector<std::string> items = Queue("Queue click {2}");
    field->m_parent = parent;
    std::string at = std::to_string(static_cast<int32_t>(Point{12, 34}.Packed()));
    std::string key = Hex(Queued(KeySpecialBit));
    EXPECT_EQ(items,
              (std::vector<std::string>{"wait 5", "event 16/30 value " + at + " key " + key + " at rows",
                                        "wait 5", "event 72/88 value " + at + " key " + key + " at 2",
                                        "wait 5", Event(48, 0, Character(0), "2")}));
}

// The same with a repeating-row field of a window class, made by the field
// factory with the entry field of its row band as its child: a click on the
// child focuses the rows first, then the child in the cell form. Focus on
// the rows themselves is in the plain form, and with the cell flag the
// rows' focus event is followed by their cell form.
TEST_F(QueueEventCommands, AFieldInTheRowBandOfARepeatingRowFieldOfTheClassHasTheRowsFocusedFirst) {
    std::string at = std::to_string(static_cast<int32_t>(Point{12, 34}.Packed()));
    std::string key = Hex(Queued(KeySpecialBit));
    auto focus = [&](const char* type, const char* field) {
        return std::string("event ") + type + " value " + at + " key " + key + " at " + field;
    };
    for (bool cells : {false, true}) {
        SCOPED_TRACE(cells ? "entered by cells" : "plain");
        int32_t item = Create(m_library, cells ? "CellRows" : "Rows", ClassTypeWindow);
        {
            WindowClassBuilder builder(m_library, item);
            int16_t rows = builder.Add(12, 10, 10, 300, 200);
            builder.Column(ObjectColumnFlags, cells ? RowFlagCellEntry : 0);
            row_layout_bytes::Layout layout;
            layout.ends[0] = 20;
            layout.ends[1] = 40;
            layout.ends[2] = 62;
            std::vector<uint8_t> bytes = row_layout_bytes::LayoutBytes(layout);
            builder.Text(1, std::string(bytes.begin(), bytes.end()));
            builder.Add(0, 5, 44, 60, 16);
            builder.Column(ObjectColumnContainer, rows);
            builder.Iterator().Save(true);
        }
        OpenClass(item, true);
        VisualObject* cell = m_window->FindFieldByNumber(2);
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->m_parent, nullptr);
        EXPECT_EQ(cell->m_parent->m_kindCode, ObjectKindRepeatingRows);
        EXPECT_EQ(m_window->OrderNumberOfField(*cell->m_parent), 1);
        EXPECT_EQ(
            Queue("Queue click {2(3)}"),
            (std::vector<std::string>{"wait 5", focus("16/30", "1"), "wait 5", focus("72/88", "2"), "wait 5",
                                      Event(47, 3, Character(1), "2"), Event(48, 0, Character(0), "2")}));
        std::vector<std::string> rowsFocus{"wait 5", focus("16/30", "1"), "wait 5"};
        if (cells)
            rowsFocus.insert(rowsFocus.end(), {focus("72/88", "1"), "wait 5"});
        EXPECT_EQ(Queue("Queue focus {1}"), rowsFocus);
        m_queue.DeleteAll();
        CloseAllWindows();
        m_display.Pump();
    }
}

// Queued input waits until the method that queued it has ended: its keys
// then go to the field the queued focus event made current, and those after
// a Tab to the next field.
TEST_F(QueueEventCommands, TheInputIsTakenAfterTheMethodEndsByTheFieldItFocused) {
    WindowInstance* window = OpenFields(2);
    int16_t error = 0;
    ClassMethodTable table(m_library, m_item, error);
    ASSERT_EQ(error, 0);
    MethodCode code;
    ItemAddress scope;
    scope.SetFromLibraryItem(m_library, m_item);
    int16_t n = 0;
    for (std::string text : {"Queue focus {1}", "Queue keys {x y Tab z}"}) {
        EditableCommandLine line;
        String255 message;
        ASSERT_EQ(ParseMethodLine(&table, scope, reinterpret_cast<const uint8_t*>(text.data()),
                                  static_cast<int32_t>(text.size()), line, message),
                  0);
        code.ReplaceLine(++n, line);
    }
    code.SetMethodNumber(9);
    ASSERT_EQ(table.StoreMethod(code), 0);
    table.Save(true);
    // The main loop's turn: a due action first, else the method queue.
    ActionQueue actions;
    SetQueueEntry(QueueEntryMain, &actions);
    auto turn = [&] {
        if (actions.HasReadyItem())
            actions.RunReady();
        else
            m_queue.RunReady();
        m_display.Pump();
    };
    m_queue.ActionQueue::PushFront(std::make_unique<ExecutionContext>(m_library, m_item, 9));
    // The first run ends at the wait the first command queued, with the
    // method done and nothing typed yet.
    turn();
    ASSERT_NE(m_queue.Front(), nullptr);
    EXPECT_EQ(m_queue.Front()->Kind(), PendingActionEvent);
    EXPECT_EQ(Text(*Field(1)), "");
    for (int turns = 0; turns < 40 && (!m_queue.IsEmpty() || !actions.IsEmpty()); ++turns)
        turn();
    SetQueueEntry(QueueEntryMain, nullptr);
    EXPECT_TRUE(actions.IsEmpty());
    EXPECT_TRUE(m_queue.IsEmpty());
    EXPECT_EQ(Text(*Field(1)), "xy");
    EXPECT_EQ(Text(*Field(2)), "z");
    EXPECT_EQ(window->m_nativeWindow->m_currentField, Field(2));
}

// Keys given as a text of odd length (a text a calculation made): the last
// character is no key.
TEST_F(QueueEventCommands, AnOddLastCharacterOfTheKeysIsDropped) {
    OpenFields(1);
    ItemAddress scope;
    scope.SetFromLibraryItem(m_library, m_item);
    const uint8_t keys[] = {'a', 0, KeyTab, 8, 'b'};
    EditableCommandLine line(CommandQueueKeys);
    line.SetParameter(0, 16, keys, static_cast<int32_t>(sizeof keys));
    m_queue.DeleteAll();
    EXPECT_EQ(ExecuteQueueEventCommands(line, scope), 0);
    EXPECT_EQ(Items(),
              (std::vector<std::string>{"wait 5", Key(Character('a')), Key(Special(KeyTab)), "wait 5"}));
}

} // namespace
