/*
 * Keeps one process-wide record of non-owning object pointers and tracking flags, and brings it
 * into line with the front native window. The setters for the window and the focus also tell the
 * objects involved, and those notifications may call back into the setters, so new values are
 * stored before anyone is told. SyncFocusWithActiveWindow drives the rest: it finds the front
 * visible window, picks a field in it, moves the current window and field, raises the activation
 * event, and then moves the focus. An object must be passed to ForgetCurrentObject before it is
 * destroyed, or its pointer stays in the record.
 */
#include "shell/native_windows/current_objects.h"

#include "core/memory/scoped_value.h"
#include "method/run/run_state.h"
#include "platform/gui/focus.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_activation.h"
#include "shell/native_windows/window_services.h"

namespace {

struct CurrentObjects {
    VisualObject* window = nullptr;
    VisualObject* field = nullptr;
    VisualObject* focus = nullptr;
    VisualObject* hovered = nullptr;
    VisualObject* tracked = nullptr;
    NativeWindow* lastActivated = nullptr;
    bool trackingInProgress = false;
    bool trackingEnded = false;
    // Set while SetFocusObject moves the focus.
    bool focusChanging = false;
};

// The local static is built on the first call, so the record is usable even from code that runs
// during static initialisation.
CurrentObjects& Current() {
    static CurrentObjects current;
    return current;
}

// The interaction mode of an import or export wait, during which the focus
// stays where it is.
constexpr int32_t InteractionModeImportExportWait = 3;

} // namespace

void SetCurrentWindow(VisualObject* window) {
    if (window == Current().window)
        return;
    CloseTransientWindows();
    // Closing may have changed the current window.
    VisualObject* old = Current().window;
    // Stored before the notifications, so OnActivate handlers see the new window from
    // CurrentWindow, and a nested call with the same window returns at once.
    Current().window = window;
    // If closing the transient windows already made this window current, old equals window and
    // neither notification is sent a second time.
    if (old != nullptr && old != window && VisualObject::IsVisualObject(old))
        old->OnActivate(false);
    if (window != nullptr && window != old)
        window->OnActivate(true);
}

VisualObject* CurrentWindow() {
    return Current().window;
}

void SetCurrentField(VisualObject* field) {
    // The refused cell leaves the previous field current; nothing is cleared.
    if (field != nullptr && field->m_parent != nullptr &&
        field->m_parent->m_kindCode == ObjectKindRepeatingRows)
        return;
    Current().field = field;
    // SyncFocusWithActiveWindow reads this back to return to the same field when the window comes
    // to the front again. Passing null leaves the windows' own records untouched.
    if (field != nullptr && field->m_nativeWindow != nullptr)
        field->m_nativeWindow->m_currentField = field;
}

VisualObject* CurrentField() {
    return Current().field;
}

void SetFocusObject(VisualObject* object) {
    CurrentObjects& c = Current();
    if (object == c.focus || c.focusChanging)
        return;
    // The flag covers the whole exchange below, so a lost or gained handler that asks for another
    // focus object is ignored by the test above.
    ScopedValue<bool> changing(c.focusChanging, true);
    VisualObject* old = c.focus;
    c.focus = object;
    if (old != nullptr && VisualObject::IsVisualObject(old))
        old->OnFocusLost(false);
    if (object != nullptr) {
        object->OnFocusGained(false);
        // An object without a live native window still becomes the focus object, but the keyboard
        // focus is not moved for it.
        if (object->m_nativeWindow != nullptr && NativeWindow::IsLive(object->m_nativeWindow))
            object->m_nativeWindow->SetFocus();
    }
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

void SetLastActivatedWindow(NativeWindow* window) {
    Current().lastActivated = window;
}

NativeWindow* LastActivatedWindow() {
    // ForgetCurrentObject does not handle this pointer, as it names a native window; it is checked
    // on each read instead, and a window no longer live reads as null.
    NativeWindow* window = Current().lastActivated;
    return window != nullptr && NativeWindow::IsLive(window) ? window : nullptr;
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
    // The object is compared by address and never dereferenced, so it may already be partly
    // destroyed.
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

VisualObject* FindFieldByNumber(const VisualObject* object, int32_t n) {
    if (object == nullptr)
        return nullptr;
    // Each child is tested before its own children, and those before its next sibling. With
    // children A (1), holding B (5), and then C (5), a search for 5 returns B. The starting
    // object's own number is not tested.
    for (VisualObject* child = object->NextChild(nullptr); child != nullptr;
         child = object->NextChild(child)) {
        if (child->m_fieldId == n)
            return child;
        if (VisualObject* inner = FindFieldByNumber(child, n))
            return inner;
    }
    return nullptr;
}

VisualObject* CurrentWindowObject(int32_t n) {
    VisualObject* object = nullptr;
    if (VisualObject* field = CurrentField())
        object = field->m_parent != nullptr ? field->m_parent : field;
    // A window instance in front overrides the object derived from the current field, even when
    // that field lies in another window.
    if (NativeWindow* front = NativeWindow::FrontWindow())
        if (front->m_ownerObject != nullptr && front->m_ownerObject->m_kindCode == ObjectKindWindowInstance)
            object = front->m_ownerObject;
    if (n <= 0 || object == nullptr)
        return object;
    if (object->m_kindCode == ObjectKindWindowInstance)
        return object->FieldOfNumber(n);
    return FindFieldByNumber(object, n);
}

void NotifyAllWindows(int16_t code, intptr_t value, int32_t value2) {
    NativeWindow* window = nullptr;
    // NextWindow advances the variable itself: null starts the walk, and it is null again once the
    // windows run out.
    while (NativeWindow::NextWindow(window))
        if (window->m_ownerObject != nullptr && VisualObject::IsVisualObject(window->m_ownerObject))
            window->m_ownerObject->Notify(code, value, value2);
}

bool SyncFocusWithActiveWindow(bool setFocus, bool windowsOnly) {
    MethodRunState& run = RunState();
    // A paused run gets past this test even during the wait. The window and field are then synced,
    // but the later test of the mode still keeps the focus object unchanged.
    if (!run.paused && run.interactionMode == InteractionModeImportExportWait)
        return false;
    // The main window has no window object of its own: the shell's
    // bookkeeping of the active window runs first.
    SyncActiveWindow();
    // Covers changes of the current field and the focus. Raising a visible window whose field is
    // already current, or moving a row field's cell, does not set it.
    bool changed = false;
    NativeWindow* front = NativeWindow::FrontWindow();
    if (front != nullptr) {
        VisualObject* owner = front->m_ownerObject;
        if (windowsOnly && (owner == nullptr || owner->m_kindCode != ObjectKindWindowInstance))
            return false;
        if (!front->IsVisible()) {
            NativeWindow* visible = front;
            // The empty loop steps past hidden windows behind the front one and leaves null when
            // none is visible.
            while (NativeWindow::NextWindow(visible) && !visible->IsVisible()) {
            }
            if (visible != nullptr) {
                visible->BringToFront(false);
                front = visible;
                owner = front->m_ownerObject;
            } else {
                front = nullptr;
                if (CurrentField() != nullptr) {
                    SetCurrentField(nullptr);
                    changed = true;
                }
            }
        }
        VisualObject* field = CurrentField();
        VisualObject* next = nullptr;
        if (front != nullptr && (field == nullptr || field->m_nativeWindow != front)) {
            // The field remembered by the window is preferred. If it is gone, hidden or refuses
            // the focus, the owner chooses a target, which may be null.
            next = front->m_currentField;
            if (next == nullptr || !VisualObject::IsVisualObject(next) || !next->IsShowing() ||
                next->m_noFocus)
                next = owner != nullptr ? owner->FindFocusTarget(true, false) : nullptr;
            // A cell of a repeating-row field is never the current field
            // itself: its row field is, and hands the focus on to the cell.
            if (next != nullptr && next->m_parent != nullptr &&
                next->m_parent->m_kindCode == ObjectKindRepeatingRows)
                next = next->m_parent;
        }
        // A front window with nothing to focus, or whose focus target draws
        // elsewhere, would leave the same field current: no work to do, or
        // the main loop would come back here every round.
        if (front != nullptr && (field == nullptr || field->m_nativeWindow != front) && next != field) {
            VisualObject* previous = field;
            // Worked out before the calls below change the current window and field. It tells a
            // move between windows that are in front together from a return to a window that was
            // behind.
            bool previousInFront = previous != nullptr && previous->m_nativeWindow != nullptr &&
                                   (previous->m_nativeWindow == NativeWindow::FirstNormalWindow() ||
                                    previous->m_nativeWindow == NativeWindow::FirstFloatingWindow() ||
                                    IsDockedWindow(previous->m_nativeWindow->m_window));
            // A floating window leaves no window object current, so the old one is told it is
            // inactive.
            SetCurrentWindow(front->IsInFloatingLayer() ? nullptr : owner);
            SetCurrentField(next);
            if (front == NativeWindow::FirstNormalWindow())
                SetLastActivatedWindow(front);
            changed = true;
            // Must be read before the flag is set on the next line, or no activation would count
            // as the first.
            bool first = front->m_activated == 0;
            front->m_activated = 1;
            // Going from a field in the first floating window to a normal window activated before
            // gives first false and previousInFront true, so owners are notified but no event
            // runs. With previousInFront false, the reactivation event runs.
            if (next != nullptr && (first || !previousInFront)) {
                std::unique_ptr<PendingAction> event =
                    std::make_unique<EventObject>(EventGiveCurrentField, 0, 0, next, nullptr);
                static_cast<EventObject&>(*event).SetTarget(next, true);
                // The target is set beforehand, while the action is known to be an EventObject;
                // afterwards it is used through the base pointer.
                EventObject::RetypeAction(first ? EventFirstActivation : EventReactivation, event);
                NotifyAllWindows(NotifyActivationChanged, 0, 0);
                event->Run();
            } else {
                NotifyAllWindows(NotifyActivationChanged, 0, 0);
            }
        }
    } else if (CurrentField() != nullptr) {
        SetCurrentField(nullptr);
        changed = true;
    }
    // The field about to hold the focus reports its pending typing first.
    if (setFocus && CurrentField() != nullptr)
        CurrentField()->NotifyTyping();
    // While a window has captured the mouse the focus stays put; a later call can still move it,
    // because the field and focus object are compared afresh.
    if (setFocus && run.interactionMode != InteractionModeImportExportWait &&
        platform::GetCapture() == nullptr) {
        VisualObject* field = CurrentField();
        if (field != FocusObject()) {
            SetFocusObject(field);
            changed = true;
        }
    }
    // A current repeating-row field keeps its current cell on its current
    // line (a method may have moved the line).
    if (VisualObject* field = CurrentField(); field != nullptr && field->m_kindCode == ObjectKindRepeatingRows)
        field->SyncCurrentChild(setFocus);
    return changed;
}
