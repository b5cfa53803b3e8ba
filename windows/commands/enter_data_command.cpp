/*
 * Checks for a front window and, for the window command, holds up the running method with a wait
 * for data entry. The wait is tied to the front window instance and goes ahead of whatever the
 * queue already holds, so the steps queued there come after it.
 */
#include "windows/commands/enter_data_command.h"

#include <memory>

#include "core/text/cursor_shape.h"
#include "method/method_errors.h"
#include "method/run/event_info.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "method/run/saved_state_action.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "windows/front_window.h"
#include "windows/window_instance.h"

int16_t ExecuteEnterDataCommand(CommandLine&, const ItemAddress&) {
    if (FrontWindowObject() == nullptr)
        return ErrorNoFrontWindow;
    return 0;
}

int16_t ExecuteWindowEnterDataCommand(CommandLine&, const ItemAddress& address) {
    WindowInstance* window = FrontWindowObject();
    if (window == nullptr)
        return ErrorNoWindowToEnterData;
    CloseTransientWindows();
    if (window->m_nativeWindow != nullptr)
        window->m_nativeWindow->BringToFront(true);
    auto wait = std::make_unique<SavedStateAction>(WaitModeEnterData, 0, window);
    EventInfo empty;
    empty.m_currentCode = 0;
    RunState().SetCurrentEventInfo(empty);
    ExecutionContext* running = ExecutionContext::FromAddress(address);
    // Without a running method, or when it has no owning queue, the wait goes on the general
    // method queue.
    ActionQueue* queue =
        running != nullptr && running->OwningQueue() != nullptr ? running->OwningQueue() : TheMethodQueue();
    if (queue != nullptr)
        queue->PushFront(std::move(wait));
    SetCursorShape(CursorCode::Arrow);
    return 0;
}
