#include "shell/native_windows/window_message_action.h"

#include "core/host/action_result.h"
#include "core/host/program_state.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_services.h"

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

namespace {

// The built-in commands 1 to 6 are events in disguise: the event types they
// stand for.
constexpr int32_t EventOfCommand[] = {14, 9, 10, 11, 12, 13};

// Whether a native window is one of the toolbar host's: a dock area or a
// floating toolbar's frame.
bool IsToolbarWindow(const NativeWindow* window) {
    if (window == nullptr)
        return false;
    if (IsDockedWindow(window->m_window))
        return true;
    const VisualObject* owner = window->m_ownerObject;
    return owner != nullptr && owner->m_kindCode == ObjectKindToolbar;
}

} // namespace

std::unique_ptr<PendingAction> WindowMessageAction::Clone() const {
    auto copy = std::make_unique<WindowMessageAction>(m_code, m_value, m_point, m_keyCode);
    copy->m_target = m_target;
    copy->m_orderFlag = m_orderFlag;
    return copy;
}

void WindowMessageAction::Run() {
    ActionResult result;
    Deliver(result);
    std::unique_ptr<PendingAction> action = result.Take();
    if (action == nullptr)
        return;
    if (auto* command = dynamic_cast<CommandAction*>(action.get()))
        if (command->Command() >= 1 && command->Command() <= 6)
            action = std::make_unique<EventObject>(EventOfCommand[command->Command() - 1]);
    if (action->Kind() != PendingActionWindowMessage)
        EventObject::RetypeAction(EventRelabelledMessage, action);
    action->Run();
}

void WindowMessageAction::Deliver(ActionResult& result) {
    if (m_code == 0)
        return;
    NativeWindow* target = m_target;
    // A window that has gone gets nothing.
    if (target != nullptr && !NativeWindow::Exists(target))
        return;
    bool toolbarWindow = IsToolbarWindow(target);
    if (!toolbarWindow) {
        // The current field passes what it does not take up its parent
        // chain; without one the window's owner, where that chain ends, is
        // offered it.
        if (VisualObject* field = CurrentField())
            field->HandleEvent(*this, result);
        else if (target != nullptr && target->m_ownerObject != nullptr)
            target->m_ownerObject->HandleEvent(*this, result);
    } else if (!result.IsSet()) {
        VisualObject* owner = target->m_ownerObject;
        if (owner != nullptr && VisualObject::IsVisualObject(owner))
            owner->HandleEvent(*this, result);
    }
    // A handler may have closed and freed the window.
    if (!result.IsSet() && target != nullptr && NativeWindow::Exists(target))
        target->HandleEvent(*this, result);
    // Then the installed menus: shortcuts, idle upkeep, chosen and
    // highlighted items.
    InstalledMenus().HandleMenuMessage(*this, result);
    if (result.IsSet())
        return;
    // The application-wide handlers are the application record's layers:
    // with the order flag clear the run layer's event processing sees the
    // message first and the platform's pointer handling last; with it set
    // the reverse.
    if (target == nullptr) {
        ++Count().run;
        Count().lastCode = static_cast<int16_t>(m_code);
    }
    DeliveryGuard delivery(this);
    bool handled =
        ProgramState().application.deliverSystemEvent(static_cast<int16_t>(m_code), m_orderFlag != 0);
    if (std::unique_ptr<PendingAction> replacement = delivery.TakeReplacement())
        result.Replace(std::move(replacement));
    else if (handled)
        result.SetHandled();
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
