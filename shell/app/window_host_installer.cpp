#include "shell/app/window_host_installer.h"

#include "core/host/window_host.h"
#include "fields/field_factory.h"
#include "method/run/event_info.h"
#include "method/run/execution_context.h"
#include "method/run/installed_menus.h"
#include "method/run/record_commands.h"
#include "method/run/run_state.h"
#include "windows/container_object.h"

namespace {

void FillEventInfo(const WindowEvent& event, EventInfo& info) {
    info.m_eventKind = event.kind;
    info.m_currentCode = event.code;
    info.m_arrivalCode = event.code;
    info.m_fieldNumber = event.fieldNumber;
    info.m_window = event.window;
    info.m_keyCode = event.keyCode;
    if (event.name != nullptr)
        info.m_name.Copy(*event.name);
    if (event.variable != nullptr)
        info.m_variable.CopyFrom(*event.variable);
    if (event.item != nullptr)
        info.SetEventItem(event.item->Clone());
}

} // namespace

void InstallWindowHost() {
    WindowHostServices& h = WindowHost();
    h.buildAllFields = [](ClassObjectIterator& iterator, const ItemAddress& owner, ContainerObject& window,
                          int16_t& maxRight, int16_t& maxBottom, int16_t& maxIdent) {
        TheFieldFactory().CreateAllFields(iterator, owner, window, maxRight, maxBottom, maxIdent);
    };
    h.makeMethodContext = [](Library* library, int32_t classItem, int16_t method, uint32_t windowId,
                             std::unique_ptr<PendingAction>& out) {
        auto context = std::make_unique<ExecutionContext>(library, classItem, method);
        context->SetWindowInstance(windowId);
        out = std::move(context);
    };
    h.makeEventRecord = [](const WindowEvent& event, std::unique_ptr<PendingAction>& out) {
        auto record = std::make_unique<EventRecordAction>();
        FillEventInfo(event, record->Info());
        out = std::move(record);
    };
    h.setCurrentEvent = [](const WindowEvent& event) {
        EventInfo info;
        FillEventInfo(event, info);
        RunState().SetCurrentEventInfo(info);
        RunState().HandleCloseRequest(0);
    };
    h.hasHookMethod = [](Library* library) { return HasLibraryHookMethod(library); };
    h.queueHookMethods = [](Library* library) { QueueLibraryHookMethods(library); };
    h.queuedWaitMode = [] { return FindQueuedActionValue11(); };
    h.hasCurrentRecord = [] { return IsCurrentRecordLoaded(); };
    // The list-line fields of an application window find no line yet: the
    // list fields do not tell the window their lines.
    h.calculationLineReference = [](ContainerObject&, VisualObject&, FieldListLine&) { return false; };
    h.notifyListFieldChanged = [](const FieldListLine&) {};
    h.refreshDependentFieldsAfter = [](ContainerObject&, VisualObject&) {};
}
