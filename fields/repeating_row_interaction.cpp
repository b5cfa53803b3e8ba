// How a repeating-row field is used: hit testing on the line under a point,
// the stops of Tab from cell to cell and line to line, the visibility of a
// child on a line, and the type-ahead search over the lines.
#include <algorithm>
#include <functional>
#include <vector>

#include "core/host/action_result.h"
#include "core/host/user_dialogs.h"
#include "core/lists/list_walker.h"
#include "core/memory/scoped_value.h"
#include "core/text/cursor_shape.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "fields/button_control.h"
#include "fields/entry_field.h"
#include "fields/list_fields.h"
#include "fields/repeating_row_field.h"
#include "fields/row_properties.h"
#include "fields/text_button_control.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"

namespace {

// A child's place in the child list, and whether it is a row-band child.
bool InRows(const VisualObject* child) {
    // Null is answered with false, so callers can pass m_cellChild even while no child is current.
    return child != nullptr && (child->m_rowFlags & RowBandRows) != 0;
}

// A radio button, which stands with the rest of its group for one stop.
bool IsRadioMember(const VisualObject* child) {
    // The kind code is tested before any class-specific question. A plain button tells its mode
    // through the base class, but a text button must be cast to reach its style, and a failed cast
    // falls through to false.
    if (child == nullptr)
        return false;
    if (child->m_kindCode == ObjectKindButtonControl)
        return child->ButtonMode() == ButtonModeRadio;
    if (child->m_kindCode == ObjectKindTextButton)
        if (const auto* text = dynamic_cast<const TextButtonControl*>(child))
            return text->Style() == TextButtonRadio;
    return false;
}

// Both ends start as the member itself, so an object of neither button class comes back as a group
// of one and the callers need no special case.
void RadioGroupOf(VisualObject* member, VisualObject*& first, VisualObject*& last) {
    first = last = member;
    if (auto* button = dynamic_cast<ButtonControl*>(member))
        button->GetRadioGroup(first, last);
    else if (auto* text = dynamic_cast<TextButtonControl*>(member))
        text->GetRadioGroup(first, last);
}

// The first member of the radio group that holds the child; the child
// itself when it is none.
VisualObject* GroupStop(VisualObject* child) {
    // A null child also takes this exit, because IsRadioMember rejects it. NextCell relies on that
    // when it starts without a current child.
    if (!IsRadioMember(child))
        return child;
    VisualObject *first = nullptr, *last = nullptr;
    RadioGroupOf(child, first, last);
    return first;
}

} // namespace

// Picks the one member of a radio group that takes the focus on a line, or null when the group
// offers no stop there. NextCell calls it with the group's first member and then uses the member
// returned in its place.
VisualObject* RepeatingRowField::RadioStopOnLine(VisualObject* member, int32_t line, bool backward) {
    VisualObject *first = nullptr, *last = nullptr;
    RadioGroupOf(member, first, last);
    std::vector<VisualObject*> members;
    // The group is the run of siblings from first to last. The null test ends the walk if the
    // sibling chain runs out before last is met.
    for (VisualObject* m = first; m != nullptr; m = m->m_nextSibling) {
        members.push_back(m);
        if (m == last)
            break;
    }
    // Reversing makes the fallback the last qualified member when moving backward, and the first
    // one when moving forward.
    if (backward)
        std::reverse(members.begin(), members.end());
    // A group that holds the current cell child gives no stop, so Tab leaves the group instead of
    // moving between its members.
    if (std::find(members.begin(), members.end(), m_cellChild) != members.end())
        return nullptr;
    VisualObject* qualified = nullptr;
    VisualObject* on = nullptr;
    for (VisualObject* m : members) {
        if (!ChildStateOnLine(ChildTakesFocus, line, m))
            continue;
        if (qualified == nullptr)
            qualified = m;
        // The member that is on for the line is preferred.
        LoadCellData(m, line);
        // One child object serves every line, so its pressed state is meaningful only after the
        // data of the asked line was loaded. The call below then puts back the data of the current
        // line.
        if (on == nullptr && m->IsPressedOrChecked())
            on = m;
        LoadCellData(m, CurrentLine());
    }
    return on != nullptr ? on : qualified;
}

void RepeatingRowField::SetCurrentLineRaw(int32_t line) {
    // A pane has no line of its own to follow, so neither the base class nor the overrides are
    // touched.
    if (m_pane)
        return;
    ListFieldBase::SetCurrentLineRaw(line);
    SyncTopLine();
    // The current row child acts for the new line now.
    if (InRows(m_cellChild) && CurrentLine() != m_appliedLine) {
        // The order matters: the old line's overrides come off first, then m_appliedLine moves,
        // because ApplyCurrentOverrides reads the line from it. The new data is loaded before the
        // overrides so that they lie on top of it.
        UndoCurrentOverrides();
        m_appliedLine = CurrentLine();
        LoadCellData(m_cellChild, m_appliedLine);
        ApplyCurrentOverrides(true);
    }
}

// Takes back what the applier changed on the current child and drops the applier. A null m_applier
// means that no overrides are in force, so a second call does nothing.
void RepeatingRowField::UndoCurrentOverrides() {
    if (m_applier != nullptr)
        m_applier->Undo();
    m_applier.reset();
}

// Puts the row properties of m_appliedLine on the current row child. Both callers here run
// UndoCurrentOverrides first, since the assignment to m_applier replaces an earlier applier
// together with its undo data.
void RepeatingRowField::ApplyCurrentOverrides(bool text) {
    if (m_pane || !HasRowProperties() || !InRows(m_cellChild) || m_appliedLine <= 0)
        return;
    RowPropertyCells cells;
    RowPropertiesOfLine(m_appliedLine, cells);
    // A line without records leaves m_applier null, so the later undo has nothing to take back.
    if (cells.records.empty())
        return;
    m_applier = std::make_unique<PropertyApplier>(m_classAddress.m_library, m_cellChild);
    m_applier->Apply(cells, true, text);
}

// Makes a child the current cell for the current line. The apply flag does not decide whether
// overrides are applied: it is only passed on as the text argument of ApplyCurrentOverrides.
void RepeatingRowField::SelectCellChild(VisualObject* child, bool apply) {
    // The field itself stands for "no cell child" and is stored as null.
    if (child == this)
        child = nullptr;
    // Both the child and the line must be unchanged to skip the work: the same child on another
    // line needs that line's data and overrides.
    if (child == m_cellChild && CurrentLine() == m_appliedLine)
        return;
    // The overrides must leave the old child before m_cellChild changes, and the new ones go on
    // last, after the child has loaded the line's data.
    UndoCurrentOverrides();
    m_cellChild = child;
    m_appliedLine = CurrentLine();
    SetCurrentChild(child);
    LoadCellData(child, m_appliedLine);
    ApplyCurrentOverrides(apply);
}

void RepeatingRowField::SetCurrentChild(VisualObject* child) {
    if (!m_fromClass || m_pane) {
        ContainerObject::SetCurrentChild(child);
        return;
    }
    // The rows' vertical position is a line number, not the child's place
    // in its band: a row child shows by its line showing, and the heading
    // and title children keep the view where it is.
    // Neither do the title band, the objects below the rows and the frozen
    // first column scroll sideways.
    const int32_t band = child != nullptr ? child->m_rowFlags & RowBandMaskBits : 0;
    // Only direct children of the field count as fixed; an object nested deeper may still scroll
    // the view sideways.
    const bool fixed =
        child != nullptr && child->m_parent == this &&
        (band == RowBandTitle || band == RowBandBelow || (child->m_rowFlags & RowBandFrozen) != 0);
    {
        // The scroll flags are switched off just for the base class call and return to their
        // values at the closing brace, before ScrollLineIntoView runs. For a child that is not
        // fixed, the horizontal flag is set to the value it already has.
        ScopedValue<uint8_t> keepLine(m_verticalScrollable, uint8_t{0});
        ScopedValue<uint8_t> keepSideways(m_horizontalScrollable,
                                          fixed ? uint8_t{0} : m_horizontalScrollable);
        ContainerObject::SetCurrentChild(child);
    }
    if (InRows(child) && CurrentLine() > 0)
        ScrollLineIntoView(CurrentLine());
}

// Lets a child read its data again as it stands on the given line. The child keeps that data
// afterwards, so a caller that only peeks at another line must load the current line again, as
// RadioStopOnLine does.
void RepeatingRowField::LoadCellData(VisualObject* child, int32_t line) {
    if (child == nullptr)
        return;
    // Outside the rows, in a pane, or without a line or list, there is no line to stand on, and
    // the child refreshes from the data as it is.
    if (!InRows(child) || m_pane || line <= 0 || m_lines.List() == nullptr) {
        child->OnDataChanged(false);
        return;
    }
    // The scope puts the list on the line only while the child reads; it ends with the method.
    ListLineScope scope;
    scope.Set(m_lines.List(), line, 0);
    child->OnDataChanged(false);
}

// Hands an event to a child with the list standing on the current line, so that a row child
// handles it against that line's values. The child must not be null, since the event is passed on
// in every case.
void RepeatingRowField::PassToCell(VisualObject* child, PendingAction& action, ActionResult& result) {
    ListLineScope scope;
    if (InRows(child) && !m_pane && CurrentLine() > 0 && m_lines.List() != nullptr)
        scope.Set(m_lines.List(), CurrentLine(), 0);
    child->HandleEvent(action, result);
}

// A visibility record of the line wins over the child's own state: a value of 0 hides a child that
// is otherwise visible, any other value shows one that is hidden. The child itself is not changed,
// unlike in ChildStateOnLine.
bool RepeatingRowField::IsChildVisibleOnLine(int32_t line, VisualObject* child) const {
    RowPropertyCells cells;
    RowPropertiesOfLine(line, cells);
    int32_t offset = 0;
    int32_t at = cells.FindRowPropertyRecord(child->m_fieldId, RowPropertyVisible, false, offset);
    if (at < 0)
        return child->IsVisible();
    return RowPropertyRecord::Read(cells.records.data() + at).value != 0;
}

bool RepeatingRowField::ChildStateOnLine(ChildState which, int32_t line, VisualObject* child) {
    uint8_t visible = 0, disabled = 0;
    // The line's flags are put on the child for the length of the question. The answer is kept in
    // a local so that the child can be restored before the return.
    ApplyRowVisibility(line, child, visible, disabled);
    bool state = false;
    switch (which) {
    case ChildNoKeys:
        state = child->m_noKeys != 0;
        break;
    case ChildTakesFocus:
        state = child->IsVisible() && !child->m_noFocus;
        break;
    case ChildNoClick:
        state = child->m_noClick != 0;
        break;
    }
    RestoreVisibility(visible, disabled, child);
    return state;
}

// Finds the value a property has for a child on a line. False means that no record was found and
// out is left as it was.
bool RepeatingRowField::FindRowPropertyForChild(int32_t line, VisualObject* child, int32_t property,
                                                RowPropertyRecord& out) const {
    if (child == nullptr || !InRows(child) || !HasRowProperties())
        return false;
    const bool data = IsDataRowProperty(property);
    RowPropertyCells cells;
    RowPropertiesOfLine(line, cells);
    int32_t offset = 0;
    int32_t at = cells.FindRowPropertyRecord(child->m_fieldId, property, data, offset);
    if (at >= 0) {
        out = RowPropertyRecord::Read(cells.records.data() + at);
        return true;
    }
    // The current child carries the overrides of m_appliedLine, so its present state is not its
    // own. When the asked line has no record, the applier's undo cells are searched for the value
    // that an override displaced.
    if (child != m_cellChild || m_applier == nullptr)
        return false;
    const RowPropertyCells& undo = m_applier->UndoCells();
    at = undo.FindRowPropertyRecord(child->m_fieldId, property, data, offset);
    if (at < 0)
        return false;
    out = RowPropertyRecord::Read(undo.records.data() + at);
    return true;
}

// Puts a line's visible and enabled records on a child. The old flags are handed out before any
// early return, so callers can call RestoreVisibility whether or not something was changed.
void RepeatingRowField::ApplyRowVisibility(int32_t line, VisualObject* child, uint8_t& visible,
                                           uint8_t& disabled) {
    visible = child->m_visible;
    disabled = child->m_disabled;
    RowPropertyCells cells;
    RowPropertiesOfLine(line, cells);
    if (cells.records.empty())
        return;
    bool applied = false;
    int32_t offset = 0;
    int32_t at = cells.FindRowPropertyRecord(child->m_fieldId, RowPropertyEnabled, false, offset);
    // The record says enabled while the field stores disabled, hence the inversion: a value of 1
    // gives m_disabled 0. While the whole field is disabled the record is ignored, so a line
    // cannot enable a cell inside it.
    if (at >= 0 && !IsDisabled()) {
        child->m_disabled = RowPropertyRecord::Read(cells.records.data() + at).value != 0 ? 0 : 1;
        applied = true;
    }
    at = cells.FindRowPropertyRecord(child->m_fieldId, RowPropertyVisible, false, offset);
    if (at >= 0) {
        child->m_visible = RowPropertyRecord::Read(cells.records.data() + at).value != 0 ? 1 : 0;
        applied = true;
    }
    // The scroll flags are brought up to date only when a record was written, and
    // RestoreVisibility does the same when it puts the flags back.
    if (applied)
        child->UpdateScrollFlags();
}

void RepeatingRowField::RestoreVisibility(uint8_t visible, uint8_t disabled, VisualObject* child) {
    if (child->m_visible == visible && child->m_disabled == disabled)
        return;
    child->m_visible = visible;
    child->m_disabled = disabled;
    child->UpdateScrollFlags();
}

// Asks the children of a band that lie under the point and returns the first answer that is not
// null. A line of 0 means that no row properties are applied.
VisualObject* RepeatingRowField::AskChildAt(const ViewCursor& cursor, int32_t band, int32_t line, Point point,
                                            VisualObject* first,
                                            const std::function<VisualObject*(VisualObject&)>& ask) {
    std::vector<VisualObject*> children;
    if (first != nullptr && (first->m_rowFlags & band) != 0)
        children.push_back(first);
    // Topmost first: from the last child back.
    std::vector<VisualObject*> others;
    // The preferred child is left out here because it already heads the list and would otherwise
    // be asked twice.
    for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child))
        if (child != first)
            others.push_back(child);
    children.insert(children.end(), others.rbegin(), others.rend());
    for (VisualObject* child : children) {
        if ((child->m_rowFlags & band) == 0)
            continue;
        uint8_t visible = 0, disabled = 0;
        if (line > 0)
            ApplyRowVisibility(line, child, visible, disabled);
        VisualObject* found = nullptr;
        if (child->IsVisible()) {
            ViewCursor childCursor;
            StartPieceCursor(*child, cursor, childCursor);
            int32_t h = 0, v = 0;
            Rect childPiece, clip;
            // The point is tested against the clip, not the child's piece, so a part of the child
            // that is cut off cannot be hit. The question is asked while the line's flags are
            // still on the child.
            if (ScrollView::ComputePieceRect(childCursor, h, v, childPiece, clip) &&
                clip.ContainsPoint(point))
                found = ask(*child);
        }
        if (line > 0)
            RestoreVisibility(visible, disabled, child);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

// Finds the object that answers a use at a point. On the way it leaves m_targetChild, m_targetLine
// and m_lineMoved describing the hit, so it is more than a query.
VisualObject* RepeatingRowField::FindTargetByUse(Point point, int16_t use) {
    if (!m_fromClass)
        return VisualObject::FindTargetByUse(point, use);
    if (!IsVisible())
        return nullptr;
    VisualObject* result = nullptr;
    ViewCursor cursor;
    int32_t horizontal = 0, vertical = 0;
    Rect piece;
    while (result == nullptr && NextVisiblePiece(cursor, horizontal, vertical, piece)) {
        if (!piece.ContainsPoint(point))
            continue;
        m_targetChild = nullptr;
        Resync();
        // A piece without an own record belongs to the rows; any other is a band whose mask
        // selects the children to ask.
        const int32_t kind = cursor.own != nullptr ? cursor.own->m_rowMask : RowBandRows;
        auto ask = [&](int32_t band, int32_t line) {
            return AskChildAt(cursor, band, line, point, nullptr,
                              [&](VisualObject& child) { return child.FindTargetByUse(point, use); });
        };
        // Heading bands and panes have no lines, so the target line is 0 and the children are
        // asked without row properties.
        if (m_pane || kind != RowBandRows) {
            m_targetLine = 0;
            result = ask(m_pane ? RowBandRows : kind, 0);
            if (result == nullptr)
                result = VisualObject::FindTargetByUse(point, use);
        } else if (!m_cellEntry) {
            // Without cell entry the row children are not asked: the field as a whole is the
            // target.
            m_targetChild = this;
            m_lineMoved = 0;
            result = VisualObject::FindTargetByUse(point, use);
        } else {
            const int32_t topLine = std::max(1, vertical);
            m_targetLine = topLine + (point.y - piece.top) / RowHeight();
            // Below the last line there is no cell to ask, so only the field itself can answer,
            // and the search ends even when it gives null.
            if (ListFieldBase::LineCount() == 0 || m_targetLine > ListFieldBase::LineCount()) {
                result = VisualObject::FindTargetByUse(point, use);
                break;
            }
            // The row-band children lie on the target line's row meanwhile.
            ScopedValue<int32_t> offset(m_rowOffset, topLine - m_targetLine);
            result = ask(RowBandRows, m_targetLine);
            if (result == nullptr)
                result = VisualObject::FindTargetByUse(point, use);
        }
    }
    if (result == nullptr)
        return nullptr;
    const bool press = use == HitUse::Press || use == HitUse::DoublePress;
    // For a press the child is remembered in m_targetChild and the field answers in its place. For
    // the two not-enterable uses the child is remembered too, but stays the result.
    if (result != this &&
        (press || use == HitUse::PressNotEnterable || use == HitUse::DoublePressNotEnterable)) {
        m_targetChild = result;
        if (press)
            result = this;
    }
    if (press)
        m_lineMoved = m_targetLine != 0 && m_targetLine != CurrentLine();
    if (use == HitUse::ContextHelp || use >= HitUse::ObjectDrop)
        return result;
    return press || result == this ? this : result;
}

// Asks whether a child, or something inside it, can take the focus with the line's row properties
// in force. Children outside the rows are asked as they stand.
bool RepeatingRowField::IsFocusableOnLine(VisualObject* child, int32_t line, bool backward) {
    if (!InRows(child) || line <= 0)
        return child->FindFocusTarget(true, backward) != nullptr;
    uint8_t visible = 0, disabled = 0;
    ApplyRowVisibility(line, child, visible, disabled);
    bool focusable = child->FindFocusTarget(true, backward) != nullptr;
    RestoreVisibility(visible, disabled, child);
    return focusable;
}

// Moves child and line to the next stop in the given direction. All stops are numbered in one
// sequence, the present one is located in it, and the search steps on until a stop can take the
// focus. On false, line is unchanged, but child may have become the first member of its radio
// group.
bool RepeatingRowField::NextCell(VisualObject*& child, int32_t& line, bool backward, bool keepLine) {
    Resync();
    std::vector<VisualObject*> heads, cells;
    // A radio group is one stop, held by its first member.
    for (VisualObject* c = NextChild(nullptr); c != nullptr; c = NextChild(c))
        if (GroupStop(c) == c)
            (InRows(c) ? cells : heads).push_back(c);
    child = GroupStop(child);
    const int32_t lineCount = ListFieldBase::LineCount();
    const bool entry = m_cellEntry || m_pane;

    // The search wraps only when no other object of the parent takes the
    // focus: then the window has nowhere else to go.
    bool mayWrap = false;
    if (child != nullptr) {
        mayWrap = true;
        if (m_parent != nullptr)
            for (VisualObject* other = m_parent->NextChild(nullptr); other != nullptr;
                 other = m_parent->NextChild(other))
                if (other != this && other->FindFocusTarget(true, backward) != nullptr) {
                    mayWrap = false;
                    break;
                }
    }

    // The stops in order: the head children, then (cell entry) each row
    // child of each line, or the field itself for the rows.
    const int64_t rowLines = m_pane ? 1 : lineCount + (m_appendLine && !keepLine ? 1 : 0);
    const int64_t cellStops = entry ? rowLines * static_cast<int64_t>(cells.size()) : 1;
    const int64_t count = static_cast<int64_t>(heads.size()) + cellStops;
    auto stopAt = [&](int64_t position, VisualObject*& object, int32_t& objectLine) {
        if (position < static_cast<int64_t>(heads.size())) {
            object = heads[static_cast<size_t>(position)];
            objectLine = 0;
            return;
        }
        int64_t n = position - static_cast<int64_t>(heads.size());
        if (!entry) {
            object = this;
            objectLine = 0;
            return;
        }
        object = cells[static_cast<size_t>(n % static_cast<int64_t>(cells.size()))];
        objectLine = m_pane ? 0 : static_cast<int32_t>(n / static_cast<int64_t>(cells.size())) + 1;
    };
    // The start lies one step outside the sequence, so that without a current child the first step
    // reaches the first stop, or the last one when moving backward.
    int64_t position = backward ? count : -1;
    if (child == this && !entry) {
        position = static_cast<int64_t>(heads.size());
    } else if (child != nullptr) {
        auto head = std::find(heads.begin(), heads.end(), child);
        auto cell = std::find(cells.begin(), cells.end(), child);
        if (head != heads.end())
            position = head - heads.begin();
        else if (cell != cells.end() && entry)
            position = static_cast<int64_t>(heads.size()) +
                       (m_pane ? 0 : (std::max(line, 1) - 1) * static_cast<int64_t>(cells.size())) +
                       (cell - cells.begin());
    }
    const int64_t step = backward ? -1 : 1;
    // One step more than there are stops allows a full round back to the starting stop.
    for (int64_t visited = 0; visited <= count; ++visited) {
        position += step;
        if (position < 0 || position >= count) {
            if (!mayWrap)
                return false;
            mayWrap = false; // once round at most
            position = backward ? count - 1 : 0;
        }
        VisualObject* object = nullptr;
        int32_t objectLine = 0;
        stopAt(position, object, objectLine);
        // A group is represented in the sequence by its first member, so the member that really
        // takes the focus on this line is chosen here. A group without one is passed over.
        if (IsRadioMember(object) && !m_pane) {
            object = RadioStopOnLine(object, objectLine, backward);
            if (object == nullptr)
                continue;
        } else if (object == this ? FindFocusTarget(true, backward) == nullptr
                                  : !IsFocusableOnLine(object, objectLine, backward)) {
            continue;
        }
        // This comes after the focus test, so a stop that is passed over does not create a line.
        if (objectLine == lineCount + 1 && !keepLine) {
            // Entering the appended line creates it.
            InsertLine(0, String255(), 0);
        }
        child = object;
        line = objectLine;
        return true;
    }
    return false;
}

namespace {

// The calculation codes the built row key is made of: the join function
// (which opens its own bracket), an opening and a closing bracket and the
// separator of arguments.
constexpr uint8_t KeyCodeJoin = 21;
constexpr uint8_t KeyCodeOpenBracket = 5;
constexpr uint8_t KeyCodeCloseBracket = 6;
constexpr uint8_t KeyCodeSeparator = 19;
// Room left for a field's calculation in brackets: the key's 255 bytes less
// the join, the two brackets and the closing bracket.
constexpr int32_t KeyCalculationRoom = 251;
// A field's own calculation shown as its value.
constexpr int16_t KeyCalculationKind = 1;

// A reference's token form read back in the scope names the same variable:
// not so for a file class's field of another library or of a data file of
// its own, which the token form does not carry.
bool ReadsAlikeInScope(const VariableReference& reference, const ItemAddress& scope) {
    // Only a reference without an owner object and with a group from 1 to GroupLastFileClass can
    // be misread. It must then belong to the scope's library and have no data file of its own.
    if (reference.m_ownerObject != nullptr)
        return true;
    const int32_t group = reference.m_group;
    if (group < 1 || group > GroupLastFileClass)
        return true;
    return reference.m_library == scope.m_library && reference.m_dataFile == nullptr;
}

} // namespace

void RepeatingRowField::BuildRowKeyCalculation() {
    if (m_pane || m_keyGiven || !m_keyRebuild)
        return;
    // The flag is cleared before the work, so the outcome, even an empty key, stands until a
    // rebuild is asked for again.
    m_keyRebuild = 0;
    std::vector<EntryField*> fields;
    for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child))
        if (InRows(child) && child->IsVisible() && child->m_kindCode == ObjectKindTextEdit)
            if (auto* entry = dynamic_cast<EntryField*>(child))
                fields.push_back(entry);
    // The stable sort keeps fields with the same left edge in child order, so the key does not
    // depend on chance.
    std::stable_sort(fields.begin(), fields.end(), [](EntryField* a, EntryField* b) {
        return a->m_requestedRect.left < b->m_requestedRect.left;
    });
    uint8_t bytes[255];
    int32_t length = 0;
    bytes[length++] = KeyCodeJoin;
    bool first = true;
    for (EntryField* field : fields) {
        uint8_t item[255];
        int32_t itemLength = 0;
        FieldCalculation& calculation = field->Binding().Calculation();
        if (calculation.kind == KeyCalculationKind && !calculation.IsEmpty()) {
            // The length is checked before the copy. At the limit of 251 the item with its
            // brackets takes 253 bytes, and the join and closing bracket fill the 255 exactly. A
            // longer calculation drops only its own field.
            if (calculation.bytes.Length() > KeyCalculationRoom)
                continue;
            item[itemLength++] = KeyCodeOpenBracket;
            std::copy_n(calculation.bytes.Data(), calculation.bytes.Length(), item + itemLength);
            itemLength += calculation.bytes.Length();
            item[itemLength++] = KeyCodeCloseBracket;
        } else if (field->Binding().IsBound() &&
                   !ReadsAlikeInScope(field->Binding().DataName(), m_classAddress)) {
            // A reference's token form names its variable in the scope it
            // is read in, the class's: one of another library's file
            // classes would read as the class library's own. Without a key
            // that names what the fields show, the values are joined as
            // they are read.
            m_rowKey.SetLength(0);
            return;
        } else if (!field->Binding().IsBound() || !field->Binding().DataName().EncodeToken(
                                                      static_cast<int32_t>(sizeof item), item, itemLength)) {
            continue;
        }
        // The item, its separator and the closing bracket must fit.
        const int32_t separator = first ? 0 : 1;
        // With 250 bytes used, an item of 3 still fits: 250 + 1 + 3 + 1 = 255. An item of 4 does
        // not, and the key ends with the fields taken so far.
        if (length + separator + itemLength + 1 > static_cast<int32_t>(sizeof bytes))
            break;
        if (!first)
            bytes[length++] = KeyCodeSeparator;
        std::copy_n(item, itemLength, bytes + length);
        length += itemLength;
        first = false;
    }
    bytes[length++] = KeyCodeCloseBracket;
    // If no field gave an item, the bytes hold only the join and its closing bracket. The key is
    // emptied so that RowKeyText turns to its other sources.
    if (first || length < 2) {
        m_rowKey.SetLength(0);
        return;
    }
    m_rowKey.SetBytes(bytes, length);
}

// Gives the text that typing is compared with for a line: the result of the key calculation if
// there is one, else the list's own line text for an unbound field, else the joined values of the
// row's text fields.
void RepeatingRowField::RowKeyText(int32_t line, CountedString& out) {
    out.SetLength(0);
    ListLineScope scope;
    // The scope must be set before anything is evaluated, as the calculation and the fields'
    // variables are read on the line it selects.
    scope.Set(m_lines.List(), line, 0);
    if (m_binding.IsBound())
        BuildRowKeyCalculation();
    if (!m_rowKey.IsEmpty()) {
        FullValueCell value;
        EvaluateCompiledCalculation(m_classAddress, 1, m_rowKey.Text(), m_rowKey.Length(), TypeCharacter, 0,
                                    value, true);
        value.FormatText(out, false);
        return;
    }
    if (!m_binding.IsBound()) {
        m_lines.LineText(line, out);
        return;
    }
    // The visible row text fields in the order of their left edges.
    std::vector<EntryField*> fields;
    for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child))
        if (InRows(child) && child->IsVisible() && child->m_kindCode == ObjectKindTextEdit)
            if (auto* entry = dynamic_cast<EntryField*>(child);
                entry != nullptr && entry->Binding().IsBound())
                fields.push_back(entry);
    std::stable_sort(fields.begin(), fields.end(), [](EntryField* a, EntryField* b) {
        return a->m_requestedRect.left < b->m_requestedRect.left;
    });
    // The values follow each other without a separator, so fields reading "Ann" and "Lee" give
    // "AnnLee".
    for (EntryField* field : fields) {
        FullValueCell value;
        GetVariableValue(field->Binding().DataName(), TypeCharacter, 0, value, true);
        String255 text;
        value.FormatText(text, false);
        out.Append(text);
    }
}

// Searches from a starting line to the end of the list in one direction, without wrapping. False
// stands for no match, for a cancel by the user and for a pane alike.
bool RepeatingRowField::FindByTyping(const CountedString* const* parts, int count, bool backward,
                                     bool fromCurrent, ActionResult& result) {
    if (!m_fromClass)
        return ListFieldBase::FindByTyping(parts, count, backward, fromCurrent, result);
    if (m_pane)
        return false;
    Resync();
    const int32_t lines = ListFieldBase::LineCount();
    if (lines > TypeAheadWaitCursorLines)
        SetCursorShape(CursorCode::Wait);
    const int32_t step = backward ? -1 : 1;
    int32_t line = fromCurrent ? CurrentLine() + step : (backward ? lines : 1);
    String255 text;
    for (int32_t visited = 1; line >= 1 && line <= lines; line += step, ++visited) {
        // The count starts at 1 and the user is polled once per interval, which keeps a long
        // search cancellable without a poll for each line.
        if (visited % TypeAheadPollInterval == 0 && PollUserForCancel(true))
            return false;
        RowKeyText(line, text);
        if (!LineMatchesTyping(text, parts, count))
            continue;
        // A match on the line that is already current counts as found, but changes no selection
        // and raises no event.
        if (line == CurrentLine())
            return true;
        // With multiple selection the found line becomes the only one selected; each other line is
        // cleared.
        if (m_multipleSelection)
            for (int32_t other = 1; other <= lines; ++other)
                SetLineSelectedRaw(other, other == line, m_deferredDrawing);
        ScrollToLine(line, m_deferredDrawing, true);
        // The move is reported as a click on the field, put in the caller's result.
        result.Replace(NewFieldEvent22(this, FieldEventClick));
        return true;
    }
    return false;
}
