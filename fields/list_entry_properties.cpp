// The property tables of the entry field, the list box, the pop-up list and
// the combo boxes (fields/field_properties.h tells the requests).
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/values/picture_section.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/stored_calculation.h"
#include "fields/combo_fields.h"
#include "fields/combo_parts.h"
#include "fields/entry_field.h"
#include "fields/field_properties.h"
#include "fields/list_fields.h"
#include "fields/list_selection_property.h"
#include "library/manage/format_tables.h"

namespace {

// Each table entry pairs a property number with one of these sets, or a mix of the same flags, and
// with a handler. A handler listed as AssignOnly goes straight for its argument and never looks at
// Operation(), so giving its entry more operations first needs a switch in the handler, as
// EntryText has.
constexpr uint8_t AssignOnly = TakesAssign;
constexpr uint8_t ReadOnly = TakesRead;
// Type questions are not part of this set. An entry that adds TakesTypeQuestions needs a handler
// whose default case answers the data type.
constexpr uint8_t ReadAssignable = TakesRead | TakesAssign | TakesCanAssign;
// The properties these classes add.
constexpr int32_t PropertyFormula = 448;
constexpr int32_t PropertyUnique = 451;
constexpr int32_t PropertyLookUp = 452;
constexpr int32_t PropertyUpperCase = 453;
constexpr int32_t PropertyNegativeNumbers = 454;
constexpr int32_t PropertyZeroAsEmpty = 455;
constexpr int32_t PropertyMultipleSelection = 463;
constexpr int32_t PropertyNullText = 471;
// The selection and visible-line numbers are shared by two tables: for the entry field they stand
// for offsets in the text, for the list box for line numbers.
constexpr int32_t PropertySelectionStart = 501;
constexpr int32_t PropertySelectionEnd = 502;
constexpr int32_t PropertyFirstVisible = 503;
constexpr int32_t PropertyLastVisible = 504;
constexpr int32_t PropertyDroppedDown = 510;
constexpr int32_t PropertyDropDownLines = 511;
constexpr int32_t PropertyAutoTabLength = 519;
constexpr int32_t PropertyDisplayFormat = 724;
constexpr int32_t PropertyInputMask = 725;
constexpr int32_t PropertyFormatKind = 726;
// The named constants of the value types.
constexpr int32_t FirstValueTypeConstant = 30;
// Both ends go to ConstantArgument in EntryFormatKind as the range of constants it accepts.
constexpr int32_t LastValueTypeConstant = 49;
// The length a combo's text answers.
constexpr int32_t ComboTextLength = 255;

// Returning true means the request was handled, not that it succeeded: a refusal is Answer(call,
// 0), while a handler returns false when its argument could not be had.
bool Answer(FieldPropertyCall& call, int32_t value) {
    call.AnswerInteger(value);
    return true;
}

// The argument's text (at most 255 characters).
bool TextArgument(FieldPropertyCall& call, CountedString& out) {
    FullValueCell value;
    // Without a usable argument out stays as the caller made it, so callers test the result before
    // using the text.
    if (!call.Argument(value))
        return false;
    value.FormatText(out, false);
    return true;
}

// 443 for every class here: the reference becomes the data name; the
// field shows its data again.
template <class Field> bool AssignDataName(Field& field, FieldPropertyCall& call) {
    HeldReference reference;
    if (!call.ReferenceArgument(reference.reference))
        return false;
    // The name is set before OnDataChanged, so that the refresh works from the new reference and
    // not from the former one.
    field.Binding().SetDataName(reference.reference);
    field.OnDataChanged(true);
    return Answer(call, 1);
}

// A flag of the entry field's options.
template <bool EntryFieldOptions::*Flag> bool AssignEntryOption(EntryField& field, FieldPropertyCall& call) {
    // Flag is a pointer to member given as a template argument, so this one body yields a separate
    // plain function for each option in the table.
    field.Options().*Flag = call.BooleanArgument();
    return Answer(call, 1);
}

// --- The entry field ---

bool EntryCalculation(EntryField& field, FieldPropertyCall& call) {
    // The same property stores either a calculation or a text parameter, and the formula option as
    // it stands now decides which. Formula (448) therefore has to be assigned before the
    // calculation.
    int16_t kind = field.Options().formula ? PropertyCalculationKind : PropertyTextParameterKind;
    MemoryBlock compiled;
    if (!call.CompiledArgument(kind, compiled))
        return false;
    field.SetCalculation(kind, std::move(compiled));
    return Answer(call, 1);
}

bool EntryFormula(EntryField& field, FieldPropertyCall& call) {
    bool on = call.BooleanArgument();
    // What is stored was compiled for the former kind, so a real change clears it and the
    // calculation must be assigned again. Assigning the value the option already has leaves the
    // calculation alone.
    if (on != field.Options().formula) {
        field.Options().formula = on;
        field.SetCalculation(0, nullptr, 0);
    }
    return Answer(call, 1);
}

bool EntryUpperCase(EntryField& field, FieldPropertyCall& call) {
    field.SetUpperCase(call.BooleanArgument());
    return Answer(call, 1);
}

bool EntryJustification(EntryField& field, FieldPropertyCall& call) {
    int32_t number = 0;
    if (!call.ConstantArgument(FirstJustificationConstant, LastJustificationConstant, number))
        return false;
    // The default constant is folded into 0 and so ends as left; of the other numbers 1 gives
    // right, 2 gives centre and the rest left.
    if (number == DefaultJustificationNumber)
        number = 0;
    field.SetJustification(number == 1   ? TextJustification::Right
                           : number == 2 ? TextJustification::Centre
                                         : TextJustification::Left);
    field.Invalidate(true, false);
    return Answer(call, 1);
}

bool EntryText(EntryField& field, FieldPropertyCall& call) {
    switch (call.Operation()) {
    case FieldPropertyRead: {
        // The text goes into a block on the heap because it may be longer than the 255 characters
        // of a String255. AdoptBlock hands the block to the result, so it must not be deleted
        // here.
        MemoryBlock* text = new MemoryBlock();
        field.CopyText(*text);
        call.Result().AdoptBlock(TypeCharacter, text, true, 0);
        return true;
    }
    case FieldPropertyAssign: {
        FullValueCell value;
        if (!call.Argument(value))
            return false;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        // The conversion comes before GetText so that an argument of another type, such as a
        // number, is there as characters when its bytes are fetched.
        value.ConvertToCharacter(0, false);
        value.GetText(bytes, length, false);
        // With no bytes the length is passed as 0, whatever GetText left in it, so the null
        // pointer is never paired with a positive length.
        bool set = field.SetTextBytes(bytes, bytes != nullptr ? length : 0, true);
        // The mask is applied again only to text the field accepted; refused text is answered with
        // 0 and the mask step is skipped.
        if (set && field.HasInputMask())
            field.ReapplyInputMask(true);
        return Answer(call, set ? 1 : 0);
    }
    case FieldPropertyCanAssign:
        return Answer(call, 1);
    default:
        // Reached for type questions: the answer is character data with the field's own maximum
        // length.
        call.AnswerDataType(TypeCharacter, 0, field.MaxLength());
        return true;
    }
}

bool EntrySelection(EntryField& field, FieldPropertyCall& call) {
    int32_t anchor = 0, caret = 0;
    field.GetSelection(anchor, caret);
    // The anchor lies after the caret when the selection was made backwards, so the two are sorted
    // first. With anchor 9 and caret 4, 501 reads 4 and 502 reads 9.
    int32_t start = std::min(anchor, caret), end = std::max(anchor, caret);
    bool first = call.Property() == PropertySelectionStart;
    switch (call.Operation()) {
    case FieldPropertyRead:
        return Answer(call, first ? start : end);
    case FieldPropertyAssign: {
        int32_t value = call.IntegerArgument();
        // Only one end moves and the other is passed on as it was. With 4 to 9 selected, assigning
        // 6 to 501 selects 6 to 9; assigning 7 to 502 after that selects 6 to 7.
        if (first)
            field.SelectRange(value, end);
        else
            field.SelectRange(start, value);
        return Answer(call, 1);
    }
    default:
        return Answer(call, 1);
    }
}

bool EntryAutoTab(EntryField& field, FieldPropertyCall& call) {
    switch (call.Operation()) {
    case FieldPropertyRead:
        return Answer(call, field.AutoTabLength());
    case FieldPropertyAssign:
        field.SetAutoTabLength(call.IntegerArgument());
        return Answer(call, 1);
    default:
        return Answer(call, 1);
    }
}

bool EntryDisplayFormat(EntryField& field, FieldPropertyCall& call) {
    String255 text, message;
    if (!TextArgument(call, text))
        return false;
    // The picture is checked against the kind the field has now, so the format kind (726) belongs
    // before the display format (724). An empty text skips the check and is stored as it is; a bad
    // picture answers 0 and leaves the former format in place.
    if (!text.IsEmpty() && !ValidateFormatPicture(text, field.DisplayFormatKind(), message))
        return Answer(call, 0);
    field.SetFieldDisplayFormat(text, field.DisplayFormatKind());
    return Answer(call, 1);
}

bool EntryInputMask(EntryField& field, FieldPropertyCall& call) {
    String255 text;
    if (!TextArgument(call, text))
        return false;
    // A mask the field refuses is still a handled request, answered with 0; only a missing
    // argument returns false.
    return Answer(call, field.SetInputMask(text, true) ? 1 : 0);
}

// 503: the offset where the first line shown starts; 504: where the line
// after the last one shown (a part-shown line counts) starts, at most the
// text's end.
bool EntryVisibleLines(EntryField& field, FieldPropertyCall& call) {
    int32_t x = 0, line = 0;
    field.ScrollPosition(x, line);
    if (call.Property() == PropertyLastVisible)
        line += field.TextAreaHeight() / std::max(1, field.LineHeight()) + 1;
    return Answer(call, std::min(field.Lines().LineStart(line), field.TextLength()));
}

// 726: the picture kind of a value type given as its named constant; a
// type without one is refused, any other value is not handled.
bool EntryFormatKind(EntryField& field, FieldPropertyCall& call) {
    int32_t type = 0;
    if (!call.ConstantArgument(FirstValueTypeConstant, LastValueTypeConstant, type))
        return false;
    int16_t kind = ValueTypeToFormatKind(type);
    // The test stands before the setter, so a refused type leaves the field's present kind
    // unchanged.
    if (kind == FormatKindNone)
        return Answer(call, 0);
    field.SetDisplayFormatKind(kind);
    return Answer(call, 1);
}

// Where two numbers share a handler, as 501 with 502 and 503 with 504, the handler tells them
// apart by call.Property(); a new number given to such a handler would be taken for the one it
// does not test for.
constexpr FieldPropertyEntry<EntryField> EntryTable[] = {
    {PropertyDataName, AssignOnly, AssignDataName<EntryField>},
    {PropertyCalculation, AssignOnly, EntryCalculation},
    {PropertyFormula, AssignOnly, EntryFormula},
    {PropertyUnique, AssignOnly, AssignEntryOption<&EntryFieldOptions::unique>},
    {PropertyLookUp, AssignOnly, AssignEntryOption<&EntryFieldOptions::lookUp>},
    {PropertyUpperCase, AssignOnly, EntryUpperCase},
    {PropertyNegativeNumbers, AssignOnly, AssignEntryOption<&EntryFieldOptions::negativeNumbers>},
    {PropertyZeroAsEmpty, AssignOnly, AssignEntryOption<&EntryFieldOptions::zeroAsEmpty>},
    {PropertyNullText, AssignOnly, AssignEntryOption<&EntryFieldOptions::nullText>},
    {PropertyJustification, AssignOnly, EntryJustification},
    {PropertyValue, ReadAssignable | TakesTypeQuestions, EntryText},
    {PropertySelectionStart, ReadAssignable, EntrySelection},
    {PropertySelectionEnd, ReadAssignable, EntrySelection},
    {PropertyFirstVisible, ReadOnly, EntryVisibleLines},
    {PropertyLastVisible, ReadOnly, EntryVisibleLines},
    {PropertyAutoTabLength, ReadAssignable, EntryAutoTab},
    {PropertyDisplayFormat, AssignOnly, EntryDisplayFormat},
    {PropertyInputMask, AssignOnly, EntryInputMask},
    {PropertyFormatKind, AssignOnly, EntryFormatKind},
};

// --- The list box and the pop-up list ---

template <class Field> bool ListLineCalculation(Field& field, FieldPropertyCall& call) {
    MemoryBlock compiled;
    if (!call.CompiledArgument(ParameterKindCalculation, compiled))
        return false;
    // The calculation is stored before OnDataChanged, so that the lines are refreshed with the new
    // one.
    field.SetLineCalculation(ParameterKindCalculation, compiled.Data(), compiled.Length());
    field.OnDataChanged(true);
    return Answer(call, 1);
}

template <class Field> bool ListValue(Field& field, FieldPropertyCall& call) {
    switch (call.Operation()) {
    case FieldPropertyRead: {
        // The variable is reached through the field's data name, and the result is given the list
        // of a second handle filled from it, not the handle made from the reference.
        ListHandle variable;
        variable.FromReference(&field.Binding().DataName());
        ListHandle copy;
        copy.AssignFrom(variable);
        call.Result().SetList(copy.List(), true);
        return true;
    }
    case FieldPropertyCanAssign:
        // A list's value can be read but not assigned: the answer here is 0, and the table entries
        // leave out TakesAssign to match. Both must change together.
        return Answer(call, 0);
    default:
        call.AnswerDataType(TypeList, 0, 0);
        return true;
    }
}

bool ListSelection(ListBoxField& field, FieldPropertyCall& call) {
    // The last argument tells the shared function which end is meant: true for 501, false for 502.
    return SelectedLineProperty(field, call, call.Property() == PropertySelectionStart);
}

// 503: the first line shown; 504: the first line shown plus the lines the
// view holds; both within 0 and the line count.
bool ListVisibleLines(ListBoxField& field, FieldPropertyCall& call) {
    int32_t line = field.FirstShownLine();
    if (call.Property() == PropertyLastVisible)
        line += field.ShownLineCount();
    return Answer(call, std::clamp(line, 0, field.LineCount()));
}

constexpr FieldPropertyEntry<ListBoxField> ListTable[] = {
    {PropertyDataName, AssignOnly, AssignDataName<ListBoxField>},
    {PropertyCalculation, AssignOnly, ListLineCalculation<ListBoxField>},
    {PropertyMultipleSelection, AssignOnly, MultipleSelectionEntry<ListBoxField>},
    {PropertyValue, TakesRead | TakesCanAssign | TakesTypeQuestions, ListValue<ListBoxField>},
    {PropertySelectionStart, ReadAssignable, ListSelection},
    {PropertySelectionEnd, ReadAssignable, ListSelection},
    {PropertyFirstVisible, ReadOnly, ListVisibleLines},
    {PropertyLastVisible, ReadOnly, ListVisibleLines},
};

// The pop-up list shares the templated handlers with the list box but has no entries for the
// selection or the visible lines.
constexpr FieldPropertyEntry<PopupListField> PopupListTable[] = {
    {PropertyDataName, AssignOnly, AssignDataName<PopupListField>},
    {PropertyCalculation, AssignOnly, ListLineCalculation<PopupListField>},
    {PropertyMultipleSelection, AssignOnly, MultipleSelectionEntry<PopupListField>},
    {PropertyValue, TakesRead | TakesCanAssign | TakesTypeQuestions, ListValue<PopupListField>},
};

// --- The combo boxes ---

bool ComboCalculation(ComboBoxField& field, FieldPropertyCall& call) {
    String255 text;
    if (!TextArgument(call, text))
        return false;
    // Only an entry combo box takes a list name in front of the calculation; for other combo boxes
    // the whole text, separator included, is the calculation.
    if (auto* entryCombo = dynamic_cast<EntryComboBoxField*>(&field)) {
        const uint8_t* slash =
            static_cast<const uint8_t*>(std::memchr(text.Text(), ComboListNameSeparator, text.Length()));
        if (slash != nullptr) {
            String255 name;
            // The first separator divides the text. In 10 characters with the separator at offset
            // 4, the name is the 4 before it and the rest is 10 - 4 - 1 = 5 characters from offset
            // 5; further separators stay in the rest.
            name.SetBytes(text.Text(), static_cast<int32_t>(slash - text.Text()));
            HeldReference list;
            // A result of 0 means the name was resolved. Otherwise the list reference is left as
            // it was, though the name is still cut off the text below.
            if (ResolveVariableName(field.ClassAddressOfLines(), name, list.reference, 0, true) == 0)
                entryCombo->SetListReference(list.reference);
            // The separator pointer points into text itself, so the remainder is gathered in a
            // second string before text is overwritten.
            String255 rest;
            rest.SetBytes(slash + 1, text.Length() - static_cast<int32_t>(slash - text.Text()) - 1);
            text.Copy(rest);
        }
    }
    field.SetLineCalculationText(text);
    field.OnDataChanged(true);
    return Answer(call, 1);
}

bool ComboMultipleSelection(ComboBoxField& field, FieldPropertyCall& call) {
    field.SetMultipleSelection(call.BooleanArgument());
    field.OnDataChanged(true);
    return Answer(call, 1);
}

bool ComboText(ComboBoxField& field, FieldPropertyCall& call) {
    switch (call.Operation()) {
    case FieldPropertyRead: {
        String255 text;
        // The value of a combo box is the text of its entry part. It passes through a String255,
        // which agrees with the length of 255 given to type questions.
        field.EntryPart()->GetText(text);
        call.Result().SetData(TypeCharacter, text.Text(), text.Length(), 0);
        return true;
    }
    case FieldPropertyAssign: {
        String255 text;
        if (!TextArgument(call, text))
            return false;
        field.EntryPart()->SetText(text, true);
        if (field.EntryPart()->HasInputMask())
            field.EntryPart()->ReapplyInputMask(true);
        return Answer(call, 1);
    }
    case FieldPropertyCanAssign:
        return Answer(call, 1);
    default:
        call.AnswerDataType(TypeCharacter, 0, ComboTextLength);
        return true;
    }
}

bool ComboDropped(ComboBoxField& field, FieldPropertyCall& call) {
    // The operation is tested as well, so the question whether the property can be assigned gets 0
    // even while the list is dropped down.
    return Answer(call, call.Operation() == FieldPropertyRead && field.IsDropped() ? 1 : 0);
}

bool ComboLines(ComboBoxField& field, FieldPropertyCall& call) {
    switch (call.Operation()) {
    case FieldPropertyRead:
        return Answer(call, field.DropDownLines());
    case FieldPropertyAssign:
        field.SetDropDownLines(call.IntegerArgument());
        return Answer(call, 1);
    default:
        return Answer(call, 1);
    }
}

bool ComboInputMask(ComboBoxField& field, FieldPropertyCall& call) {
    auto* entryCombo = dynamic_cast<EntryComboBoxField*>(&field);
    String255 text;
    // The kind of combo box is tested first, so for one that is not an entry combo box the
    // argument is not even fetched and the request counts as not handled.
    if (entryCombo == nullptr || !TextArgument(call, text))
        return false;
    return Answer(call, entryCombo->SetInputMask(text, true) ? 1 : 0);
}

// The table serves every ComboBoxField, whatever its derived class; handlers that need an entry
// combo box find out by dynamic_cast.
constexpr FieldPropertyEntry<ComboBoxField> ComboTable[] = {
    {PropertyDataName, AssignOnly, AssignDataName<ComboBoxField>},
    {PropertyCalculation, AssignOnly, ComboCalculation},
    {PropertyMultipleSelection, AssignOnly, ComboMultipleSelection},
    {PropertyValue, ReadAssignable | TakesTypeQuestions, ComboText},
    {PropertyDroppedDown, TakesRead | TakesCanAssign, ComboDropped},
    {PropertyDropDownLines, ReadAssignable, ComboLines},
    {PropertyInputMask, AssignOnly, ComboInputMask},
};

} // namespace

// The table and the field go in together with matching types, so the handlers receive an
// EntryField and need no cast. The other three AccessProperty methods differ only in the table
// they pass.
bool EntryField::AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                                NotationCallRecord* call, ValueCell* result) {
    return AccessFieldProperty(EntryTable, *this, item, property, operation, flag, call, result);
}

bool ListBoxField::AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                                  NotationCallRecord* call, ValueCell* result) {
    return AccessFieldProperty(ListTable, *this, item, property, operation, flag, call, result);
}

bool PopupListField::AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                                    NotationCallRecord* call, ValueCell* result) {
    return AccessFieldProperty(PopupListTable, *this, item, property, operation, flag, call, result);
}

bool ComboBoxField::AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                                   NotationCallRecord* call, ValueCell* result) {
    return AccessFieldProperty(ComboTable, *this, item, property, operation, flag, call, result);
}
