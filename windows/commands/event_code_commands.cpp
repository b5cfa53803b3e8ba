/*
 * Turns method lines into an event code value or into events on the method queue. The first group
 * stores one number in the application state, which replaces the value set before. The second
 * appends a window update or close event, so the window is dealt with when the queue reaches it
 * and not inside the call. Both groups resolve class names from the running method's class, or
 * from the address's library when no method runs.
 */
#include "windows/commands/event_code_commands.h"

#include <memory>

#include "core/host/action_result.h"
#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "method/run/application_commands.h"
#include "method/run/execution_context.h"
#include "method/run/method_names.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "windows/commands/open_window_command.h"
#include "windows/front_window.h"
#include "windows/window_fields.h"
#include "windows/window_instance.h"

namespace {

// The event code values of 341 to 344.
constexpr int32_t FieldMoveCodes[] = {4, 5, 6, 7};

void SetEventCodeValue(int32_t value) {
    ProgramState().application.setEventCodeValue(value);
}

// Selects the whole text of the front window's current entry field.
void SelectCurrentEntryText() {
    WindowInstance* front = FrontWindowObject();
    if (front == nullptr || front->m_nativeWindow == nullptr)
        return;
    VisualObject* field = front->m_nativeWindow->m_currentField;
    // Only an entry field gets the select-all event; another kind of current field, or none, is
    // left as it is.
    if (field == nullptr || field->m_kindCode != EntryFieldKindCode)
        return;
    EventObject selectAll(EventCommandSelectAll);
    ActionResult result;
    field->HandleEvent(selectAll, result);
}

int16_t GoToCommand(CommandLine& line, const ItemAddress& address) {
    ExecutionContext* running = ExecutionContext::FromAddress(address);
    Library* classLibrary = running != nullptr ? running->GetLibrary() : address.m_library;
    int32_t classItem = running != nullptr ? running->ClassItem() : 0;
    ResolvedClass found;
    int16_t number = 0;
    int16_t answer = ResolveClassNameParameter(line, true, classLibrary, classItem, address, found, number,
                                               true, false, WindowOrMenuKind, WindowOrMenuKind);
    // Answer 1 is not a failure here: it sets the stay code, while another nonzero answer goes
    // back to the caller as the error.
    if (answer == 1) {
        SetEventCodeValue(EventCodeStay);
        return 0;
    }
    if (answer != 0)
        return answer;
    // A name that resolved to a class in a library is refused; only a bare number of 1 or more
    // goes on.
    if (found.library != nullptr || number < 1)
        return ErrorNoCommandNumber;
    int32_t value = number;
    // A number above the base is used as it stands. One at or below it is looked up as a method
    // number, and the number found must itself lie above the base, or the line fails.
    if (value <= BuiltInCommandBase) {
        String255 name;
        int16_t given = 0;
        value = GetMethodNameForCall(nullptr, found.classItem, number, name, given) ? given : 0;
    }
    if (value <= BuiltInCommandBase)
        return ErrorNoCommandNumber;
    SetEventCodeValue(value);
    return 0;
}

} // namespace

int16_t ExecuteWindowCommandGroup340(CommandLine& line, const ItemAddress& address) {
    switch (uint16_t command = line.Command()) {
    case CommandStayOnField:
    case CommandKeepField:
        if (RunState().interactionMode != 0)
            SelectCurrentEntryText();
        SetEventCodeValue(EventCodeStay);
        return 0;
    case CommandNextField:
    case CommandPreviousField:
    case CommandFirstField:
    case CommandLastField:
        // The difference is the table index, so the four commands must be consecutive from
        // CommandNextField: the one two above it picks index 2, code 6.
        SetEventCodeValue(FieldMoveCodes[command - CommandNextField]);
        return 0;
    case CommandGoToField: {
        String255 text;
        GetParameterText(line, address, text, false);
        WindowInstance* window = nullptr;
        VisualObject* field = nullptr;
        // The order number is added to the base, so a field of order 3 gives the base plus 3; a
        // field that isn't found means staying.
        if (FindFieldByNameOrNumber(text, true, window, field, false) && window != nullptr)
            SetEventCodeValue(EventCodeFieldBase + window->OrderNumberOfField(*field));
        else
            SetEventCodeValue(EventCodeStay);
        return 0;
    }
    case CommandGoToCommand:
        return GoToCommand(line, address);
    default:
        return 0;
    }
}

int16_t ExecuteWindowCommandGroup398(CommandLine& line, const ItemAddress& address) {
    bool update = line.Command() == CommandQueueWindowUpdate;
    String255 name;
    GetParameterText(line, address, name, false);
    NativeWindow* native = nullptr;
    bool queueEvent = true;
    if (!name.IsEmpty()) {
        ExecutionContext* running = ExecutionContext::FromAddress(address);
        Library* classLibrary = running != nullptr ? running->GetLibrary() : address.m_library;
        int32_t classItem = running != nullptr ? running->ClassItem() : 0;
        ResolvedClass named;
        int16_t number = 0;
        WindowInstance* open = nullptr;
        if (ResolveClassName(name, classLibrary, classItem, address, named, number, false, false,
                             WindowClassKind, WindowClassKind) == 0)
            open = FindOpenWindowOfClass(named.library, named.classItem);
        native = open != nullptr ? open->m_nativeWindow : nullptr;
        // With no open window of the named class, a close has nothing to do, while an update drops
        // its event but still queues the command state refresh.
        if (native == nullptr) {
            if (!update)
                return 0;
            queueEvent = false;
        }
    } else if (!update) {
        return 0;
    }
    MethodQueue* queue = TheMethodQueue();
    if (queue == nullptr)
        return 0;
    if (queueEvent) {
        auto event = std::make_unique<EventObject>(update ? WindowUpdateEventType : WindowCloseEventType);
        event->SetSubType(update ? WindowUpdateEventSubType : WindowCloseEventSubType);
        event->SetValue(0);
        if (native != nullptr)
            event->SetWindow(native, true);
        queue->Append(std::move(event));
    }
    // Appended after the event, so the refresh comes behind the update in the queue.
    if (update)
        queue->Append(std::make_unique<CommandAction>(CommandRefreshCommandState));
    return 0;
}
