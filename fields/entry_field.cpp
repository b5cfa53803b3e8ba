/*
 * Shows a bound or calculated value in a text edit control and puts typed text back into the bound
 * variable when the field is left. Display runs from OnDataChanged through DisplayData, which has
 * ReadShownValue fetch the value, then formats it or sets it up for typing. Leaving runs from
 * HandleEvent to StoreTypedValue, which writes the variable first, checks it afterwards and puts
 * the old value back on refusal. Both directions open a line scope on the binding, so that a field
 * in a list works on its own line. Repeating rows borrow the same field to paint their other
 * lines.
 */
#include "fields/entry_field.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/host/program_state.h"
#include "core/host/user_dialogs.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/search/search_facade.h"
#include "platform/gui/message_beep.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/window_services.h"
#include "windows/container_object.h"
#include "windows/field_window.h"
#include "windows/navigation.h"
#include "windows/window_instance.h"

namespace {

// Event kinds and codes of the leave (as the method language sees them).
constexpr int32_t EventKindLeave = 3;
// A leave with this code stores nothing: the field is filled from the data again, which drops what
// was typed.
constexpr int32_t EventCodeCancel = 7;
// While searching, a leave with this code records the field as a search variable even when it is
// empty.
constexpr int32_t EventCodeOk = 6;
// The code a refused leave's event is turned into: no event.
constexpr int32_t EventCodeRefused = 1;
// The look-up result of a record found.
constexpr int16_t DataFound = 21;
// The code that stands for the session's pending error.
constexpr int16_t PendingDataError = 27;
// A field type that nothing converts to.
constexpr int32_t TypeUnconverted = TypeEmpty;
// Texts longer than this are kept whole, in a block.
constexpr int32_t LongTextLength = 256;
// The interaction mode of the import and export wait.
constexpr int16_t ImportExportMode = 3;
constexpr int16_t RecordWaitMode = 2;

bool IsNumericType(int32_t type) {
    return type == TypeInteger2 || type == TypeNumber || type == TypeInteger;
}

// The class of the field's top-level window, as the scope its calculations
// are evaluated in.
ItemAddress WindowClassScope(const VisualObject& field) {
    // The scope stays as constructed when the field has no window or the window's class names no
    // library.
    ClassAddress owner;
    if (FieldWindow* window = FindFieldWindow(field))
        window->GetFieldWindowClass(owner);
    ItemAddress scope;
    if (owner.library != nullptr)
        scope.SetFromLibraryItem(owner.library, owner.item);
    return scope;
}

} // namespace

EntryField::EntryField(int16_t identifier, ContainerObject* parent, Rect rect)
    : DataField<TextEditControl>(identifier, parent, rect) {}

// Copies the caller's bytes, which may be freed afterwards. Null bytes or a length of 0 or less
// leave the copy empty, and the overload below then clears the calculation.
void EntryField::SetCalculation(int16_t kind, const uint8_t* bytes, int32_t length) {
    MemoryBlock copy;
    if (bytes != nullptr && length > 0) {
        if (!copy.Resize(length))
            FatalOutOfMemory();
        std::memcpy(copy.Data(), bytes, static_cast<size_t>(length));
        copy.SetLength(length);
    }
    SetCalculation(kind, std::move(copy));
}

void EntryField::SetCalculation(int16_t kind, MemoryBlock&& bytes) {
    FieldCalculation& calculation = m_binding.Calculation();
    calculation.kind = kind;
    if (bytes.Length() <= 0) {
        // Empty bytes hold no calculation, nor a block.
        calculation.Clear();
        return;
    }
    calculation.bytes = std::move(bytes);
}

// A format longer than DisplayFormatLength is cut to its first characters, not refused.
void EntryField::SetFieldDisplayFormat(const CountedString& format, int16_t kind) {
    String255 text;
    text.AssignSubstring(format, 1, std::min<int32_t>(format.Length(), DisplayFormatLength));
    SetDisplayFormat(text);
    m_formatKind = kind;
}

bool EntryField::DisabledByMode(int16_t mode) {
    return IsDisabledByModeRule(FieldModeRule::Entry, BasicFacts(mode));
}

void EntryField::Evaluate(int32_t type, uint8_t subtype, ValueCell& out) {
    const FieldCalculation& calculation = m_binding.Calculation();
    EvaluateCompiledCalculation(WindowClassScope(*this), calculation.kind, calculation.bytes.Data(),
                                calculation.bytes.Length(), type, subtype, out, true);
}

// --- Display ---

bool EntryField::IsBeingEdited() const {
    VisualObject* focus = FocusObject();
    if (focus == nullptr)
        return false;
    if (focus == this)
        return true;
    // The focus may lie with a container instead of the field: repeating rows stand for their
    // current child, and a combo field for its entry part. Without these two cases a refresh would
    // put the formatted form over text being typed.
    if (focus->m_kindCode == ObjectKindRepeatingRows)
        return static_cast<ContainerObject*>(focus)->CurrentChild() == this;
    if (focus->m_kindCode == ObjectKindComboField)
        return m_parent == focus;
    return false;
}

void EntryField::OnDataChanged(bool full) {
    // A field bound to nothing, without a calculation, has nothing to show
    // in place of what it holds (the entry part of a dialog's combo).
    if (!m_binding.IsBound() && !HasCalculation())
        return;
    // A partial refresh counts the field as not edited, so it gets the formatted form even while
    // it has the focus; PaintRowValue relies on this.
    bool edited = full && IsBeingEdited();
    DisplayData(!edited, full);
}

// The calculation's text is a table of "/value=text" entries. With "/1=Open/2=Closed" and the
// value 2, the key "/2=" is found at offset 7 and the text after it, up to the next slash or the
// end, is "Closed". For the value 3 nothing matches and the text before the first slash is empty,
// so the value itself is shown. "Other/1=Open" would give "Other" for 3.
void EntryField::LookUpCalculationText(ValueCell& out) {
    FullValueCell calculation;
    Evaluate(::TypeCharacter, SubtypeNotGiven, calculation);
    FullValueCell value;
    if (m_binding.IsBound())
        m_binding.ReadValue(TypeAsStored, value);
    String255 valueText;
    value.FormatText(valueText, m_options.zeroAsEmpty);
    // Longer values are cut before the search, so two values alike in their first
    // LookUpValueLength characters share an entry.
    valueText.SetLength(std::min<int32_t>(valueText.Length(), LookUpValueLength));

    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    calculation.GetText(bytes, length, false);
    // The slash and the equals sign belong to the key, so that the value 2 does not match inside
    // an entry for 12 or 21. The first entry needs its leading slash for the same reason.
    std::string key =
        "/" + std::string(reinterpret_cast<const char*>(valueText.Text()), valueText.Length()) + "=";
    std::string all(reinterpret_cast<const char*>(bytes), bytes != nullptr ? static_cast<size_t>(length) : 0);
    size_t at = all.find(key);
    bool found = at != std::string::npos;
    std::string result = found ? all.substr(at + key.size()) : all;
    result = result.substr(0, result.find('/'));
    // An entry found with no text after it shows blank; an empty result falls back to the value
    // just when no entry matched.
    if (found || !result.empty())
        out.SetData(::TypeCharacter, result.data(), static_cast<int32_t>(result.size()), 0);
    else
        out.Assign(value);
}

// On an early return without a result the value stays as the caller prepared it, so callers clear
// it to empty text first. The type is the one to convert to; look-up text replaces it with
// character type, length 255, which DisplayData then uses for the typing rules.
void EntryField::ReadShownValue(bool full, bool lineScoped, FieldType& type, ValueCell& value,
                                bool anyStatus) {
    bool bound = m_binding.IsBound();
    VariableReference& name = m_binding.DataName();
    if (m_options.displayOnly && m_storedDisabled && HasCalculation()) {
        if (!m_options.formula) {
            LookUpCalculationText(value);
            type = FieldType{::TypeCharacter, 0, 255};
            return;
        }
        if (!bound) {
            Evaluate(TypeAsStored, SubtypeNotGiven, value);
            return;
        }
        // A bound field's result is written to its variable and read back below with the other
        // bound values, so the variable and the display agree.
        FullValueCell result;
        Evaluate(TypeAsStored, SubtypeNotGiven, result);
        SetVariableValue(name, result, false);
    } else if (!bound) {
        // In a full display outside a list line, a field whose record is neither named nor changed
        // shows empty instead of whatever the variable still holds. Line scopes and row painting
        // (anyStatus) skip this test.
        return;
    } else if (full && !lineScoped && !anyStatus) {
        bool namesRecord = false, changed = false;
        int32_t records = 0;
        DataSession* session = CurrentSession();
        if (session == nullptr || !session->GetRecordStatus(name, namesRecord, changed, records))
            return;
        // A null-text field also shows the record prepared for insertion.
        if (!(namesRecord || changed) &&
            !(m_options.nullText && ProgramState().application.recordPreparedForInsert()))
            return;
    }
    if (m_options.lookUp && m_binding.IsListLine() && IsIndexedField(CurrentSession(), name)) {
        // The line's value is the key of the record shown.
        int16_t code = CurrentSession()->FindByIndex(name, true, nullptr, false);
        // Without a match the record is cleared, so that fields showing it do not keep the data of
        // a record found earlier.
        if (code != DataFound)
            CurrentSession()->ClearRecord(name);
    }
    GetVariableValue(name, TypeAsStored, SubtypeNotGiven, value, true);
    // The empty type means that no field type was found, and the value then stays as stored.
    if (type.valueType != TypeUnconverted)
        value.ConvertTo(type.valueType, type.subtype);
}

void EntryField::DisplayData(bool formatted, bool full) {
    FieldLineScope scope(*this, m_binding);
    FieldType type{TypeUnconverted, 0, 0};
    if (m_binding.IsBound() && full && CurrentSession() != nullptr)
        CurrentSession()->GetFieldType(m_binding.DataName(), type);
    // In mode 0 the formatted form is shown even if the field has the focus.
    if (InteractionMode() == 0)
        formatted = true;
    FullValueCell value;
    value.ClearToType(::TypeCharacter, 0);
    ReadShownValue(full, scope.IsOpen(), type, value);
    // The null text stands in for a null value on screen; TypedValue turns the same text back into
    // null, so leaving the field untouched keeps the null.
    if (m_options.nullText && value.IsNull()) {
        String255 nullText;
        LoadResourceText(TextNullValue, nullText);
        value.SetData(::TypeCharacter, nullText.Text(), nullText.Length(), 0);
    }

    int32_t colour = 0;
    if (formatted && HasDisplayFormat()) {
        const CountedString& format = DisplayFormat();
        auto block = std::make_unique<MemoryBlock>();
        value.FormatWithPictureToBlock(*block, format, m_formatKind, colour, m_options.zeroAsEmpty);
        SetTextBlock(std::move(block), full);
    } else {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetText(bytes, length, m_options.zeroAsEmpty);
        if (!SetTextBytes(bytes, bytes != nullptr ? length : 0, full))
            FatalOutOfMemory();
        // The mask applies to the form for typing; the formatted form is left as the display
        // format or plain conversion wrote it.
        if (!formatted && HasInputMask()) {
            ReapplyInputMask(full);
            if (m_numeric) {
                // The caret goes before the decimal point.
                uint8_t shown[256];
                int32_t shownLength = 0;
                CopyTextBytes(shown, sizeof shown, shownLength);
                const uint8_t* point =
                    static_cast<const uint8_t*>(std::memchr(shown, '.', static_cast<size_t>(shownLength)));
                // In "12.50" the point is at offset 2 and the caret goes to 2; in ".50" the offset
                // is 0 and is raised to 1; in "125", without a point, it goes to the end, 3.
                int32_t at = point == nullptr ? shownLength : std::max<int32_t>(1, point - shown);
                SetSelection(at, at);
            }
        }
    }
    // The colour is still 0 unless the format set one, and 0 also takes back a colour set by an
    // earlier value.
    ApplyFormatColour(colour != 0, colour);
    // An unbound field passes the empty type here, or the type of its look-up text: any typing is
    // then allowed, up to the length set for that type.
    if (full)
        SetTypingRules(type);
    SetShowsFormattedForm(formatted);
}

void EntryField::PaintRowValue(const ViewCursor& cursor, Rect piece, Rect clip) {
    // The line's value paints through the field: what is being typed into
    // it, and where in it the caret is, belong to the current line.
    StandInText standIn(*this);
    if (HasDisplayFormat() || HasInputMask()) {
        // A line's format may paint it in its own colour; the field keeps
        // its own.
        ScopedValue<ColourValue> colour(m_port.m_textColour, m_port.m_textColour);
        // The flag and the saved colour are restored together with the port's colour. Otherwise
        // ApplyFormatColour would later take a painted line's colour for the field's own, or
        // restore one that was never replaced.
        ScopedValue<bool> overridden(m_colourOverridden, m_colourOverridden);
        ScopedValue<ColourValue> saved(m_savedTextColour, m_savedTextColour);
        OnDataChanged(false);
        PaintClipped(cursor, piece, clip, false, false);
        return;
    }
    FieldType type{TypeUnconverted, 0, 0};
    if (m_binding.IsBound() && CurrentSession() != nullptr)
        CurrentSession()->GetFieldType(m_binding.DataName(), type);
    FullValueCell value;
    value.ClearToType(::TypeCharacter, 0);
    // The line's value is read whatever the status of its record, and the typing rules are left
    // alone, since they belong to the line being edited.
    ReadShownValue(true, true, type, value, true);
    if (m_options.nullText && value.IsNull()) {
        String255 nullText;
        LoadResourceText(TextNullValue, nullText);
        value.SetData(::TypeCharacter, nullText.Text(), nullText.Length(), 0);
    }
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetText(bytes, length, m_options.zeroAsEmpty);
    length = bytes != nullptr ? length : 0;
    if (!SetTextBytes(bytes, length, false))
        FatalOutOfMemory();
    PaintClipped(cursor, piece, clip, false, false);
}

void EntryField::ApplyFormatColour(bool asked, int32_t colour) {
    // A field inside repeating rows changes its colour without a redraw of its own; the rows paint
    // their lines through PaintRowValue.
    bool redraw = m_parent == nullptr || m_parent->m_kindCode != ObjectKindRepeatingRows;
    if (asked) {
        // The field's own colour is saved at the first override alone. If one value asks for red
        // and the next for blue, saving again would keep red as the field's own colour.
        if (!m_colourOverridden) {
            m_savedTextColour = m_port.m_textColour;
            m_colourOverridden = true;
        }
        // The picture names its colour by a colour constant, whose value is
        // the colour itself.
        SetTextColour(static_cast<ColourValue>(colour), redraw);
    } else if (m_colourOverridden) {
        m_colourOverridden = false;
        SetTextColour(m_savedTextColour, redraw);
    }
}

void EntryField::SetTypingRules(const FieldType& type) {
    m_numeric = IsNumericType(type.valueType);
    if (m_numeric) {
        // A minus sign needs a type that can hold one and the field's negativeNumbers option as
        // well. TypeInteger2 never takes one, and TypeInteger does unless its subtype has the
        // SubtypeStoredSmall bit.
        bool isSigned = type.valueType == TypeNumber ||
                        (type.valueType == TypeInteger && (type.subtype & SubtypeStoredSmall) == 0);
        bool decimals = type.valueType == TypeNumber && (type.subtype & SubtypeDecimalsMask) != 0;
        bool exponent = type.valueType == TypeNumber && type.subtype == SubtypeFloating;
        SetNumbersOnly(true, isSigned && m_options.negativeNumbers, decimals, exponent);
    } else {
        SetNumbersOnly(false, false, false, false);
    }
    // A character type of length 0 still allows one character.
    SetMaxLength(type.valueType == ::TypeCharacter ? std::max<int32_t>(1, type.length) : NonTextMaxLength);
}

// --- Leaving the field ---

void EntryField::HandleEvent(PendingAction& action, ActionResult& result) {
    int32_t kind = 0, code = 0, field = 0, value = 0;
    if (!result.IsSet() && action.GetEventInfo(this, kind, code, field, value) && kind > 0) {
        if (kind == 1 || kind == 2) {
            // During an import or export neither a refresh nor a leave touches the field's data.
            if (InteractionMode() != ImportExportMode)
                OnDataChanged(true);
        } else if (kind == EventKindLeave && code == EventCodeCancel) {
            OnDataChanged(true);
        } else if (kind == EventKindLeave && m_binding.IsBound() && !IsDisabled() &&
                   InteractionMode() != ImportExportMode) {
            bool messageShown = false;
            // Storing comes before the event is passed to the window below, so the methods of the
            // leave already see the new value, or an event of nothing if it was refused.
            if (!StoreTypedValue(code, messageShown)) {
                action.SetEventCode(EventCodeRefused);
                // The beep stands for refusals that told the user nothing, such as text that does
                // not convert to the field's type.
                if (!messageShown)
                    platform::MessageBeep(0);
            }
        }
    }
    // What a window message led to (the next field, the default or the
    // cancel button) comes as a re-labelled event, which the text control
    // takes as the end of its editing; the focus moved to the field comes
    // as one the control takes as the start of it. The window the field
    // lies in hears of either first, for the methods of the leave or the
    // enter and for carrying the event out once they ran (a refused leave
    // has made it an event of nothing); the control then only ends or
    // starts its editing.
    auto* event = action.Kind() == PendingActionEvent ? dynamic_cast<EventObject*>(&action) : nullptr;
    // The parent hears first just in a window that is a WindowInstance; elsewhere the control
    // handles the event directly.
    if (event != nullptr && (event->Type() == EventRelabelledMessage || event->Type() == EventFocusMoved) &&
        !result.IsSet() && m_parent != nullptr &&
        dynamic_cast<WindowInstance*>(FindFieldWindow(*this)) != nullptr) {
        m_parent->HandleNavigation(this, action, result);
        // Tells the control, for the length of this call, that the parent has already had the
        // event.
        ScopedValue<bool> forwarded(m_relabelledEventForwarded, true);
        TextEditControl::HandleEvent(action, result);
        return;
    }
    TextEditControl::HandleEvent(action, result);
}

void EntryField::TypedValue(ValueCell& out) {
    int32_t length = TextLength();
    if (length <= 0) {
        out.ClearToType(::TypeCharacter, 0);
    } else if (IsMultiLine() || length >= LongTextLength) {
        // Long and multi-line text is kept with its blanks, while short single-line text is
        // trimmed. The cell adopts the block, so it is not deleted here.
        auto* block = new MemoryBlock();
        CopyText(*block);
        out.AdoptBlock(::TypeCharacter, block, true, 0);
    } else {
        String255 text;
        GetText(text);
        text.Trim(true, true);
        out.SetData(::TypeCharacter, text.Text(), text.Length(), 0);
    }
    // The length test keeps an emptied field apart from a null one: no text gives an empty value,
    // and null must be typed as its text.
    if (m_options.nullText && length > 0 && length < LongTextLength) {
        String255 typed, nullText;
        GetText(typed);
        typed.Trim(true, true);
        LoadResourceText(TextNullValue, nullText);
        if (typed.Compare(nullText) == 0)
            out.SetNullOfType(::TypeCharacter, 0);
    }
}

// Returns false to refuse the leave; messageShown then says whether the user has already been
// given a reason. Refusals before the variable is written need no restore, while each later one
// must call it.
bool EntryField::StoreTypedValue(int32_t code, bool& messageShown) {
    messageShown = false;
    FieldLineScope scope(*this, m_binding);
    VariableReference& name = m_binding.DataName();
    DataSession* session = CurrentSession();
    // Without a session the text is stored unconverted, as character type.
    FieldType type{::TypeCharacter, 0, 255};
    if (session != nullptr)
        session->GetFieldType(name, type);

    if (HasInputMask()) {
        // The typed text must fit the mask; then it is shown as the mask
        // writes it.
        uint8_t present[256];
        int32_t length = 0;
        CopyTextBytes(present, sizeof present, length);
        FormatPicture& mask = *InputMask();
        mask.ClearEntered();
        if (!mask.SetTextMatchingLiterals(present, length, true))
            return false;
        ShowSelection(false);
        ApplyInputMask(false);
        Invalidate(true, true);
    }

    FullValueCell value;
    TypedValue(value);
    // A null is not converted, so it reaches the variable as null whatever the field's type.
    if (!value.IsNull() && type.valueType != ::TypeCharacter &&
        !value.ConvertTo(type.valueType, type.subtype))
        return false;
    bool empty = value.IsEmpty() && !value.IsNull();

    int16_t mode = InteractionMode();
    // A search value is stored without the calculation, look-up and duplicate checks below. An
    // empty one is not recorded as a search variable unless the leave was by OK.
    if (mode == RecordWaitMode) {
        SetVariableValue(name, value, true);
        if (code == EventCodeOk || !empty)
            m_binding.RecordSearchVariable(RecordWaitMode);
    } else {
        bool pendingError = session != nullptr && session->PendingError() != 0;
        bool validate = !m_options.displayOnly && m_options.formula && HasCalculation();
        // The related record is looked up just for a field outside the main file's group, and not
        // on a list line or with a data error pending. The duplicate check is for fields that do
        // no look-up.
        bool lookUp =
            m_options.lookUp && !scope.IsOpen() && !pendingError &&
            !GroupCodesMatch(name, name.GetGroup(), MainFileReference(), MainFileReference().m_group);
        bool unique = !lookUp && m_options.unique && !scope.IsOpen() && !pendingError;

        bool floating = value.Type() == TypeNumber && value.Subtype() == SubtypeFloating;
        FullValueCell old;
        GetVariableValue(name, floating ? ::TypeCharacter : TypeAsStored, SubtypeNotGiven, old, true);
        // The old value needs its own copy of the data before the variable is overwritten, since
        // restore may have to write it back.
        old.MakeIndependent();
        // The variable must hold the new value before the checks, because the calculation and the
        // index searches read it by name.
        SetVariableValue(name, value, true);
        FullValueCell stored;
        GetVariableValue(name, TypeAsStored, SubtypeNotGiven, stored, true);
        // The comparison uses the value read back, as the variable really holds it. An old null
        // counts as a change even when null is typed again.
        bool changed = old.IsNull() || old.Compare(stored) != 0;
        TheFieldValueChangedFlag().Set(changed);

        auto restore = [&] { SetVariableValue(name, old, true); };
        if (validate) {
            FullValueCell result;
            Evaluate(TypeNumber, SubtypeFloating, result);
            double number = 0;
            int16_t decimals = 0;
            bool ok = false;
            result.GetNumber(number, decimals, ok);
            if (session != nullptr && session->PendingError() != 0) {
                ShowOkMessage(ReportDataError(PendingDataError), nullptr);
                messageShown = true;
                // A data error raised during the calculation forces the refusal below, whatever
                // number came out; otherwise a result that is a number other than 0 accepts the
                // value.
                number = 0;
            }
            if (!ok || number == 0) {
                restore();
                return false;
            }
        }
        bool storedEmpty = stored.IsEmpty() && !stored.IsNull();
        if (lookUp && IsIndexedField(session, name)) {
            int16_t found = session->FindByIndex(name, true, nullptr, false);
            if (found != DataFound) {
                // An empty key means no related record: the record is cleared and the leave
                // accepted, whether or not the index has an empty key. A key that is not empty
                // must be found.
                if (storedEmpty) {
                    session->ClearRecord(name);
                } else {
                    int16_t message = ReportDataError(found);
                    ShowOkMessage(message != 0 ? message : MessageNoMatchingRecord, nullptr);
                    messageShown = true;
                    restore();
                    return false;
                }
            } else if (storedEmpty) {
                session->ClearRecord(name);
            }
        }
        // An unchanged value is not tested, since the key found could be that of the record
        // itself.
        if (unique && changed && IsIndexedField(session, name) && session->KeyExistsInIndex(name, false)) {
            ShowOkMessage(MessageDuplicateValue, nullptr);
            messageShown = true;
            restore();
            return false;
        }
    }

    // Accepted.
    scope.NotifyStored();
    // Reads the variable again, so the field shows the accepted value in its display format
    // instead of the text as typed.
    DisplayData(true, true);
    if (FieldWindow* window = FindFieldWindow(*this))
        window->RefreshDependentFieldsAfter(*this);
    // A single-line field that still has the focus gives it up once its value is accepted; a
    // multi-line field keeps it.
    if (!IsMultiLine() && FocusObject() == this) {
        SetFocusObject(nullptr);
        NotifyTyping();
    }
    return true;
}
