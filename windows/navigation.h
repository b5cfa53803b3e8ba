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
// handler produces is an event (EventObject) in the slot, or the shared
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
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"

class ActionResult;
class NativeWindow;
class VisualObject;
class WindowMessageAction;

// The command queued between an announced key and its key event.
constexpr int32_t CommandKeyAnnounced = 8002;
// Library settings the handling reads: enter and leave and band reports,
// keys to methods, right-button presses.
constexpr int LibrarySettingHoverEvents = 8;
constexpr int LibrarySettingKeyEvents = 9;
constexpr int LibrarySettingRightButton = 10;
// A container kind whose presses on itself give no event 40.
constexpr int32_t ObjectKindNoSelfClick = 900;
// Kinds of combo-like controls whose pop-up a release closes.
constexpr int32_t ObjectKindCombo = 1030;
constexpr int32_t ObjectKindComboField = 1034;
// Uses of FindTargetByUse: a press and a double click on an object that can
// be entered, the context press, the same on one that cannot be entered,
// any object, context help, drop targets (and pointer moves).
namespace TargetUses {
constexpr int16_t Press = HitUse::Press;
constexpr int16_t DoublePress = HitUse::DoublePress;
constexpr int16_t ContextPress = HitUse::ContextPress;
constexpr int16_t PressNotEnterable = HitUse::PressNotEnterable;
constexpr int16_t DoublePressNotEnterable = HitUse::DoublePressNotEnterable;
constexpr int16_t AnyObject = HitUse::AnyObject;
constexpr int16_t ContextHelp = HitUse::ContextHelp;
constexpr int16_t DropTarget = HitUse::UnderPointer;
} // namespace TargetUses
// Tracking modes of VisualObject::ModalTrackingLoop: a press, a double
// click, the context press.
constexpr int16_t TrackPress = TrackingModePress;
constexpr int16_t TrackDoublePress = TrackingModeDoublePress;
constexpr int16_t TrackContextPress = TrackingModeContextPress;
// The window messages of the caption-less window: a right press with
// Control near the top edge (30) or the bottom-right corner (29), and how
// near.
constexpr int32_t CaptionlessCornerMessage = 29;
constexpr int32_t CaptionlessTopMessage = 30;
constexpr int16_t CaptionlessEdgeDistance = 30;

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

// What the handling asks of the query tool, which installs it.
struct NavigationQueryServices {
    // Whether the query window (the content of a window of QueryWindowKind)
    // reads the program's own data, not an SQL session's: only then does a
    // right press in it give the context press.
    Service<bool(const VisualObject& window)> isNativeQuery{"NavigationQueries()", "isNativeQuery"};
};
NavigationQueryServices& NavigationQueries();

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
void PostKeyEventToMethods(VisualObject* target, int32_t eventType, uint32_t key, ActionResult& result);
// A window event of a window instance: an event of the type for the object
// (with its serial) runs at once when the window is visible, else waits at
// the head of the main queue. The result becomes the handled mark.
void ReportWindowEvent(ActionResult& result, int32_t eventType, VisualObject& window);
// Enter and leave reports of the front window instance (library setting 8).
void MouseEnteredField(VisualObject* object, ActionResult& result);
void MouseLeftField(ActionResult& result);
// A press or release off the object's frame band (library setting 8 for
// the left button, 10 for the right one).
void ReportMouseOutsideBand(VisualObject* object, bool released, bool rightButton, Point point);
