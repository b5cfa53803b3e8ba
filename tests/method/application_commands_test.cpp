// The application and menu commands run as method lines: the hook, the
// switches and their reversal records, the menu classes on the menu bar and
// the availability test.
#include <gtest/gtest.h>

#include "tests/support/command_state_source.h"
#include "library/manage/open_libraries.h"
#include "method/run/application_commands.h"
#include "method/run/installed_menus.h"
#include "shell/app/startup_services.h"
#include "tests/method/method_lines_fixture.h"

using namespace method_lines_test;

namespace {

// Runs application and menu commands as short method listings and checks what they leave in the
// run state, the test library's hook record and the menu bar. The lines are stored as method 1 and
// run; the queue still holds the method's context afterwards, and emptying the queue ends it.
// Changes made inside a reversal block are taken back at that moment, so those tests look at the
// state both before and after. The fixture clears the menus before and after a test because they
// live in shared state.
constexpr uint16_t RegisterHook = 72, RemoveMenu = 181, RemoveAllMenus = 183, TestAvailable = 253;
constexpr uint16_t StopOnBreakOff = 294;

class ApplicationCommand : public MethodLinesTest {
protected:
    void SetUp() override {
        MethodLinesTest::SetUp();
        if (HasFatalFailure())
            return;
        RemoveStandardMenus();
        RemoveMenuClassInstances();
        // The lines name a menu class by its text, so the item number is built into the name:
        // 'Menu302' reaches class item 302.
        for (int32_t item : {301, 302, 303, 304})
            MethodTestLibrary()->DefineClass(item, ("Menu" + std::to_string(item)).c_str(), ClassTypeMenu);
        // Remembers whether the library was already in the open list, so that TearDown unlinks it
        // only if this fixture appended it.
        m_wasOpen = OpenLibraries::Contains(TestLibrary());
        if (!m_wasOpen)
            AppendOpenLibrary(TestLibrary());
    }
    void TearDown() override {
        if (!m_wasOpen)
            UnlinkOpenLibrary(TestLibrary());
        RemoveStandardMenus();
        RemoveMenuClassInstances();
        MethodLinesTest::TearDown();
    }
    // Runs the lines as method 1 and ends its context.
    int16_t RunAndEnd(const std::vector<Line>& lines) {
        Store(1, lines);
        int16_t answer = RunAlone(1);
        // The answer is taken first, because emptying the queue ends the context and with it any
        // open reversal block. A test that must see the state before that calls RunAlone itself.
        m_queue.DeleteAll();
        return answer;
    }
    // Keeps the order of the installed list, so a comparison also fails when the right menus come
    // back in the wrong places.
    std::vector<int32_t> Installed() {
        std::vector<int32_t> items;
        for (int16_t k = 0; k < RunState().installedMenuCount; ++k)
            items.push_back(RunState().installedMenus[k].classItem);
        return items;
    }
    bool m_wasOpen = false;
};

TEST_F(ApplicationCommand, LibraryOptionOfTheRunningApplication) {
    RunState().currentApplication = TestLibrary();
    ASSERT_EQ(RunAndEnd({{39, "", Calculation, "", {1}}}), CommandMethodEnds);
    EXPECT_EQ(*OpenLibraries::CachedSetting7(TestLibrary()), 1);
    ASSERT_EQ(RunAndEnd({{39}}), CommandMethodEnds);
    EXPECT_EQ(*OpenLibraries::CachedSetting7(TestLibrary()), 0);
    // Without a running application nothing is changed.
    RunState().currentApplication = nullptr;
    // The setting is 0 here and the line asks for 1, so a change made without an application would
    // show.
    ASSERT_EQ(RunAndEnd({{39, "", Calculation, "", {1}}}), CommandMethodEnds);
    EXPECT_EQ(*OpenLibraries::CachedSetting7(TestLibrary()), 0);
}

TEST_F(ApplicationCommand, HookAndSwitchesInsideAReversalBlockAreRestored) {
    LibraryHookMethod& hook = TestLibrary()->m_hookMethod;
    LibraryHookMethod saved = hook;
    // The starting values differ from what the command leaves in item, method and both flags: {0,
    // 1} becomes {1, 0}. A field that is not set, or not put back, is therefore noticed.
    hook = LibraryHookMethod{TestLibrary(), 302, 3, {0, 1}};
    RunState().stopOnBreak = 1;
    Store(1, {{CommandBeginReversal},
              {RegisterHook, "'Orders/5'", Calculation, "", {1}},
              {StopOnBreakOff},
              {NoteCommand, "'in'"}});
    ASSERT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(hook.library, TestLibrary());
    EXPECT_EQ(hook.item, MethodClass);
    EXPECT_EQ(hook.method, 5);
    EXPECT_EQ(hook.flags[0], 1);
    EXPECT_EQ(hook.flags[1], 0);
    EXPECT_EQ(RunState().stopOnBreak, 0);
    // The block was not closed by a line, so its changes last until the context ends here.
    m_queue.DeleteAll();
    EXPECT_EQ(hook.item, 302);
    EXPECT_EQ(hook.method, 3);
    EXPECT_EQ(hook.flags[0], 0);
    EXPECT_EQ(hook.flags[1], 1);
    EXPECT_EQ(RunState().stopOnBreak, 1);
    // The reference writes into the library's own record, which must get back what it held before
    // the test.
    hook = saved;
}

TEST_F(ApplicationCommand, RemovingAllMenusIsTakenBackInTheFormerOrder) {
    for (int32_t item : {301, 302, 303})
        UpdateInstalledMenus(ClassRef{TestLibrary(), item}, true);
    Store(1, {{CommandBeginReversal}, {RemoveAllMenus}, {NoteCommand, "'in'"}});
    ASSERT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(RunState().installedMenuCount, 0);
    EXPECT_EQ(PlacedMenuClassKeys(), std::vector<int16_t>{});
    m_queue.DeleteAll();
    EXPECT_EQ(Installed(), (std::vector<int32_t>{301, 302, 303}));
    // The keys on the menu bar are compared in order too, since the list and the bar could
    // disagree.
    EXPECT_EQ(PlacedMenuClassKeys(), (std::vector<int16_t>{201, 202, 203}));
}

TEST_F(ApplicationCommand, RemovingAMenuThatIsNotInstalled) {
    UpdateInstalledMenus(ClassRef{TestLibrary(), 301}, true);
    Store(1, {{CommandBeginReversal}, {RemoveMenu, "'Menu302'"}, {NoteCommand, "'in'"}});
    ExecutionContext* context = nullptr;
    ASSERT_EQ(RunAlone(1, &context), CommandMethodEnds);
    EXPECT_EQ(RunState().commandFlag, 0);
    // Had the command left a record for the missing menu, ending the context would bring in 302
    // beside 301.
    m_queue.DeleteAll();
    EXPECT_EQ(Installed(), (std::vector<int32_t>{301})) << "no record ran";
    EXPECT_EQ(RunAndEnd({{RemoveMenu, "''"}}), ErrorNoMenuClass);
    // Removing one that is installed, outside a block.
    EXPECT_EQ(RunAndEnd({{RemoveMenu, "'Menu301'"}}), CommandMethodEnds);
    EXPECT_EQ(RunState().installedMenuCount, 0);
}

TEST_F(ApplicationCommand, AvailabilityTest) {
    // The replacement source greys command 40 alone, which is why '11040' expects flag 0 and its
    // neighbour '11041' expects 1.
    CommandStateSource previous = SetCommandStateSource(
        [](int32_t command) { return command == 40 ? CommandState::Disabled : CommandState::Enabled; });
    const struct {
        const char* designator;
        uint8_t flag;
    } cases[] = {
        {"'11040'", 0}, // a greyed built-in command
        {"'11041'", 1},
        {"'Orders/1'", 1},
        {"''", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.designator);
        // Starts from the opposite flag, so a command that leaves the flag alone fails: for an
        // expected 0 it begins at 1.
        RunState().commandFlag = 1 - c.flag;
        EXPECT_EQ(RunAndEnd({{TestAvailable, c.designator}}), CommandMethodEnds);
        EXPECT_EQ(RunState().commandFlag, c.flag);
    }
    SetCommandStateSource(previous);
}

} // namespace
