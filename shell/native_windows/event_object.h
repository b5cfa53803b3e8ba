// The event object: the queued form of an event.
//
// A click that should move the focus, a key that goes to a field, a field's
// own notification, a window's activation, a scroll, a close request: each
// travels as an EventObject (action kind 3) with an internal event type, a
// sub type (the earlier type of a re-labelled event, or the detail of a
// field event), a value (as a rule the mouse point, packed), a second value
// (as a rule a key code), a target object and a native window, each with
// the serial it had when the event was made, an extra word and an action it
// may wrap. An event is handed back as the result of a delivery and run at
// once, or queued; running it delivers it to its target or to the current
// field, and what is left over is carried out by type.
//
// What the method language sees of an event is its translation into an
// event kind, an event code and a field number (GetEventInfo); the inverse
// (SetEventCode) makes the event that a code names, so that an event a
// method queues reads back as the code it was made from.
#pragma once

#include <cstdint>
#include <memory>

#include "core/host/action_queue.h"
#include "core/memory/allocation.h"
#include "shell/drawing/geometry.h"

class NativeWindow;
class VisualObject;

// Internal event types.
constexpr int32_t EventNothing = 0;
constexpr int32_t EventKey = 1;
constexpr int32_t EventClickOnObject = 3;
constexpr int32_t EventDoubleClickOnObject = 4;
constexpr int32_t EventCommandFirst = 9; // 9 to 14: commands 2 to 6 and 1
constexpr int32_t EventKeyTwelve = 12;   // also key number 31
constexpr int32_t EventCommandOne = 14;
// The edit commands among the events.
constexpr int32_t EventCommandCut = 9;
constexpr int32_t EventCommandCopy = 10;
constexpr int32_t EventCommandPaste = 11;
constexpr int32_t EventCommandClear = 12;
constexpr int32_t EventCommandSelectAll = 13;
constexpr int32_t EventCommandUndo = 14;
constexpr int32_t EventGoDelivered = 15;
constexpr int32_t EventRelabelledMessage = 16;
constexpr int32_t EventFocusMoved = 17;
constexpr int32_t EventFirstActivation = 18;
constexpr int32_t EventReactivation = 19;
constexpr int32_t EventWindowNotDocked = 20;
constexpr int32_t EventNavigationResult = 21;
constexpr int32_t EventField = 22;
constexpr int32_t EventNextField = 24;
constexpr int32_t EventPreviousField = 25;
constexpr int32_t EventNextFieldWrapping = 26;
constexpr int32_t EventPreviousFieldWrapping = 27;
constexpr int32_t EventDefaultButton = 28;
constexpr int32_t EventCancelButton = 29;
constexpr int32_t EventGiveCurrentField = 30;
constexpr int32_t EventGoToField = 31;
constexpr int32_t EventClickOnField = 32;
constexpr int32_t EventDoubleClickOnField = 33;
constexpr int32_t EventMnemonic = 34;
constexpr int32_t EventNcClickOnWindow = 35;
constexpr int32_t EventNcDoubleClickOnWindow = 36;
constexpr int32_t EventActivateWindow = 37;
constexpr int32_t EventClickInWindow = 38;
constexpr int32_t EventDoubleClickInWindow = 39;
constexpr int32_t EventClickNotEnterable = 40;
constexpr int32_t EventDoubleClickNotEnterable = 41;
constexpr int32_t EventCloseRequest = 42;
constexpr int32_t EventWrappedAction = 43;
constexpr int32_t EventWrappedCommand = 44;
constexpr int32_t EventWrappedVariableChange = 45;
constexpr int32_t EventSimulatedPress = 47;
constexpr int32_t EventSimulatedClick = 48;
constexpr int32_t EventSimulatedDoubleClick = 49;
constexpr int32_t EventSimulatedScroll = 50;
constexpr int32_t EventKeyAnnounced = 51; // a key is about to be handled
constexpr int32_t EventMouseEntered = 52;
constexpr int32_t EventMouseLeft = 53;
constexpr int32_t EventPressedOutsideBand = 54;
constexpr int32_t EventReleasedOutsideBand = 55;
// The view of an object in a window instance scrolled: horizontally (with
// or without a vertical change), vertically only.
constexpr int32_t EventScrolledHorizontally = 56;
constexpr int32_t EventScrolledVertically = 57;
constexpr int32_t EventRelabelled62 = 62;
constexpr int32_t EventWindowMoved = 65;
constexpr int32_t EventWindowResized = 66;
constexpr int32_t EventRightPressedOutsideBand = 67;
constexpr int32_t EventRightReleasedOutsideBand = 68;
constexpr int32_t EventRelabelled69 = 69;
// A press on a cell of a repeating-row field, and going to the row field
// itself.
constexpr int32_t EventClickOnRowCell = 70;
constexpr int32_t EventGoToRowField = 71;
constexpr int32_t EventRelabelled72 = 72;
constexpr int32_t EventGoToCell = 73;
// Tab and Shift+Tab inside a repeating-row field, the field's search for a
// stop to enter, and its note that the current line moved.
constexpr int32_t EventNextCell = 74;
constexpr int32_t EventPreviousCell = 75;
constexpr int32_t EventEnterCellTarget = 77;
constexpr int32_t EventCellLineMoved = 78;
constexpr int32_t EventOwnTranslation = 76;
constexpr int32_t EventWindowMinimised = 80;
constexpr int32_t EventWindowMaximised = 81;
constexpr int32_t EventWindowRestoredFromMinimised = 82;
constexpr int32_t EventWindowRestored = 83;
constexpr int32_t EventDirectSubType = 86;
// The repeating-row field's sub type of a click on the field that is already
// current.
constexpr int32_t EventRowFieldClick = 88;
// A press on a field or its mnemonic, a press on a window's frame or
// inside it, or a window's activation: the events after which a dropped
// part a press left closes.
constexpr bool IsPressOrActivation(int32_t type) {
    return type >= EventClickOnField && type <= EventDoubleClickInWindow;
}
// Field event details.
constexpr int32_t FieldEventClick = 2;
constexpr int32_t FieldEventDoubleClick = 4;

// Event kinds the method language sees.
constexpr int32_t EventKindNone = 0;

// Action kinds of wrapped actions with event kinds of their own.
constexpr int16_t PendingActionVariableChange = 16;

// The window kind whose window events reach no method.
constexpr int32_t WindowKindWithoutEvents = 60;

class EventObject : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS

    // Value 0, value2 the present modifier state.
    explicit EventObject(int32_t type);
    EventObject(int32_t type, int32_t value, uint32_t value2, VisualObject* target, NativeWindow* window);
    ~EventObject() override;

    void Run() override;
    std::unique_ptr<PendingAction> Clone() const override;
    uint32_t EventKeyWord() const override { return m_value2; }
    bool GetEventInfo(VisualObject* source, int32_t& kind, int32_t& code, int32_t& fieldNumber,
                      int32_t& value) override;
    void SetEventCode(int32_t code) override;

    // Re-labels the action in the slot with a new type: an event keeps its
    // present type in the sub type (none when it is 22 or below and the new
    // type 16); a command action other than command 65 becomes an event of
    // sub type 44 carrying the command; any other action an event of sub
    // type 43 wrapping it.
    static void RetypeAction(int32_t newType, std::unique_ptr<PendingAction>& slot);
    // Gives the event in the slot its earlier type back (a window event of a
    // window that is not docked becomes 20, a carried command a command
    // action again, sub type 86 a direct event).
    static void ResolveSubType(std::unique_ptr<PendingAction>& slot);
    // What a press on a window's default or cancel button answers with: its
    // own event (28 or 29, re-labelled 16), which goes to the current field,
    // so that the field is left (refused or stored) before the window sees
    // OK or cancel. When no field of the button's window is current there is
    // no field to leave and the event goes direct to the button, which hands
    // it to its window as the field it came from.
    static std::unique_ptr<PendingAction> NewButtonAnswer(VisualObject* button, bool isDefault, uint32_t key);

    int32_t Type() const { return m_type; }
    int32_t SubType() const { return m_subType; }
    void SetType(int32_t type) { m_type = type; }
    void SetSubType(int32_t subType) { m_subType = subType; }
    int32_t Value() const { return m_value; }
    void SetValue(int32_t value) { m_value = value; }
    Point GetPoint() const;
    void SetPoint(Point point);
    uint32_t Value2() const { return m_value2; }
    void SetValue2(uint32_t value2) { m_value2 = value2; }
    // The target, and its serial recorded with it (0 for none).
    VisualObject* Target() const { return m_target; }
    uint32_t TargetSerial() const { return m_targetSerial; }
    void SetTarget(VisualObject* target, bool recordSerial);
    NativeWindow* Window() const { return m_window; }
    uint32_t WindowSerial() const { return m_windowSerial; }
    void SetWindow(NativeWindow* window, bool recordSerial);
    int32_t Extra() const { return m_extra; }
    void SetExtra(int32_t extra) { m_extra = extra; }
    PendingAction* Wrapped() const { return m_wrapped.get(); }
    void SetWrapped(std::unique_ptr<PendingAction> action) { m_wrapped = std::move(action); }
    std::unique_ptr<PendingAction> TakeWrapped() { return std::move(m_wrapped); }
    bool Skips() const { return m_skip != 0; }
    void SetSkip(bool on) { m_skip = on ? 1 : 0; }
    bool IsDirect() const { return m_direct != 0; }
    void SetDirect(bool on) { m_direct = on ? 1 : 0; }

    // Whether the target is a live visual object and, when its serial was
    // recorded, still the object that had it.
    bool TargetIsLive() const;

private:
    // A copy that takes the wrapped action over (the event is done with it).
    std::unique_ptr<PendingAction> TakeCopy();
    // Steps 6 and 7 of a run: what the type asks when nobody consumed the
    // event.
    void CarryOut(std::unique_ptr<PendingAction>& result);
    void CarryOutTargetHandling(std::unique_ptr<PendingAction>& result);
    void CarryOutWindowActivation(std::unique_ptr<PendingAction>& result);
    bool TranslateSubType(VisualObject* source, VisualObject* target, int32_t& kind, int32_t& code,
                          int32_t& fieldNumber);

    int32_t m_type;
    int32_t m_subType = 0;
    int32_t m_value = 0;
    uint32_t m_value2 = 0;
    VisualObject* m_target = nullptr;
    uint32_t m_targetSerial = 0;
    NativeWindow* m_window = nullptr;
    uint32_t m_windowSerial = 0;
    int32_t m_extra = 0;
    std::unique_ptr<PendingAction> m_wrapped;
    uint8_t m_skip = 0;
    uint8_t m_direct = 0;
};

// A field's own event (type 22) with the detail in the sub type, and the
// value in value2.
std::unique_ptr<EventObject> NewFieldEvent22(VisualObject* target, int32_t detail);
std::unique_ptr<EventObject> NewFieldEvent22WithValue(VisualObject* target, int32_t detail, uint32_t value);

// The field number the method language knows the object by: its field
// ident (the order number once window instances number their fields).
int32_t FieldNumberOf(const VisualObject* object);
