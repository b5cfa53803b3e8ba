// Keys, navigation and window messages on a window of twelve fields that
// count the events they are handed, with the input injected into the
// headless display and taken through the real window procedures: Tab and
// Shift+Tab order and the wrap, a mnemonic key, Escape and Return, the
// double click in a window its first press activated, and a resize that
// changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/host/system_sources.h"
#include "core/text/key_code.h"
#include "fields/text_button_control.h"
#include "fields/text_edit_control.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/virtual_keys.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_events.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/windows/counting_field.h"
#include "windows/container_object.h"
#include "windows/navigation.h"
#include "sql/query_document.h"
#include "shell/native_windows/window_message_action.h"

namespace {

using namespace platform;
using navigation_test::AsEvent;
using navigation_test::CountingField;
using navigation_test::NoteOf;
using navigation_test::Seen;

// A push button that notes the field events it raises.
class CountingButton : public TextButtonControl {
public:
    CountingButton(int16_t ident, ContainerObject& window, Rect rect)
        : TextButtonControl(TextButtonPush, ident, &window, rect) {}
    void HandleEvent(PendingAction& action, ActionResult& result) override {
        if (EventObject* event = AsEvent(action))
            seen.push_back(NoteOf(*event));
        HandleObjectEvent(*this, action, result);
    }
    std::vector<Seen> seen;
};

bool KeyDown(uint16_t key) {
    return (GetKeyState(key) & 0x8000) != 0;
}
bool KeyDownNow(uint16_t key) {
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

constexpr int FieldCount = 12;

class Navigation : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        previousQueries = SystemSources().keyboard;
        SystemSources().keyboard.isKeyDown = KeyDown;
        SystemSources().keyboard.isKeyDownNow = KeyDownNow;
        savedMain = QueueEntry(QueueEntryMain);
        savedMethods = QueueEntry(QueueEntryMethods);
        SetQueueEntry(QueueEntryMain, &mainQueue);
        SetQueueEntry(QueueEntryMethods, nullptr);
        NativeWindowTest::SetUp();
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(20, 20, 420, 220), native_test::DocumentKind, true);
        // Three rows of four fields.
        for (int i = 0; i < FieldCount; ++i) {
            int16_t left = static_cast<int16_t>(10 + (i % 4) * 90);
            int16_t top = static_cast<int16_t>(10 + (i / 4) * 40);
            fields.push_back(new CountingField(i, *content, Rect::Make(left, top, left + 80, top + 30)));
        }
        content->Realise();
        window->BringToFront(true);
        SetFocus(window->m_window);
        Pump();
        Enter(fields[0]);
    }
    void TearDown() override {
        SetCurrentField(nullptr);
        SetFocusObject(nullptr);
        NativeWindowTest::TearDown();
        mainQueue.DeleteAll();
        SetQueueEntry(QueueEntryMain, savedMain);
        SetQueueEntry(QueueEntryMethods, savedMethods);
        SystemSources().keyboard = previousQueries;
        GraphicsSettings().threeDLook = false;
        NavigationFlags() = NavigationState();
    }
    static void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    void Enter(VisualObject* field) {
        SetCurrentField(field);
        if (auto* parent = dynamic_cast<ContainerObject*>(field->m_parent))
            parent->SetCurrentChild(field);
        ClearSeen();
    }
    void ClearSeen() {
        for (CountingField* field : fields)
            field->seen.clear();
    }
    static void Key(int virtualKey, int scanCode) {
        InjectKey(virtualKey, scanCode, true);
        InjectKey(virtualKey, scanCode, false);
        Pump();
    }
    static void WithKeyDown(int virtualKey, int scanCode, int heldKey, int heldScan) {
        InjectKey(heldKey, heldScan, true);
        Pump();
        Key(virtualKey, scanCode);
        InjectKey(heldKey, heldScan, false);
        Pump();
    }
    static void Tab() { Key(VK_TAB, 0x0F); }
    static void ShiftTab() { WithKeyDown(VK_TAB, 0x0F, VK_SHIFT, 0x2A); }
    // A press and release at a client point of a window.
    static void Click(NativeWindow* target, int x, int y) {
        POINT p{x, y};
        ClientToScreen(target->m_window, &p);
        InjectMouseMove(p.x, p.y);
        InjectMouseButton(MouseLeft, true, p.x, p.y);
        InjectMouseButton(MouseLeft, false, p.x, p.y);
        Pump();
    }
    int CurrentIdent() const { return CurrentField() != nullptr ? CurrentField()->m_fieldId : -1; }

    KeyboardSourceServices previousQueries;
    ActionQueue mainQueue;
    ActionQueue* savedMain = nullptr;
    ActionQueue* savedMethods = nullptr;
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
    std::vector<CountingField*> fields;
};

TEST_F(Navigation, TabAndShiftTabStepThroughTheFieldsInOrderSkippingOnesThatTakeNoFocus) {
    fields[3]->m_noFocus = 1;
    std::vector<int> forwards;
    for (int i = 0; i < FieldCount - 2; ++i) {
        Tab();
        forwards.push_back(CurrentIdent());
    }
    EXPECT_EQ(forwards, (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11}));
    // The field entered was told first.
    ASSERT_FALSE(fields[4]->seen.empty());
    EXPECT_EQ(fields[4]->seen.front(), (Seen{EventGoDelivered, 0, 4}));
    std::vector<int> backwards;
    for (int i = 0; i < 4; ++i) {
        ShiftTab();
        backwards.push_back(CurrentIdent());
    }
    EXPECT_EQ(backwards, (std::vector<int>{10, 9, 8, 7}));
}

TEST_F(Navigation, TabOnTheLastFieldTellsTheLeavingBeforeItWrapsToTheFirst) {
    Enter(fields[FieldCount - 1]);
    Tab();
    EXPECT_EQ(CurrentIdent(), 0);
    // The key's result re-labelled 16 as every window message's is, the
    // next-field event, then the wrapping one re-labelled 21 (what the
    // methods see), then the wrap itself, which goes to the first field.
    EXPECT_EQ(fields[FieldCount - 1]->seen,
              (std::vector<Seen>{{EventRelabelledMessage, EventNextField, -1},
                                 {EventNextField, 0, -1},
                                 {EventNavigationResult, EventNextFieldWrapping, -1},
                                 {EventNextFieldWrapping, 0, -1},
                                 {EventGoToField, 0, 0}}));
    // Shift+Tab on the first goes round to the last.
    ClearSeen();
    ShiftTab();
    EXPECT_EQ(CurrentIdent(), FieldCount - 1);
    EXPECT_EQ(fields[0]->Types(),
              (std::vector<int32_t>{EventRelabelledMessage, EventPreviousField, EventNavigationResult,
                                    EventPreviousFieldWrapping, EventGoToField}));
}

TEST_F(Navigation, ALeavingThatIsConsumedStopsTheWrap) {
    Enter(fields[FieldCount - 1]);
    fields[FieldCount - 1]->consumes = EventNavigationResult;
    Tab();
    EXPECT_EQ(CurrentIdent(), FieldCount - 1);
    EXPECT_EQ(fields[FieldCount - 1]->Types(),
              (std::vector<int32_t>{EventRelabelledMessage, EventNextField, EventNavigationResult}));
}

TEST_F(Navigation, AltWithAMnemonicGivesEvent34ForItsField) {
    fields[7]->mnemonic = 'M';
    WithKeyDown('M', 0x32, VK_MENU, 0x38);
    ASSERT_FALSE(fields[0]->seen.empty());
    EXPECT_EQ(fields[0]->seen.front(), (Seen{EventRelabelledMessage, EventMnemonic, 7}));
    EXPECT_EQ(CurrentIdent(), 7);
    // Without Alt the character is a key for the current field; Control
    // alone makes it no field key, Control with Alt does.
    ClearSeen();
    Key('M', 0x32);
    EXPECT_EQ(CurrentIdent(), 7);
    EXPECT_EQ(fields[7]->Types(), (std::vector<int32_t>{EventKey}));
}

TEST_F(Navigation, TheModifiersOfACharacterDecideWhetherItIsAFieldKey) {
    struct Case {
        bool control;
        bool alt;
        bool fieldKey;
    };
    const Case cases[] = {
        {false, false, true}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.control) + std::to_string(c.alt));
        ClearSeen();
        KeyCode key{};
        MakeCharacterKeyCode(key, 'q', false, c.alt, c.control);
        WindowMessageAction action(WindowEventKey, window, Point{0, 0}, key.code);
        action.Run();
        bool gotKey = !fields[0]->seen.empty() && fields[0]->seen.front().type == EventKey;
        EXPECT_EQ(gotKey, c.fieldKey);
    }
}

TEST_F(Navigation, EscapeGivesTheCancelEventAndReturnTheDefaultOne) {
    auto* cancel = new CountingButton(20, *content, Rect::Make(10, 150, 80, 180));
    auto* ok = new CountingButton(21, *content, Rect::Make(100, 150, 170, 180));
    content->m_cancelButton = cancel;
    content->m_defaultButton = ok;
    Key(VK_ESCAPE, 0x01);
    EXPECT_EQ(fields[0]->Types(), (std::vector<int32_t>{EventRelabelledMessage, EventCancelButton}));
    EXPECT_TRUE(cancel->IsPressed());
    ClearSeen();
    Key(VK_RETURN, 0x1C);
    EXPECT_EQ(fields[0]->Types(), (std::vector<int32_t>{EventRelabelledMessage, EventDefaultButton}));
    EXPECT_TRUE(ok->IsPressed());
    EXPECT_TRUE(NavigationFlags().returnPressed);
}

TEST_F(Navigation, ReturnOnAFocusedButtonOtherThanTheDefaultPressesThatButtonInTheThreeDLook) {
    GraphicsSettings().threeDLook = true;
    auto* ok = new CountingButton(21, *content, Rect::Make(100, 150, 170, 180));
    auto* other = new CountingButton(22, *content, Rect::Make(190, 150, 260, 180));
    content->m_defaultButton = ok;
    content->m_focusedButton = other;
    Key(VK_RETURN, 0x1C);
    EXPECT_TRUE(other->IsPressed());
    EXPECT_FALSE(ok->IsPressed());
    // Its own click, raised at once with detail 2; no default-button event.
    EXPECT_EQ(other->seen, (std::vector<Seen>{{EventField, FieldEventClick, 22}}));
    EXPECT_TRUE(fields[0]->seen.empty());
    // The focused default button is the default button as ever.
    other->SetPressed(false);
    content->m_focusedButton = ok;
    Key(VK_RETURN, 0x1C);
    EXPECT_TRUE(ok->IsPressed());
    EXPECT_EQ(fields[0]->Types(), (std::vector<int32_t>{EventRelabelledMessage, EventDefaultButton}));
}

TEST_F(Navigation, ADoubleClickInAWindowItsFirstPressActivatedIsTakenTwice) {
    auto* second = new ContainerObject(1);
    auto* secondWindow =
        new NativeWindow(second, Rect::Make(450, 20, 650, 220), native_test::DocumentKind, true);
    auto* target = new CountingField(100, *second, Rect::Make(10, 10, 100, 40));
    second->Realise();
    // Its field to enter when it is activated.
    secondWindow->m_currentField = target;
    // It shows behind the first window.
    secondWindow->BringToFront(true);
    window->BringToFront(true);
    SetFocus(window->m_window);
    Pump();
    ASSERT_EQ(CurrentField(), fields[0]);
    // The first press of the pair, in the other window, activates it.
    POINT p{30, 20};
    ClientToScreen(secondWindow->m_window, &p);
    InjectMouseMove(p.x, p.y);
    InjectMouseButton(MouseLeft, true, p.x, p.y);
    InjectMouseButton(MouseLeft, false, p.x, p.y);
    Pump();
    // Re-labelled 16, then 20 (the window is not docked), then the
    // activation itself.
    EXPECT_EQ(fields[0]->Types(),
              (std::vector<int32_t>{EventRelabelledMessage, EventWindowNotDocked, EventNcClickOnWindow}));
    // The activation carries where the mouse is in the main window's
    // client area, not the press's point in the other window's.
    POINT mouse = p;
    if (HWND main = ProgramMainWindow())
        ScreenToClient(main, &mouse);
    EXPECT_EQ(fields[0]->points.back().Packed(),
              (Point{static_cast<int16_t>(mouse.x), static_cast<int16_t>(mouse.y)}.Packed()));
    EXPECT_EQ(CurrentField(), target);
    EXPECT_EQ(NavigationFlags().rememberedWindow, secondWindow);
    // The second press is the double click: a press now, and the double
    // click again behind a wait for the methods.
    target->seen.clear();
    InjectMouseButton(MouseLeft, true, p.x, p.y);
    InjectMouseButton(MouseLeft, false, p.x, p.y);
    Pump();
    EXPECT_EQ(target->Types(),
              (std::vector<int32_t>{EventRelabelledMessage, EventClickOnField, EventClickOnObject}));
    EXPECT_EQ(NavigationFlags().rememberedWindow, nullptr);
    // The double click waits at the head of the main queue, in front of
    // the activating press, which waits likewise.
    ASSERT_EQ(mainQueue.Count(), 4u);
    EXPECT_EQ(mainQueue.Front()->Kind(), PendingActionWait);
    ASSERT_EQ(mainQueue.Front()->Next()->Kind(), PendingActionWindowMessage);
    EXPECT_EQ(static_cast<WindowMessageAction*>(mainQueue.Front()->Next())->Code(), WindowEventDoubleClick);
    target->seen.clear();
    while (mainQueue.RunReady()) {
    }
    EXPECT_EQ(target->Types(), (std::vector<int32_t>{EventRelabelledMessage, EventDoubleClickOnField,
                                                     EventDoubleClickOnObject}));
}

// A window the program put in front (as a method or the debugger opens one)
// while the current field stays in the window that was: a press in it, on
// a window never entered, activates it, its first field taking over, where
// the press used to go round the same field for ever; the press after that
// reaches its field.
TEST_F(Navigation, APressInAWindowTheProgramPutInFrontActivatesItFirst) {
    auto* second = new ContainerObject(1);
    auto* secondWindow =
        new NativeWindow(second, Rect::Make(450, 20, 650, 220), native_test::DocumentKind, true);
    auto* target = new CountingField(100, *second, Rect::Make(10, 10, 100, 40));
    second->Realise();
    secondWindow->BringToFront(true);
    Pump();
    ASSERT_EQ(NativeWindow::FrontWindow(), secondWindow);
    ASSERT_EQ(CurrentField(), fields[0]);
    ASSERT_EQ(secondWindow->m_currentField, nullptr);
    Click(secondWindow, 30, 20);
    EXPECT_EQ(CurrentField(), target);
    EXPECT_EQ(fields[0]->Types(),
              (std::vector<int32_t>{EventRelabelledMessage, EventWindowNotDocked, EventNcClickOnWindow}));
    while (mainQueue.RunReady()) {
    }
    target->seen.clear();
    Click(secondWindow, 30, 20);
    EXPECT_EQ(target->Types(),
              (std::vector<int32_t>{EventRelabelledMessage, EventClickOnField, EventClickOnObject}));
}

TEST_F(Navigation, AResizeThatChangesNothingMakesNoEvent) {
    content->m_kindCode = ObjectKindWindowInstance;
    fields[11]->m_followsRight = 1;
    Rect before;
    fields[11]->GetRect(before);
    WindowMessageAction still(WindowEventResized, window, Point{0, 0}, 0);
    still.Run();
    EXPECT_TRUE(fields[0]->seen.empty());
    EXPECT_EQ(mainQueue.Count(), 0u);
    // A real change resizes, moves the anchored field and reports event 66.
    WindowMessageAction wider(WindowEventResized, window, Point{30, 0}, 0);
    wider.Run();
    EXPECT_EQ(fields[0]->Types(), (std::vector<int32_t>{EventWindowResized}));
    Rect after;
    fields[11]->GetRect(after);
    EXPECT_EQ(after.left, before.left + 30);
    // While the size reaction is off nothing is resized or reported.
    ClearSeen();
    NavigationFlags().sizeReaction = false;
    wider.Run();
    EXPECT_TRUE(fields[0]->seen.empty());
}

// A window opened while another window's field is current (as one opened
// from a button while the other enters data) takes its own size: the
// current field's window leaves the message to the window it is for.
TEST_F(Navigation, AResizeOfAnotherWindowReachesThatWindow) {
    content->m_kindCode = ObjectKindWindowInstance;
    auto* second = new ContainerObject(1);
    second->m_kindCode = ObjectKindWindowInstance;
    auto* secondWindow =
        new NativeWindow(second, Rect::Make(450, 20, 650, 220), native_test::DocumentKind, true);
    new CountingField(100, *second, Rect::Make(10, 10, 100, 40));
    second->Realise();
    Rect before = second->m_rect;
    Rect firstBefore = content->m_rect;
    WindowMessageAction taller(WindowEventResized, secondWindow, Point{0, 40}, 0);
    taller.Run();
    EXPECT_EQ(second->m_rect.Height(), before.Height() + 40);
    EXPECT_EQ(content->m_rect.Height(), firstBefore.Height());
    EXPECT_TRUE(fields[0]->seen.empty());
}

TEST_F(Navigation, ReturnAndEscapeInAWindowInstanceWaitForTheKeySwitch) {
    content->m_kindCode = ObjectKindWindowInstance;
    auto saved = NavigationHost().returnKeyOption.Installation();
    struct Case {
        int virtualKey;
        int scanCode;
        bool option;
        std::vector<int32_t> seen;
    };
    const Case cases[] = {{VK_RETURN, 0x1C, false, {}},
                          {VK_ESCAPE, 0x01, false, {}},
                          {VK_RETURN, 0x1C, true, {EventRelabelledMessage, EventDefaultButton}},
                          {VK_ESCAPE, 0x01, true, {EventRelabelledMessage, EventCancelButton}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.virtualKey) + (c.option ? " on" : " off"));
        NavigationHost().returnKeyOption = c.option ? +[] { return true; } : +[] { return false; };
        ClearSeen();
        Key(c.virtualKey, c.scanCode);
        EXPECT_EQ(fields[0]->Types(), c.seen);
    }
    NavigationHost().returnKeyOption = saved;
}

// A container that notes the uses it was asked to find a target for.
class AskedContainer : public ContainerObject {
public:
    AskedContainer() : ContainerObject(1) {}
    VisualObject* FindTargetByUse(Point point, int16_t use) override {
        uses.push_back(use);
        return use == TargetUses::ContextPress ? nullptr : ContainerObject::FindTargetByUse(point, use);
    }
    std::vector<int16_t> uses;
};

bool g_nativeQuery = false;

// A right press in a query window is a context press only when the query
// tool says the window reads the program's own data; other windows are not
// asked about.
TEST_F(Navigation, ARightPressInAQueryWindowIsAContextPressOnlyForANativeQuery) {
    auto saved = NavigationQueries().isNativeQuery.Installation();
    NavigationQueries().isNativeQuery = [](const VisualObject&) { return g_nativeQuery; };
    struct Case {
        const char* name;
        int32_t kind;
        bool native, context;
    };
    for (const Case& c : {Case{"native query", QueryWindowKind, true, true},
                          Case{"SQL query", QueryWindowKind, false, false},
                          Case{"other window", native_test::DocumentKind, false, true}}) {
        SCOPED_TRACE(c.name);
        g_nativeQuery = c.native;
        auto* asked = new AskedContainer();
        auto* queryWindow = new NativeWindow(asked, Rect::Make(450, 20, 650, 220), native_test::DocumentKind, true);
        queryWindow->m_windowKind = c.kind;
        asked->Realise();
        WindowMessageAction press(WindowEventButtonDown, queryWindow, Point{40, 40}, KeyAltBit);
        ActionResult result;
        asked->HandleMessage(press, result);
        bool context = std::find(asked->uses.begin(), asked->uses.end(), TargetUses::ContextPress) !=
                       asked->uses.end();
        EXPECT_EQ(context, c.context);
        mainQueue.DeleteAll();
    }
    NavigationQueries().isNativeQuery = saved;
}

TEST_F(Navigation, ACloseRequestClosesTheWindowThroughItsOwner) {
    PostMessage(window->m_window, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(fields[0]->Types(), (std::vector<int32_t>{EventRelabelledMessage, EventCloseRequest}));
    EXPECT_TRUE(!NativeWindow::Exists(window) || window->m_closed);
}

TEST(NavigationAmongContainers, TabOfferedToAContainerEntersItsFirstOrLastChild) {
    ContainerObject window(1);
    auto* pane = new ContainerObject(2, 2, &window, Rect::Make(0, 0, 50, 50));
    for (int32_t ident : {21, 22, 23}) {
        auto* object = new VisualObject(1, ident, nullptr, Rect::Make(0, 0, 10, 10));
        pane->LinkChild(object, nullptr);
    }
    for (int32_t type : {EventNextField, EventPreviousField}) {
        SCOPED_TRACE(type);
        EventObject tab(type, 0, 0, nullptr, nullptr);
        ActionResult result;
        pane->HandleEvent(tab, result);
        const EventObject* produced = result.Action() != nullptr ? AsEvent(*result.Action()) : nullptr;
        ASSERT_NE(produced, nullptr);
        EXPECT_EQ(produced->Type(), EventGoToField);
        EXPECT_EQ(produced->Target()->m_fieldId, type == EventNextField ? 21 : 23);
    }
}

TEST(NavigationAmongContainers, TabWithAltLeavesTheContainerThatIsTheCurrentField) {
    ContainerObject window(1);
    std::vector<VisualObject*> made;
    auto field = [&](ContainerObject& parent, int32_t ident) {
        auto* object = new VisualObject(1, ident, nullptr, Rect::Make(0, 0, 10, 10));
        parent.LinkChild(object, nullptr);
        return object;
    };
    field(window, 1);
    auto* pane = new ContainerObject(2, 2, &window, Rect::Make(0, 0, 50, 50));
    VisualObject* inner = field(*pane, 21);
    field(*pane, 22);
    field(window, 3);
    struct Case {
        const char* what;
        VisualObject* current;
        bool alt;
        int32_t goesTo;
    };
    const Case cases[] = {{"Tab inside the pane", inner, false, 22},
                          {"Alt+Tab with the pane current", pane, true, 3},
                          {"Alt+Tab with a field of it current", inner, true, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetCurrentField(c.current);
        KeyCode key{};
        MakeSpecialKeyCode(key, KeyTab, false, c.alt, false);
        EventObject tab(EventNextField, 0, key.code, nullptr, nullptr);
        ActionResult result;
        pane->HandleNavigation(inner, tab, result);
        const EventObject* produced = result.Action() != nullptr ? AsEvent(*result.Action()) : nullptr;
        ASSERT_NE(produced, nullptr);
        EXPECT_EQ(produced->Type(), EventGoToField);
        EXPECT_EQ(produced->Target()->m_fieldId, c.goesTo);
    }
    SetCurrentField(nullptr);
}

TEST(NavigationKeys, DeleteIsAFieldKeyOfATextControlWithoutASelection) {
    ContainerObject window(1);
    auto* edit = new TextEditControl(1, &window, Rect::Make(0, 0, 100, 20));
    edit->SetText(String255("abc"), false);
    KeyCode key{};
    MakeSpecialKeyCode(key, KeyDelete, false, false, false);
    for (bool selection : {false, true}) {
        SCOPED_TRACE(selection);
        edit->SelectRange(1, selection ? 2 : 1);
        WindowMessageAction action(WindowEventKey, nullptr, Point{0, 0}, key.code);
        ActionResult result;
        HandleObjectEvent(*edit, action, result);
        const EventObject* event = result.Action() != nullptr ? AsEvent(*result.Action()) : nullptr;
        EXPECT_EQ(event != nullptr && event->Type() == EventKey, !selection);
    }
}

TEST(NavigationKeysToMethods, TheKeyEventRunsLastBehindTheAnnouncementAndTheCommand) {
    ActionQueue methods;
    ActionQueue* saved = QueueEntry(QueueEntryMethods);
    SetQueueEntry(QueueEntryMethods, &methods);
    ActionResult result;
    KeyCode key{};
    MakeCharacterKeyCode(key, 'x', false, false, false);
    PostKeyEventToMethods(nullptr, EventKey, key.code, result);
    SetQueueEntry(QueueEntryMethods, saved);
    EXPECT_TRUE(result.IsHandled());
    std::vector<int32_t> order;
    for (PendingAction* action = methods.Front(); action != nullptr; action = action->Next()) {
        if (const EventObject* event = AsEvent(*action)) {
            order.push_back(event->Type());
            EXPECT_EQ(event->Value2(), key.code);
        } else {
            order.push_back(static_cast<CommandAction*>(action)->Command());
        }
    }
    EXPECT_EQ(order, (std::vector<int32_t>{EventKeyAnnounced, CommandKeyAnnounced, EventKey}));
}

} // namespace
