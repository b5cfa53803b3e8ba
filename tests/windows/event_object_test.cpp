// The event objects: what the method language reads of an event (kind and
// code by type and sub type), the event an event code makes and reads back
// as, re-labelling and its undoing, stale targets, and what a run does with
// the results of delivery and with a window message's result.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/host/main_loop_values.h"
#include "core/host/program_state.h"
#include "platform/gui/message_queue.h"
#include "shell/app/main_loop.h"
#include "shell/app/startup.h"
#include "shell/events/event_hooks.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/drag_state.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_message_action.h"
#include "shell/native_windows/window_services.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/container_object.h"

namespace {

// A code no handler of the program takes.
constexpr int32_t WindowEventTimerForTest = 99;

// A field that notes the event types it is handed, and may take them.
class NotingField : public VisualObject {
public:
    explicit NotingField(int32_t kindCode = 0) : VisualObject(kindCode) {}
    void HandleEvent(PendingAction& action, ActionResult& result) override {
        if (action.Kind() == PendingActionEvent)
            seen.push_back(static_cast<EventObject&>(action).Type());
        if (takes)
            result.SetHandled();
    }
    std::vector<int32_t> seen;
    bool takes = false;
};

class RadioButton : public VisualObject {
public:
    RadioButton() : VisualObject(ObjectKindButtonControl) {}
    int16_t ButtonMode() const override { return ButtonModeRadio; }
    void SetPressed(bool on) override { pressed = on; }
    bool pressed = false;
};

// A window of fields 5 and 7 (field 7 inside a pane, field 8 in a
// repeating-row field), made the current window object through its field 5.
class EventObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = new ContainerObject(1);
        field5 = new NotingField();
        field5->m_fieldId = 5;
        window->LinkChild(field5, nullptr);
        pane = new ContainerObject(2);
        pane->m_fieldId = 6;
        window->LinkChild(pane, nullptr);
        field7 = new NotingField();
        field7->m_fieldId = 7;
        pane->LinkChild(field7, nullptr);
        rows = new ContainerObject(ObjectKindRepeatingRows);
        rows->m_fieldId = 9;
        window->LinkChild(rows, nullptr);
        field8 = new NotingField();
        field8->m_fieldId = 8;
        rows->LinkChild(field8, nullptr);
        SetCurrentField(field5);
    }
    void TearDown() override {
        SetCurrentField(nullptr);
        delete window;
    }
    struct Info {
        bool event;
        int32_t kind;
        int32_t code;
        int32_t field;
    };
    static Info Read(EventObject& event, VisualObject* source) {
        Info info{false, 0, 0, 0};
        int32_t value = 0;
        info.event = event.GetEventInfo(source, info.kind, info.code, info.field, value);
        return info;
    }

    ContainerObject* window = nullptr;
    NotingField* field5 = nullptr;
    ContainerObject* pane = nullptr;
    NotingField* field7 = nullptr;
    ContainerObject* rows = nullptr;
    NotingField* field8 = nullptr;
};

TEST_F(EventObjectTest, TypesAndSubTypesGiveTheKindAndCodeMethodsSee) {
    struct Case {
        int32_t type;
        int32_t subType;
        int32_t kind;
        int32_t code;
    };
    const Case cases[] = {
        {16, 24, 3, 4},     {16, 25, 3, 5},     {18, 26, 11, 11},   {19, 27, 12, 12},   {20, 28, 10, 6},
        {21, 29, 13, 7},    {21, 74, 13, 4},    {21, 75, 13, 5},    {72, 42, 3, 10},    {21, 42, 13, 10},
        {21, 30, 13, 1005}, {21, 31, 13, 1005}, {21, 71, 13, 1005}, {21, 32, 13, 2005}, {21, 70, 13, 2005},
        {21, 40, 13, 3005}, {21, 41, 13, 4005}, {21, 34, 13, 99},   {21, 99, 13, 99},   {17, 3, 1, 3},
        {17, 4, 1, 3},      {17, 70, 1, 3},     {17, 1, 1, 1},      {73, 0, 1, 1},      {22, 2, 4, 1},
        {22, 4, 5, 1},      {22, 40, 6, 1},     {22, 41, 7, 1},     {22, 9, 1, 1},      {45, 0, 8, 1},
        {51, 0, 13, 15},    {62, 0, 13, 26},    {64, 0, 13, 27},    {69, 0, 13, 32},    {80, 0, 14, 29},
        {81, 0, 15, 29},    {82, 0, 16, 29},    {83, 0, 16, 29},    {86, 0, 13, 99},
    };
    for (const Case& c : cases) {
        field5->m_entered = 0;
        EventObject event(c.type, 0, 0, field5, nullptr);
        event.SetSubType(c.subType);
        Info info = Read(event, field5);
        EXPECT_TRUE(info.event) << c.type << "/" << c.subType;
        EXPECT_EQ(info.kind, c.kind) << c.type << "/" << c.subType;
        EXPECT_EQ(info.code, c.code) << c.type << "/" << c.subType;
    }
    // Types 16, 72 and 19 mark the source entered; the focus moving from
    // an entered source then is kind 2.
    field5->m_entered = 0;
    EventObject entering(16, 0, 0, field5, nullptr);
    Read(entering, field5);
    EXPECT_EQ(field5->m_entered, 1);
    EventObject moving(17, 0, 0, field5, nullptr);
    EXPECT_EQ(Read(moving, field5).kind, 2);
    // Types no method sees.
    for (int32_t type : {0, 1, 15, 24, 30, 44, 50, 63, 84}) {
        EventObject event(type, 0, 0, field5, nullptr);
        EXPECT_FALSE(Read(event, field5).event) << type;
    }
}

TEST_F(EventObjectTest, TargetsClimbToTheFieldOfTheWindowAndFieldsOfRowsStay) {
    EventObject inPane(21, 0, 0, field7, nullptr);
    inPane.SetSubType(32);
    EXPECT_EQ(Read(inPane, field5).code, 2006); // the pane
    EventObject inRows(21, 0, 0, field8, nullptr);
    inRows.SetSubType(32);
    EXPECT_EQ(Read(inRows, field5).code, 2008);
    // A click on the window itself: a leave without a field.
    EventObject onWindow(21, 0, 0, window, nullptr);
    onWindow.SetSubType(32);
    Info info = Read(onWindow, field5);
    EXPECT_EQ(info.kind, 6);
    EXPECT_EQ(info.code, 33);
    EXPECT_EQ(info.field, 0);
}

TEST_F(EventObjectTest, AClickBetweenRadioButtonsOfOneGroupIsNoLeaveOrEnter) {
    auto* first = new RadioButton();
    auto* second = new RadioButton();
    first->m_fieldId = 11;
    second->m_fieldId = 12;
    window->LinkChild(first, nullptr);
    window->LinkChild(second, nullptr);
    EventObject click(21, 0, 0, second, nullptr);
    click.SetSubType(32);
    EXPECT_FALSE(Read(click, first).event);
    EXPECT_TRUE(Read(click, field5).event);
    // Suppressed click events give none either.
    field7->m_noClickEvents = 1;
    EventObject suppressed(21, 0, 0, field7, nullptr);
    suppressed.SetSubType(32);
    EXPECT_TRUE(Read(suppressed, field5).event); // the pane is the target
    pane->m_noClickEvents = 1;
    EXPECT_FALSE(Read(suppressed, field5).event);
}

TEST_F(EventObjectTest, TwoButtonsOfOneGroupLeaveOnlyTheFirstOneMetPressed) {
    auto* first = new RadioButton();
    auto* second = new RadioButton();
    window->LinkChild(first, nullptr);
    window->LinkChild(second, nullptr);
    second->pressed = true;
    // Source and target in either order: the one met first in the group.
    for (bool fromFirst : {true, false}) {
        SCOPED_TRACE(fromFirst);
        EventObject click(21, 0, 0, fromFirst ? second : first, nullptr);
        click.SetSubType(32);
        EXPECT_FALSE(Read(click, fromFirst ? first : second).event);
        EXPECT_TRUE(first->pressed);
        EXPECT_FALSE(second->pressed);
    }
}

TEST_F(EventObjectTest, AClickOnTheDefaultOrCancelButtonIsNoLeaveOrEnter) {
    auto* ok = new NotingField();
    auto* cancel = new NotingField();
    auto* other = new NotingField();
    ok->m_fieldId = 21;
    cancel->m_fieldId = 22;
    other->m_fieldId = 23;
    for (VisualObject* button : {ok, cancel, other})
        window->LinkChild(button, nullptr);
    window->m_defaultButton = ok;
    window->m_cancelButton = cancel;
    for (int32_t subType : {32, 70}) {
        SCOPED_TRACE(subType);
        EventObject onOk(21, 0, 0, ok, nullptr);
        onOk.SetSubType(subType);
        EXPECT_FALSE(Read(onOk, field5).event);
        EventObject onCancel(21, 0, 0, cancel, nullptr);
        onCancel.SetSubType(subType);
        EXPECT_FALSE(Read(onCancel, field5).event);
        EventObject onOther(21, 0, 0, other, nullptr);
        onOther.SetSubType(subType);
        EXPECT_EQ(Read(onOther, field5).code, 2023);
    }
}

TEST_F(EventObjectTest, AnEventCodeReadsBackAsItself) {
    // Codes 4-7, 10-12 and the field codes as they are; 15-32 once the sub
    // type is resolved.
    std::vector<int32_t> codes = {4, 5, 6, 7, 10, 11, 12, 1005, 2005, 3005, 4005, 11042};
    for (int32_t code = 15; code <= 32; ++code)
        codes.push_back(code);
    for (int32_t code : codes) {
        std::unique_ptr<PendingAction> event = std::make_unique<EventObject>(EventKey);
        event->SetEventCode(code);
        if (code >= 15 && code <= 32)
            EventObject::ResolveSubType(event);
        int32_t kind = 0, read = 0, field = 0, value = 0;
        ASSERT_TRUE(event->GetEventInfo(field5, kind, read, field, value)) << code;
        EXPECT_EQ(read, code) << code;
    }
    // 4005 is a double click on field 5 as a field that cannot be entered,
    // 3005 a single click of that kind.
    EventObject dbl(EventKey);
    dbl.SetEventCode(4005);
    EXPECT_EQ(dbl.SubType(), EventDoubleClickNotEnterable);
    EXPECT_EQ(dbl.Target(), field5);
    EventObject one(EventKey);
    one.SetEventCode(3005);
    EXPECT_EQ(one.SubType(), EventClickNotEnterable);
    // A field of a repeating-row field is gone to through the row field.
    EventObject cell(EventKey);
    cell.SetEventCode(1008);
    EXPECT_EQ(cell.Target(), rows);
}

TEST_F(EventObjectTest, RelabellingKeepsTheEarlierTypeAndResolvingGivesItBack) {
    std::unique_ptr<PendingAction> slot = std::make_unique<EventObject>(EventField);
    EventObject::RetypeAction(EventRelabelledMessage, slot);
    EXPECT_EQ(static_cast<EventObject&>(*slot).Type(), EventField); // 22 and below stay
    slot = std::make_unique<EventObject>(EventGoToField);
    EventObject::RetypeAction(EventRelabelledMessage, slot);
    EXPECT_EQ(static_cast<EventObject&>(*slot).Type(), EventRelabelledMessage);
    EXPECT_EQ(static_cast<EventObject&>(*slot).SubType(), EventGoToField);
    EventObject::ResolveSubType(slot);
    EXPECT_EQ(static_cast<EventObject&>(*slot).Type(), EventGoToField);

    // A command is carried and comes back as a command action.
    slot = std::make_unique<CommandAction>(42, 7);
    EventObject::RetypeAction(EventRelabelledMessage, slot);
    ASSERT_EQ(slot->Kind(), PendingActionEvent);
    EXPECT_EQ(static_cast<EventObject&>(*slot).SubType(), EventWrappedCommand);
    EXPECT_EQ(static_cast<EventObject&>(*slot).Extra(), 42);
    EventObject::ResolveSubType(slot);
    ASSERT_EQ(slot->Kind(), PendingActionCommand);
    EXPECT_EQ(static_cast<CommandAction&>(*slot).Command(), 42);
    EXPECT_EQ(static_cast<CommandAction&>(*slot).Value(), 7);

    // Any other action is wrapped.
    slot = std::make_unique<WaitAction>(WaitReady);
    PendingAction* wait = slot.get();
    EventObject::RetypeAction(EventRelabelledMessage, slot);
    ASSERT_EQ(slot->Kind(), PendingActionEvent);
    EXPECT_EQ(static_cast<EventObject&>(*slot).Wrapped(), wait);
}

TEST_F(EventObjectTest, AnEventForAReplacedTargetDoesNothing) {
    auto* field = new NotingField();
    field->m_fieldId = 20;
    window->LinkChild(field, nullptr);
    EventObject event(EventField, 0, 0, nullptr, nullptr);
    event.SetTarget(field, true);
    EXPECT_TRUE(event.TargetIsLive());
    uint32_t serial = field->Serial();
    delete field;
    EXPECT_FALSE(event.TargetIsLive());
    // Another object made where it was does not answer for it.
    auto* other = new NotingField();
    window->LinkChild(other, nullptr);
    EXPECT_NE(other->Serial(), serial);
    EXPECT_FALSE(event.TargetIsLive());
    event.Run();
    EXPECT_TRUE(other->seen.empty());
}

TEST_F(EventObjectTest, ARunGivesTheCurrentFieldToTheTargetThatAcceptsIt) {
    // A click on field 7 (type 32) when nothing takes it: the target becomes
    // the current field, told of the focus move (17) and then of the click
    // on it (3).
    auto event = std::make_unique<EventObject>(EventClickOnField, 0, 0, nullptr, nullptr);
    event->SetTarget(field7, true);
    event->Run();
    EXPECT_EQ(CurrentField(), field7);
    EXPECT_EQ(field5->seen, (std::vector<int32_t>{EventClickOnField}));
    EXPECT_EQ(field7->seen, (std::vector<int32_t>{EventFocusMoved, EventClickOnObject}));
    // The field that is current gets the click itself, as a click on it.
    field7->seen.clear();
    EventObject again(EventClickOnField, 0, 0, nullptr, nullptr);
    again.SetTarget(field7, true);
    again.Run();
    EXPECT_EQ(field7->seen, (std::vector<int32_t>{EventClickOnField, EventClickOnObject}));
    // What the current field takes goes no further.
    field5->seen.clear();
    field7->seen.clear();
    field7->takes = true;
    EventObject taken(EventClickOnField, 0, 0, nullptr, nullptr);
    taken.SetTarget(field5, true);
    taken.Run();
    EXPECT_EQ(CurrentField(), field7);
    EXPECT_TRUE(field5->seen.empty());
}

TEST_F(EventObjectTest, AClickOnTheDefaultOrCancelButtonLeavesTheCurrentFieldWhereItIs) {
    // The button answers the press with its own event, which the current
    // field then takes as its leave: the click is the button's own, and the
    // current field stays until that leave is allowed.
    auto* ok = new NotingField();
    auto* cancel = new NotingField();
    ok->m_fieldId = 21;
    cancel->m_fieldId = 22;
    window->LinkChild(ok, nullptr);
    window->LinkChild(cancel, nullptr);
    window->m_defaultButton = ok;
    window->m_cancelButton = cancel;
    for (NotingField* button : {ok, cancel}) {
        SCOPED_TRACE(button->m_fieldId);
        EventObject click(EventClickOnField, 0, 0, nullptr, nullptr);
        click.SetTarget(button, true);
        click.Run();
        EXPECT_EQ(CurrentField(), field5);
        EXPECT_EQ(button->seen, (std::vector<int32_t>{EventClickOnObject}));
    }
}

TEST_F(EventObjectTest, TheEventTheDefaultOrCancelButtonAnswersWithGoesToTheFieldToLeave) {
    // With a current field of the window the answer goes to that field,
    // which is left before the window sees OK or cancel; with none it goes
    // to the button, which hands it to its window.
    auto* ok = new NotingField();
    ok->m_fieldId = 21;
    ok->takes = true;
    field5->takes = true;
    window->LinkChild(ok, nullptr);
    window->m_defaultButton = ok;
    for (bool withCurrent : {true, false}) {
        for (bool isDefault : {true, false}) {
            SCOPED_TRACE(std::to_string(withCurrent) + std::to_string(isDefault));
            SetCurrentField(withCurrent ? field5 : nullptr);
            ok->seen.clear();
            field5->seen.clear();
            std::unique_ptr<PendingAction> answer = EventObject::NewButtonAnswer(ok, isDefault, 0);
            auto& event = static_cast<EventObject&>(*answer);
            EXPECT_EQ(event.Type(), EventRelabelledMessage);
            EXPECT_EQ(event.SubType(), isDefault ? EventDefaultButton : EventCancelButton);
            EXPECT_EQ(event.IsDirect(), !withCurrent);
            EXPECT_EQ(Read(event, ok).code, isDefault ? 6 : 7);
            answer->Run();
            EXPECT_EQ(field5->seen,
                      withCurrent ? std::vector<int32_t>{EventRelabelledMessage} : std::vector<int32_t>{});
            EXPECT_EQ(ok->seen,
                      withCurrent ? std::vector<int32_t>{} : std::vector<int32_t>{EventRelabelledMessage});
        }
    }
}

TEST_F(EventObjectTest, WhetherAnEventMayMakeAnObjectCurrent) {
    auto* ok = new NotingField();
    window->LinkChild(ok, nullptr);
    window->m_defaultButton = ok;
    auto alone = std::make_unique<NotingField>();
    alone->m_noKeys = 1;
    struct Case {
        const char* object;
        int32_t type;
        bool accepted;
    };
    // Field 5 as it is, taking no focus, taking no keys, taking neither,
    // hidden; the default button; a field of no parent that takes no keys.
    const Case cases[] = {
        {"plain", EventNothing, true},
        {"plain", EventClickOnObject, true},
        {"plain", EventGoToField, true},
        {"plain", EventKey, true},
        {"no focus", EventClickOnObject, true},
        {"no focus", EventGoToField, false},
        {"no focus", EventGoDelivered, false},
        {"no focus", EventGiveCurrentField, true},
        {"no keys", EventClickOnObject, false},
        {"no keys", EventClickOnRowCell, false},
        {"no keys", EventKey, false},
        {"no keys", EventGoToField, true},
        {"no keys", EventGiveCurrentField, true},
        {"neither", EventNothing, false},
        {"neither", EventGiveCurrentField, false},
        {"neither", EventGoToRowField, false},
        {"hidden", EventGoToField, false},
        {"hidden", EventNothing, true},
        {"default", EventClickOnObject, false},
        {"default", EventClickOnRowCell, false},
        {"default", EventGiveCurrentField, true},
        {"default", EventGoToField, true},
        {"alone", EventClickOnObject, true},
    };
    for (const Case& c : cases) {
        std::string object = c.object;
        SCOPED_TRACE(object + " " + std::to_string(c.type));
        VisualObject* asked = object == "default" ? static_cast<VisualObject*>(ok)
                              : object == "alone" ? static_cast<VisualObject*>(alone.get())
                                                  : field5;
        field5->m_noFocus = object == "no focus" || object == "neither";
        field5->m_noKeys = object == "no keys" || object == "neither";
        field5->m_visible = object != "hidden";
        EventObject event(c.type);
        EXPECT_EQ(asked->AcceptsEvent(event), c.accepted);
    }
}

// A current field that answers a window message with a command action.
class CommandingField : public NotingField {
public:
    void HandleEvent(PendingAction& action, ActionResult& result) override {
        if (action.Kind() == PendingActionWindowMessage)
            result.Replace(std::make_unique<CommandAction>(command));
        else
            NotingField::HandleEvent(action, result);
    }
    int32_t command = 0;
};

TEST_F(EventObjectTest, AWindowMessagesCommandResultRunsAsTheEventItStandsFor) {
    auto* field = new CommandingField();
    window->LinkChild(field, nullptr);
    SetCurrentField(field);
    const int32_t events[] = {14, 9, 10, 11, 12, 13};
    for (int32_t command = 1; command <= 6; ++command) {
        field->seen.clear();
        field->command = command;
        WindowMessageAction message(WindowEventTimerForTest, nullptr);
        message.Run();
        EXPECT_EQ(field->seen, (std::vector<int32_t>{events[command - 1]})) << command;
    }
}

TEST_F(EventObjectTest, AWrappedActionRunsWhenNothingTakesTheRelabelledEvent) {
    std::string ran;
    struct Noting : PendingAction {
        explicit Noting(std::string* ran) : PendingAction(PendingActionSavedState + 20), m_ran(ran) {}
        void Run() override { *m_ran += "w"; }
        std::string* m_ran;
    };
    std::unique_ptr<PendingAction> wrapped = std::make_unique<Noting>(&ran);
    EventObject::RetypeAction(EventRelabelledMessage, wrapped);
    wrapped->Run();
    EXPECT_EQ(ran, "w");
    // The current field saw it as the message's result, then as the
    // wrapper with its type restored.
    EXPECT_EQ(field5->seen, (std::vector<int32_t>{EventRelabelledMessage, EventWrappedAction}));
    // A taken one does not run.
    ran.clear();
    field5->takes = true;
    wrapped = std::make_unique<Noting>(&ran);
    EventObject::RetypeAction(EventRelabelledMessage, wrapped);
    wrapped->Run();
    EXPECT_EQ(ran, "");
}

// An observer of user-interface events that keeps the records it hears.
class KeepingObserver : public EventObserver {
public:
    explicit KeepingObserver(std::vector<UiEventRecord>* records) : m_records(records) {}
    void ReportEvent(const UiEventRecord& record) override { m_records->push_back(record); }

private:
    std::vector<UiEventRecord>* m_records;
};

TEST_F(EventObjectTest, AFieldEventIsReportedToTheObserverWhileItIsSwitchedOn) {
    constexpr int16_t SomeFieldKind = 1040;
    NotingField* field = new NotingField(SomeFieldKind);
    field->m_fieldId = 11;
    window->LinkChild(field, nullptr);
    std::vector<UiEventRecord> records;
    auto manager = EventHookManager::Create();
    manager->SetObserver(std::make_unique<KeepingObserver>(&records));
    SetCurrentEventHookManager(std::move(manager));
    // Off: made, not reported.
    SetEventHooksOn(false);
    EXPECT_EQ(NewFieldEvent22(field, FieldEventClick)->SubType(), FieldEventClick);
    EXPECT_TRUE(records.empty());
    // On: each one reported once, by the field's kind with the detail.
    SetEventHooksOn(true);
    NewFieldEvent22(field, FieldEventClick);
    NewFieldEvent22WithValue(field, FieldEventDoubleClick, 0);
    SetEventHooksOn(false);
    SetCurrentEventHookManager(nullptr);
    ASSERT_EQ(records.size(), 2u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].type, SomeFieldKind);
        EXPECT_EQ(records[i].itemKind, i == 0 ? FieldEventClick : FieldEventDoubleClick);
        EXPECT_EQ(records[i].subtype, i == 0 ? FieldEventClick : FieldEventDoubleClick);
    }
}

// The application's event processing as a test sees it: the types it is
// offered, and whether it takes them.
struct OfferedEvents {
    std::vector<int32_t> types;
    bool take = false;
};
OfferedEvents& Offered() {
    static OfferedEvents offered;
    return offered;
}
void NoteOfferedEvent(PendingAction& event, std::unique_ptr<PendingAction>& result) {
    Offered().types.push_back(static_cast<EventObject&>(event).Type());
    if (Offered().take)
        result.reset(SharedNullAction());
}

TEST_F(EventObjectTest, WhatNoObjectTakesGoesToTheApplicationWhichMayTakeIt) {
    auto& slot = ProgramState().application.processQueuedEvent;
    auto saved = slot.Installation();
    slot = &NoteOfferedEvent;
    Offered() = OfferedEvents{};
    std::string ran;
    struct Noting : PendingAction {
        explicit Noting(std::string* ran) : PendingAction(PendingActionSavedState + 20), m_ran(ran) {}
        void Run() override { *m_ran += "w"; }
        std::string* m_ran;
    };
    // Taken by the current field: the application is not offered it.
    field5->takes = true;
    EventObject(EventKey).Run();
    EXPECT_TRUE(Offered().types.empty());
    // Left by the field: offered, and carried out by type when the
    // application leaves it too.
    field5->takes = false;
    auto event = std::make_unique<EventObject>(EventWrappedAction);
    event->SetWrapped(std::make_unique<Noting>(&ran));
    event->Run();
    EXPECT_EQ(Offered().types, (std::vector<int32_t>{EventWrappedAction}));
    EXPECT_EQ(ran, "w");
    // Taken by the application: nothing more is done with it.
    Offered() = OfferedEvents{};
    Offered().take = true;
    ran.clear();
    event = std::make_unique<EventObject>(EventWrappedAction);
    event->SetWrapped(std::make_unique<Noting>(&ran));
    event->Run();
    EXPECT_EQ(Offered().types, (std::vector<int32_t>{EventWrappedAction}));
    EXPECT_EQ(ran, "");
    // Without a current field it is offered too.
    SetCurrentField(nullptr);
    EventObject(EventKey).Run();
    EXPECT_EQ(Offered().types, (std::vector<int32_t>{EventWrappedAction, EventKey}));
    slot = saved;
}

} // namespace

namespace {

// A field that reads the kind methods would see of each activation event
// it is handed.
class ActivationField : public VisualObject {
public:
    void HandleEvent(PendingAction& action, ActionResult&) override {
        if (action.Kind() != PendingActionEvent)
            return;
        auto& event = static_cast<EventObject&>(action);
        if (event.Type() != EventFirstActivation && event.Type() != EventReactivation)
            return;
        int32_t kind = 0, code = 0, field = 0, value = 0;
        if (event.GetEventInfo(this, kind, code, field, value))
            kinds.push_back(kind);
    }
    std::vector<int32_t> kinds;
};

class EventObjectActivation : public native_test::NativeWindowTest {
protected:
    NativeWindow* Window(Rect rect, ActivationField*& field) {
        auto* content = new ContainerObject(1);
        auto* window = new NativeWindow(content, rect, native_test::DocumentKind, true);
        field = new ActivationField();
        field->m_fieldId = 1;
        content->LinkChild(field, nullptr);
        window->m_currentField = field;
        window->BringToFront(true);
        Pump();
        return window;
    }
    void TearDown() override {
        SetCurrentField(nullptr);
        SetFocusObject(nullptr);
        NativeWindowTest::TearDown();
    }
};

TEST_F(EventObjectActivation, AWindowsFirstActivationIsKind11AndLaterOnesKind12) {
    ActivationField* first = nullptr;
    ActivationField* second = nullptr;
    NativeWindow* a = Window(Rect::Make(20, 20, 220, 160), first);
    EXPECT_TRUE(SyncFocusWithActiveWindow(true, false));
    EXPECT_EQ(CurrentField(), first);
    EXPECT_EQ(FocusObject(), first);
    EXPECT_EQ(CurrentWindow(), a->m_ownerObject);
    NativeWindow* b = Window(Rect::Make(60, 60, 260, 200), second);
    EXPECT_TRUE(SyncFocusWithActiveWindow(true, false));
    EXPECT_EQ(CurrentField(), second);
    EXPECT_EQ(CurrentWindow(), b->m_ownerObject);
    // Nothing changed: nothing is told.
    EXPECT_FALSE(SyncFocusWithActiveWindow(true, false));
    a->BringToFront(true);
    Pump();
    EXPECT_TRUE(SyncFocusWithActiveWindow(true, false));
    EXPECT_EQ(CurrentField(), first);
    EXPECT_EQ(first->kinds, (std::vector<int32_t>{11, 12}));
    EXPECT_EQ(second->kinds, (std::vector<int32_t>{11}));
}

// The program's main loop does the focus work itself: a window just opened
// in front gets its field made current and focused by the time the loop is
// idle, so presses and keys reach the window the user sees.
TEST_F(EventObjectActivation, TheProgramsMainLoopMakesTheFieldOfAWindowJustOpenedCurrent) {
    InstallProgramLoopHooks();
    MainLoopHooks().deliverSystemEvent = [](int16_t code) {
        if (code == SystemEventIdle)
            platform::PostQuitMessage(0);
    };
    ActivationField* field = nullptr;
    NativeWindow* window = Window(Rect::Make(20, 20, 220, 160), field);
    ASSERT_EQ(CurrentField(), nullptr);
    EXPECT_EQ(RunMainLoop(nullptr), 0);
    EXPECT_EQ(CurrentField(), field);
    EXPECT_EQ(FocusObject(), field);
    EXPECT_EQ(CurrentWindow(), window->m_ownerObject);
    EXPECT_EQ(field->kinds, (std::vector<int32_t>{11}));
}

// The main loop does this work every round until it answers false: a front
// window with nothing to take the focus is no work once its field is gone.
TEST_F(EventObjectActivation, AFrontWindowWithNothingToFocusIsNoWorkOnceItsFieldIsGone) {
    ActivationField* field = nullptr;
    Window(Rect::Make(20, 20, 220, 160), field);
    EXPECT_TRUE(SyncFocusWithActiveWindow(true, false));
    ASSERT_EQ(CurrentField(), field);
    auto* empty = new ContainerObject(1);
    auto* window = new NativeWindow(empty, Rect::Make(60, 60, 260, 200), native_test::DocumentKind, true);
    window->BringToFront(true);
    Pump();
    EXPECT_TRUE(SyncFocusWithActiveWindow(true, false)) << "the field of the window behind goes";
    EXPECT_EQ(CurrentField(), nullptr);
    EXPECT_FALSE(SyncFocusWithActiveWindow(true, false));
    EXPECT_FALSE(SyncFocusWithActiveWindow(true, false));
}

} // namespace

namespace {

// What the application's layers were offered: code and order.
std::vector<std::pair<int32_t, bool>>& LayerCalls() {
    static std::vector<std::pair<int32_t, bool>> calls;
    return calls;
}

// The code the tests send, which no handler of the program takes.
constexpr int32_t Unhandled = 99;

bool NoteLayers(int16_t code, bool innerFirst) {
    if (code == Unhandled)
        LayerCalls().emplace_back(code, innerFirst);
    return false;
}

class WindowMessageDelivery : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        saved = ProgramState().application.deliverSystemEvent;
        ProgramState().application.deliverSystemEvent = NoteLayers;
        LayerCalls().clear();
    }
    void TearDown() override {
        ProgramState().application.deliverSystemEvent = saved;
        SetCurrentField(nullptr);
        NativeWindowTest::TearDown();
    }
    Service<bool(int16_t, bool)> saved{"test", "saved"};
};

TEST_F(WindowMessageDelivery, TheCurrentFieldThenTheWindowThenTheLayersSeeEveryMessage) {
    native_test::RecordingContent* owner = nullptr;
    NativeWindow* window = Make(Rect::Make(20, 20, 220, 160), native_test::DocumentKind, true, &owner);
    owner->Clear();
    // Without a current field the window's owner is offered the message;
    // the layers see a message with a window too, event processing first.
    WindowMessageAction(Unhandled, window).Run();
    EXPECT_EQ(owner->events, (std::vector<int32_t>{Unhandled}));
    ASSERT_EQ(LayerCalls().size(), 1u);
    EXPECT_EQ(LayerCalls()[0], std::make_pair(Unhandled, false));
    // The order flag reverses the layers' order.
    WindowMessageAction reversed(Unhandled, nullptr);
    reversed.SetOrderFlag(true);
    reversed.Run();
    ASSERT_EQ(LayerCalls().size(), 2u);
    EXPECT_EQ(LayerCalls()[1], std::make_pair(Unhandled, true));
    // A current field comes first; what it takes reaches nobody else.
    NotingField field;
    field.takes = true;
    SetCurrentField(&field);
    owner->Clear();
    WindowMessageAction(Unhandled, window).Run();
    EXPECT_TRUE(owner->events.empty());
    EXPECT_EQ(LayerCalls().size(), 2u);
    // A message for a window that has gone is delivered to nobody.
    SetCurrentField(nullptr);
    NativeWindow* gone = Make(Rect::Make(40, 40, 240, 180));
    DestroyAndRelease(gone);
    WindowMessageAction(Unhandled, gone).Run();
    EXPECT_EQ(LayerCalls().size(), 2u);
}

TEST(EventObjectRelabelling, ADragsEventIsLeftAsItIs) {
    // Of the event kind, but no event object: neither re-labelled nor
    // resolved, and never read as one.
    std::unique_ptr<PendingAction> slot = std::make_unique<DragEvent>();
    auto* drag = static_cast<DragEvent*>(slot.get());
    drag->m_type = 5;
    drag->m_subtype = 7;
    drag->m_dragKind = 3;
    EventObject::RetypeAction(EventRelabelledMessage, slot);
    ASSERT_EQ(slot.get(), drag);
    EXPECT_EQ(drag->m_type, 5);
    EXPECT_EQ(drag->m_subtype, 7);
    drag->m_subtype = EventWrappedCommand;
    EventObject::ResolveSubType(slot);
    ASSERT_EQ(slot.get(), drag);
    EXPECT_EQ(drag->m_type, 5);
    EXPECT_EQ(drag->m_dragKind, 3);
}

} // namespace
