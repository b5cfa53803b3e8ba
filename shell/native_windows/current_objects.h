// The process-wide window objects of the program: the current window
// object, the current field, the object with the focus, the field under the
// mouse, the last activated normal window and the object being tracked with
// the mouse, with the two flags of tracking; and the operations that move
// them.
//
// The current field gets keys and the events that have no target; the
// current window is the window object that was told it is active; the focus
// object is the one whose native window has the keyboard focus. A window
// object clears every one of these that names it before it goes, so none of
// them ever names a deleted object.
#pragma once

#include <cstdint>

class NativeWindow;
class VisualObject;

// The current window. Setting another one closes the transient windows and
// tells the old window it is no longer active and the new one it is.
void SetCurrentWindow(VisualObject* window);
VisualObject* CurrentWindow();
// Records the field as current, and in its native window's current-field
// record. A field inside a repeating-row field is the row field's to
// select, so the current field does not change for it.
void SetCurrentField(VisualObject* field);
VisualObject* CurrentField();
// When it differs: tells the old focus object it lost the focus and the new
// one it gained it, and gives the new one's native window the keyboard
// focus. A call made while one runs (from the focus change it makes) does
// nothing.
void SetFocusObject(VisualObject* object);
VisualObject* FocusObject();
void SetHoveredField(VisualObject* field);
VisualObject* HoveredField();
// The normal-layer window that was activated last.
void SetLastActivatedWindow(NativeWindow* window);
NativeWindow* LastActivatedWindow();
// Tracking: the object, whether a tracking loop runs and whether the last
// one ended.
void SetTrackedObject(VisualObject* object);
VisualObject* TrackedObject();
void SetTrackingInProgress(bool on);
bool TrackingInProgress();
void SetTrackingEnded(bool on);
bool TrackingEnded();

// Clears every one of them that names the object; a deleted object's
// tracking ends.
void ForgetCurrentObject(const VisualObject* object);

// The window object that events address: the parent of the current field
// (the current field itself when it has none), or the front window's owner
// when that is a window instance. With n = 0 that object; with n > 0 its
// field with the number n (searched depth-first through the children); null
// when there is none.
VisualObject* CurrentWindowObject(int32_t n);
// The field with the number n among the object's children, depth-first;
// null when none has it.
VisualObject* FindFieldByNumber(const VisualObject* object, int32_t n);

// Calls the Notify of the owner of every live native window, front to back.
// Code 6: the activation changed.
constexpr int16_t NotifyActivationChanged = 6;
void NotifyAllWindows(int16_t code, intptr_t value, int32_t value2);

// After activation changes: makes the current window, the current field and
// (with setFocus) the focus object agree with the front native window; with
// windowsOnly a front window that is no window instance changes nothing.
// True when anything changed.
bool SyncFocusWithActiveWindow(bool setFocus, bool windowsOnly);
