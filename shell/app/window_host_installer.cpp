/*
 * Plugs the field factory, the method language, the menus, the lists and the clipboard into the
 * service table that the window code calls. The installed lambdas capture nothing: they look up
 * the run state or the factory at the time of the call. A window event goes either into a record
 * handed back through a unique_ptr or straight into the run state as the current event, and
 * FillEventInfo does the copying for both. List fields are reached by their kind code first and by
 * a checked cast second.
 */
#include "shell/app/window_host_installer.h"

#include "core/host/window_host.h"
#include "core/lists/list_handle.h"
#include "core/memory/memory_block.h"
#include "fields/combo_control.h"
#include "fields/field_factory.h"
#include "fields/list_field_base.h"
#include "fields/popup_controls.h"
#include "fields/repeating_row_field.h"
#include "library/store/library.h"
#include "method/method_code.h"
#include "method/run/event_info.h"
#include "method/run/execution_context.h"
#include "method/run/installed_menus.h"
#include "method/run/record_commands.h"
#include "method/run/run_state.h"
#include "method/store/class_method_table.h"
#include "output/clipboard_items.h"
#include "windows/container_object.h"
#include "windows/field_window.h"

namespace {

// Name, variable and item are optional and are written only when the event has them. Otherwise
// info keeps what it held, so both callers pass a newly made one.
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
    // The item is cloned, so the info gets an object of its own and the event's item is left where
    // it is.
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
        // The window id must be set before the move, because context is empty afterwards.
        context->SetWindowInstance(windowId);
        out = std::move(context);
    };
    h.makeEventRecord = [](const WindowEvent& event, std::unique_ptr<PendingAction>& out) {
        auto record = std::make_unique<EventRecordAction>();
        FillEventInfo(event, record->Info());
        out = std::move(record);
    };
    // Makes the event current at once instead of answering a record. The info is set before the
    // close request is handled, so that the handling runs with this event as the current one.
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
    // Finds the list behind a field and its current line. For another kind, a failed cast or a
    // control without a list the answer is false and out stays unwritten. notifyListFieldChanged
    // groups the same kinds, so a new kind of list field needs a case in both.
    h.lineListOf = [](VisualObject& field, FieldListLine& out) {
        ListHandle* list = nullptr;
        switch (field.m_kindCode) {
        case ObjectKindList:
        case ObjectKindRepeatingRows:
            // The kind code alone does not prove the class. An object of another class gives null
            // here, and list then stays null.
            if (auto* lines = dynamic_cast<ListFieldBase*>(&field))
                list = &lines->GetLineList();
            break;
        case ObjectKindComboBox:
        case ObjectKindComboEntry:
            if (auto* combo = dynamic_cast<ComboControl*>(&field))
                list = &combo->GetLineList();
            break;
        case ObjectKindPopupList:
            if (auto* popup = dynamic_cast<PopupListControl*>(&field))
                list = &popup->GetList();
            break;
        default:
            break;
        }
        if (list == nullptr || list->List() == nullptr)
            return false;
        out.listField = &field;
        out.list = list->List();
        out.line = list->CurrentLine();
        return true;
    };
    h.buildField = [](ClassObjectIterator& iterator, const ItemAddress& owner, int16_t dx, int16_t dy,
                      Rect* rect) -> VisualObject* {
        VisualObject* field = nullptr;
        // The result of CreateField decides, not the pointer, so a failure answers null whatever
        // field holds.
        if (!TheFieldFactory().CreateField(iterator, owner, field, true, dx, dy, rect))
            return nullptr;
        return field;
    };
    h.buildClassClipboardItems = [](Library* library, MemoryBlock& block) {
        return BuildClipboardItems(ClassTypeWindow, library, block);
    };
    h.takeCurrentEventRecord = [](std::unique_ptr<PendingAction>& out) {
        auto record = std::make_unique<EventRecordAction>();
        // The info goes into the record before the run state's own is cleared; the other way round
        // the record would carry an empty event.
        record->Info().Assign(RunState().eventInfo);
        RunState().eventInfo.Clear();
        out = std::move(record);
    };
    h.menuInstalled = [](int16_t menu) { return TestMenuInstalled(nullptr, menu); };
    h.updateInstalledMenu = [](int16_t menu, bool install) {
        UpdateInstalledMenus(ClassRef{nullptr, menu}, install);
    };
    h.pauseState = [] { return RunState().paused != 0; };
    // The run state keeps the pause as a number: true goes in as 1, and pauseState reads every
    // non-zero value as true.
    h.setPauseState = [](bool paused) { RunState().SetDebuggerPauseState(paused ? 1 : 0, 0); };
    h.returnInList = [] { return RunState().returnInList != 0; };
    h.setReturnFlags = [](uint8_t first, uint8_t second) {
        RunState().returnFlags[0] = first;
        RunState().returnFlags[1] = second;
    };
    h.methodHelpLine = [](Library* library, int32_t classItem, int16_t method, uint32_t options,
                          CountedString& out) {
        int16_t error = 0;
        ClassMethodTable table(library, classItem, error);
        // The error is tested first, so a table that failed to load is not asked for its count.
        // Methods are numbered from 0: of three methods 0 to 2 pass, while -1 and 3 answer false.
        if (error != 0 || method < 0 || method >= table.GetMethodCount())
            return false;
        table.SelectMethod(method);
        MethodCode code;
        table.LoadMethod(code, false);
        return code.FindBestMatchLine(options, out);
    };
    h.notifyListFieldChanged = [](const FieldListLine& line) {
        VisualObject* field = line.listField;
        if (field == nullptr)
            return;
        switch (field->m_kindCode) {
        case ObjectKindList:
        case ObjectKindRepeatingRows:
            // A repeating-row field told of one line shows that line again.
            if (auto* rows = dynamic_cast<RepeatingRowField*>(field); rows != nullptr && line.line > 0)
                rows->ListLineChanged(rows->Binding().DataName(), line.line);
            else if (auto* lines = dynamic_cast<ListFieldBase*>(field))
                lines->RefreshAll(true);
            break;
        case ObjectKindComboBox:
        case ObjectKindComboEntry:
            if (auto* combo = dynamic_cast<ComboControl*>(field))
                combo->RefreshList(true);
            break;
        case ObjectKindPopupList:
            if (auto* popup = dynamic_cast<PopupListControl*>(field))
                popup->RedrawIfChanged(true);
            break;
        default:
            break;
        }
    };
}
