/*
 * Carries a window message as a pending action and delivers it when run. With a target window, the
 * window's owner object sees the message first, and the native window follows if the result is
 * still unset. Without a target it is a system event, which is noted in one static record shared
 * by the whole program and then handed to the application record if there is one.
 */
#include "windows/window_message_action.h"

#include "shell/app/application_record.h"
#include "shell/windows/native_window.h"
#include "windows/action_result.h"
#include "windows/visual_object.h"

namespace {

// What the system events run so far left behind.
struct SystemEventCount {
    int32_t run = 0;
    int16_t lastCode = 0;
};

SystemEventCount& Count() {
    static SystemEventCount count;
    return count;
}

} // namespace

WindowMessageAction::WindowMessageAction(int32_t code, NativeWindow* target)
    : WindowMessageAction(code, target, Point{0, 0}, 0) {}

WindowMessageAction::WindowMessageAction(int32_t code, NativeWindow* target, Point point, uint32_t keyCode)
    : PendingAction(PendingActionWindowMessage), m_code(code), m_target(target), m_point(point),
      m_keyCode(keyCode), m_value(0) {}

// Leaves the target null, so Deliver takes the system event path.
WindowMessageAction::WindowMessageAction(int32_t code, int16_t value, Point point, uint32_t keyCode)
    : PendingAction(PendingActionWindowMessage), m_code(code), m_target(nullptr), m_point(point),
      m_keyCode(keyCode), m_value(value) {}

// Drops the result; a caller that needs the answer calls Deliver with its own.
void WindowMessageAction::Run() {
    ActionResult result;
    Deliver(result);
}

void WindowMessageAction::Deliver(ActionResult& result) {
    if (m_target == nullptr) {
        ++Count().run;
        Count().lastCode = static_cast<int16_t>(m_code);
        if (ApplicationRecord* application = Application())
            application->DeliverSystemEvent(static_cast<int16_t>(m_code), false);
        return;
    }
    NativeWindow* target = m_target;
    if (VisualObject* owner = target->m_ownerObject)
        owner->HandleEvent(*this, result);
    // The owner may have closed and freed the window.
    if (!result.IsSet() && NativeWindow::Exists(target))
        target->HandleEvent(*this, result);
}

int32_t SystemEventsRun() {
    return Count().run;
}
int16_t LastSystemEventCode() {
    return Count().lastCode;
}
