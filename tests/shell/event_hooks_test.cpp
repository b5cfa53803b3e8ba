// The event hooks: the records a recording observer gets for the events of
// fields and windows, the notices of native windows made and destroyed, the
// main window's query 1124 and the title correction, and the design
// layer's system-event step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/key_code.h"
#include "platform/draw/system_metrics.h"
#include "shell/app/startup_services.h"
#include "shell/events/design_events.h"
#include "shell/events/event_hooks.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_services.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/support/resource_library_fixture.h"
#include "windows/container_object.h"

namespace {

class RecordingObserver : public EventObserver {
public:
    explicit RecordingObserver(std::vector<UiEventRecord>& records) : m_records(records) {}
    void ReportEvent(const UiEventRecord& record) override { m_records.push_back(record); }
    void ReportWindowEvent(const UiEventRecord& record) override { m_records.push_back(record); }
    // Names the one window it knows.
    void GetWindowName(NativeWindow* window, CountedString& out) override {
        // Emptied first, so a window other than the named one gets an empty name whatever the
        // caller's string held before. The untitled window in the window event test depends on
        // this.
        out.SetLength(0);
        if (window == named)
            out.AssignCText("Orders");
    }
    NativeWindow* named = nullptr;

private:
    std::vector<UiEventRecord>& m_records;
};

// A field of a kind, with a button mode and a current line.
class Field : public VisualObject {
public:
    // Kind, id and parent are written straight into the base members. Without a parent the field
    // stands alone, and a test that needs a window must then set it on the field itself.
    Field(int16_t kind, int16_t id, VisualObject* parent = nullptr) {
        m_kindCode = kind;
        m_fieldId = id;
        m_parent = parent;
    }
    int16_t ButtonMode() const override { return mode; }
    bool IsPressedOrChecked() const override { return pressed; }
    int32_t CurrentLine() const override { return line; }
    int16_t mode = 0;
    bool pressed = false;
    int32_t line = 0;
};

class EventHooksTest : public test_support::ResourceLibraryFixture {
protected:
    // The observer gets the fixture's vector by reference and the manager takes ownership of the
    // observer. The vector is declared before the manager, so it is destroyed after it and the
    // reference holds for the observer's whole life.
    void SetUp() override {
        ResourceLibraryFixture::SetUp();
        auto observer = std::make_unique<RecordingObserver>(records);
        observer->named = &window;
        manager.SetObserver(std::move(observer));
        window.m_windowKind = DocumentWindowKind;
    }
    // The one record of a field event.
    UiEventRecord Report(VisualObject& field, int16_t code, uint32_t keys, int32_t v1 = 0, int32_t v2 = 0) {
        records.clear();
        manager.ReportEvent(&field, code, keys, v1, v2, false, -1);
        EXPECT_EQ(records.size(), 1u);
        // EXPECT_EQ does not stop the test, so an empty vector can reach this line. A default
        // record is returned then, because back() on an empty vector is undefined.
        return records.empty() ? UiEventRecord() : records.back();
    }
    std::vector<UiEventRecord> records;
    EventHookManager manager;
    NativeWindow window;
};

// One row of the table below: the field, its parent and the keys held go in, and the type, subtype
// and number of values are expected out. The text names the row in a failure message.
struct KindCase {
    const char* what;
    int16_t kind, parentKind, mode;
    bool pressed;
    uint32_t keys;
    int32_t type, subtype;
    int16_t valueCount;
};

TEST_F(EventHooksTest, FieldsReportByTheirKind) {
    // Type and subtype depend on more than the kind. Kind 1026 gives type 1, 2, 3 or 4 by its
    // button mode, and a check box adds its state as subtype 1 or 2. A text list with Shift gives
    // type 6, subtype 11 and two values, but inside a grid container type 10, subtype 13 and one
    // value.
    const KindCase cases[] = {
        {"push button", 1026, 0, 0, false, 0, 1, 255, 0},
        {"check box, checked", 1026, 0, 2, true, 0, 3, 1, 0},
        {"check box, clear", 1026, 0, 2, false, 0, 3, 2, 0},
        {"radio button", 1038, 0, 3, false, 0, 2, 0, 0},
        {"mode 8", 1026, 0, 8, false, 0, 4, 0, 0},
        {"list, Shift", 1027, 0, 0, false, KeyShiftBit, 5, 9, 1},
        {"list, Control", 1027, 0, 0, false, KeyControlBit, 5, 10, 1},
        {"list, plain", 1027, 0, 0, false, 0, 5, 4, 1},
        {"list in a list container", 1027, 1030, 0, false, 0, 9, 4, 1},
        {"list in a grid container", 1027, 1034, 0, false, 0, 10, 4, 1},
        {"sub-window", 1029, 0, 0, false, 0, 11, 4, 0},
        {"scroll field", 1036, 0, 0, false, 0, 12, 6, 2},
        {"text list, Shift", 1025, 0, 0, false, KeyShiftBit, 6, 11, 2},
        {"text list, Control", 1025, 0, 0, false, KeyControlBit, 6, 12, 2},
        {"text list in a grid, Shift", 1025, 1034, 0, false, KeyShiftBit, 10, 13, 1},
        {"component", 10, 0, 0, false, 0, 27, 4, 0},
        {"any other kind", 1040, 0, 0, false, 0, 1040, 7, 0},
    };
    for (const KindCase& c : cases) {
        // A parent is made even for rows with parent kind 0. The field sets no window of its own,
        // so the window kind and the name "Orders" expected below are reached through this parent.
        ContainerObject parent(c.parentKind);
        parent.m_fieldId = 40;
        parent.m_nativeWindow = &window;
        Field field(c.kind, 12, &parent);
        field.mode = c.mode;
        field.pressed = c.pressed;
        UiEventRecord r = Report(field, 7, c.keys, 5, 6);
        EXPECT_EQ(r.type, c.type) << c.what;
        EXPECT_EQ(r.subtype, c.subtype) << c.what;
        EXPECT_EQ(r.valueCount, c.valueCount) << c.what;
        EXPECT_EQ(r.itemKind, 7) << c.what;
        EXPECT_EQ(r.windowKind, DocumentWindowKind) << c.what;
        EXPECT_STREQ(r.name, "Orders") << c.what;
        // A list inside a list or grid container reports under the container's id, so kind 1027 in
        // 1034 expects 40. The text list, kind 1025 in the same 1034, keeps its own 12.
        int32_t id = c.kind == 1027 && (c.parentKind == 1030 || c.parentKind == 1034) ? 40 : 12;
        EXPECT_EQ(r.fieldId, id) << c.what;
    }
}

TEST_F(EventHooksTest, SpecialRecords) {
    Field menu(HookKindMenu, 3);
    // This field has no parent to supply a window, so it is given one directly.
    menu.m_nativeWindow = &window;
    UiEventRecord r = Report(menu, 7, KeyAltBit, 2001);
    EXPECT_EQ(r.type, 8);
    EXPECT_EQ(r.subtype, 4);
    EXPECT_EQ(r.textFlag, 1);
    EXPECT_EQ(r.alt, 1);

    // A list reports the stored value once.
    Field list(HookKindContainedList, 4);
    // The stored value stands in for the first value of the next list record and is used up by it.
    // The first report therefore carries 99 and the second the 0 that Report passes by default.
    manager.SetStoredValue(99);
    EXPECT_EQ(Report(list, 7, 0).values[0], 99);
    EXPECT_EQ(Report(list, 7, 0).values[0], 0);

    // A list container reports only a click off its lines.
    Field grid(HookKindGridContainer, 5);
    records.clear();
    // Called directly because Report would fail on an empty result. Code 4 with a first value of
    // -1 leaves no record, while code 3 with the same -1 gives one of type 33.
    manager.ReportEvent(&grid, 4, 0, -1, 0, false, -1);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(Report(grid, 3, 0, -1).type, 33);

    // Explicit and given types.
    records.clear();
    // Three calls pass true for an explicit report and the fourth passes the type 19 itself. The
    // subtype comes from different arguments: the first value 8 for the list, the code 7 for the
    // grid container, and the second value 44 where the type is given.
    manager.ReportEvent(&list, 7, 0, 8, 1, true, -1);
    manager.ReportEvent(&grid, 7, 0, 8, 0, true, -1);
    // Id 0 is the point of this field: an explicit report of it gets HookTypeExplicitOther, where
    // the list with id 4 gets HookTypeExplicitField.
    Field nameless(HookKindButton, 0);
    manager.ReportEvent(&nameless, 7, 0, 8, 0, true, -1);
    manager.ReportEvent(&list, 7, 0, 8, 44, false, 19);
    // An assertion that ends the test, because the lines after it index four records.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].type, HookTypeExplicitField);
    EXPECT_EQ(records[0].subtype, 8);
    EXPECT_EQ(records[1].subtype, 7);
    EXPECT_EQ(records[2].type, HookTypeExplicitOther);
    EXPECT_EQ(records[3].type, 19);
    EXPECT_EQ(records[3].subtype, 44);
    EXPECT_EQ(records[3].values[0], 8);

    // A field inside a kind-1900 container has no name.
    ContainerObject noName(HookKindNoNameContainer);
    // With a window set on the parent, the fields of the kind table are named "Orders". The empty
    // name expected here is thus due to the container's kind, which also replaces the code 7 as
    // the item kind.
    noName.m_nativeWindow = &window;
    Field inside(HookKindButton, 6, &noName);
    r = Report(inside, 7, 0);
    EXPECT_STREQ(r.name, "");
    EXPECT_EQ(r.itemKind, HookKindNoNameContainer);

    // A popup list reports nothing and answers its current line.
    Field popup(HookKindPopupList, 7);
    // The line is the return value of ReportEvent, so a caller gets 3 back although the observer
    // hears nothing.
    popup.line = 3;
    records.clear();
    EXPECT_EQ(manager.ReportEvent(&popup, 7, 0, 0, 0, false, -1), 3);
    EXPECT_TRUE(records.empty());
}

TEST_F(EventHooksTest, AReportListsLineIsNeverReportedTwice) {
    Field report(HookKindReportList, 9);
    report.line = 4;
    records.clear();
    manager.ReportListLine(&report);
    manager.ReportListLine(&report);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, HookTypeReportLine);
    EXPECT_EQ(records[0].values[0], 4);
    report.line = 5;
    manager.ReportEvent(&report, 7, 0, 0, 0, false, -1);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].values[0], 5);
    // A field inside a report list reports the list's line first.
    Field inside(HookKindButton, 2, &report);
    report.line = 6;
    manager.ReportEvent(&inside, 7, 0, 0, 0, false, -1);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2].type, HookTypeReportLine);
    EXPECT_EQ(records[3].type, 1);
}

TEST_F(EventHooksTest, ConnectingAndTheWindowEvents) {
    String255 answer, connection;
    EXPECT_FALSE(manager.Connect(answer)); // no observer is asked for: text 24955
    String255 refusal;
    // The expected refusal is loaded from the same resource text, so the test does not depend on
    // its wording.
    LoadResourceText(TextHookNoObserver, refusal);
    EXPECT_EQ(answer.Compare(refusal), 0);
    EXPECT_FALSE(manager.IsConnected());
    EXPECT_EQ(manager.QueryWindowMessage(1, 2), 0);
    manager.ConnectionText(connection);
    EXPECT_EQ(std::string(connection.CText()), "ZervaEvents70"); // text 24952, "7" and "0" of "7.0"
    // Twenty-six letters into a string that holds fifteen: the copy is cut at the capacity instead
    // of overflowing.
    String255 longer("abcdefghijklmnopqrstuvwxyz");
    CountedText<15> cut;
    EXPECT_EQ(AssignString15(cut, longer).Length(), 15);

    records.clear();
    // Both calls pass 10 and 20, but the code decides whether they count: 15 reports two values
    // and 17 none.
    manager.ReportWindowEvent(&window, 15, 10, 20);
    manager.ReportWindowEvent(&window, 17, 10, 20);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].valueCount, 2);
    EXPECT_EQ(records[1].valueCount, 0);
    NativeWindow untitled;
    manager.ReportWindowEvent(&untitled, 15, 1, 2); // no name: not reported
    EXPECT_EQ(records.size(), 2u);

    UiEventRecord record;
    record.values[0] = 12345;
    EXPECT_EQ(manager.FindWindowForRecord(record), ErrorNoWindowForRecord);
}

// ---- The design layer's system events ----

class DesignEventsTest : public ::testing::Test {
protected:
    // Menus are cleared before the references are counted, so the baseline belongs to an empty
    // menu bar. The services are registered by address and stay in use until TearDown withdraws
    // them.
    void SetUp() override {
        RemoveStandardMenus();
        SetDesignEventServices(&services);
        held = MenuRef::HeldReferences();
    }
    void TearDown() override {
        EXPECT_EQ(MenuRef::HeldReferences(), held); // every reference taken was released
        // The registered services are a member of this fixture, so the global pointer has to be
        // cleared before the object goes away.
        SetDesignEventServices(nullptr);
        RemoveStandardMenus();
    }
    bool OnBar(int16_t menu) {
        for (int16_t m : InstalledStandardMenus())
            if (m == menu)
                return true;
        return false;
    }
    // Delivers an event nobody has answered yet and checks that the design step leaves it
    // unanswered, so that later steps can still act on it.
    void Deliver(int16_t code) {
        bool handled = false;
        HandleDesignEvent(state, code, handled);
        EXPECT_FALSE(handled);
    }
    DesignEventServices services;
    DesignState state;
    int32_t held = 0;
};

TEST_F(DesignEventsTest, AnApplicationStartingStartsTheDebuggerAndInstallsItsMenu) {
    // A debug context is needed for the debugger to start; the next test delivers the same event
    // without one and counts no start.
    state.debugContext = std::make_unique<ExecutionContext>(nullptr, 0, 0);
    Deliver(DesignEventApplicationStarts);
    EXPECT_EQ(services.starts, 1);
    EXPECT_EQ(services.pauseCalls, 1);
    EXPECT_EQ(services.findReplaceStarts, 1);
    EXPECT_TRUE(services.DebuggerOn());
    EXPECT_TRUE(OnBar(DesignMenuDebugger));

    // Without the debug-wanted flag the menu goes again and the debugger stops.
    Deliver(DesignEventMenusChanged);
    EXPECT_FALSE(OnBar(DesignMenuDebugger));
    EXPECT_FALSE(services.DebuggerOn());
    EXPECT_EQ(services.stops, 1);
}

TEST_F(DesignEventsTest, WithAClassCurrentOrNoDebuggerNoMenuIsInstalled) {
    state.globalClassItem = 300;
    Deliver(DesignEventApplicationStarts);
    EXPECT_EQ(services.starts, 0); // no debug context
    EXPECT_FALSE(OnBar(DesignMenuDebugger));
    // A fresh state drops the class item, and the context below supplies what was lacking before,
    // so the noDebugger flag alone has to hold the debugger back.
    state = DesignState();
    state.noDebugger = true;
    state.debugContext = std::make_unique<ExecutionContext>(nullptr, 0, 0);
    Deliver(DesignEventApplicationStarts);
    EXPECT_EQ(services.starts, 0);
    // The services are not reset between the two deliveries, so this is a total: just one of them
    // started find and replace.
    EXPECT_EQ(services.findReplaceStarts, 1);
    EXPECT_FALSE(OnBar(DesignMenuDebugger));
}

TEST_F(DesignEventsTest, MenusFollowTheDebugWantedFlag) {
    MenuRef menu;
    // One reference object opens all three menus in turn. They are put on the bar by hand, because
    // the events below rebuild or remove menus that are already there.
    for (int16_t number : {DesignMenuDebugger, DesignMenuDebugWatch, DesignMenuDebugBreak}) {
        ASSERT_TRUE(menu.OpenBuiltIn(number));
        menu.PlaceOnMenuBar(number);
    }
    menu.Release();
    // Takes a new baseline for TearDown once the local reference is released and the three menus
    // are in place.
    held = MenuRef::HeldReferences();
    state.debugWanted = true;
    state.debugContext = std::make_unique<ExecutionContext>(nullptr, 0, 0);
    // The rebuild count runs on across tests, so the difference is compared: three menus on the
    // bar, three more rebuilds.
    int32_t rebuilds = StandardMenuRebuilds();
    Deliver(DesignEventRebuildMenus);
    EXPECT_EQ(services.starts, 1);
    EXPECT_EQ(StandardMenuRebuilds(), rebuilds + 3);
    EXPECT_TRUE(OnBar(DesignMenuDebugger));
    // The flag stays set while the context goes, which separates the two conditions: the debugger
    // menu needs the context, the watch menu just the flag.
    state.debugContext = nullptr; // 35 without a debug context
    Deliver(DesignEventMenusChanged);
    EXPECT_FALSE(OnBar(DesignMenuDebugger));
    EXPECT_TRUE(OnBar(DesignMenuDebugWatch)); // still wanted: rebuilt
    state.debugWanted = false;
    Deliver(DesignEventMenusChanged);
    EXPECT_FALSE(OnBar(DesignMenuDebugWatch));
    EXPECT_FALSE(OnBar(DesignMenuDebugBreak));
}

TEST_F(DesignEventsTest, OtherEvents) {
    // Turns the debugger on directly, so that the closing event has something to stop. A stop is
    // counted when it was on, which is why the next event leaves the count at 1.
    services.StartDebugger(nullptr);
    Deliver(DesignEventApplicationCloses);
    EXPECT_EQ(services.designWindowCloses, 1);
    EXPECT_EQ(services.stops, 1);
    Deliver(DesignEventApplicationClosing);
    EXPECT_EQ(services.stops, 1); // already off
    EXPECT_EQ(services.findReplaceEnds, 1);
    EXPECT_EQ(services.recentUpdates, 1);
    state.debugWanted = true;
    state.debugContext = std::make_unique<ExecutionContext>(nullptr, 0, 0);
    Deliver(DesignEventDebugWanted);
    EXPECT_TRUE(services.DebuggerOn());
    Deliver(DesignEventStartup);
    EXPECT_FALSE(services.DebuggerOn());
    // An event an earlier step answered is left alone.
    bool handled = true;
    // Deliver starts with an unanswered event, so the step is called directly here. The count of
    // closed design windows staying at 1 shows that it did nothing.
    HandleDesignEvent(state, DesignEventApplicationCloses, handled);
    EXPECT_EQ(services.designWindowCloses, 1);
}

} // namespace

// ---- Notices of native windows, the main window's query, the title ----

namespace {

using namespace native_test;

// Notes the notices and queries it is given, in order.
class NoticeObserver : public EventObserver {
public:
    struct Query {
        int32_t message, value;
        bool workingMessageInFront;
    };
    void WindowCreated(NativeWindow* window) override { created.push_back(window); }
    void WindowDestroyed(NativeWindow* window) override { destroyed.push_back(window); }
    // Notes the query before answering, so a test can check both what arrived and what became of
    // the answer.
    int32_t QueryWindowMessage(int32_t message, int32_t value, bool front) override {
        queries.push_back({message, value, front});
        return answer;
    }
    int16_t TitleOffset(NativeWindow*) override { return titleOffset; }
    std::vector<NativeWindow*> created, destroyed;
    std::vector<Query> queries;
    int32_t answer = 0;
    int16_t titleOffset = 0;
};

class EventHooksWindowsTest : public NativeWindowTest {
protected:
    // The raw pointer is taken before ownership moves to the manager and then to the global slot.
    // It is valid while that manager is current; replacing the manager leaves it dangling.
    void SetUp() override {
        NativeWindowTest::SetUp();
        auto manager = EventHookManager::Create();
        auto recording = std::make_unique<NoticeObserver>();
        observer = recording.get();
        manager->SetObserver(std::move(recording));
        SetCurrentEventHookManager(std::move(manager));
    }
    void TearDown() override {
        // Hooks are switched off and the manager is dropped before the base teardown, so a window
        // destroyed there cannot reach an observer that is gone.
        SetEventHooksOn(false);
        SetCurrentEventHookManager(nullptr);
        NativeWindowTest::TearDown();
    }
    NoticeObserver* observer = nullptr;
};

TEST_F(EventHooksWindowsTest, WindowsMadeAndDestroyedAreToldOnlyWhileTheObserverIsOn) {
    SetEventHooksOn(false);
    NativeWindow* unseen = Make(Rect{10, 10, 200, 150});
    DestroyAndRelease(unseen);
    EXPECT_TRUE(observer->created.empty());
    EXPECT_TRUE(observer->destroyed.empty());

    SetEventHooksOn(true);
    NativeWindow* document = Make(Rect{10, 10, 200, 150});
    ASSERT_EQ(observer->created, std::vector<NativeWindow*>{document});
    auto* content = new RecordingContent();
    // Constructing the object makes no system window, so the notice is expected from
    // CreateFromDialog instead.
    auto* dialog = new NativeWindow(content, 1553);
    EXPECT_EQ(observer->created.size(), 1u); // no window of its own yet
    dialog->CreateFromDialog(Rect{20, 20, 220, 160}, String255("Dialog"));
    ASSERT_EQ(observer->created.size(), 2u);
    EXPECT_EQ(observer->created[1], dialog);

    // Destroyed once: a second Destroy finds it gone.
    document->Destroy();
    document->Destroy();
    EXPECT_EQ(observer->destroyed, std::vector<NativeWindow*>{document});
    // The document was destroyed above, so this adds no second notice; the dialog's follows as the
    // list's second entry.
    DestroyAndRelease(document);
    DestroyAndRelease(dialog);
    EXPECT_EQ(observer->destroyed, (std::vector<NativeWindow*>{document, dialog}));

    // Without a manager nothing is told, and nothing fails.
    SetCurrentEventHookManager(nullptr);
    // The manager owned the observer, so the pointer is cleared along with it. The hooks are still
    // on here, which makes the missing manager the condition under test.
    observer = nullptr;
    DestroyAndRelease(Make(Rect{10, 10, 200, 150}));
}

TEST_F(EventHooksWindowsTest, TheMainWindowsQuery1124AnswersZeroOnAndOff) {
    for (bool on : {false, true}) {
        SetEventHooksOn(on);
        observer->queries.clear();
        // The first parameter is cut to its low 16 bits on the way: 0x12345 arrives as 0x2345,
        // while the second, 9, is passed on unchanged.
        EXPECT_EQ(SendMessage(main, MessageEventHookQuery, 0x12345, 9), 0) << on;
        // The observer is asked only while it is on, with the 16-bit message.
        ASSERT_EQ(observer->queries.size(), on ? 1u : 0u);
        if (on) {
            EXPECT_EQ(observer->queries[0].message, 0x2345);
            EXPECT_EQ(observer->queries[0].value, 9);
            EXPECT_FALSE(observer->queries[0].workingMessageInFront);
        }
        // The system's own observer answers 0 as well; so does the main
        // window without a manager.
        SetCurrentEventHookManager(EventHookManager::Create());
        EXPECT_EQ(SendMessage(main, MessageEventHookQuery, 0x12345, 9), 0) << on;
        SetCurrentEventHookManager(nullptr);
        EXPECT_EQ(SendMessage(main, MessageEventHookQuery, 0x12345, 9), 0) << on;
        auto manager = EventHookManager::Create();
        auto recording = std::make_unique<NoticeObserver>();
        observer = recording.get();
        manager->SetObserver(std::move(recording));
        SetCurrentEventHookManager(std::move(manager));
    }
    // An observer's own answer is the message's result.
    observer->answer = 7;
    EXPECT_EQ(SendMessage(main, MessageEventHookQuery, 1, 2), 7);
}

TEST_F(EventHooksWindowsTest, TheTitleCorrectionIsTheOffsetLessTheCaptionHeight) {
    EventHookManager* manager = CurrentEventHookManager();
    int16_t caption = static_cast<int16_t>(GetSystemMetrics(SM_CYCAPTION));
    ASSERT_GT(caption, 0);
    NativeWindow* document = Make(Rect{10, 10, 200, 150});
    EXPECT_EQ(manager->CaptionHeight(document), caption);
    EXPECT_EQ(manager->CaptionHeight(nullptr), caption); // the window is not asked
    // The offset is 0 by default, which leaves minus the caption height. With a caption of 20, an
    // offset of 5 would give -15.
    EXPECT_EQ(manager->TitleCorrection(document), -caption);
    observer->titleOffset = 5;
    EXPECT_EQ(manager->TitleCorrection(document), 5 - caption);
    // The system's observer answers a title offset of 0.
    EventObserver plain;
    EXPECT_EQ(plain.TitleOffset(document), 0);
    DestroyAndRelease(document);

    // Two corners from the main window's client area to the screen.
    POINT corners[2] = {{3, 4}, {50, 60}};
    // Both points are converted in place. ClientToScreen on separate copies gives the expected
    // values, so the test holds wherever the main window stands.
    manager->MapMainToScreen(corners);
    POINT first{3, 4}, second{50, 60};
    ASSERT_TRUE(ClientToScreen(main, &first));
    ASSERT_TRUE(ClientToScreen(main, &second));
    EXPECT_EQ(corners[0].x, first.x);
    EXPECT_EQ(corners[0].y, first.y);
    EXPECT_EQ(corners[1].x, second.x);
    EXPECT_EQ(corners[1].y, second.y);
}

} // namespace
