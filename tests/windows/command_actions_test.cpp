// Built-in commands: what running a command action carries out (an event
// command as its event, the end of the program held back by a query window,
// a record command that opens the data file first, the end of the event
// cycle behind what was queued before it, the refusal of a command without
// a handler) and the greyed, hidden and checked states of the commands.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/action_services.h"
#include "core/host/command_host.h"
#include "core/host/command_state.h"
#include "core/host/debugger_services.h"
#include "core/host/program_menus.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/scoped_value.h"
#include "library/manage/open_libraries.h"
#include "platform/gui/message_beep.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_services.h"
#include "windows/command_actions.h"
#include "windows/container_object.h"

namespace {

// A field that notes the event types it is handed.
class NotingField : public VisualObject {
public:
    NotingField() : VisualObject(0) {}
    void HandleEvent(PendingAction& action, ActionResult&) override {
        if (action.Kind() == PendingActionEvent)
            seen.push_back(static_cast<EventObject&>(action).Type());
    }
    std::vector<int32_t> seen;
};

// Puts a service's installation back when the scope ends.
template <typename Slot> class SavedService {
public:
    explicit SavedService(Slot& slot) : m_slot(slot), m_saved(slot.Installation()) {}
    ~SavedService() { m_slot = m_saved; }
    SavedService(const SavedService&) = delete;
    SavedService& operator=(const SavedService&) = delete;

private:
    Slot& m_slot;
    typename Slot::Function m_saved;
};

// The commands run with their own main and method queues and a record of
// what the handlers above the windows were asked.
class CommandActions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(LibraryState().Current(), nullptr);
        SetQueueEntry(QueueEntryMain, &m_main);
        SetQueueEntry(QueueEntryMethods, &m_methods);
        Asked().clear();
        CommandHost().shutDown = [] { Asked().push_back(CommandShutDown); };
        CommandHost().endEventCycle = [] { Asked().push_back(CommandEndEventCycle); };
    }
    void TearDown() override {
        SetCloseQueryHandler(nullptr);
        m_main.DeleteAll();
        m_methods.DeleteAll();
        SetQueueEntry(QueueEntryMain, nullptr);
        SetQueueEntry(QueueEntryMethods, nullptr);
    }
    static std::vector<int32_t>& Asked() {
        static std::vector<int32_t> asked;
        return asked;
    }
    static void Run(int32_t command, int32_t value = 0, int32_t value2 = 0) {
        CommandAction action(command, value, value2);
        action.Run();
    }
    // The commands of a queue's command actions, head first.
    static std::vector<int32_t> Commands(const ActionQueue& queue) {
        std::vector<int32_t> commands;
        for (PendingAction* item = queue.Front(); item != nullptr; item = item->Next())
            commands.push_back(item->Kind() == PendingActionCommand
                                   ? static_cast<CommandAction*>(item)->Command()
                                   : -item->Kind());
        return commands;
    }

    ActionQueue m_main;
    ActionQueue m_methods;
    SavedService<decltype(CommandHostTable::shutDown)> m_shutDown{CommandHost().shutDown};
    SavedService<decltype(CommandHostTable::endEventCycle)> m_endCycle{CommandHost().endEventCycle};
};

TEST_F(CommandActions, AnEventCommandReachesTheCurrentFieldAsItsEventType) {
    auto* window = new ContainerObject(1);
    auto* field = new NotingField();
    field->m_fieldId = 5;
    window->LinkChild(field, nullptr);
    SetCurrentField(field);
    for (int32_t command = 1; command <= 6; ++command)
        Run(command);
    // Command 3 is exactly the run of an event of type 10.
    EventObject event(10);
    event.Run();
    std::vector<int32_t> seen = field->seen;
    SetCurrentField(nullptr);
    delete window;
    EXPECT_EQ(seen, (std::vector<int32_t>{14, 9, 10, 11, 12, 13, 10}));
}

TEST_F(CommandActions, TheEndOfTheProgramWaitsForEveryQueryWindowToClose) {
    SetCloseQueryHandler([](VisualObject*, bool) -> int16_t { return 1; });
    Run(CommandShutDown);
    EXPECT_TRUE(Asked().empty());
    SetCloseQueryHandler([](VisualObject*, bool) -> int16_t { return 0; });
    Run(CommandShutDown);
    EXPECT_EQ(Asked(), (std::vector<int32_t>{CommandShutDown}));
}

TEST_F(CommandActions, ARecordCommandWithoutADataFileOpensTheDataFileFirstAndThenRunsAgain) {
    SavedService<decltype(ActionServiceTable::dataFileOpen)> saved(ActionServices().dataFileOpen);
    ActionServices().dataFileOpen = [] { return false; };
    Run(5002);
    EXPECT_EQ(Commands(m_main), (std::vector<int32_t>{CommandOpenLibraryDataFile, 5002}));
    EXPECT_TRUE(m_methods.IsEmpty());

    // With a data file open the first step goes at the head of the method
    // queue.
    m_main.DeleteAll();
    ActionServices().dataFileOpen = [] { return true; };
    Run(5003);
    EXPECT_TRUE(m_main.IsEmpty());
    ASSERT_EQ(m_methods.Count(), 1u);
    auto* step = static_cast<RecordCommandAction*>(m_methods.Front());
    ASSERT_EQ(step->Kind(), PendingActionRecordCommand);
    EXPECT_EQ(step->Command(), 5003);
    EXPECT_EQ(step->Step(), 0);
}

TEST_F(CommandActions, TheEndOfTheEventCycleRunsBehindWhatWasQueuedBeforeIt) {
    // Two events are queued in front of the command 8000.
    m_methods.Append(std::make_unique<BareAction>(PendingActionEvent));
    m_methods.Append(std::make_unique<BareAction>(PendingActionEvent));
    m_methods.Append(std::make_unique<CommandAction>(CommandEndEventCycle));
    while (m_methods.RunReady())
        ;
    // The events ran first; the cycle ended once, and the marker pushed for
    // it was removed because nothing came in front of it.
    EXPECT_EQ(Asked(), (std::vector<int32_t>{CommandEndEventCycle}));
    EXPECT_TRUE(m_methods.IsEmpty());

    // When the cycle end queues work, the marker stays behind it and ends
    // the cycle again after that work.
    Asked().clear();
    CommandHost().endEventCycle = [] {
        Asked().push_back(CommandEndEventCycle);
        if (Asked().size() == 1)
            QueueEntry(QueueEntryMethods)->PushFront(std::make_unique<BareAction>(PendingActionEvent));
    };
    m_methods.Append(std::make_unique<CommandAction>(CommandEndEventCycle));
    ASSERT_TRUE(m_methods.RunReady());
    EXPECT_EQ(Commands(m_methods), (std::vector<int32_t>{-PendingActionEvent, CommandEndEventCycle}));
    while (m_methods.RunReady())
        ;
    EXPECT_EQ(Asked(), (std::vector<int32_t>{CommandEndEventCycle, CommandEndEventCycle}));
    EXPECT_TRUE(m_methods.IsEmpty());
}

TEST_F(CommandActions, ACommandWithoutAHandlerIsRefusedWithABeep) {
    // 5900 is a design command, not part of the program yet.
    for (int32_t command : {5900, 7000, 9100, 12345}) {
        SCOPED_TRACE(command);
        uint32_t beeps = platform::MessageBeepCount();
        Run(command);
        EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
    }
    // The commands that do nothing are quiet, and so is 11, the About
    // window's splash (shown only where the main window is).
    for (int32_t command : {80, 130, 133, 11}) {
        SCOPED_TRACE(command);
        uint32_t beeps = platform::MessageBeepCount();
        Run(command);
        EXPECT_EQ(platform::MessageBeepCount(), beeps);
    }
}

TEST_F(CommandActions, TheOptionCommandTogglesItsCheckMark) {
    bool greyed = false, hidden = false, checked = false;
    GetCommandState(CommandToggleOption, greyed, hidden, checked);
    bool before = checked;
    Run(CommandToggleOption);
    GetCommandState(CommandToggleOption, greyed, hidden, checked);
    EXPECT_EQ(checked, !before);
    Run(CommandToggleOption);
    GetCommandState(CommandToggleOption, greyed, hidden, checked);
    EXPECT_EQ(checked, before);
}

// Command 40 switches the debugger, and the debugger's menu 104 shows while
// it is wanted: the menu on the bar with the debugger off (as the standard
// menus start) stays on when the line turns the debugger on.
TEST_F(CommandActions, TheDebuggerLineSwitchesTheDebuggerAndItsMenuFollows) {
    SavedService<decltype(DebuggerServiceTable::debugWanted)> saved{DebuggerServices().debugWanted};
    SavedService<decltype(DebuggerServiceTable::wanted)> savedWanted{DebuggerServices().wanted};
    static std::vector<bool> told;
    static bool wanted;
    told.clear();
    wanted = false;
    DebuggerServices().debugWanted = [](bool on) {
        told.push_back(on);
        wanted = on;
    };
    DebuggerServices().wanted = [] { return wanted; };
    const bool wasOnBar = IsMenuOnBar(104);
    // The menu off the bar, then on it, each with the debugger off and
    // then chosen three times.
    for (bool startOnBar : {false, true}) {
        MenuRef menu;
        if (startOnBar && menu.OpenBuiltIn(104))
            menu.PlaceOnMenuBar(104);
        else if (!startOnBar && menu.Find(104))
            menu.PlaceOnMenuBar(0);
        menu.Release();
        told.clear();
        wanted = false;
        ASSERT_EQ(IsMenuOnBar(104), startOnBar);
        for (bool expected : {true, false, true}) {
            Run(CommandDebuggerMenu);
            EXPECT_EQ(wanted, expected) << startOnBar;
            EXPECT_EQ(IsMenuOnBar(104), expected) << startOnBar;
        }
        EXPECT_EQ(told, (std::vector<bool>{true, false, true})) << startOnBar;
    }
    // The other menu commands want nothing of the debugger.
    told.clear();
    Run(45);
    Run(45);
    EXPECT_TRUE(told.empty());
    // The menu bar as the test found it, for the tests after it.
    MenuRef menu;
    if (wasOnBar && menu.OpenBuiltIn(104))
        menu.PlaceOnMenuBar(104);
    else if (!wasOnBar && menu.Find(104))
        menu.PlaceOnMenuBar(0);
    menu.Release();
}

TEST(CommandStates, WithoutALibraryTheRowsGreyHideAndCheckAsTheirRulesSay) {
    ASSERT_EQ(LibraryState().Current(), nullptr);
    SavedService<decltype(DebuggerServiceTable::active)> debugger(DebuggerServices().active);
    DebuggerServices().active = [] { return false; };
    SavedService<decltype(CommandHostTable::outputDestination)> destination(CommandHost().outputDestination);
    CommandHost().outputDestination = [] { return int32_t{1}; };
    ScopedValue<bool> threeD(GraphicsSettings().threeDLook, true);
    struct Case {
        int32_t command;
        bool greyed;
        bool hidden;
        bool checked;
    };
    const Case cases[] = {
        {42, true, false, false},    {60, true, false, false},     {40, true, false, false},
        {41, true, false, false},    {5002, true, false, false},   {7003, true, false, false},
        {114, true, false, false},   {45, true, false, false},     {1300, true, true, false},
        {23900, true, true, false},  {43, true, false, false},     {53, false, false, false},
        {70, true, false, false},    {660, true, true, false},     {4001, true, true, false},
        {4004, true, true, false},   {4007, true, false, false},   {108, false, true, false},
        {1905, false, true, false},  {1912, false, false, false},  {1942, true, false, false},
        {3950, false, false, false}, {7105, true, false, false},   {28001, false, false, false},
        {28002, false, false, true}, {28003, false, false, false}, {28009, true, false, false},
        {29062, true, false, false}, {20, false, false, false},    {52, false, false, false},
        {5900, false, false, false}, {9999, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        bool greyed = true, hidden = true, checked = true;
        GetCommandState(c.command, greyed, hidden, checked);
        EXPECT_EQ(greyed, c.greyed);
        EXPECT_EQ(hidden, c.hidden);
        EXPECT_EQ(checked, c.checked);
    }
    // Without the 3-D look context help is greyed and hidden; the debugger,
    // while active, answers for its commands.
    {
        ScopedValue<bool> classic(GraphicsSettings().threeDLook, false);
        bool greyed = false, hidden = false, checked = false;
        GetCommandState(CommandContextHelp, greyed, hidden, checked);
        EXPECT_TRUE(greyed && hidden);
    }
    DebuggerServices().active = [] { return true; };
    SavedService<decltype(CommandHostTable::debuggerCommandState)> states(CommandHost().debuggerCommandState);
    CommandHost().debuggerCommandState = [](int32_t command, bool& greyed, bool& hidden, bool& checked) {
        greyed = command == 1905;
        hidden = false;
        checked = command == 108;
    };
    bool greyed = false, hidden = false, checked = false;
    GetCommandState(1905, greyed, hidden, checked);
    EXPECT_TRUE(greyed && !hidden && !checked);
    GetCommandState(108, greyed, hidden, checked);
    EXPECT_TRUE(!greyed && !hidden && checked);
}

TEST(CommandStates, TheStateOfACommandIsAskedThroughTheHostAsThreeAvailabilities) {
    // Hidden wins over greyed; a greyed command is disabled.
    EXPECT_EQ(GetCommandState(20), CommandState::Enabled);
    EXPECT_EQ(GetCommandState(42), CommandState::Disabled);
    EXPECT_EQ(GetCommandState(1300), CommandState::Hidden);
}

} // namespace

namespace {

// A record command's steps against a method language that notes the method
// commands it is asked to run.
class RecordCommandSteps : public ::testing::Test {
protected:
    void SetUp() override {
        SetQueueEntry(QueueEntryMethods, &m_methods);
        Ran().clear();
        Shown().clear();
        m_host.push_back(std::make_unique<Saved<decltype(CommandHostTable::hasCurrentRecordReference)>>(
            CommandHost().hasCurrentRecordReference));
        m_host.push_back(std::make_unique<Saved<decltype(CommandHostTable::runMethodCommand)>>(
            CommandHost().runMethodCommand));
        m_host.push_back(
            std::make_unique<Saved<decltype(CommandHostTable::methodFlag)>>(CommandHost().methodFlag));
        m_host.push_back(
            std::make_unique<Saved<decltype(UserDialogTable::messageBox)>>(UserDialogs().messageBox));
        CommandHost().hasCurrentRecordReference = [] { return true; };
        CommandHost().methodFlag = [] { return Flag(); };
        CommandHost().runMethodCommand = [](int16_t command, uint32_t options) -> int16_t {
            Ran().push_back({command, options});
            return Result();
        };
        UserDialogs().messageBox = [](bool, bool, int16_t, bool, int32_t number, const CountedString*) {
            Shown().push_back(number);
            return false;
        };
        Flag() = true;
        Result() = 0;
    }
    void TearDown() override {
        m_methods.DeleteAll();
        SetQueueEntry(QueueEntryMethods, nullptr);
        m_host.clear();
    }
    struct Asked {
        int16_t command;
        uint32_t options;
        bool operator==(const Asked&) const = default;
    };
    static std::vector<Asked>& Ran() {
        static std::vector<Asked> ran;
        return ran;
    }
    static std::vector<int32_t>& Shown() {
        static std::vector<int32_t> shown;
        return shown;
    }
    static bool& Flag() {
        static bool flag = true;
        return flag;
    }
    static int16_t& Result() {
        static int16_t result = 0;
        return result;
    }
    struct AnySaved {
        virtual ~AnySaved() = default;
    };
    template <typename Slot> struct Saved : AnySaved {
        explicit Saved(Slot& slot) : saved(slot) {}
        SavedService<Slot> saved;
    };

    ActionQueue m_methods;
    std::vector<std::unique_ptr<AnySaved>> m_host;
};

TEST_F(RecordCommandSteps, EachStepRunsItsMethodCommandWithTheNextStepQueuedInFront) {
    m_methods.PushFront(std::make_unique<RecordCommandAction>(5003, 0, 0));
    ASSERT_TRUE(m_methods.RunReady());
    EXPECT_EQ(Ran(), (std::vector<Asked>{{66, 0}}));
    ASSERT_EQ(m_methods.Count(), 1u);
    auto* next = static_cast<RecordCommandAction*>(m_methods.Front());
    EXPECT_EQ(next->Command(), 5003);
    EXPECT_EQ(next->Step(), 1);

    // Step 1 runs 220 with the command's option bit; a false method flag
    // makes it a beep and no option.
    Flag() = false;
    uint32_t beeps = platform::MessageBeepCount();
    ASSERT_TRUE(m_methods.RunReady());
    EXPECT_EQ(Ran().back(), (Asked{220, 0}));
    EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
    // Step 2 has nothing to run: the command ends.
    ASSERT_TRUE(m_methods.RunReady());
    EXPECT_EQ(Ran().size(), 2u);
    EXPECT_TRUE(m_methods.IsEmpty());

    Ran().clear();
    Flag() = true;
    m_methods.PushFront(std::make_unique<RecordCommandAction>(5009, 1, 0));
    ASSERT_TRUE(m_methods.RunReady());
    EXPECT_EQ(Ran(), (std::vector<Asked>{{220, 1u << 7}}));
}

TEST_F(RecordCommandSteps, AFailedStepDropsTheNextAndShowsItsMessage) {
    Result() = 1279;
    m_methods.PushFront(std::make_unique<RecordCommandAction>(5002, 0, 0));
    ASSERT_TRUE(m_methods.RunReady());
    EXPECT_EQ(Ran(), (std::vector<Asked>{{65, 0}}));
    EXPECT_TRUE(m_methods.IsEmpty());
    EXPECT_EQ(Shown(), (std::vector<int32_t>{1279}));

    // Without a current record nothing runs: message 8203.
    Shown().clear();
    CommandHost().hasCurrentRecordReference = [] { return false; };
    m_methods.PushFront(std::make_unique<RecordCommandAction>(5002, 0, 0));
    ASSERT_TRUE(m_methods.RunReady());
    EXPECT_EQ(Ran().size(), 1u);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{MessageNoCurrentRecord}));
}

} // namespace
