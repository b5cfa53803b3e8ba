/*
 * Carries out property requests on check boxes, radio buttons, push buttons, pictures and pop-up
 * menus. Each table row ties a property number to the operations it takes and to a handler, and
 * the access functions at the end give AccessFieldProperty the table for their field class. A
 * handler fetches its argument through FieldPropertyCall, updates the field, redrawing or laying
 * it out where needed, and leaves an answer in the call's result. An answer of 1 means accepted
 * and 0 refused or not found, both with a true return; false is returned when an argument could
 * not be turned into what the handler needs.
 */
#include "fields/field_properties.h"

#include <utility>

#include "core/host/property_arguments.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/button_fields.h"
#include "fields/picture_field.h"
#include "fields/popup_menu_field.h"
#include "shell/drawing/drawing_port.h"
#include "windows/container_object.h"
#include "windows/field_window.h"

// --- The request ---

void FieldPropertyCall::ClassScope(ItemAddress& out) const {
    // A field that is in no window leaves the owner without a library. The scope then stays a
    // fresh, unset address, and names in the argument are resolved without a class.
    ClassAddress owner;
    if (FieldWindow* window = FindFieldWindow(m_field))
        window->GetFieldWindowClass(owner);
    out = ItemAddress();
    if (owner.library != nullptr)
        out.SetFromLibraryItem(owner.library, owner.item);
}

// Nothing is kept between calls, so a handler that needs the value twice should ask once and hold
// on to it.
bool FieldPropertyCall::Argument(ValueCell& out) {
    return PropertyArguments().evaluate(m_item, 1, m_call, out);
}

// A failed evaluation is not reported here, unlike in ConstantArgument, so this suits properties
// that take whatever number comes.
int32_t FieldPropertyCall::IntegerArgument() {
    FullValueCell value;
    Argument(value);
    return value.GetInteger();
}

// The number is counted from the first constant: with constants starting at 140, the constant 143
// gives 3. When the evaluation fails the number is left as the caller set it.
bool FieldPropertyCall::ConstantArgument(int32_t first, int32_t last, int32_t& number) {
    FullValueCell value;
    if (!Argument(value))
        return false;
    bool ok = false;
    number = value.ConstantValueOf(first, last, ok);
    return ok;
}

bool FieldPropertyCall::ReferenceArgument(VariableReference& out) {
    ItemAddress scope;
    ClassScope(scope);
    // The host reports success as 0, so the comparison turns it into true. The same holds for
    // compile below.
    return PropertyArguments().asReference(m_item, 1, m_call, scope, out) == 0;
}

bool FieldPropertyCall::CompiledArgument(int16_t kind, MemoryBlock& out) {
    ItemAddress scope;
    ClassScope(scope);
    return PropertyArguments().compile(m_item, 1, m_call, scope, kind, out, false) == 0;
}

void FieldPropertyCall::AnswerInteger(int32_t value) {
    m_result.SetInteger(value);
}

// The operation is passed along so that one call can serve the questions for type, subtype and
// length.
void FieldPropertyCall::AnswerDataType(int32_t type, int32_t subtype, int32_t length) {
    PropertyArguments().describeDataType(m_operation, type, subtype, length, m_result);
}

// The three type questions share one bit, so a table row takes all of them or none. An unknown
// operation gives 0, which has no bit in common with any row's mask.
uint8_t PropertyOperationBit(int16_t operation) {
    switch (operation) {
    case FieldPropertyRead:
        return TakesRead;
    case FieldPropertyAssign:
        return TakesAssign;
    case FieldPropertyCanAssign:
        return TakesCanAssign;
    case FieldPropertyAskType:
    case FieldPropertyAskSubtype:
    case FieldPropertyAskLength:
        return TakesTypeQuestions;
    default:
        return 0;
    }
}

namespace {

// Handlers whose rows carry only this bit do not look at the operation; they go straight to
// assigning.
constexpr uint8_t AssignOnly = TakesAssign;
// Type questions are left out; a row that answers them adds TakesTypeQuestions itself.
constexpr uint8_t ReadAssignable = TakesRead | TakesAssign | TakesCanAssign;

// --- Handlers every bound field shares ---

// 443: the data name; the field shows its data again when the new name
// names another variable.
template <class Field> bool AssignDataName(Field& field, FieldPropertyCall& call) {
    VariableReference reference;
    reference.Init();
    // The reference is cleared on the failure path too, since the host may have set part of it
    // before giving up.
    if (!call.ReferenceArgument(reference)) {
        reference.ClearIfSet();
        return false;
    }
    // The comparison must come before SetDataName; afterwards the old name is gone and the two
    // would look the same.
    bool other = !reference.Equals(field.Binding().DataName(), false);
    field.Binding().SetDataName(reference);
    reference.ClearIfSet();
    if (other)
        field.OnDataChanged(true);
    call.AnswerInteger(1);
    return true;
}

// 444: the label or text calculation, compiled as a text parameter; the
// field shows it.
template <class Field> bool AssignTextCalculation(Field& field, FieldPropertyCall& call) {
    MemoryBlock compiled;
    // Compiling goes into a local block, so a text that does not compile leaves the field's
    // present calculation as it was.
    if (!call.CompiledArgument(PropertyTextParameterKind, compiled))
        return false;
    FieldCalculation& calculation = field.Binding().Calculation();
    // The kind tells how the bytes were compiled, so the two are replaced together, before the
    // field is told to show the result.
    calculation.kind = PropertyTextParameterKind;
    calculation.bytes = std::move(compiled);
    field.OnDataChanged(true);
    call.AnswerInteger(1);
    return true;
}

// 461: hide when disabled, the inverse of drawing greyed.
template <class Field> bool AssignHideWhenDisabled(Field& field, FieldPropertyCall& call) {
    bool greyed = !call.BooleanArgument();
    // An argument of true means greyed is false, so only a field that still draws greyed is
    // updated. Assigning the setting it already has causes no redraw.
    if (greyed != DrawsGreyed(field)) {
        SetDrawsGreyed(field, greyed);
        field.ApplyStoredState();
    }
    call.AnswerInteger(1);
    return true;
}

// 250: the icon, replaced with a redraw.
template <class Field> bool AssignIcon(Field& field, FieldPropertyCall& call) {
    field.SetIcon(call.IntegerArgument(), true);
    call.AnswerInteger(1);
    return true;
}

// --- Check boxes and radio buttons ---

// 500: the checked state; assigning checks or unchecks the control and
// leaves the variable alone.
template <class Field> bool CheckedState(Field& field, FieldPropertyCall& call) {
    // The table row lets through reading, assigning and asking whether it can be assigned, so the
    // default branch answers that last question with yes.
    switch (call.Operation()) {
    case FieldPropertyRead:
        call.AnswerInteger(field.IsChecked() ? 1 : 0);
        return true;
    case FieldPropertyAssign:
        // Any number but 0 checks the control: 5 and -1 both do.
        field.SetChecked(call.IntegerArgument() != 0);
        call.AnswerInteger(1);
        return true;
    default:
        call.AnswerInteger(1);
        return true;
    }
}

// A template, so that check boxes and radio buttons share the same rows while each gets handlers
// built for its own class.
template <class Field>
constexpr FieldPropertyEntry<Field> CheckedButtonTable[] = {
    {PropertyDataName, AssignOnly, AssignDataName<Field>},
    {PropertyCalculation, AssignOnly, AssignTextCalculation<Field>},
    {PropertyHideWhenDisabled, AssignOnly, AssignHideWhenDisabled<Field>},
    {PropertyValue, ReadAssignable, CheckedState<Field>},
};

// The rows of the plain table with the icon added; a property meant for both forms has to be
// entered in both tables.
template <class Field>
constexpr FieldPropertyEntry<Field> IconCheckedButtonTable[] = {
    {PropertyIconId, AssignOnly, AssignIcon<Field>},
    {PropertyDataName, AssignOnly, AssignDataName<Field>},
    {PropertyCalculation, AssignOnly, AssignTextCalculation<Field>},
    {PropertyHideWhenDisabled, AssignOnly, AssignHideWhenDisabled<Field>},
    {PropertyValue, ReadAssignable, CheckedState<Field>},
};

// --- Push buttons ---

// 444 of the text form: the text, then its line count ("//" separates
// lines); a changed count is stored and the rectangles recalculated.
bool AssignPushButtonText(PushButtonField& field, FieldPropertyCall& call) {
    // The new calculation must be in place first, because GetText below is asked for the text it
    // produces. This call has also set the answer, so nothing further is answered here.
    if (!AssignTextCalculation(field, call))
        return false;
    String255 text;
    field.GetText(text);
    // "Save//Close" counts as two lines. A button that had one line gets new rectangles, while one
    // that already had two keeps them.
    int16_t lines = SplitMessageLines(text);
    if (lines != field.LineCount()) {
        field.SetLineCount(lines);
        field.RecalculateRects();
    }
    return true;
}

// 456, 457, 458: the activity flags; the state is applied again when one
// changed.
enum class ActivityFlag { WhileEntering, WhenNotEntering, NeedsRecord };

// The flag is a template argument, so each table row gets a function of its own with the plain
// handler signature. NeedsRecord is the last case in both the read and the write below; a further
// flag needs a branch in both, or it would act as NeedsRecord.
template <class Field, ActivityFlag Flag> bool AssignActivityFlag(Field& field, FieldPropertyCall& call) {
    bool on = call.BooleanArgument();
    bool was = Flag == ActivityFlag::WhileEntering     ? field.IsActiveWhileEntering()
               : Flag == ActivityFlag::WhenNotEntering ? field.IsActiveWhenNotEntering()
                                                       : field.NeedsCurrentRecord();
    if (on != was) {
        if (Flag == ActivityFlag::WhileEntering)
            field.SetActiveWhileEntering(on);
        else if (Flag == ActivityFlag::WhenNotEntering)
            field.SetActiveWhenNotEntering(on);
        else
            field.SetNeedsCurrentRecord(on);
        field.ApplyStoredState();
    }
    call.AnswerInteger(1);
    return true;
}

// 459: the text form's no-press-feedback flag; the icon form takes it
// without effect.
bool AssignNoPressFeedback(PushButtonField& field, FieldPropertyCall& call) {
    field.SetNoPressFeedback(call.BooleanArgument());
    call.AnswerInteger(1);
    return true;
}
// The argument is not even evaluated. The answer of 1 lets the same assignment succeed on either
// form of button.
bool AcceptNoPressFeedback(IconPushButtonField&, FieldPropertyCall& call) {
    call.AnswerInteger(1);
    return true;
}

// 460: the button kind, a constant 140 to 159 (0 to 19); another value is
// refused (answered 0). The text form takes its container's slots at once.
bool ButtonKindArgument(FieldPropertyCall& call, int32_t& kind) {
    // Constant 140 gives kind 0 and 159 gives 19. The number is checked again because callers
    // narrow it to 16 bits, where 65536 would turn into 0 and pass for a valid kind.
    if (call.ConstantArgument(FirstButtonKindConstant, LastButtonKindConstant, kind) && kind >= 0 &&
        kind <= LastButtonKind)
        return true;
    call.AnswerInteger(0);
    return false;
}
bool AssignTextButtonKind(PushButtonField& field, FieldPropertyCall& call) {
    int32_t kind = 0;
    // Returning true marks the request as dealt with and keeps the 0 that ButtonKindArgument
    // answered.
    if (!ButtonKindArgument(call, kind))
        return true;
    field.SetButtonKind(static_cast<int16_t>(kind));
    // The button gives up its slots before it takes a new one. A default button made a cancel
    // button would otherwise hold both slots, and leaving them afterwards would undo the new one.
    LeaveButtonSlots(field);
    // Without a container as parent only the kind is stored. Kinds other than default and cancel
    // take no slot.
    if (ContainerObject* container = AsContainer(field.m_parent)) {
        // The slot simply changes hands: a button that held it before keeps its own stored kind.
        if (kind == ButtonKindDefault)
            container->m_defaultButton = &field;
        else if (kind == ButtonKindCancel)
            container->m_cancelButton = &field;
    }
    call.AnswerInteger(1);
    return true;
}
// The icon form stores the kind and leaves the container's slots alone.
bool AssignIconButtonKind(IconPushButtonField& field, FieldPropertyCall& call) {
    int32_t kind = 0;
    if (!ButtonKindArgument(call, kind))
        return true;
    field.SetButtonKind(static_cast<int16_t>(kind));
    call.AnswerInteger(1);
    return true;
}

// 468 of the icon form: the justification, constants 170 to 179, the
// default taken as left; the button is laid out again.
bool AssignIconJustification(IconPushButtonField& field, FieldPropertyCall& call) {
    int32_t justification = 0;
    // A value outside the constants makes the handler return false here, whereas a wrong button
    // kind is answered with 0.
    if (!call.ConstantArgument(FirstJustificationConstant, LastJustificationConstant, justification))
        return false;
    if (justification == DefaultJustificationNumber)
        justification = ButtonJustifyLeft;
    // The button is invalidated on both sides of the new layout, so that the area it covered
    // before and the area it covers afterwards are both redrawn.
    field.Invalidate(true, true);
    field.SetJustification(static_cast<int16_t>(justification));
    field.Relayout();
    field.Invalidate(true, true);
    call.AnswerInteger(1);
    return true;
}

using TextPush = PushButtonField;
using IconPush = IconPushButtonField;

// The calculation row uses the handler that also keeps the line count, and the button kind row the
// one that takes the container's slots.
constexpr FieldPropertyEntry<TextPush> PushButtonTable[] = {
    {PropertyCalculation, AssignOnly, AssignPushButtonText},
    {PropertyActiveWhileEntering, AssignOnly, AssignActivityFlag<TextPush, ActivityFlag::WhileEntering>},
    {PropertyActiveWhenNotEntering, AssignOnly, AssignActivityFlag<TextPush, ActivityFlag::WhenNotEntering>},
    {PropertyNeedsCurrentRecord, AssignOnly, AssignActivityFlag<TextPush, ActivityFlag::NeedsRecord>},
    {PropertyNoPressFeedback, AssignOnly, AssignNoPressFeedback},
    {PropertyHideWhenDisabled, AssignOnly, AssignHideWhenDisabled<TextPush>},
    {PropertyButtonKind, AssignOnly, AssignTextButtonKind},
};

// The text goes through the shared calculation handler, as no line count is kept for this form.
// Icon and justification are rows that the text form does not have.
constexpr FieldPropertyEntry<IconPush> IconPushButtonTable[] = {
    {PropertyIconId, AssignOnly, AssignIcon<IconPush>},
    {PropertyCalculation, AssignOnly, AssignTextCalculation<IconPush>},
    {PropertyActiveWhileEntering, AssignOnly, AssignActivityFlag<IconPush, ActivityFlag::WhileEntering>},
    {PropertyActiveWhenNotEntering, AssignOnly, AssignActivityFlag<IconPush, ActivityFlag::WhenNotEntering>},
    {PropertyNeedsCurrentRecord, AssignOnly, AssignActivityFlag<IconPush, ActivityFlag::NeedsRecord>},
    {PropertyNoPressFeedback, AssignOnly, AcceptNoPressFeedback},
    {PropertyHideWhenDisabled, AssignOnly, AssignHideWhenDisabled<IconPush>},
    {PropertyButtonKind, AssignOnly, AssignIconButtonKind},
    {PropertyJustification, AssignOnly, AssignIconJustification},
};

// --- The picture field ---

// 462: stretch to fit, the inverse of the control's natural size; the
// field shows its data again when it changed.
bool AssignStretchToFit(PictureField& field, FieldPropertyCall& call) {
    // Stretching and natural size exclude each other: an argument of true turns natural size off.
    // The field is shown again only if that differs from what it has.
    bool natural = !call.BooleanArgument();
    if (natural != field.IsNaturalSize()) {
        field.SetNaturalSize(natural);
        field.OnDataChanged(true);
    }
    call.AnswerInteger(1);
    return true;
}

// 500: the control's picture as a picture value; a picture value assigned
// becomes the control's picture, any other value clears it.
bool PictureValue(PictureField& field, FieldPropertyCall& call) {
    // All the operations come to this one handler, since its row takes type questions as well.
    switch (call.Operation()) {
    case FieldPropertyRead:
        // A control with no picture still answers with a picture value, one of length 0, so the
        // caller gets the same type either way.
        if (field.m_text != nullptr && !field.m_text->IsEmpty())
            call.Result().SetData(TypeBinary27, field.m_text->Data(), field.m_text->Length(), 0);
        else
            call.Result().SetData(TypeBinary27, nullptr, 0, 0);
        return true;
    case FieldPropertyAssign: {
        FullValueCell value;
        call.Argument(value);
        // These stay null and 0 unless the value is a picture, and passing them on is what clears
        // the control. The value stays in scope until after SetPictureBytes, so bytes that point
        // into it are still there during the call.
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        if (value.Type() == TypeBinary27)
            value.GetBytes(bytes, length);
        field.SetPictureBytes(bytes, length);
        call.AnswerInteger(1);
        return true;
    }
    case FieldPropertyCanAssign:
        call.AnswerInteger(1);
        return true;
    // Only the type questions are left here. There is no subtype or length to report, so both are
    // 0.
    default:
        call.AnswerDataType(TypeBinary27, 0, 0);
        return true;
    }
}

// Without the added TakesTypeQuestions bit the last row would not take the questions that
// PictureValue answers in its default branch.
constexpr FieldPropertyEntry<PictureField> PictureTable[] = {
    {PropertyDataName, AssignOnly, AssignDataName<PictureField>},
    {PropertyStretchToFit, AssignOnly, AssignStretchToFit},
    {PropertyValue, ReadAssignable | TakesTypeQuestions, PictureValue},
};

// --- The pop-up menu field ---

// 444: the menu name, compiled as a text and evaluated in the window's
// class; the menu of that name replaces the held one (result 1), or none
// is found (result 0).
bool AssignMenuName(PopupMenuField& field, FieldPropertyCall& call) {
    FieldBinding& binding = field.Binding();
    MemoryBlock compiled;
    if (!call.CompiledArgument(PropertyTextParameterKind, compiled))
        return false;
    // The calculation is stored before it is evaluated, because EvaluateText works from the
    // field's binding. It stays stored even when no menu of that name is found.
    FieldCalculation& calculation = binding.Calculation();
    calculation.kind = PropertyTextParameterKind;
    calculation.bytes = std::move(compiled);
    String255 name;
    binding.EvaluateText(field, name);
    // For a field in no window the owner stays without a library, and the menu is looked up with a
    // null one.
    ClassAddress owner;
    if (FieldWindow* window = FindFieldWindow(field))
        window->GetFieldWindowClass(owner);
    bool found = OpenMenuByName(field.Menu(), owner.library, name);
    if (found)
        field.Invalidate(true, true);
    // A name that matches no menu is a valid request with the answer 0, so the handler still
    // returns true.
    call.AnswerInteger(found ? 1 : 0);
    return true;
}

constexpr FieldPropertyEntry<PopupMenuField> PopupMenuTable[] = {
    {PropertyCalculation, AssignOnly, AssignMenuName},
};

} // namespace

// Only the table differs between these access functions. A new property therefore needs a handler
// and a row, and no change here.
bool AccessCheckBoxProperty(CheckBoxField& field, NotationItem* item, int32_t property, int16_t operation,
                            bool flag, NotationCallRecord* call, ValueCell* result) {
    return AccessFieldProperty(CheckedButtonTable<CheckBoxField>, field, item, property, operation, flag,
                               call, result);
}

bool AccessIconCheckBoxProperty(IconCheckBoxField& field, NotationItem* item, int32_t property,
                                int16_t operation, bool flag, NotationCallRecord* call, ValueCell* result) {
    return AccessFieldProperty(IconCheckedButtonTable<IconCheckBoxField>, field, item, property, operation,
                               flag, call, result);
}

// Radio buttons use the same rows as check boxes, but the handlers are built for RadioButtonField
// and call its own methods.
bool AccessRadioButtonProperty(RadioButtonField& field, NotationItem* item, int32_t property,
                               int16_t operation, bool flag, NotationCallRecord* call, ValueCell* result) {
    return AccessFieldProperty(CheckedButtonTable<RadioButtonField>, field, item, property, operation, flag,
                               call, result);
}

bool AccessIconRadioButtonProperty(IconRadioButtonField& field, NotationItem* item, int32_t property,
                                   int16_t operation, bool flag, NotationCallRecord* call,
                                   ValueCell* result) {
    return AccessFieldProperty(IconCheckedButtonTable<IconRadioButtonField>, field, item, property, operation,
                               flag, call, result);
}

bool AccessPushButtonProperty(PushButtonField& field, NotationItem* item, int32_t property, int16_t operation,
                              bool flag, NotationCallRecord* call, ValueCell* result) {
    return AccessFieldProperty(PushButtonTable, field, item, property, operation, flag, call, result);
}

bool AccessIconPushButtonProperty(IconPushButtonField& field, NotationItem* item, int32_t property,
                                  int16_t operation, bool flag, NotationCallRecord* call, ValueCell* result) {
    return AccessFieldProperty(IconPushButtonTable, field, item, property, operation, flag, call, result);
}

bool AccessPictureProperty(PictureField& field, NotationItem* item, int32_t property, int16_t operation,
                           bool flag, NotationCallRecord* call, ValueCell* result) {
    return AccessFieldProperty(PictureTable, field, item, property, operation, flag, call, result);
}

// The menu name is the one property this table offers, and it can only be assigned.
bool AccessPopupMenuProperty(PopupMenuField& field, NotationItem* item, int32_t property, int16_t operation,
                             bool flag, NotationCallRecord* call, ValueCell* result) {
    return AccessFieldProperty(PopupMenuTable, field, item, property, operation, flag, call, result);
}
