#include "shell/native_windows/current_objects.h"

#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"

namespace {

struct CurrentObjects {
    VisualObject* window = nullptr;
    VisualObject* field = nullptr;
    VisualObject* focus = nullptr;
    VisualObject* hovered = nullptr;
    VisualObject* tracked = nullptr;
    bool trackingInProgress = false;
    bool trackingEnded = false;
};

CurrentObjects& Current() {
    static CurrentObjects current;
    return current;
}

} // namespace

void SetCurrentWindow(VisualObject* window) {
    Current().window = window;
}

VisualObject* CurrentWindowObject() {
    return Current().window;
}

void SetCurrentField(VisualObject* field) {
    Current().field = field;
    if (field != nullptr && field->m_nativeWindow != nullptr)
        field->m_nativeWindow->m_currentField = field;
}

VisualObject* CurrentField() {
    return Current().field;
}

void SetFocusObject(VisualObject* object) {
    Current().focus = object;
}

VisualObject* FocusObject() {
    return Current().focus;
}

void SetHoveredField(VisualObject* field) {
    Current().hovered = field;
}

VisualObject* HoveredField() {
    return Current().hovered;
}

void SetTrackedObject(VisualObject* object) {
    Current().tracked = object;
}

VisualObject* TrackedObject() {
    return Current().tracked;
}

void SetTrackingInProgress(bool on) {
    Current().trackingInProgress = on;
}

bool TrackingInProgress() {
    return Current().trackingInProgress;
}

void SetTrackingEnded(bool on) {
    Current().trackingEnded = on;
}

bool TrackingEnded() {
    return Current().trackingEnded;
}

void ForgetCurrentObject(const VisualObject* object) {
    if (object == nullptr)
        return;
    CurrentObjects& c = Current();
    if (c.field == object)
        c.field = nullptr;
    if (c.window == object)
        c.window = nullptr;
    if (c.focus == object)
        c.focus = nullptr;
    if (c.hovered == object)
        c.hovered = nullptr;
    if (c.tracked == object) {
        c.tracked = nullptr;
        c.trackingEnded = true;
        c.trackingInProgress = false;
    }
}
