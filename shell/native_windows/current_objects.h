// The process-wide window objects of the program: the current window
// object, the current field, the object with the focus, the field under the
// mouse and the object being tracked with the mouse, with the two flags of
// tracking.
//
// A window object clears every one of these that names it before it goes,
// so none of them ever names a deleted object.
#pragma once

class VisualObject;

void SetCurrentWindow(VisualObject* window);
VisualObject* CurrentWindowObject();
// Also the current-field record of the field's window.
void SetCurrentField(VisualObject* field);
VisualObject* CurrentField();
void SetFocusObject(VisualObject* object);
VisualObject* FocusObject();
void SetHoveredField(VisualObject* field);
VisualObject* HoveredField();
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
