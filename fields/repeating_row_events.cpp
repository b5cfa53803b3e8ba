// The events of a repeating-row field and the focus inside it: a press on a
// cell, Tab from cell to cell and line to line, the field's own follow-up
// events through which a cell becomes current, and the saving of the
// current cell's editing state while the shared children paint other lines.
//
// The field is the program's current field while one of its cells is being
// entered: the cell is the field's current child, the one the keys and
// edit commands go to, and the field moves the keyboard focus between
// itself and its children. A move to another cell is an event of the field
// (71 the field itself, 73 a cell), made by a press (70), by Tab (74, 75)
// or by the search for a stop to enter (77), so that the method of the
// cell being left runs first.
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/lists/list_walker.h"
#include "core/memory/scoped_value.h"
#include "core/text/key_code.h"
#include "core/values/value_cell.h"
#include "data/context/variable_reference.h"
#include "fields/combo_control.h"
#include "fields/repeating_row_field.h"
#include "fields/row_properties.h"
#include "fields/text_edit_control.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "shell/native_windows/window_services.h"
#include "windows/field_window.h"

namespace {

bool InRows(const VisualObject* child) {
    return child != nullptr && (child->m_rowFlags & RowBandRows) != 0;
}

EventObject* AsEvent(PendingAction& action) {
    return action.Kind() == PendingActionEvent ? dynamic_cast<EventObject*>(&action) : nullptr;
}

// The field's own event for an object, carrying the point, the key word
// and the line.
std::unique_ptr<EventObject> NewCellEvent(int32_t type, VisualObject* target, const EventObject* from,
                                          int32_t line) {
    auto event =
        std::make_unique<EventObject>(type, 0, from != nullptr ? from->Value2() : 0, nullptr, nullptr);
    event->SetTarget(target, true);
    if (from != nullptr)
        event->SetValue(from->Value());
    event->SetExtra(line);
    return event;
}

void Post(int entry, std::unique_ptr<PendingAction> action) {
    if (ActionQueue* queue = QueueEntry(entry))
        queue->Append(std::move(action));
}

// The key events and edit commands the current child takes.
bool IsChildKeyEvent(int32_t type) {
    return type == EventKey || (type >= EventCommandFirst && type <= EventCommandOne) || type == 46 ||
           type == EventKeyAnnounced;
}

// The sub type of a field event that carries a value (a press on a pane or
// outside the rows), which the field reports as a click.
constexpr int32_t EventFieldValueSubType = 87;

// The field of a hash variable that holds its list.
constexpr int16_t HashListField = 102;

// A text field's saved editing state: anchor, caret, text colour, then the
// text.
constexpr size_t SavedTextHeader = 12;

} // namespace

// --- Focus ---

void RepeatingRowField::OnFocusGained(bool quiet) {
    if (!m_fromClass) {
        ListFieldBase::OnFocusGained(quiet);
        return;
    }
    m_focused = 1;
    if ((m_cellEntry || m_pane) && CurrentLine() != m_appliedLine)
        SelectCellChild(m_cellChild, true);
    MoveFocusToChild(CellChild(), quiet);
}

void RepeatingRowField::OnFocusLost(bool quiet) {
    if (!m_fromClass) {
        ListFieldBase::OnFocusLost(quiet);
        return;
    }
    MoveFocusToChild(nullptr, quiet);
    m_targetChild = nullptr;
    m_focused = 0;
}

void RepeatingRowField::MoveFocusToChild(VisualObject* child, bool quiet) {
    if (!m_focused || child == m_focusedChild)
        return;
    VisualObject* old = m_focusedChild;
    m_focusedChild = nullptr;
    if (old == this)
        ListFieldBase::OnFocusLost(quiet);
    else if (old != nullptr && VisualObject::IsVisualObject(old))
        old->OnFocusLost(quiet);
    if (child == this)
        ListFieldBase::OnFocusGained(quiet);
    else if (child != nullptr)
        child->OnFocusGained(quiet);
    m_focusedChild = child;
}

void RepeatingRowField::SyncCurrentChild(bool focus) {
    // The least form of the field has no cells of its own.
    if (!m_fromClass)
        return;
    SyncTopLine();
    if (!m_pane && CurrentLine() != m_appliedLine && InRows(m_cellChild)) {
        VisualObject* child = m_cellChild;
        SelectCellChild(nullptr, true);
        int32_t line = CurrentLine();
        VisualObject* found = child;
        if (!IsFocusableOnLine(child, line, false) &&
            (!NextCell(found, line, false, true) || line != CurrentLine()))
            found = nullptr;
        if (found != nullptr && found != this) {
            std::unique_ptr<EventObject> go = NewCellEvent(EventGoToCell, found, nullptr, line);
            go->SetPoint(m_lastClickPoint);
            Post(QueueEntryMethods, std::move(go));
        }
    }
    if (!focus)
        return;
    if (m_cellChild != nullptr && m_cellChild->m_kindCode == ObjectKindTextEdit)
        m_cellChild->NotifyTyping();
    else if (m_cellChild != nullptr && m_cellChild->m_kindCode == ObjectKindComboEntry)
        if (auto* combo = dynamic_cast<ComboControl*>(m_cellChild); combo != nullptr && combo->EntryPart())
            combo->EntryPart()->NotifyTyping();
    MoveFocusToChild(CellChild(), false);
}

// --- The saved cell state ---

void RepeatingRowField::SaveCellState() {
    if (!m_cellEntry || m_cellChild == nullptr)
        return;
    m_savedCell.clear();
    if (m_savedKind == SavedCellReload)
        LoadCellData(m_cellChild, CurrentLine());
    m_savedChild = m_cellChild;
    if (m_cellChild != m_focusedChild) {
        m_savedKind = SavedCellNothingFocused;
        return;
    }
    if (!InRows(m_cellChild) || InteractionMode() != 1) {
        m_savedKind = InRows(m_cellChild) ? SavedCellNothing : SavedCellNotInRows;
    } else if (auto* text = dynamic_cast<TextEditControl*>(m_cellChild);
               text != nullptr && m_cellChild->m_kindCode == ObjectKindTextEdit) {
        int32_t anchor = 0, caret = 0;
        text->GetSelection(anchor, caret);
        const ColourValue colour = text->m_port.m_textColour;
        MemoryBlock bytes;
        text->CopyText(bytes);
        m_savedCell.resize(SavedTextHeader + static_cast<size_t>(bytes.Length()));
        std::memcpy(m_savedCell.data(), &anchor, 4);
        std::memcpy(m_savedCell.data() + 4, &caret, 4);
        std::memcpy(m_savedCell.data() + 8, &colour, 4);
        if (bytes.Length() > 0)
            std::memcpy(m_savedCell.data() + SavedTextHeader, bytes.Data(),
                        static_cast<size_t>(bytes.Length()));
        m_savedKind = bytes.Length();
        text->SetSelection(caret, caret);
    } else if (m_cellChild->m_kindCode == ObjectKindButtonControl ||
               m_cellChild->m_kindCode == ObjectKindTextButton) {
        m_savedKind = SavedCellNothing;
    } else if (m_cellChild->m_kindCode == ObjectKindList || m_cellChild->m_kindCode == ObjectKindComboBox) {
        // The window keeps the line of the list the cell shows while the
        // other rows paint with it.
        FieldWindow* window = FindFieldWindow(*this);
        if (window != nullptr && m_cellChild->m_storedKeepsLine != 0 && InteractionMode() != 2) {
            window->KeepListLine(*m_cellChild);
            m_keptListLine = 1;
        }
        m_savedKind = SavedCellNothing;
    } else {
        MemoryBlock bytes;
        m_cellChild->CopyText(bytes);
        m_savedCell.assign(bytes.Data(), bytes.Data() + bytes.Length());
        m_savedKind = bytes.Length();
    }
    // The child stays current, without the focus and without its line's
    // overrides, while the other lines paint with it.
    MoveFocusToChild(nullptr, true);
    VisualObject* current = m_cellChild;
    SelectCellChild(nullptr, false);
    m_cellChild = current;
}

void RepeatingRowField::RestoreCellState(bool free) {
    if (m_keptListLine != 0) {
        m_keptListLine = 0;
        if (FieldWindow* window = FindFieldWindow(*this))
            window->PutBackListLine();
    }
    if (!m_cellEntry || m_savedChild == nullptr || m_savedChild != m_cellChild) {
        m_savedChild = nullptr;
        return;
    }
    VisualObject* child = m_cellChild;
    if (m_savedKind == SavedCellNothingFocused) {
        // The cell shows its current line again (it reads the line, as
        // every row child does).
        if (!m_pane && InRows(child))
            LoadCellData(child, CurrentLine());
        m_savedChild = nullptr;
        return;
    }
    if (m_savedKind != SavedCellNotInRows) {
        m_cellChild = nullptr;
        SelectCellChild(child, true);
    }
    if (m_savedKind == SavedCellNothing) {
        LoadCellData(child, CurrentLine());
    } else if (m_savedKind >= 0) {
        auto* text = dynamic_cast<TextEditControl*>(child);
        if (text != nullptr && child->m_kindCode == ObjectKindTextEdit &&
            m_savedCell.size() >= SavedTextHeader) {
            int32_t anchor = 0, caret = 0;
            ColourValue colour = 0;
            std::memcpy(&anchor, m_savedCell.data(), 4);
            std::memcpy(&caret, m_savedCell.data() + 4, 4);
            std::memcpy(&colour, m_savedCell.data() + 8, 4);
            text->m_port.m_textColour = colour;
            text->SetTextBytes(m_savedCell.data() + SavedTextHeader,
                               static_cast<int32_t>(m_savedCell.size() - SavedTextHeader), false);
            text->SetSelection(anchor, caret);
        } else {
            child->SetTextBytes(m_savedCell.data(), static_cast<int32_t>(m_savedCell.size()), false);
        }
    }
    if (free) {
        m_savedCell.clear();
        m_savedChild = nullptr;
    }
    SyncCurrentChild(false);
    MoveFocusToChild(m_cellChild, true);
}

// --- Stored state and list changes ---

void RepeatingRowField::ChildStateChanged(VisualObject* child) {
    if (child != nullptr && child == m_cellChild) {
        const FieldWindow* window = FindFieldWindow(*this);
        const bool windowMode = window != nullptr && window->FieldWindowMode() != WindowModeNone;
        if (windowMode || m_cellEntry) {
            // A cell that can no longer take the focus on the current line
            // is current no more.
            if (!IsFocusableOnLine(child, CurrentLine(), false)) {
                MoveFocusToChild(nullptr, false);
                SelectCellChild(nullptr, true);
            }
        } else {
            SelectCellChild(nullptr, true);
        }
    }
    if (!m_pane && InRows(child) && child->m_kindCode == ObjectKindTextEdit)
        m_keyRebuild = 1;
}

void RepeatingRowField::ListLineChanged(VariableReference& reference, int32_t line) {
    if (m_pane)
        return;
    if (reference.IsHashVariable() && reference.m_field == HashListField) {
        OnDataChanged(true);
        if (FieldWindow* window = FindFieldWindow(*this))
            window->RefreshDependentFieldsAfter(*this);
        return;
    }
    // The line shows again; the list itself is not changed. The current
    // cell keeps what is being typed into it.
    if (line == CurrentLine() && m_cellChild != nullptr && m_cellChild->m_kindCode != ObjectKindTextEdit)
        LoadCellData(m_cellChild, line);
    InvalidateLine(line);
}

// --- Events ---

void RepeatingRowField::HandleEvent(PendingAction& action, ActionResult& result) {
    if (!m_fromClass) {
        ListFieldBase::HandleEvent(action, result);
        return;
    }
    auto* message = dynamic_cast<WindowMessageAction*>(&action);
    if (message != nullptr && message->Code() == WindowEventKey) {
        KeyCode key{message->KeyCodeValue()};
        if (key.IsSpecial() && key.KeyNumber() == KeyTab && (m_cellEntry || m_pane)) {
            // Tab goes on the main queue, so that it comes after what the
            // key set going; a current child hears of it first.
            const int32_t type = key.HasShift() ? EventPreviousCell : EventNextCell;
            std::unique_ptr<EventObject> tab;
            if (CellChild() == this) {
                tab = NewCellEvent(type, this, nullptr, 0);
            } else {
                tab = NewCellEvent(EventRelabelled72, CellChild(), nullptr, 0);
                tab->SetSubType(type);
            }
            tab->SetValue2(key.code);
            Post(QueueEntryMain, std::move(tab));
            result.SetHandled();
            return;
        }
        if (CellChild() != this) {
            PassToCell(m_cellChild, action, result);
            if (result.IsSet())
                return;
        }
        ListFieldBase::HandleEvent(action, result);
        return;
    }
    EventObject* event = AsEvent(action);
    if (event == nullptr) {
        ListFieldBase::HandleEvent(action, result);
        return;
    }
    const int32_t type = event->Type();
    VisualObject* target = event->TargetIsLive() ? event->Target() : nullptr;
    // A target given must be the field or one of its children.
    if (target != nullptr && target != this && target->m_parent != this)
        target = nullptr;
    switch (type) {
    case EventRowsInvalidated:
        if (m_rowsPending)
            FlushPendingRows();
        result.SetHandled();
        return;
    case EventClickOnRowCell: {
        MoveFocusToChild(nullptr, false);
        const int32_t line = event->Extra();
        if (!m_pane && line > 0 && line != CurrentLine())
            SetCurrentLine(line, true);
        VisualObject* to = target != nullptr ? target : this;
        result.Replace(
            NewCellEvent(to == this ? EventGoToRowField : EventGoToCell, to, event, CurrentLine()));
        return;
    }
    case EventGoToRowField:
    case EventRowFieldClick: {
        VisualObject* to = target != nullptr ? target : this;
        if (type == EventRowFieldClick) {
            to = m_targetChild != nullptr ? m_targetChild : this;
            result.Replace(
                NewCellEvent(to == this ? EventGoToRowField : EventGoToCell, to, event, CurrentLine()));
            return;
        }
        if (to == this) {
            MoveFocusToChild(nullptr, false);
            SelectCellChild(nullptr, true);
            MoveFocusToChild(this, false);
            result.SetHandled();
            return;
        }
        LoadCellData(to, CurrentLine());
        uint8_t visible = 0, disabled = 0;
        ApplyRowVisibility(CurrentLine(), to, visible, disabled);
        const bool takesFocus = to->FindFocusTarget(true, false) != nullptr && !to->m_noKeys;
        RestoreVisibility(visible, disabled, to);
        if (!takesFocus) {
            // A cell that takes no keys on this line hands on to the next
            // one on the line.
            VisualObject* next = to;
            int32_t line = CurrentLine();
            MoveFocusToChild(nullptr, false);
            if (m_cellEntry && InRows(to) && NextCell(next, line, false, true) && line == CurrentLine() &&
                next != to && next != this)
                Post(QueueEntryMethods, NewCellEvent(EventGoToCell, next, nullptr, line));
            result.SetHandled();
            return;
        }
        if (to == m_cellChild && !m_lineMoved && m_focusedChild == to) {
            result.SetHandled();
            return;
        }
        MoveFocusToChild(nullptr, false);
        SelectCellChild(to, true);
        MoveFocusToChild(to, false);
        m_lineMoved = 0;
        if (m_savedKind == SavedCellReload)
            m_savedKind = 0;
        result.SetHandled();
        return;
    }
    case EventRelabelled72: {
        const int32_t sub = event->SubType();
        if (sub == EventClickOnRowCell)
            m_lineMoved = !m_pane && event->Extra() != CurrentLine();
        else if (sub == EventNextCell || sub == EventPreviousCell) {
            VisualObject* child = CellChild();
            int32_t line = InRows(child) ? CurrentLine() : 0;
            m_lineMoved = !KeyCode{event->Value2()}.HasControl() &&
                          NextCell(child, line, sub == EventPreviousCell, true) && line != CurrentLine();
        } else
            m_lineMoved = 0;
        if (CellChild() != this) {
            // The current child hears of the move first (it may refuse to
            // be left); the event then goes on as it came.
            ScopedValue<int32_t> reload(m_savedKind, InRows(m_cellChild) ? SavedCellReload : m_savedKind);
            event->SetType(EventRelabelledMessage);
            PassToCell(m_cellChild, action, result);
            event->SetType(EventRelabelled72);
            event->SetSubType(sub);
        }
        return;
    }
    case EventGoToCell: {
        if (target == nullptr || target == this) {
            result.SetHandled();
            return;
        }
        {
            std::unique_ptr<EventObject> go = NewCellEvent(EventGoToRowField, target, event, event->Extra());
            go->SetDirect(true);
            ActionResult ignored;
            HandleEvent(*go, ignored);
        }
        if (m_savedKind == SavedCellReload)
            m_savedKind = 0;
        if (!target->m_noKeys) {
            uint8_t visible = 0, disabled = 0;
            ApplyRowVisibility(CurrentLine(), target, visible, disabled);
            PassToCell(target, action, result);
            RestoreVisibility(visible, disabled, target);
        }
        return;
    }
    case EventNextCell:
    case EventPreviousCell: {
        const bool backward = type == EventPreviousCell;
        MoveFocusToChild(nullptr, false);
        VisualObject* child = CellChild();
        int32_t line = InRows(child) ? CurrentLine() : 0;
        if (!KeyCode{event->Value2()}.HasControl() && NextCell(child, line, backward, false)) {
            if (InRows(child) && child != this && line != CurrentLine()) {
                SetCurrentLine(line, true);
                m_lineMoved = 1;
                SelectCellChild(m_cellChild, true);
            }
            // The move carries the last click point.
            std::unique_ptr<EventObject> go =
                NewCellEvent(child == this ? EventGoToRowField : EventGoToCell, child, event, child == this ? 0 : line);
            go->SetPoint(m_lastClickPoint);
            result.Replace(std::move(go));
            return;
        }
        // No stop left in the field: the window goes on to its next (or
        // previous) field.
        auto leave = NewCellEvent(EventOwnTranslation, this, event, 0);
        leave->SetSubType(backward ? EventPreviousField : EventNextField);
        result.Replace(std::move(leave));
        return;
    }
    case EventOwnTranslation:
        event->SetType(EventRelabelledMessage);
        ListFieldBase::HandleEvent(action, result);
        return;
    case EventRelabelledMessage: {
        // With a current child, the child hears of the event first (as 72,
        // which may refuse it); the field's own handling of it follows as
        // the wrapped event 76.
        int32_t kind = 0, code = 0, number = 0, value = 0;
        if (CellChild() == this || !event->GetEventInfo(nullptr, kind, code, number, value))
            break;
        std::unique_ptr<PendingAction> own = event->Clone();
        static_cast<EventObject*>(own.get())->SetType(EventOwnTranslation);
        std::unique_ptr<PendingAction> relabelled = event->Clone();
        auto* first = static_cast<EventObject*>(relabelled.get());
        first->SetType(EventRelabelled72);
        first->SetSubType(EventWrappedAction);
        first->SetWrapped(std::move(own));
        result.Replace(std::move(relabelled));
        return;
    }
    case EventEnterCellTarget: {
        VisualObject* to = m_targetChild;
        int32_t line = m_targetLine;
        if (to == nullptr) {
            line = 0;
            if (!NextCell(to, line, false, false))
                to = nullptr;
            m_targetLine = line;
        }
        if (to != nullptr) {
            if (m_cellEntry && !m_pane && InRows(to) && m_targetLine > 0 && m_targetLine != CurrentLine())
                SetCurrentLine(m_targetLine, true);
            Post(QueueEntryMethods,
                 NewCellEvent(to == this ? EventGoToRowField : EventGoToCell, to, event, CurrentLine()));
        }
        result.SetHandled();
        return;
    }
    case EventCellLineMoved:
        m_lineMoved = m_cellEntry && !m_pane;
        result.SetHandled();
        return;
    case EventNextField:
    case EventPreviousField:
        if (target != nullptr && target != this) {
            Post(QueueEntryMethods,
                 NewCellEvent(type == EventNextField ? EventNextCell : EventPreviousCell, this, event, 0));
            result.SetHandled();
            return;
        }
        break;
    case EventGiveCurrentField:
    case EventGoToField: {
        VisualObject* to = target == this && m_targetChild != nullptr ? m_targetChild : target;
        if (to == nullptr)
            to = this;
        Post(QueueEntryMain, NewCellEvent(EventFocusMoved, to, event, 0));
        result.SetHandled();
        return;
    }
    case EventFocusMoved: {
        // The focus comes to the field or one of its cells: the field
        // looks for the stop to enter when its turn comes.
        if (event->SubType() == EventClickOnObject)
            break;
        if (target != nullptr && target != this) {
            m_targetChild = target;
            m_targetLine = InRows(target) ? std::max(1, CurrentLine()) : 0;
            Post(QueueEntryMethods, NewCellEvent(EventEnterCellTarget, this, event, 0));
        } else {
            if (m_lineMoved)
                Post(QueueEntryMethods, NewCellEvent(EventCellLineMoved, this, event, 0));
            m_targetChild = m_cellChild;
            m_targetLine = CurrentLine();
            m_lineMoved = 0;
            Post(QueueEntryMethods, NewCellEvent(EventEnterCellTarget, this, event, 0));
        }
        if (m_focused)
            result.SetHandled();
        return;
    }
    case EventField:
        if (target != nullptr && target != this) {
            PassToCell(target, action, result);
            return;
        }
        if (event->SubType() == EventFieldValueSubType)
            event->SetSubType(FieldEventClick);
        break;
    default:
        if (IsPressOrActivation(type)) {
            // A click elsewhere: a dropped combo cell the click left closes.
            if (type != EventMnemonic && type != EventActivateWindow)
                m_lastClickPoint = event->GetPoint();
            PopupChildAtPoint(m_lastClickPoint);
            break;
        }
        if (IsChildKeyEvent(type) && CellChild() != this) {
            PassToCell(m_cellChild, action, result);
            return;
        }
        break;
    }
    ListFieldBase::HandleEvent(action, result);
}
