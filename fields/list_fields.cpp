/*
 * Binds two list controls, a list box and a pop-up list, to a list variable and an optional
 * compiled calculation that gives the text of a line. A new data name only marks the contents
 * stale; a later resync takes the list from the variable. Line text then comes from evaluating the
 * calculation inside a ListLineScope set to that line and formatting the resulting cell. The list
 * box can also keep lines of its own, and m_ownsList decides whether a resync may replace them. A
 * click event or a change of the hash variable's redraw field also refreshes the dependent fields
 * of the window.
 */
#include "fields/list_fields.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/host/action_result.h"
#include "core/host/user_dialogs.h"
#include "core/lists/list_walker.h"
#include "core/memory/fatal_error.h"
#include "core/memory/scoped_value.h"
#include "core/rows/list_object.h"
#include "core/text/cursor_shape.h"
#include "core/text/key_code.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/window_events.h"

namespace {

// The storage kind of the lines a list field keeps itself.
constexpr int32_t OwnLinesStorageKind = 2;

// The calculation a list field's lines are drawn with: its kind and a copy
// of its compiled bytes (none when there are none).
void StoreLineCalculation(FieldCalculation& calculation, int16_t kind, const uint8_t* bytes, int32_t length) {
    // The kind is stored and the old bytes are cleared before the arguments are checked, so null
    // bytes or a length of 0 or less remove an earlier calculation instead of keeping it.
    calculation.kind = kind;
    calculation.Clear();
    if (bytes == nullptr || length <= 0)
        return;
    if (!calculation.bytes.Resize(length))
        FatalOutOfMemory();
    std::memcpy(calculation.bytes.Data(), bytes, static_cast<size_t>(length));
    // The length is set last, once the room exists and the bytes are in it.
    calculation.bytes.SetLength(length);
}

} // namespace

ListBoxField::ListBoxField(int16_t identifier, VisualObject* parent, Rect rect, int32_t kindCode)
    : DataField<ListFieldBase>(identifier, parent, rect, kindCode) {
    // The lines are the list variable's, taken at the first access.
    m_lines.DestroyList();
    // Not owning and being stale belong together: with m_ownsList at its default of 1,
    // ResyncContents would return without ever taking the variable's list.
    m_ownsList = 0;
    m_stale = 1;
}

void ListBoxField::SetDataName(const VariableReference& reference) {
    m_binding.SetDataName(reference);
    // A list keeping its own lines is not marked stale, so a new name shows there only after
    // UseVariableList.
    if (!m_ownsList)
        m_stale = 1;
}

void ListBoxField::SetLineCalculation(int16_t kind, const uint8_t* bytes, int32_t length) {
    StoreLineCalculation(m_binding.Calculation(), kind, bytes, length);
}

bool ListBoxField::DisabledByMode(int16_t mode) {
    return IsDisabledByModeRule(FieldModeRule::List, BasicFacts(mode));
}

void ListBoxField::RefreshFollowingFields() {
    if (FieldWindow* window = FindFieldWindow(*this))
        window->RefreshDependentFieldsAfter(*this);
}

void ListBoxField::HandleEvent(PendingAction& action, ActionResult& result) {
    int32_t kind = 0, code = 0, field = 0, value = 0;
    // The dependent fields are refreshed before the base handles the click, and only while no
    // earlier handler has set a result.
    if (!result.IsSet() && action.GetEventInfo(this, kind, code, field, value) && kind == ClickEventKind)
        RefreshFollowingFields();
    ListFieldBase::HandleEvent(action, result);
}

void ListBoxField::ResyncContents() {
    // Cleared first, so a Resync reached while the list is being set does not enter here again.
    m_stale = 0;
    if (m_ownsList)
        return;
    ListHandle list;
    list.FromReference(&m_binding.DataName());
    SetLineList(&list, false);
}

// Leaves an empty text when there is no calculation. The caller supplies the scope, which lets one
// painting pass use the same scope for all its lines.
void ListBoxField::EvaluateLine(ListLineScope& scope, int32_t line, CountedString& out) {
    out.SetLength(0);
    FieldCalculation& calculation = m_binding.Calculation();
    if (calculation.IsEmpty())
        return;
    scope.Set(m_lines.List(), line, 0);
    FullValueCell value;
    EvaluateCompiledCalculation(m_classAddress, calculation.kind, calculation.bytes.Data(),
                                calculation.bytes.Length(), TypeAsStored, SubtypeNotGiven, value, true);
    value.FormatText(out, false);
}

// Takes one of two paths, told apart by m_paintScope. While painting, a line past the end gives an
// empty text and the painting scope is used; otherwise an unbound list gives its stored text, and
// a bound one is evaluated in a scope made for this call.
void ListBoxField::GetLineText(int32_t line, CountedString& out) {
    Resync();
    if (m_paintScope != nullptr) {
        // Painting: an unbound list shows empty lines, except the list part
        // of a combo, which shows its list's own texts.
        if (line > m_lines.LineCount() || (!IsBound() && !IsComboListPart())) {
            out.SetLength(0);
            return;
        }
        if (!IsBound()) {
            m_lines.LineText(line, out);
            return;
        }
        EvaluateLine(*m_paintScope, line, out);
        // An error of a line's calculation is not kept for the next line.
        ReportDataError(27);
        return;
    }
    if (!IsBound()) {
        m_lines.LineText(line, out);
        return;
    }
    ListLineScope scope;
    EvaluateLine(scope, line, out);
}

bool ListBoxField::FindByTyping(const CountedString* const* parts, int count, bool backward, bool fromCurrent,
                                ActionResult& result) {
    Resync();
    int32_t lines = LineCount();
    if (lines > TypeAheadWaitCursorLines)
        SetCursorShape(CursorCode::Wait);
    int32_t step = backward ? -1 : 1;
    int32_t line = fromCurrent ? CurrentLine() + step : (backward ? lines : 1);
    String255 text;
    for (int32_t visited = 1; line >= 1 && line <= lines; line += step, ++visited) {
        if (visited % TypeAheadPollInterval == 0 && PollUserForCancel(true))
            return false;
        // Read afresh for each line, since the match test may change the buffer.
        GetLineText(line, text);
        if (!LineMatchesTyping(text, parts, count))
            continue;
        // Taken before the selection and scrolling below can move the current line; the click
        // event is raised only when the match was not already current.
        bool wasCurrent = CurrentLine() == line;
        if (m_multipleSelection)
            for (int32_t other = 1; other <= lines; ++other)
                SetLineSelectedRaw(other, other == line, m_deferredDrawing);
        ScrollToLine(line, m_deferredDrawing, true);
        if (!wasCurrent)
            result.Replace(NewFieldEvent22(this, FieldEventClick));
        return true;
    }
    return false;
}

void ListBoxField::TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys,
                              bool doubleClick, ActionResult& result) {
    Resync();
    int32_t count = LineCount();
    bool belowLast = LineOfRow(row) > count;
    bool control = (keys & KeyControlBit) != 0;
    bool comboPart = IsComboListPart();
    if (belowLast &&
        ((phase == TrackPressed && !control && !m_disabled) || (comboPart && !ComboSelectsImmediately()))) {
        if (m_multipleSelection)
            SelectAll(false, m_deferredDrawing);
        if (comboPart)
            return;
        ScrollToLine(0, m_deferredDrawing, false);
        return;
    }
    ListFieldBase::TrackMouse(phase, point, column, row, keys, doubleClick, result);
}

void ListBoxField::PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                                 Rect clip) {
    // Done before the scope is set, so the lines drawn come from the current list.
    Resync();
    ListLineScope scope;
    // GetLineText sees the painting scope only during this call. The scope is declared first and
    // therefore outlives the pointer to it, which is put back on leaving.
    ScopedValue<ListLineScope*> painting(m_paintScope, &scope);
    ListFieldBase::PaintContents(cursor, horizontal, vertical, piece, clip);
}

void ListBoxField::OnDataChanged(bool full) {
    FieldLineScope scope(*this, m_binding);
    if (full)
        RefreshAll(false);
}

void ListBoxField::ListLineChanged(VariableReference& reference, int32_t line) {
    // This field of the hash variable stands for the whole list, so the line number is ignored.
    if (reference.IsHashVariable() && reference.GetFieldNumber() == ListRedrawHashField) {
        RefreshAll(true);
        RefreshFollowingFields();
        return;
    }
    // The line is drawn again as its data now gives it; the line list
    // itself is left alone.
    RedrawLine(line, true, m_deferredDrawing != 0);
}

int32_t ListBoxField::FirstShownLine() const {
    ScrollView* view = PrimaryScrollView();
    return FirstLineOfPiece(view != nullptr ? view->Offset(true) : 0);
}

void ListBoxField::UseVariableList() {
    if (m_ownsList)
        SetLineList(nullptr, false);
    // Only marks the list; the variable is read at the next Resync.
    m_stale = 1;
}

// Leaves the field with an empty list of its own, even when it already had one. Ownership changes
// before the reset, so that the reset falls on the field's own lines and not on the borrowed list.
void ListBoxField::TakeOwnLines() {
    m_stale = 0;
    if (!m_ownsList)
        SetLineList(nullptr, true);
    m_lines.ResetList(OwnLinesStorageKind);
}

void ListBoxField::SetLinesFromText(const uint8_t* text, int32_t length) {
    // The pieces are cut from the caller's text without writing into it.
    std::vector<uint8_t> copy(text, text + std::max(0, length));
    TakeOwnLines();
    size_t start = 0;
    while (start < copy.size()) {
        size_t end = start;
        while (end < copy.size() && copy[end] != ListTextLineSeparator)
            ++end;
        // An empty piece ends the list: two separators in a row after A and B give two lines,
        // whatever follows, and a leading separator gives none.
        if (end == start)
            break;
        String255 line;
        // A piece longer than 255 bytes is cut; its rest is skipped, as the next piece starts
        // after the separator.
        line.SetBytes(copy.data() + start, static_cast<int32_t>(std::min<size_t>(end - start, 255)));
        m_lines.InsertLine(0, &line, 0);
        start = end + 1;
    }
    m_lines.SetCurrentLine(m_lines.LineCount() > 0 ? 1 : 0);
    SetLineList(&m_lines, true);
    RefreshAll(false);
}

void ListBoxField::ClearLines() {
    TakeOwnLines();
    SetLineList(&m_lines, true);
    RefreshAll(false);
}

void ListBoxField::AddLine(const CountedString& text) {
    Resync();
    m_lines.InsertLine(0, &text, 0);
    UpdateScrollRange();
    RedrawLine(m_lines.LineCount(), true, m_deferredDrawing != 0);
}

void ListBoxField::SelectFirstLine() {
    Resync();
    m_lines.SetCurrentLine(1);
    RefreshAll(true);
}

// Reports -1 and an empty text when the current line is 0 or past the end; otherwise the text is
// the one GetLineText gives, calculated where the list is bound.
bool ListBoxField::GetSelectedLine(int32_t& line, CountedString& text) {
    Resync();
    line = m_lines.CurrentLine();
    if (line <= 0 || line > m_lines.LineCount()) {
        line = -1;
        text.SetLength(0);
        return false;
    }
    GetLineText(line, text);
    return true;
}

// --- The pop-up list ---

PopupListField::PopupListField(int16_t identifier, ContainerObject* parent, Rect rect)
    : DataField<PopupListControl>(identifier, parent, rect) {
    SetStale(true);
}

void PopupListField::SetDataName(const VariableReference& reference) {
    m_binding.SetDataName(reference);
    // Set unconditionally, unlike in the list box, as this field has no mode with lines of its
    // own.
    SetStale(true);
}

void PopupListField::SetLineCalculation(int16_t kind, const uint8_t* bytes, int32_t length) {
    StoreLineCalculation(m_binding.Calculation(), kind, bytes, length);
}

bool PopupListField::DisabledByMode(int16_t mode) {
    return IsDisabledByModeRule(FieldModeRule::List, BasicFacts(mode));
}

void PopupListField::ResyncContents() {
    SetStale(false);
    ListHandle variable;
    variable.FromReference(&m_binding.DataName());
    GetList().AssignFrom(variable);
}

// Looks the variable up on each call and evaluates against its list, not the control's. Without a
// calculation or a valid variable the control's own text is used.
void PopupListField::GetLineText(int32_t line, CountedString& out) {
    FieldCalculation& calculation = m_binding.Calculation();
    ListHandle variable;
    variable.FromReference(&m_binding.DataName());
    if (calculation.IsEmpty() || !variable.IsValid()) {
        PopupListControl::GetLineText(line, out);
        return;
    }
    ListLineScope scope;
    scope.Begin(variable.List(), line, 0);
    FullValueCell value;
    EvaluateCompiledCalculation(m_classAddress, calculation.kind, calculation.bytes.Data(),
                                calculation.bytes.Length(), TypeAsStored, SubtypeNotGiven, value, true);
    value.FormatText(out, false);
}

void PopupListField::OnDataChanged(bool full) {
    FieldLineScope scope(*this, m_binding);
    // Marked even when the change is not full; then nothing is redrawn here and the contents are
    // left stale.
    SetStale(true);
    if (full)
        RedrawIfChanged(false);
}

void PopupListField::HandleEvent(PendingAction& action, ActionResult& result) {
    int32_t kind = 0, code = 0, field = 0, value = 0;
    if (!result.IsSet() && action.GetEventInfo(this, kind, code, field, value) &&
        kind == ListBoxField::ClickEventKind)
        if (FieldWindow* window = FindFieldWindow(*this))
            window->RefreshDependentFieldsAfter(*this);
    PopupListControl::HandleEvent(action, result);
}

void PopupListField::ListLineChanged(VariableReference& reference, int32_t line) {
    SetStale(true);
    if (reference.IsHashVariable() && reference.GetFieldNumber() == ListRedrawHashField) {
        RedrawIfChanged(true);
        if (FieldWindow* window = FindFieldWindow(*this))
            window->RefreshDependentFieldsAfter(*this);
        return;
    }
    if (line == CurrentLine())
        RedrawIfChanged(false);
}
