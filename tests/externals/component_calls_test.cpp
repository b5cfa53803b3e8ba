// Calls of registered entries: what each component is sent, the loads
// around the calls, the release of libraries, the event broadcast, the
// trace and the frames of nested calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/values/value_cell.h"
#include "externals/host/component_kinds.h"
#include "externals/host/external_call_state.h"
#include "externals/host/external_events.h"
#include "externals/host/external_manager.h"
#include "externals/host/external_trace.h"
#include "method/run/hash_variables.h"
#include "method/run/trace_log.h"
#include "tests/externals/component_folder.h"
#include "tests/externals/components/probe_component.h"

namespace {

using component_test::ComponentFolder;
using Lines = std::vector<std::string>;

// Works on a folder of probe components that write down the messages they receive, so a test
// checks what was sent by comparing lines such as "COMMANDS cmdone 1": library, export, message
// number. The folder is declared before the manager, so the manager is destroyed first.
// ExternalCalls() and TheTraceLog() are reached without the manager, so tests compare the log with
// the length it had before they began.
class ComponentCallsTest : public testing::Test {
protected:
    // Components must be in the folder before it is scanned, and scanned before they are numbered.
    // CallEntryById finds a command by such a number.
    void Scan(std::initializer_list<const char*> components) {
        for (const char* component : components)
            m_folder.Add(component);
        m_manager.ScanFolder(m_folder.Path());
        // The commands numbered as the method editor's command list does.
        int32_t commands = m_manager.CountEntriesOfKind(KindTag7CMD);
        // The count is taken once before the loop, and each turn numbers one more command: the
        // first gets FirstExternalCommandKey, the second that plus 1. Without commands nothing is
        // numbered.
        for (int32_t i = 0; i < commands; ++i)
            m_manager.NumberNextEntry(KindTag7CMD, KeySpaceCommands,
                                      static_cast<int16_t>(FirstExternalCommandKey + i));
    }
    // Takes the first match in list order. The export name counts only for an entry whose own name
    // is empty, so a named entry cannot be found by its export. The result is null when nothing
    // matches.
    ExternalEntry* Entry(const std::string& name) {
        for (ExternalEntry* entry = m_manager.FirstEntry(); entry != nullptr; entry = entry->m_next)
            if (entry->EntryName() == name || (entry->m_entryName.IsEmpty() && entry->ExportName() == name))
                return entry;
        return nullptr;
    }
    // Asks for the module by its full path, which takes no reference and so does not disturb the
    // reference counts being tested. It looks in m_folder only, not in the folders some tests make
    // for themselves.
    bool Mapped(const char* component) {
        return platform::GetModuleHandle((m_folder.Path() + "/" + component + ".so").c_str()) != nullptr;
    }

    ComponentFolder m_folder;
    ExternalManager m_manager;
};

TEST_F(ComponentCallsTest, CommandIsLoadedCalledAndReleased) {
    Scan({"COMMANDS"});
    ItemAddress context;
    ExternalCallFrame caller;
    // One call sends two messages here: 0 when the command is loaded, then 1 for the call itself.
    EXPECT_EQ(m_manager.CallEntryById(500001, ComponentMessageCall, &context, &caller, nullptr), 0);
    EXPECT_EQ(m_folder.Messages(), (Lines{"COMMANDS cmdone 0", "COMMANDS cmdone 1"}));
    EXPECT_EQ(caller.functionId, 1);
    ExternalEntry* entry = Entry("cmdone");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_loadState, EntryLoaded);
    // Remembered rather than compared with a fixed number: what matters is that the second call's
    // load and unload cancel out.
    int16_t loads = entry->Head()->m_loadCount;

    // Loaded already: a second command is only called, with a load around
    // the call.
    EXPECT_EQ(m_manager.CallEntryById(500001, ComponentMessageCall, &context, &caller, nullptr), 0);
    EXPECT_EQ(m_folder.Messages().back(), "COMMANDS cmdone 1");
    // Three lines in all, 0, 1 and 1: the second call sent no new load message.
    EXPECT_EQ(m_folder.Messages().size(), 3u);
    EXPECT_EQ(entry->Head()->m_loadCount, loads);
    // Both counters must be back at zero, or later calls would find frames or calls that have
    // already ended.
    EXPECT_EQ(ExternalCalls().callsInProgress, 0);
    EXPECT_EQ(m_manager.FrameCount(), 0);

    // The end of the run releases it: message 2, then unmapped.
    EXPECT_TRUE(Mapped("COMMANDS"));
    m_manager.ReleaseEntries(nullptr, nullptr, true, true, true);
    EXPECT_EQ(m_folder.Messages().back(), "COMMANDS cmdone 2");
    EXPECT_EQ(entry->m_loadState, EntryNotLoaded);
    EXPECT_EQ(entry->Head()->m_loadCount, 0);
    EXPECT_FALSE(Mapped("COMMANDS"));
    // An unknown id calls nothing.
    EXPECT_EQ(m_manager.CallEntryById(999, ComponentMessageCall, &context, &caller, nullptr), 1);
}

// Unlike a command, a function gets message 1 alone, without 0 before it or 2 after it, and its
// load count is back at 0 after each call.
TEST_F(ComponentCallsTest, FunctionIsLoadedAndUnloadedAroundEachCall) {
    Scan({"FNCPLAIN"});
    ExternalEntry* entry = Entry("dadd");
    ASSERT_NE(entry, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entry->Call(m_manager, ComponentMessageCall, nullptr, nullptr), 0);
        EXPECT_EQ(entry->Head()->m_loadCount, 0);
    }
    EXPECT_EQ(m_folder.Messages(), (Lines{"FNCPLAIN dadd 1", "FNCPLAIN dadd 1", "FNCPLAIN dadd 1"}));
    // A missing export calls nothing: "ddiff" of the library is served by
    // "dadd", but a hidden library's first name is no export.
    ComponentFolder other;
    other.Add("HIDDEN");
    ExternalManager manager;
    manager.ScanFolder(other.Path());
    ExternalEntry* hidden = nullptr;
    // Runs to the end of the list and so keeps the last entry; the folder holds a single
    // component.
    for (ExternalEntry* e = manager.FirstEntry(); e != nullptr; e = e->m_next)
        hidden = e;
    ASSERT_NE(hidden, nullptr);
    // Here 1 means that no call was made, as the empty message list confirms.
    EXPECT_EQ(hidden->Call(manager, ComponentMessageCall, nullptr, nullptr), 1);
    EXPECT_TRUE(other.Messages().empty());
}

// Between calls the library is mapped by the one reference its head holds:
// a reference taken from outside is then the only other one, whichever way
// the library is let go of (a release, or the host's shutdown with a load
// still counted).
TEST_F(ComponentCallsTest, ALibraryStaysMappedByOneReferenceBetweenItsCalls) {
    enum class LetGo { Release, Shutdown };
    // The release pass must come first: it adds the component to the folder, and the shutdown pass
    // only scans that folder again. The entry is looked up anew in each pass, after the scan.
    for (LetGo letGo : {LetGo::Release, LetGo::Shutdown}) {
        SCOPED_TRACE(letGo == LetGo::Release ? "release" : "shutdown");
        if (letGo == LetGo::Release)
            Scan({"FNCPLAIN"});
        else
            m_manager.ScanFolder(m_folder.Path());
        ExternalEntry* entry = Entry("dadd");
        ASSERT_NE(entry, nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(entry->Call(m_manager, ComponentMessageCall, nullptr, nullptr), 0);
            // A load count of 0 does not mean unmapped: the count covers loads still open, while
            // the mapping hangs on the head's own reference.
            EXPECT_EQ(entry->Head()->m_loadCount, 0);
            EXPECT_TRUE(Mapped("FNCPLAIN"));
        }
        // A load that stays (as command 54 makes it) is counted over the
        // calls' loads and unloads.
        ASSERT_EQ(entry->Load(), 1);
        // With one load open, the call takes the count from 1 to 2 and back to 1.
        EXPECT_EQ(entry->Call(m_manager, ComponentMessageCall, nullptr, nullptr), 0);
        EXPECT_EQ(entry->Head()->m_loadCount, 1);
        std::string path = m_folder.Path() + "/FNCPLAIN.so";
        // This reference makes the host's share measurable. Head and outside make two; letting go
        // leaves one, so the library is still mapped, and freeing the outside one must unmap it.
        // Had the host kept a reference, the library would stay mapped after FreeLibrary.
        platform::HMODULE outside = platform::LoadLibrary(path.c_str());
        ASSERT_NE(outside, nullptr);
        if (letGo == LetGo::Release)
            entry->Release();
        else
            m_manager.Shutdown();
        EXPECT_TRUE(Mapped("FNCPLAIN"));
        EXPECT_TRUE(platform::FreeLibrary(outside));
        EXPECT_FALSE(Mapped("FNCPLAIN"));
        if (letGo == LetGo::Release) {
            // Released, the next call maps the library again.
            EXPECT_EQ(entry->Call(m_manager, ComponentMessageCall, nullptr, nullptr), 0);
            EXPECT_TRUE(Mapped("FNCPLAIN"));
            // Ends the pass with the library unmapped, so the shutdown pass starts from the same
            // state.
            m_manager.Shutdown();
            EXPECT_FALSE(Mapped("FNCPLAIN"));
        }
    }
}

TEST_F(ComponentCallsTest, EventHandlerIsInitialisedOnceUntilReleased) {
    Scan({"EVENTS"});
    ExternalEntry* handler = Entry("EventEntry");
    ASSERT_NE(handler, nullptr);
    handler->m_kind = EntryKindEventHandler; // as the load command makes it
    EXPECT_EQ(handler->Call(m_manager, ComponentMessageLoaded, nullptr, nullptr), 0);
    // The handler is loaded already, so the answer is 1 and no second message 0 is sent.
    EXPECT_EQ(handler->Call(m_manager, ComponentMessageLoaded, nullptr, nullptr), 1);
    EXPECT_EQ(m_folder.Messages(), (Lines{"EVENTS EventEntry 0"}));
    EXPECT_EQ(handler->m_loadState, EntryLoaded);
    // Release sends message 2, unmaps the library and sets the state back, which is why the next
    // load message initialises the handler again.
    EXPECT_EQ(handler->Call(m_manager, ComponentMessageRelease, nullptr, nullptr), 0);
    EXPECT_EQ(handler->m_loadState, EntryNotLoaded);
    EXPECT_FALSE(Mapped("EVENTS"));
    EXPECT_EQ(handler->Call(m_manager, ComponentMessageLoaded, nullptr, nullptr), 0);
    EXPECT_EQ(m_folder.Messages(),
              (Lines{"EVENTS EventEntry 0", "EVENTS EventEntry 2", "EVENTS EventEntry 0"}));
    // Lets go of the handler that was just initialised a second time.
    handler->Call(m_manager, ComponentMessageRelease, nullptr, nullptr);
}

TEST_F(ComponentCallsTest, RoutineIsNeverCalledItself) {
    Scan({"ROUTINES"});
    ExternalEntry* routine = Entry("RoutineOne");
    ASSERT_NE(routine, nullptr);
    // The answer is 0 as for a call that was made, so only the empty message list shows that the
    // routine was not run.
    EXPECT_EQ(routine->Call(m_manager, ComponentMessageCall, nullptr, nullptr), 0);
    EXPECT_TRUE(m_folder.Messages().empty());
    // Its ordinal finds the export zerva_ordinal_4 of the next one.
    routine = Entry("RoutineTwo");
    ASSERT_NE(routine, nullptr);
    // Changing the kind is enough to make the entry callable, which lets the test see which export
    // its ordinal leads to.
    routine->m_kind = EntryKindFunction;
    EXPECT_EQ(routine->Call(m_manager, ComponentMessageCall, nullptr, nullptr), 0);
    EXPECT_EQ(m_folder.Messages(), (Lines{"ROUTINES zerva_ordinal_4 1"}));
}

TEST_F(ComponentCallsTest, ReleaseEntriesSelectsByKindAndFlags) {
    struct Case {
        bool others, handlers, full;
        Lines released;
    };
    // The first flag alone releases nothing: the command and the object also need full. Handlers
    // go by their own flag, with or without full. The expected lines must be in sorted order,
    // since the messages are sorted before they are compared.
    const Case cases[] = {
        {true, false, false, {}},
        {false, true, false, {"EVENTS EventEntry 2"}},
        {true, false, true, {"COMMANDS cmdone 2", "OBJECT ObjectEntry 2"}},
        {true, true, true, {"COMMANDS cmdone 2", "EVENTS EventEntry 2", "OBJECT ObjectEntry 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.others) + std::to_string(c.handlers) + std::to_string(c.full));
        // A folder and a manager of its own for each case, so nothing loaded in one case counts in
        // the next.
        ComponentFolder folder;
        for (const char* component : {"COMMANDS", "EVENTS", "OBJECT"})
            folder.Add(component);
        ExternalManager scanned;
        scanned.ScanFolder(folder.Path());
        ExternalEntry *command = nullptr, *handler = nullptr, *object = nullptr;
        for (ExternalEntry* e = scanned.FirstEntry(); e != nullptr; e = e->m_next) {
            if (e->EntryName() == "cmdone")
                command = e;
            if (e->ExportName() == "EventEntry")
                handler = e;
            if (e->EntryName() == "Chart")
                object = e;
        }
        ASSERT_TRUE(command && handler && object);
        // The kind has to be set before the load message, which is then handled as a handler's
        // initialisation.
        handler->m_kind = EntryKindEventHandler;
        ASSERT_TRUE(command->Load());
        handler->Call(scanned, ComponentMessageLoaded, nullptr, nullptr);
        object->Call(scanned, ComponentMessageLoaded, nullptr, nullptr);
        // Drops what loading wrote, so that the lines compared come from the release alone.
        folder.ClearMessages();
        scanned.ReleaseEntries(nullptr, nullptr, c.others, c.handlers, c.full);
        Lines messages = folder.Messages();
        // The order in which entries are released is not part of this check.
        std::sort(messages.begin(), messages.end());
        EXPECT_EQ(messages, c.released);
        // Takes down what the case left loaded, for example all three entries after the first
        // case.
        scanned.ReleaseEntries(nullptr, nullptr, true, true, true);
        scanned.ReleaseExtensionsAndObjects(nullptr);
    }
}

TEST_F(ComponentCallsTest, BroadcastReachesInitialisedHandlersAndTheirResult) {
    Scan({"EVENTS"});
    ExternalEntry* handler = Entry("EventEntry");
    ASSERT_NE(handler, nullptr);
    handler->m_kind = EntryKindEventHandler;
    // Set by hand although no handler is initialised, to show that a broadcast reaching nobody
    // clears it.
    ExternalCalls().eventHandlersActive = true;
    // Not initialised yet: nobody is called, and the handlers count as
    // inactive.
    bool called = true;
    ComponentEventRequest request{};
    EXPECT_FALSE(m_manager.BroadcastEvent(reinterpret_cast<ComponentWord*>(&request), nullptr, called));
    EXPECT_FALSE(called);
    EXPECT_FALSE(ExternalCalls().eventHandlersActive);
    EXPECT_FALSE(NotifyExternalEventHandlers(nullptr, 15, 1, 42));

    handler->Call(m_manager, ComponentMessageLoaded, nullptr, nullptr);
    // The fruitless broadcast above cleared the flag, so it is set again before the next event.
    ExternalCalls().eventHandlersActive = true;
    EXPECT_TRUE(NotifyExternalEventHandlers(nullptr, 15, 1, 42));
    EXPECT_EQ(ExternalEventResult(), 42);
    // The handler is called this time too, as the second message 1 shows, but it does not take the
    // event: the answer is false and the earlier result 42 stays instead of 7.
    EXPECT_FALSE(NotifyExternalEventHandlers(nullptr, 15, 0, 7));
    EXPECT_EQ(ExternalEventResult(), 42);
    EXPECT_TRUE(ExternalCalls().eventHandlersActive);
    EXPECT_EQ(m_folder.Messages(),
              (Lines{"EVENTS EventEntry 0", "EVENTS EventEntry 1", "EVENTS EventEntry 1"}));
    // Still loaded between the events.
    EXPECT_EQ(handler->m_loadState, EntryLoaded);
    ReleaseExternalLibraries(nullptr, true);
    EXPECT_FALSE(ExternalCalls().eventHandlersActive);
    EXPECT_EQ(m_folder.Messages().back(), "EVENTS EventEntry 2");
}

TEST_F(ComponentCallsTest, TraceLinesTellEachCall) {
    Scan({"COMMANDS", "EVENTS"});
    size_t before = TheTraceLog().ListLines().size();
    SetExternalTrace(true);
    ExternalEntry* command = Entry("cmdone");
    ExternalEntry* handler = Entry("EventEntry");
    handler->m_kind = EntryKindEventHandler;
    command->Call(m_manager, ComponentMessageCall, nullptr, nullptr);
    handler->Call(m_manager, ComponentMessageLoaded, nullptr, nullptr);
    handler->Call(m_manager, ComponentMessageRelease, nullptr, nullptr);
    SetExternalTrace(false);
    const std::vector<TraceListLine>& lines = TheTraceLog().ListLines();
    // Three lines for on, the command's call and off: the handler's load and release fall between
    // them but leave no line.
    ASSERT_EQ(lines.size(), before + 3);
    EXPECT_EQ(lines[before].text, "external debug on");
    std::string path = command->LibraryPath();
    EXPECT_EQ(lines[before + 1].text, "  MODE=1  EXTNAME=cmdone  FUNCNAME=cmdone  FILENAME=" + path);
    EXPECT_EQ(lines[before + 2].text, "external debug off");
    // Line numbers run on without a gap: with "on" at n, the call is n + 1 and "off" n + 2.
    EXPECT_EQ(lines[before + 2].number, lines[before].number + 2);
}

TEST_F(ComponentCallsTest, SystemInformationSwitchesTheTrace) {
    size_t before = TheTraceLog().ListLines().size();
    FullValueCell cell;
    // Asking for 4000 switches the trace on and 4001 switches it off; both answer true, and the
    // cell's content is not looked at.
    EXPECT_TRUE(GetSystemInformation(nullptr, 4000, cell));
    EXPECT_TRUE(ExternalCalls().traceOn);
    EXPECT_TRUE(GetSystemInformation(nullptr, 4001, cell));
    EXPECT_FALSE(ExternalCalls().traceOn);
    const std::vector<TraceListLine>& lines = TheTraceLog().ListLines();
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_EQ(lines[before].text, "external debug on");
    EXPECT_EQ(lines[before + 1].text, "external debug off");
}

// Nested calls through the recursing object: each level checks that the
// frames below it are still its callers'.
struct Recursion {
    ExternalManager* manager = nullptr;
    ExternalEntry* entry = nullptr;
    // Handed to the component at every level; it carries Next and the pointer back to this object.
    ProbeRecursion request{};
    int16_t depth = 0;
    int16_t deepest = 0;
    int16_t refused = 0;
    // Once false it stays false, so a mismatch at any depth is still seen after the calls have
    // unwound.
    bool framesIntact = true;

    // Frames are counted from 1, the outermost call. At depth 3 there must be three frames whose
    // first context words are 1, 2 and 3, all with the same entry.
    void CheckFrames(int16_t levels) {
        framesIntact = framesIntact && manager->FrameCount() == levels;
        for (int16_t level = 1; level <= levels; ++level) {
            const ExternalCallFrame* frame = manager->FrameAt(level);
            framesIntact = framesIntact && frame != nullptr && frame->context.m_word1 == uint32_t(level) &&
                           frame->entry == entry;
        }
    }
    // The component calls this back during a call, and it calls the same entry again, so the
    // nesting goes on until a call is refused. Levels return their own number, which is never 0,
    // so an answer of 0 can be counted as the refusal.
    static int16_t Next(void* context) {
        auto& self = *static_cast<Recursion*>(context);
        int16_t level = ++self.depth;
        self.deepest = std::max(self.deepest, level);
        self.CheckFrames(level);
        ItemAddress address;
        // The next frame must carry its own level, which is what CheckFrames compares.
        address.m_word1 = static_cast<uint32_t>(level + 1);
        int16_t answer = self.entry->Call(*self.manager, ComponentMessageCall, &address,
                                          reinterpret_cast<ComponentWord*>(&self.request));
        if (answer == 0)
            ++self.refused;
        // Checked again after the inner call: its frame must be gone and those below unchanged.
        self.CheckFrames(level);
        --self.depth;
        return static_cast<int16_t>(level);
    }
};

TEST_F(ComponentCallsTest, FiftiethNestedCallIsRefusedAndFramesStayIntact) {
    Scan({"RECURSE"});
    Recursion recursion;
    recursion.manager = &m_manager;
    recursion.entry = Entry("recurse");
    ASSERT_NE(recursion.entry, nullptr);
    recursion.request = ProbeRecursion{&Recursion::Next, &recursion};
    ItemAddress address;
    // The outermost call is level 1, so its context starts the numbering that Next continues.
    address.m_word1 = 1;
    EXPECT_EQ(recursion.entry->Call(m_manager, ComponentMessageCall, &address,
                                    reinterpret_cast<ComponentWord*>(&recursion.request)),
              1);
    // One call fewer than there are slots can nest: with 50 slots, 49 calls run and the fiftieth
    // is refused.
    EXPECT_EQ(recursion.deepest, ExternalFrameSlots - 1);
    EXPECT_EQ(recursion.refused, 1);
    EXPECT_TRUE(recursion.framesIntact);
    EXPECT_EQ(m_manager.FrameCount(), 0);
    EXPECT_EQ(recursion.entry->Head()->m_loadCount, 0);
    EXPECT_EQ(ExternalCalls().callsInProgress, 0);
}

TEST_F(ComponentCallsTest, SqlModuleFrameHasNoEntry) {
    // An entry's frame taken off first: the frame pushed in its place keeps
    // nothing of it.
    ExternalEntry called;
    called.m_callInfo.context.m_word2 = 5;
    called.m_callInfo.functionId = 3;
    // Any non-null pointer will do here; the test compares it and never follows it.
    called.m_callInfo.commandLine = reinterpret_cast<CommandLine*>(&called);
    VariableReference result;
    called.m_callInfo.resultVariable = &result;
    // Pushed and popped at once so that its values have been through the slot which the next push
    // uses.
    ASSERT_TRUE(m_manager.PushCallFrame(&called));
    m_manager.PopCallFrame();
    ItemAddress address;
    address.m_word1 = 9;
    ASSERT_TRUE(m_manager.PushCallFrame(nullptr, &address));
    ExternalCallFrame frame;
    // There is no entry to return, yet the frame is still filled in: 9 comes from the address
    // given, and the 5, the 3 and both pointers of the earlier frame must not show through.
    EXPECT_EQ(m_manager.CurrentCallInfo(frame), nullptr);
    EXPECT_EQ(frame.context.m_word1, 9u);
    EXPECT_EQ(frame.context.m_word2, 0u);
    EXPECT_EQ(frame.functionId, 0);
    EXPECT_EQ(frame.commandLine, nullptr);
    EXPECT_EQ(frame.resultVariable, nullptr);
    ItemAddress context;
    EXPECT_TRUE(m_manager.CurrentCallContext(context));
    m_manager.PopCallFrame();
    // With the last frame gone there is no context to give.
    EXPECT_FALSE(m_manager.CurrentCallContext(context));
}

} // namespace
