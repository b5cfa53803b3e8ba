#include "output/import_into_window.h"

#include "core/rows/field_types.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "output/import_export_format.h"
#include "output/import_export_state.h"
#include "windows/field_window.h"
#include "windows/window_instance.h"

namespace {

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
        if (shows) {
            NotificationOff quiet;
            SetVariableValue(variable.reference, cell, true);
        }
        window->RefreshDependentFieldsAfter(*field);
        VisualObject* next = NextFocusField(*window, field);
        if (next == nullptr) {
            // Every field took a value: the record is complete.
            state = ImportStepAccept;
            break;
        }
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

bool ImportRecordIntoWindow(WindowInstance& window) {
    // The window is in its import mode while the record comes in, in which
    // its fields take values; it goes back to its own mode after.
    if (ImportExportFormat* format = CurrentImport()) {
        format->m_currentColumn = 0;
        format->m_errorFlag = 0;
    }
    const int32_t mode = window.Mode();
    window.ApplyMode(WindowModeImportExportWait, false, false);
    int16_t state = ImportStepCancel;
    if (VisualObject* first = NextFocusField(window, nullptr)) {
        window.SetCurrentChild(first);
        state = ImportStepFieldAsks;
    }
    ImportIntoWindowStep(&window, state);
    window.ApplyMode(mode, false, false);
    return state == ImportStepAccept;
}
