#include "output/import_into_window.h"

#include <memory>

#include "core/host/action_queue.h"
#include "core/host/window_host.h"
#include "core/memory/live_objects.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "data/search/search_facade.h"
#include "fields/entry_field.h"
#include "output/import_export_format.h"
#include "output/import_export_state.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "windows/field_window.h"
#include "windows/window_instance.h"

namespace {

// The record of a window that has values still to come: the import moved
// on from a field by a next-field event (postedFrom) and goes on at a close
// of the event cycle once the focus has left that field, or has come to its
// end (result 6 or 7) and waits for the wait to hear it.
struct WindowImport {
    LiveObjectId window = 0;
    LiveObjectId postedFrom = 0;
    int16_t result = 0;
};

WindowImport& Pending() {
    static WindowImport pending;
    return pending;
}

// The notification of changed variables off while a value is stored.
class NotificationOff {
public:
    NotificationOff() : m_saved(VariableChangeNotification()) { SetVariableChangeNotification(false); }
    ~NotificationOff() { SetVariableChangeNotification(m_saved); }
    NotificationOff(const NotificationOff&) = delete;
    NotificationOff& operator=(const NotificationOff&) = delete;

private:
    bool m_saved;
};

bool TakesFocus(VisualObject* child) {
    return child != nullptr && child->FindFocusTarget(true, false) == child;
}

VisualObject* NextFocusField(WindowInstance& window, VisualObject* after) {
    for (VisualObject* child = window.NextChild(after); child != nullptr; child = window.NextChild(child))
        if (TakesFocus(child))
            return child;
    return nullptr;
}

// Stores the value as the field keeps what is typed into it: in capitals
// for a field that types in capitals; a look-up field (of another file than
// the main file, on an indexed field) whose value finds no record leaves
// that file's record empty and the value stored again.
void StoreAsTheFieldKeeps(VisualObject& field, VariableReference& variable, ValueCell& cell) {
    NotificationOff quiet;
    auto* entry = field.m_kindCode == ObjectKindTextEdit ? dynamic_cast<EntryField*>(&field) : nullptr;
    FullValueCell value;
    if (entry != nullptr && entry->IsUpperCase() && cell.Type() == TypeCharacter) {
        String255 text;
        cell.FormatText(text, false);
        text.UpperCase();
        value.SetData(TypeCharacter, text.Text(), text.Length(), 0);
    } else {
        value.Assign(cell);
        value.MakeIndependent();
    }
    SetVariableValue(variable, value, true);
    DataSession* session = CurrentDataSession();
    VariableReference& mainFile = MainFileReference();
    if (entry != nullptr && entry->Options().lookUp && session != nullptr &&
        !GroupCodesMatch(variable, variable.m_group, mainFile, mainFile.m_group) &&
        IsIndexedField(session, variable)) {
        // The search takes a key of its own.
        FullValueCell key;
        key.Assign(value);
        key.MakeIndependent();
        if (session->FindByIndex(variable, false, &key, false) != DataFoundEqual) {
            session->ClearRecord(variable);
            SetVariableValue(variable, value, true);
        }
        key.Release();
    }
    value.Release();
}

// Whether methods could run for the field: the library's hook method, an
// event method the window commands gave the window, or a method of the
// field's own.
bool MethodsRunFor(WindowInstance& window, VisualObject& field) {
    if (WindowHost().hasHookMethod(window.ClassLibrary()) || window.EventMethod().IsSet())
        return true;
    Library* library = nullptr;
    int32_t classItem = 0;
    int16_t method = 0;
    int16_t number = window.OrderNumberOfField(field);
    return number > 0 && window.GetFieldClassReference(number, library, classItem, method, true);
}

// Moves the focus on from the field by a next-field event on the main
// queue, relabelled as a message, so that the field's methods run first;
// false without a main queue (a run without the main loop), where the
// import moves on at once.
bool PostNextField(VisualObject& field) {
    ActionQueue* main = QueueEntry(QueueEntryMain);
    if (main == nullptr)
        return false;
    auto event = std::make_unique<EventObject>(EventNextField, 0, 0, nullptr, nullptr);
    event->SetTarget(&field, true);
    std::unique_ptr<PendingAction> slot = std::move(event);
    EventObject::RetypeAction(EventRelabelledMessage, slot);
    main->Append(std::move(slot));
    Pending().postedFrom = field.LiveId();
    return true;
}

// The field that asks now: the field of the window the focus went to.
VisualObject* AskingField(WindowInstance& window) {
    NativeWindow* native = window.m_nativeWindow;
    VisualObject* field = native != nullptr ? native->m_currentField : nullptr;
    if (field != nullptr && VisualObject::IsVisualObject(field) && field->m_parent == &window)
        window.SetCurrentChild(field);
    return window.CurrentChild();
}

} // namespace

void ImportIntoWindowStep(WindowInstance* window, int16_t& state) {
    ImportExportFormat* format = CurrentImport();
    while (window != nullptr && state == ImportStepFieldAsks && window->CurrentChild() != nullptr) {
        VisualObject* field = window->CurrentChild();
        HeldReference variable;
        const bool shows = field->GetDataReference(variable.reference);
        int16_t column = 0;
        int16_t result = 0;
        FullValueCell cell;
        if (format == nullptr || format->m_errorFlag != 0) {
            result = ReadEndOfData;
        } else {
            column = format->m_currentColumn;
            FieldType type;
            type.valueType = TypeCharacter;
            if (shows)
                CurrentDataSession()->GetFieldType(variable.reference, type);
            cell.SetEmptyOfType(type.valueType, type.subtype);
            result = column < 0 ? ReadEndOfRecord : format->ReadValue(static_cast<int16_t>(column + 1), cell);
        }
        if (result != 0) {
            state = column != 0 ? ImportStepAccept : ImportStepCancel;
            if (result != ReadEndOfRecord && format != nullptr)
                format->m_errorFlag = 1;
            break;
        }
        format->m_currentColumn = static_cast<int16_t>(column + 1);
        if (shows)
            StoreAsTheFieldKeeps(*field, variable.reference, cell);
        window->RefreshDependentFieldsAfter(*field);
        VisualObject* next = NextFocusField(*window, field);
        if (next == nullptr) {
            // Every field took a value: the record is complete.
            state = ImportStepAccept;
            break;
        }
        if (MethodsRunFor(*window, *field) && PostNextField(*field))
            return;
        window->SetCurrentChild(next);
    }
    if (state == ImportStepAcceptLater)
        state = ImportStepAccept;
    if ((state == ImportStepAccept || state == ImportStepCancel || window == nullptr) && format != nullptr &&
        format->m_currentColumn >= 0 && format->m_errorFlag == 0) {
        int16_t finished = format->FinishRecord();
        if (finished != 0 && finished != ReadEndOfRecord)
            format->m_errorFlag = 1;
        else
            format->m_currentColumn = -1;
    }
}

namespace {

// Runs the step for the field that asks and keeps what came of it.
void Ask(WindowInstance& window) {
    WindowImport& pending = Pending();
    pending = WindowImport();
    pending.window = window.LiveId();
    int16_t state = ImportStepCancel;
    if (AskingField(window) != nullptr)
        state = ImportStepFieldAsks;
    ImportIntoWindowStep(&window, state);
    if (state != ImportStepFieldAsks)
        pending.result = state;
}

} // namespace

void BeginImportIntoWindow(WindowInstance& window) {
    if (ImportExportFormat* format = CurrentImport()) {
        format->m_currentColumn = 0;
        format->m_errorFlag = 0;
    }
    window.ApplyMode(WindowModeImportExportWait, true, false);
    if (window.CurrentChild() == nullptr)
        if (VisualObject* first = NextFocusField(window, nullptr))
            window.SetCurrentChild(first);
    if (window.CurrentChild() != nullptr && window.m_nativeWindow != nullptr)
        window.m_nativeWindow->m_currentField = window.CurrentChild();
    Ask(window);
}

void ImportExportWait(WindowInstance* window, int32_t& code) {
    WindowImport& pending = Pending();
    const bool ours = window != nullptr && IsLiveObject(pending.window, LiveObjectKind::VisualObject) &&
                      window->LiveId() == pending.window;
    if (code != ImportStepAccept && code != ImportStepCancel && ours) {
        VisualObject* asking = pending.postedFrom != 0 ? AskingField(*window) : nullptr;
        if (asking != nullptr && asking->LiveId() != pending.postedFrom)
            Ask(*window);
        if (pending.result != 0)
            code = pending.result;
    }
    if (code == ImportStepAccept || code == ImportStepCancel) {
        int16_t state = static_cast<int16_t>(code);
        ImportIntoWindowStep(ours ? window : nullptr, state);
        pending = WindowImport();
    }
}
