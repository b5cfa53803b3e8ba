/*
 * Does the button fields' work that does not depend on which control they stand on: reading the
 * event, storing a value, reporting a click and keeping the container's button slots. The
 * templates of both forms call these functions from HandleEvent, IsHidden and AfterStateApplied.
 * The slots are pointers in the container that its buttons share, so a button clears only those
 * that point to itself. The concrete classes add their construction and a property function of
 * their own.
 */
#include "fields/button_fields.h"

#include "core/host/action_result.h"
#include "core/host/program_state.h"
#include "core/values/value_cell.h"
#include "fields/button_drawing.h"
#include "fields/field_properties.h"
#include "library/manage/open_libraries.h"
#include "windows/container_object.h"

// Both outputs are zeroed before the first return, so an event that already has a result leaves
// them at 0. The field number and value are asked for only because GetEventInfo delivers them too.
bool FieldEventInfo(VisualObject& field, PendingAction& action, const ActionResult& result, int32_t& kind,
                    int32_t& code) {
    kind = code = 0;
    if (result.IsSet())
        return false;
    int32_t fieldNumber = 0, value = 0;
    if (!action.GetEventInfo(&field, kind, code, fieldNumber, value))
        return false;
    return kind > 0;
}

// Without a window the address stays as constructed, and the setting is looked up with that
// library.
bool ShowsDisabledButtons(const VisualObject& field) {
    ClassAddress owner;
    if (FieldWindow* window = FindFieldWindow(field))
        window->GetFieldWindowClass(owner);
    return *OpenLibraries::CachedSetting15(owner.library) != 0;
}

// Kind 2 gives 5002. The caller lets through only kinds above 0 and calls this before the
// control's own handling.
void ReportPushButtonClick(int16_t kind) {
    ProgramState().application.setEventCodeValue(PushButtonEventCodeBase + kind);
}

// The caller has already ruled out an unchanged value and the -1 of a group with nothing checked.
// The store comes first, so the search variable, the scope and the dependent fields are dealt with
// once the new value is in place.
void StoreButtonValue(VisualObject& field, FieldBinding& binding, FieldLineScope& scope, int32_t value) {
    FullValueCell cell;
    cell.SetNumber(value, 0);
    binding.StoreValue(cell);
    binding.RecordSearchVariable(FieldWindowModeOf(field));
    scope.NotifyStored();
    if (FieldWindow* window = FindFieldWindow(field))
        window->RefreshDependentFieldsAfter(field);
}

// Each slot is tested by itself, because a default button can hold two of them at once.
void LeaveButtonSlots(VisualObject& button) {
    ContainerObject* container = AsContainer(button.m_parent);
    if (container == nullptr)
        return;
    if (container->m_defaultButton == &button)
        container->m_defaultButton = nullptr;
    if (container->m_focusedButton == &button)
        container->m_focusedButton = nullptr;
    if (container->m_cancelButton == &button)
        container->m_cancelButton = nullptr;
}

// The first button to come keeps a slot: of two enabled buttons of kind 1 the second gets nothing
// while the first holds both, and takes them only when its own state is applied after the first
// has left. Repeating the call changes nothing.
void TakeButtonSlots(VisualObject& button, int16_t kind) {
    ContainerObject* container = AsContainer(button.m_parent);
    if (container == nullptr)
        return;
    if (kind == ButtonKindDefault) {
        if (container->m_defaultButton == nullptr)
            container->m_defaultButton = &button;
        // Tested apart from the default slot, since either may be empty while the other is held.
        if (container->m_focusedButton == nullptr)
            container->m_focusedButton = &button;
    } else if (kind == ButtonKindCancel && container->m_cancelButton == nullptr) {
        container->m_cancelButton = &button;
    }
}

namespace {

// The icon forms take the focus unless the flat look is asked for.
void TakeFocusUnlessFlat(ButtonControl& button) {
    bool first = false, second = false;
    IsFlatLookOff(button, first, second);
    button.SetTakesFocus(first);
}

} // namespace

// The focus is set in the body because the call needs the finished base object.
IconCheckBoxField::IconCheckBoxField(int16_t identifier, ContainerObject* container, Rect rect,
                                     int32_t iconId)
    : CheckedButtonField(false, ButtonModeCheck, 0, iconId, identifier, container, rect) {
    TakeFocusUnlessFlat(*this);
}

IconRadioButtonField::IconRadioButtonField(int16_t identifier, ContainerObject* container, Rect rect,
                                           int32_t iconId)
    : CheckedButtonField(true, ButtonModeRadio, 0, iconId, identifier, container, rect) {
    TakeFocusUnlessFlat(*this);
}

// The mode does not set the button kind, which stays 0 until SetButtonKind; until then the button
// takes no slot and reports no click.
IconPushButtonField::IconPushButtonField(int16_t mode, int16_t identifier, ContainerObject* container,
                                         Rect rect, int32_t iconId)
    : PushButtonFieldBase(mode, 0, iconId, identifier, container, rect) {
    TakeFocusUnlessFlat(*this);
}

bool CheckBoxField::AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                                   NotationCallRecord* call, ValueCell* result) {
    return AccessCheckBoxProperty(*this, item, property, operation, flag, call, result);
}

bool RadioButtonField::AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                                      NotationCallRecord* call, ValueCell* result) {
    return AccessRadioButtonProperty(*this, item, property, operation, flag, call, result);
}

bool IconCheckBoxField::AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                                       NotationCallRecord* call, ValueCell* result) {
    return AccessIconCheckBoxProperty(*this, item, property, operation, flag, call, result);
}

bool IconRadioButtonField::AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                                          NotationCallRecord* call, ValueCell* result) {
    return AccessIconRadioButtonProperty(*this, item, property, operation, flag, call, result);
}

bool PushButtonField::AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                                     NotationCallRecord* call, ValueCell* result) {
    return AccessPushButtonProperty(*this, item, property, operation, flag, call, result);
}

bool IconPushButtonField::AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                                         NotationCallRecord* call, ValueCell* result) {
    return AccessIconPushButtonProperty(*this, item, property, operation, flag, call, result);
}
