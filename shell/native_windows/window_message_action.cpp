#include "shell/native_windows/window_message_action.h"

#include "core/host/action_result.h"
#include "core/host/program_state.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"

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

// The system event the layers are being offered, and what a layer put in
// its place.
struct Delivery {
    WindowMessageAction* event = nullptr;
    std::unique_ptr<PendingAction> replacement;
};

Delivery& CurrentDelivery() {
    static Delivery delivery;
    return delivery;
}

// Makes an event the one in delivery for the length of its delivery; a
// nested delivery puts the outer one back when it ends.
class DeliveryGuard {
public:
    explicit DeliveryGuard(WindowMessageAction* event)
        : m_saved(CurrentDelivery().event), m_savedReplacement(std::move(CurrentDelivery().replacement)) {
        CurrentDelivery().event = event;
    }
    ~DeliveryGuard() {
        CurrentDelivery().event = m_saved;
        CurrentDelivery().replacement = std::move(m_savedReplacement);
    }
    DeliveryGuard(const DeliveryGuard&) = delete;
    DeliveryGuard& operator=(const DeliveryGuard&) = delete;
    std::unique_ptr<PendingAction> TakeReplacement() { return std::move(CurrentDelivery().replacement); }

private:
    WindowMessageAction* m_saved;
    std::unique_ptr<PendingAction> m_savedReplacement;
};

} // namespace

WindowMessageAction::WindowMessageAction(int32_t code, NativeWindow* target)
    : WindowMessageAction(code, target, Point{0, 0}, 0) {}

WindowMessageAction::WindowMessageAction(int32_t code, NativeWindow* target, Point point, uint32_t keyCode)
    : PendingAction(PendingActionWindowMessage), m_code(code), m_target(target), m_point(point),
      m_keyCode(keyCode), m_value(0) {}

WindowMessageAction::WindowMessageAction(int32_t code, int16_t value, Point point, uint32_t keyCode)
    : PendingAction(PendingActionWindowMessage), m_code(code), m_target(nullptr), m_point(point),
      m_keyCode(keyCode), m_value(value) {}

void WindowMessageAction::Run() {
    ActionResult result;
    Deliver(result);
    // A system event that a layer replaced is delivered in its place.
    if (m_target == nullptr && result.Action() != nullptr)
        result.Take()->Run();
}

void WindowMessageAction::Deliver(ActionResult& result) {
    if (m_target == nullptr) {
        ++Count().run;
        Count().lastCode = static_cast<int16_t>(m_code);
        DeliveryGuard delivery(this);
        ProgramState().application.deliverSystemEvent(static_cast<int16_t>(m_code), false);
        if (std::unique_ptr<PendingAction> replacement = delivery.TakeReplacement())
            result.Replace(std::move(replacement));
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

WindowMessageAction* SystemEventInDelivery() {
    return CurrentDelivery().event;
}

void ReplaceSystemEventInDelivery(std::unique_ptr<PendingAction> replacement) {
    if (CurrentDelivery().event != nullptr)
        CurrentDelivery().replacement = std::move(replacement);
}
