/*
 * Turns whatever item an event cycle leaves into one owned EventObject, adjusts it and hands it to
 * the main queue; the installer makes this reachable from running methods.
 */
#include "shell/native_windows/method_window_installer.h"

#include <memory>
#include <utility>

#include "core/host/action_queue.h"
#include "method/run/method_window_services.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/window_activation.h"

void RepostCycleEvent(std::unique_ptr<PendingAction> item, int32_t code, bool recode) {
    std::unique_ptr<PendingAction> event;
    if (item != nullptr && item->Kind() == PendingActionEvent &&
        dynamic_cast<EventObject*>(item.get()) != nullptr) {
        event = std::move(item);
    } else {
        auto made = std::make_unique<EventObject>(item != nullptr ? EventWrappedAction : EventNothing);
        if (item != nullptr)
            made->SetWrapped(std::move(item));
        event = std::move(made);
    }
    // Both branches leave an EventObject here, the first proved by its dynamic_cast, so the static
    // cast holds.
    auto& posted = static_cast<EventObject&>(*event);
    if (recode)
        posted.SetEventCode(code);
    // Tested after the recoding, so the type the event ends up with decides.
    if (posted.Type() == EventNothing)
        return;
    posted.SetSkip(true);
    // With no main queue the event is destroyed on return.
    if (ActionQueue* main = QueueEntry(QueueEntryMain))
        main->PushFront(std::move(event));
}

void InstallMethodWindowServices() {
    MethodWindowServices().closeTransientWindows = CloseTransientWindows;
    MethodWindowServices().repostEvent = RepostCycleEvent;
}
