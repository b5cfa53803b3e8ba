// Keyboard, focus, navigation and window messages of the window objects.
//
// What a window procedure reports as a window-message action climbs from
// the object it is delivered to (the current field, as a rule) to the
// window: each object handles what it can (HandleObjectEvent, the rule every
// object shares), passes what it did not consume to its parent's
// HandleNavigation, and the topmost one hands it to the owner of its native
// window (HandleMessage). On the way keys become field keys, next-field and
// previous-field events and default-button and cancel-button events; clicks
// become focus changes and click events; pointer moves become cursor shapes
// and enter and leave events; size, move and close messages become window
// events. Every handler acts only while the result slot is empty; what a
// handler produces is an event (NavigationEvent) in the slot, or the shared
// handled mark.
//
// The process-wide state of this handling (whether size and move messages
// are reacted to, the no-hover switch, the window remembered for a double
// click, the shell's caption-less window) is one object, NavigationFlags().
#pragma once

#include <cstdint>
#include <memory>

#include "core/host/action_queue.h"
#include "core/memory/allocation.h"
#include "core/memory/service.h"
#include "shell/drawing/geometry.h"

class ActionResult;
class NativeWindow;
class VisualObject;
class WindowMessageAction;

// The internal event types navigation and the window messages make.
namespace EventTypes {
constexpr int16_t None = 0;
constexpr int16_t FieldKey = 1; // a key the field handles
constexpr int16_t Click = 3;    // click and double click on a container itself
constexpr int16_t DoubleClick = 4;
constexpr int16_t KeyTwelve = 12;     // key number 31
constexpr int16_t FocusEntered = 15;  // the target takes the focus (type 31 delivered)
constexpr int16_t FocusMoved = 17;    // re-labelled: the focus moved to the target
constexpr int16_t Relabelled = 21;    // re-labelled navigation and click results
constexpr int16_t FieldEvent = 22;    // a field's own event, its detail in the sub type
constexpr int16_t NextField = 24;     // Tab
constexpr int16_t PreviousField = 25; // Shift+Tab
constexpr int16_t NextFieldWrapping = 26;
constexpr int16_t PreviousFieldWrapping = 27;
constexpr int16_t DefaultButton = 28; // Return or Enter
constexpr int16_t CancelButton = 29;  // Escape
constexpr int16_t GiveCurrentField = 30;
constexpr int16_t GoToField = 31;
constexpr int16_t ClickOther = 32; // click and double click on another enterable field
constexpr int16_t DoubleClickOther = 33;
constexpr int16_t Mnemonic = 34; // a key whose mnemonic belongs to the target
constexpr int16_t NcClickOtherWindow = 35;
constexpr int16_t NcDoubleClickOtherWindow = 36;
constexpr int16_t ClickOtherWindow = 38;
constexpr int16_t DoubleClickOtherWindow = 39;
constexpr int16_t ClickNotEnterable = 40;
constexpr int16_t DoubleClickNotEnterable = 41;
constexpr int16_t CloseRequest = 42;
constexpr int16_t SimulatedClick = 48;
constexpr int16_t SimulatedDoubleClick = 49;
constexpr int16_t SimulatedScroll = 50;
constexpr int16_t KeyAnnounced = 51; // a key is about to be handled
constexpr int16_t MouseEntered = 52;
constexpr int16_t MouseLeft = 53;
constexpr int16_t PressedOutsideBand = 54;
constexpr int16_t ReleasedOutsideBand = 55;
constexpr int16_t RightPressedOutsideBand = 67;
constexpr int16_t RightReleasedOutsideBand = 68;
constexpr int16_t WindowMoved = 65;
constexpr int16_t WindowResized = 66;
constexpr int16_t WindowMinimised = 80;
constexpr int16_t WindowMaximised = 81;
constexpr int16_t WindowRestoredFromMinimised = 82;
constexpr int16_t WindowRestored = 83;
} // namespace EventTypes

// The field-event detail of a button pressed with the keyboard.
constexpr int16_t ClickDetailKeyboard = 2;
// The command queued between an announced key and its key event.
constexpr int32_t CommandKeyAnnounced = 8002;
// Library settings the handling reads: enter and leave and band reports,
// keys to methods, right-button presses.
constexpr int LibrarySettingHoverEvents = 8;
constexpr int LibrarySettingKeyEvents = 9;
constexpr int LibrarySettingRightButton = 10;
// A container kind whose presses on itself give no event 40.
constexpr int32_t ObjectKindNoSelfClick = 900;
// Kinds of buttons that show a press.
constexpr int32_t ObjectKindTextButton = 1026;
// Kinds of combo-like controls whose pop-up a release closes.
constexpr int32_t ObjectKindCombo = 1030;
constexpr int32_t ObjectKindComboField = 1034;
// Uses of FindTargetByUse: a press and a double click on an object that can
// be entered, the context press, the same on one that cannot be entered,
// any object, context help, drop targets (and pointer moves).
namespace TargetUses {
constexpr int16_t Press = 1;
constexpr int16_t DoublePress = 2;
constexpr int16_t ContextPress = 3;
constexpr int16_t PressNotEnterable = 4;
constexpr int16_t DoublePressNotEnterable = 5;
constexpr int16_t AnyObject = 6;
constexpr int16_t ContextHelp = 7;
constexpr int16_t DropTarget = 13;
} // namespace TargetUses
// Tracking modes of VisualObject::TrackMouse: a press, a double click, the
// context press.
constexpr int16_t TrackPress = 1;
constexpr int16_t TrackDoublePress = 2;
constexpr int16_t TrackContextPress = 3;
// The window messages of the caption-less window: a right press with
// Control near the top edge (30) or the bottom-right corner (29), and how
// near.
constexpr int32_t CaptionlessCornerMessage = 29;
constexpr int32_t CaptionlessTopMessage = 30;
constexpr int16_t CaptionlessEdgeDistance = 30;

// The event navigation and the window messages hand back: its type (0:
// nothing to do), the earlier type of a re-labelled one or the detail of a
// field event, the point, the key word (the key of a key event, else the
// modifiers), the target (null: the current field) with its serial, the
// window of window events, a count of scroll steps, and whether it goes to
// its target rather than the current field.
//
// Running it delivers it to its target (direct) or to the current field;
// what nobody consumed and that names a target moves the current field
// there (types 30 to 34), and a re-labelled one runs again with its earlier
// type.
class NavigationEvent : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS

    NavigationEvent(int16_t type, VisualObject* target, Point point, uint32_t value2);

    void Run() override;
    std::unique_ptr<PendingAction> Clone() const override;
    uint32_t EventKeyWord() const override { return m_value2; }

    int16_t Type() const { return m_type; }
    int16_t SubType() const { return m_subType; }
    void SetSubType(int16_t subType) { m_subType = subType; }
    Point GetPoint() const { return m_point; }
    uint32_t Value2() const { return m_value2; }
    VisualObject* Target() const { return m_target; }
    uint32_t TargetSerial() const { return m_targetSerial; }
    NativeWindow* Window() const { return m_window; }
    void SetWindow(NativeWindow* window);
    int32_t Extra() const { return m_extra; }
    void SetExtra(int32_t extra) { m_extra = extra; }
    bool IsDirect() const { return m_direct; }
    void SetDirect(bool direct) { m_direct = direct; }
    // Re-labels the event: the present type moves to the sub type.
    void Retype(int16_t type);
    // Whether the target is still the object it was made for.
    bool TargetIsLive() const;

private:
    // What nobody consumed: target handling and re-labelled events.
    void RunUnconsumed();

    int16_t m_type;
    int16_t m_subType = 0;
    Point m_point;
    uint32_t m_value2;
    VisualObject* m_target;
    uint32_t m_targetSerial = 0;
    NativeWindow* m_window = nullptr;
    int32_t m_windowSerial = 0;
    int32_t m_extra = 0;
    bool m_direct = false;
};

// The action as a navigation event; null for any other action.
NavigationEvent* AsNavigationEvent(PendingAction& action);
const NavigationEvent* AsNavigationEvent(const PendingAction& action);
std::unique_ptr<NavigationEvent> MakeEvent(int16_t type, VisualObject* target, Point point, uint32_t value2);

// The process-wide state of the window-message handling.
struct NavigationState {
    // Size and move messages resize and report (code that moves or sizes
    // windows itself turns them off meanwhile, through a scoped guard).
    bool sizeReaction = true;
    bool moveReaction = true;
    // A minimise, maximise or restore command has just run: its move
    // message is not reported.
    bool windowCommandRan = false;
    // No enter, leave or band reports while set.
    bool noHover = false;
    // How the last Return key was pressed: Return (28) or Enter (29).
    bool returnPressed = false;
    bool enterPressed = false;
    // The shell's caption-less window; null when there is none.
    NativeWindow* captionlessWindow = nullptr;
    // The window a press activated from another window, with its serial
    // (a new window at the same address is not it): its next double click
    // is taken as a press first.
    NativeWindow* rememberedWindow = nullptr;
    int32_t rememberedWindowSerial = 0;
};
NavigationState& NavigationFlags();

// What the handling asks of the method language.
struct NavigationHostServices {
    // Whether Return, Enter and Escape in a window instance reach the
    // default and cancel buttons (the method language's key switch).
    Service<bool()> returnKeyOption{"NavigationHost()", "returnKeyOption"};
};
NavigationHostServices& NavigationHost();

// The rule every object shares for an action delivered to it: a key
// message becomes a field key or an event; a context-help click is
// reported; a click on the object itself is tracked; simulated input for a
// field is carried out; then the action goes on to the parent's
// HandleNavigation, or from a top-level object to its window's owner.
void HandleObjectEvent(VisualObject& object, PendingAction& action, ActionResult& result);
// Hands an action that reached the top of an object chain to the owner of
// the object's native window.
void PassToWindowOwner(VisualObject& object, PendingAction& action, ActionResult& result);

// Whether the object draws in a window instance, and whether its library
// has a setting on.
bool DrawsInWindowInstance(const VisualObject& object);
bool LibrarySettingOn(const VisualObject& object, int setting);

// Key events for methods (library setting 9): pushes at the head of the
// method queue the key event of the type, a command 8002 and an event 51
// with the key, so that they run as event 51, command 8002, then the key
// event. The result becomes the handled mark.
void PostKeyEventToMethods(VisualObject* target, int16_t eventType, uint32_t key, ActionResult& result);
// A window event of a window instance: an event of the type for the object
// (with its serial) runs at once when the window is visible, else waits at
// the head of the main queue. The result becomes the handled mark.
void ReportWindowEvent(ActionResult& result, int16_t eventType, VisualObject& window);
// Enter and leave reports of the front window instance (library setting 8).
void MouseEnteredField(VisualObject* object, ActionResult& result);
void MouseLeftField(ActionResult& result);
// A press or release off the object's frame band (library setting 8 for
// the left button, 10 for the right one).
void ReportMouseOutsideBand(VisualObject* object, bool released, bool rightButton, Point point);
