/*
 * Shows variables, watches and trace lines of the debugger in dialogs and stores what the user
 * edits in them. OpenDebuggerWindow finds or creates the window for a kind, and Refresh then reads
 * the data anew. A value window picks one of three controls by the value's type, and its store
 * methods write the variable and notify the windows, which brings them back to Refresh. The
 * windows hold their own copies of the variable references, and an edited list is likewise a copy
 * until it is stored.
 */
#include "design/debugger_windows.h"

#include <cstring>

#include "core/host/action_result.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "fields/list_box_controls.h"
#include "fields/list_field_base.h"
#include "fields/picture_control.h"
#include "method/debug/method_debugger.h"
#include "method/debug/value_popup.h"
#include "method/debug/watch_table.h"
#include "platform/gui/message_beep.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"

namespace {

// The widest value a line of a list shows.
constexpr int32_t ListValueWidth = 200;

std::string Str(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// Bytes past the 255th are dropped, as the counted string holds no more.
String255 Counted(const std::string& text) {
    String255 out;
    out.SetBytes(text.data(), static_cast<int32_t>(std::min<size_t>(text.size(), 255)));
    return out;
}

std::string NameOf(const VariableReference& reference) {
    String255 name;
    GetVariableBareName(reference, name);
    return Str(name);
}

// A value as a value window shows it: the null text for a null value.
std::string ShownText(ValueCell& value, int32_t width) {
    String255 text;
    if (value.IsNull())
        LoadResourceText(TextNullValue, text);
    else
        StoredValueText(value, width, text);
    return Str(text);
}

std::string ValueTextOf(VariableReference& reference, int32_t width) {
    FullValueCell value;
    GetVariableValue(reference, TypeAsStored, SubtypeNotGiven, value, false);
    return ShownText(value, width);
}

// The list a list value holds, or null.
ListObject* ListOf(FullValueCell& value) {
    // The pointer is for use while the value cell lives. Callers that keep a list longer, as
    // Refresh and StoreEntry do, ask for GetList(true) instead.
    return value.Type() == TypeList ? static_cast<ListObject*>(value.GetList(false)) : nullptr;
}

// Lines and columns count from 1. A null list has no cells, so the result of ListOf can be passed
// unchecked.
bool HasCell(ListObject* list, int32_t line, int16_t column) {
    return list != nullptr && line >= 1 && line <= list->LineCount() && column >= 1 &&
           column <= list->ColumnCount();
}

// The title of a list cell's window: the list's name, the line and the
// column's name (its number when no variable stands behind it).
std::string CellTitle(const std::string& listName, ListObject* list, int32_t line, int16_t column) {
    // The number also stays when the column has a source whose name is empty.
    std::string columnName = std::to_string(column);
    if (list != nullptr && column >= 1 && column <= list->ColumnCount()) {
        VariableReference source;
        source.Init();
        list->GetColumnSource(column, source);
        if (!source.IsUnset()) {
            String255 name;
            GetVariableBareName(source, name);
            if (name.Length() > 0)
                columnName = Str(name);
        }
        source.Clear();
    }
    String255 title;
    LoadResourceText(TextListCellTitle, title);
    title.SubstituteDollar(Counted(listName));
    title.SubstituteDollar(Counted(std::to_string(line)));
    title.SubstituteDollar(Counted(columnName));
    return Str(title);
}

// The list editor of a value window: a double click on a cell opens the
// value window of that cell.
class ValueListEditor : public ListEditorControl {
public:
    ValueListEditor(ValueWindow& window, Rect rect)
        : ListEditorControl(FieldWindowListEditor, &window, rect), m_window(window) {}
    bool OpenCell(int32_t line, int16_t column) override {
        // A column past the last one is let through here. HasCell catches it when the new window
        // reads the cell.
        if (line < 1 || line > LineCount() || column < 1)
            return false;
        ReopenFieldValueWindow(m_window.Reference(), column, line);
        return true;
    }

private:
    ValueWindow& m_window;
};

// Without a data context there is nothing to ask, and a set reference counts as still there.
bool StillThere(VariableReference& reference) {
    if (reference.IsUnset())
        return false;
    DataContext* context = CurrentDataContext();
    return context == nullptr || context->IsReferenceValid(reference);
}

// The title belongs to the native window, so a call before the dialog is open does nothing.
void SetTitle(BuiltInDialog& window, const std::string& title) {
    if (window.m_nativeWindow != nullptr)
        window.m_nativeWindow->SetTitle(Counted(title));
}

void FillList(ListFieldBase& list, const std::vector<std::string>& lines) {
    // No line is current while the lines are replaced, so a caller that wants to keep the current
    // line has to save it first, as DebuggerListWindow::Refresh does.
    list.SetCurrentLine(0, false);
    for (int32_t line = list.LineCount(); line >= 1; --line)
        list.DeleteLine(line);
    for (size_t n = 0; n < lines.size(); ++n)
        list.InsertLine(0, Counted(lines[n]), static_cast<uint32_t>(n + 1));
    list.RefreshAll(false);
}

// A line of a value list: the name, the watch marks while the debugger is
// on and the variable is watched, and the value.
std::string VariableLine(const std::string& name, VariableReference& reference) {
    // Each column after the name starts with a tab and a byte holding the column's number. A line
    // without marks therefore still has its value in the value column: name, tab, ListValueColumn,
    // value.
    std::string line = name;
    MethodDebugger& debugger = TheMethodDebugger();
    if (debugger.Active()) {
        std::string marks = debugger.Watches().Marks(reference);
        if (!marks.empty())
            line += std::string{'\t', static_cast<char>(ListMarksColumn)} + marks;
    }
    return line + std::string{'\t', static_cast<char>(ListValueColumn)} +
           ValueTextOf(reference, ListValueWidth);
}

// The title of a scope's value list: the scope's text as the value popup
// names it.
int32_t ScopeTitleText(int32_t group) {
    // The named groups are tested before the ranges, so they win wherever their numbers lie. Of
    // the rest, group 50 or 120 is global unless it is GroupHashScope, and 105 falls through to
    // the other scopes.
    if (group == GroupMethodLocals)
        return TextScopeLocals;
    if (group == GroupClassVariables)
        return TextScopeClass;
    if (group == GroupTaskVariables)
        return TextScopeTask;
    if (group < 100 || (group >= 118 && group != GroupHashScope))
        return TextScopeGlobal;
    return TextScopeOther;
}

} // namespace

// ---- Windows of one variable ----

VariableWindow::VariableWindow(int32_t kind, const VariableReference& reference)
    : BuiltInDialog(kind, nullptr) {
    // The window takes its own copy, which the destructor clears. A caller may clear its reference
    // as soon as the window is open, as OpenFileClassValueList does.
    m_reference.Reset();
    m_reference.CopyFrom(reference);
}

VariableWindow::~VariableWindow() {
    m_reference.Clear();
}

// Walks the native windows and passes over those already marked closed, so a window on its way out
// is not handed back for reuse.
VariableWindow* VariableWindow::Find(int32_t kind, const VariableReference& reference) {
    NativeWindow* window = nullptr;
    while (NativeWindow::NextWindow(window))
        if (window->m_windowKind == kind && !window->m_closed)
            if (auto* open = dynamic_cast<VariableWindow*>(window->m_content))
                if (open->m_reference.Equals(reference, true)) {
                    // A list cell's window is not the window of the list.
                    auto* value = dynamic_cast<ValueWindow*>(open);
                    if (value == nullptr || value->CellLine() == 0)
                        return open;
                }
    return nullptr;
}

ValueWindow::~ValueWindow() {
    // This is the copy of the list that Refresh took for the editor, so it goes with the window.
    m_list.DestroyList();
}

void ValueWindow::Realise() {
    // The two controls are made once, however often the window is realised, and before the base
    // class realises the contents. Both take the place of the plain list field, which a value
    // window uses only for its rectangle.
    if (m_listEditor == nullptr) {
        m_listEditor = new ValueListEditor(*this, List(FieldWindowList)->m_rect);
        m_listEditor->m_verticalScrollBar = 1;
        m_listEditor->m_horizontalScrollBar = 1;
        m_picture = new PictureControl(FieldWindowPicture, this, List(FieldWindowList)->m_rect);
    }
    VariableWindow::Realise();
}

void ValueWindow::Refresh() {
    std::string name = NameOf(m_reference);
    FullValueCell value;
    GetVariableValue(m_reference, TypeAsStored, SubtypeNotGiven, value, false);
    String255 title;
    if (m_cellLine > 0) {
        title = Counted(CellTitle(name, ListOf(value), m_cellLine, m_cellColumn));
    } else {
        // A reference that yields no name gets the text for a missing variable as its title.
        LoadResourceText(name.empty() ? TextNoVariable : TextValueWindowTitle, title);
        title.SubstituteDollar(Counted(name));
    }
    SetTitle(*this, Str(title));
    SetFieldText(FieldWindowName, Counted(name));
    // A cell's value is entered as text, whatever it holds.
    int16_t kind = m_cellLine == 0 ? ValueFieldKindOf(value.Type()) : ValueFieldEdit;
    // Everything but a list and a picture is edited as text, so from here on the kind is one of
    // three. The store methods test m_fieldKind to know which control holds the value.
    if (kind != ValueFieldListGrid && kind != ValueFieldPicture)
        kind = ValueFieldEdit;
    // Fields are shown and hidden only when the kind changes, for instance when a variable that
    // held text now holds a list.
    if (kind != m_fieldKind) {
        m_fieldKind = kind;
        ShowField(FieldWindowEntry, kind == ValueFieldEdit);
        ShowField(FieldWindowList, false);
        ShowField(FieldWindowListEditor, kind == ValueFieldListGrid);
        ShowField(FieldWindowPicture, kind == ValueFieldPicture);
    }
    if (kind == ValueFieldPicture) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetBytes(bytes, length);
        // An empty value removes the control's text block. StorePicture reads a missing block as
        // length 0, so an empty picture that was not touched is not stored.
        if (length > 0)
            m_picture->SetTextBytes(bytes, length, true);
        else
            m_picture->SetTextBlock(nullptr, true);
        return;
    }
    if (kind == ValueFieldListGrid) {
        // The editor edits a copy, stored back when it changed.
        ListHandle fresh;
        fresh.Set(static_cast<ListObject*>(value.GetList(true)));
        // The editor is given the new list before the old one is destroyed, so it is not left
        // pointing at a freed list.
        m_listEditor->SetLineList(&fresh, false);
        m_list.DestroyList();
        m_list.Set(fresh.List());
        // The changed flag starts clear, so that StoreList writes the variable only after an edit
        // made in this window.
        if (ListObject* list = m_list.List())
            list->SetListChanged(false);
        return;
    }
    if (m_cellLine > 0) {
        FullValueCell cell;
        ListObject* list = ListOf(value);
        // The list may have shrunk since the window was opened. The cell then keeps its initial
        // state and no line outside the list is read.
        if (HasCell(list, m_cellLine, m_cellColumn))
            list->GetCellValue(m_cellLine, m_cellColumn, TypeAsStored, SubtypeNotGiven, cell, false);
        SetFieldText(FieldWindowEntry, Counted(ShownText(cell, 255)));
        return;
    }
    SetFieldText(FieldWindowEntry, Counted(ShownText(value, 255)));
}

// Takes the text of the entry field into the variable or the list cell. A refused text beeps,
// leaves the variable alone and returns false; a stored one is announced to the windows, this one
// included, which then show the value as it was really stored.
bool ValueWindow::StoreEntry(const std::string& entry) {
    bool stored = false;
    if (m_cellLine > 0) {
        // The cell is stored into a copy of the list, which replaces the
        // variable's list.
        FullValueCell value;
        GetVariableValue(m_reference, TypeAsStored, SubtypeNotGiven, value, false);
        ListHandle list;
        // When the variable no longer holds a list, the handle stays empty, HasCell answers false
        // and the entry is refused.
        if (ListOf(value) != nullptr)
            list.Set(static_cast<ListObject*>(value.GetList(true)));
        if (HasCell(list.List(), m_cellLine, m_cellColumn)) {
            FieldType type;
            list.ColumnType(m_cellColumn, type);
            FullValueCell cell;
            // The text is converted to the type of the column, not to the type of the value now in
            // the cell.
            if (ValueFromEntryText(entry, type.valueType, type.subtype, cell)) {
                list.List()->SetCellValue(m_cellLine, m_cellColumn, cell, true);
                FullValueCell changed;
                changed.SetList(list.List(), false);
                SetVariableValue(m_reference, changed, false);
                stored = true;
            }
        }
        // The cell that referred to the list went out of scope with the block above, so the copy
        // can be destroyed whether or not it was stored.
        list.DestroyList();
    } else {
        stored = StoreEntryText(m_reference, entry);
    }
    if (!stored) {
        platform::MessageBeep(0xFFFFFFFF);
        return false;
    }
    DebuggerDisplay().notifyWindows(NotifyValuesChanged);
    return true;
}

bool ValueWindow::StoreList() {
    // False means that nothing was written: another control is in use, the list is unchanged, or a
    // cell still being edited was refused. There is no beep here.
    ListObject* list = m_list.List();
    if (m_fieldKind != ValueFieldListGrid || list == nullptr)
        return false;
    // A cell being edited is taken first; a text its column refuses keeps
    // the editing and stores nothing.
    if (!m_listEditor->BeginCellEdit(0, 0, true) || !list->IsListChanged())
        return false;
    // With the flag cleared, a later call, such as the one from Closing, does not store the same
    // edits again.
    list->SetListChanged(false);
    FullValueCell value;
    value.SetList(list, false);
    SetVariableValue(m_reference, value, false);
    // The notification can come back to Refresh, which destroys this list and takes a new one, so
    // the list pointer must not be used after it.
    DebuggerDisplay().notifyWindows(NotifyValuesChanged);
    return true;
}

bool ValueWindow::StorePicture() {
    if (m_fieldKind != ValueFieldPicture)
        return false;
    // A change is found by comparing the bytes shown with those stored, so leaving an untouched
    // picture writes nothing and notifies nobody.
    const uint8_t* shown = m_picture->m_text != nullptr ? m_picture->m_text->Data() : nullptr;
    int32_t shownLength = m_picture->m_text != nullptr ? m_picture->m_text->Length() : 0;
    FullValueCell current;
    GetVariableValue(m_reference, TypeAsStored, SubtypeNotGiven, current, false);
    const uint8_t* stored = nullptr;
    int32_t storedLength = 0;
    current.GetBytes(stored, storedLength);
    // The test for length 0 comes before memcmp, because both pointers can be null when there are
    // no bytes.
    if (shownLength == storedLength &&
        (shownLength == 0 || std::memcmp(shown, stored, static_cast<size_t>(shownLength)) == 0))
        return false;
    FullValueCell value;
    // The picture is written as binary data whatever type the variable held before. A picture that
    // was emptied is stored with length 0.
    value.SetData(TypeBinary27, shown, shownLength, 0);
    SetVariableValue(m_reference, value, false);
    DebuggerDisplay().notifyWindows(NotifyValuesChanged);
    return true;
}

void ValueWindow::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    // The control in use decides which field's leaving stores the value; Ok stores in all three
    // cases. These events end here, so the base class does not act on them, while leaving some
    // other field goes on to it.
    if (m_fieldKind == ValueFieldPicture) {
        if ((event == DialogEvent::LeaveField && identifier == FieldWindowPicture) || event == DialogEvent::Ok) {
            StorePicture();
            return;
        }
    } else if (m_fieldKind == ValueFieldListGrid) {
        if ((event == DialogEvent::LeaveField && identifier == FieldWindowListEditor) || event == DialogEvent::Ok) {
            StoreList();
            return;
        }
    } else if ((event == DialogEvent::LeaveField && identifier == FieldWindowEntry) || event == DialogEvent::Ok) {
        String255 text;
        GetFieldText(FieldWindowEntry, text);
        StoreEntry(Str(text));
        return;
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

void ValueWindow::Closing(bool store) {
    // What the list editor or the picture control changed is not lost
    // with the window, unless its variable went with it.
    if (StillThere(m_reference)) {
        // Both can be called without a test, since each returns at once unless its own control is
        // in use; at most one of them stores.
        StoreList();
        StorePicture();
    }
    VariableWindow::Closing(store);
}

void ValueWindow::Notify(int16_t code, intptr_t value, int32_t value2) {
    // A change made in any window arrives here, including this window's own. A pause or vanished
    // variables only close the window when its variable is gone.
    if (code == NotifyValuesChanged || code == NotifyWatchChanged)
        Refresh();
    else if ((code == NotifyDebuggerPause || code == NotifyVariablesGone) && !StillThere(m_reference))
        CloseDialog(false);
    BuiltInDialog::Notify(code, value, value2);
}

VisualObject* ValueWindow::FindTargetByUse(Point point, int16_t use) {
    // While the debugger is on, the window itself takes a context press over its other fields. The
    // list editor keeps its own, for the popup with the refresh item. The kind is tested first
    // because the editor exists only once the window is realised.
    bool onEditor = m_fieldKind == ValueFieldListGrid && m_listEditor->m_rect.ContainsPoint(point);
    if (use == HitUse::ContextPress && TheMethodDebugger().Active() && IsVisible() && !onEditor)
        return this;
    return VariableWindow::FindTargetByUse(point, use);
}

void ValueWindow::ContextPressOnContents(VisualObject* source, const ViewCursor& cursor, Point point,
                                         int32_t column, int32_t row, uint32_t keys, ActionResult& result) {
    // A null source stands for the window itself, and the list editor is the only field handled
    // here. Other sources go to the base class.
    if (!TheMethodDebugger().Active() || (source != nullptr && source != m_listEditor)) {
        VariableWindow::ContextPressOnContents(source, cursor, point, column, row, keys, result);
        return;
    }
    result.SetHandled();
    if (source == nullptr) {
        ShowValuePopup(m_reference, 0, true);
        return;
    }
    String255 refresh;
    LoadResourceText(TextValueRefresh, refresh);
    std::string text = Str(refresh);
    // The item only points at the characters of text, so that string has to live until the popup
    // has returned.
    const DebuggerPopupItem item{ValueItemRefresh, text.c_str(), true, false};
    if (DebuggerDisplay().trackPopup(&item, 1) == ValueItemRefresh)
        Refresh();
}

void ValueWindow::ContextPressOnFrame(const ViewCursor& cursor, Point point, uint32_t keys,
                                      ActionResult& result) {
    if (!TheMethodDebugger().Active()) {
        VariableWindow::ContextPressOnFrame(cursor, point, keys, result);
        return;
    }
    // A press on the frame acts like one on the window's own area and opens the value popup.
    ContextPressOnContents(nullptr, cursor, point, 0, 0, keys, result);
}

void ReopenFieldValueWindow(const VariableReference& list, int16_t column, int32_t line) {
    NativeWindow* window = nullptr;
    while (NativeWindow::NextWindow(window))
        if (window->m_windowKind == ValueWindowKind && !window->m_closed)
            if (auto* open = dynamic_cast<ValueWindow*>(window->m_content))
                if (open->CellLine() == line && open->CellColumn() == column &&
                    open->Reference().Equals(list, true))
                    open->CloseDialog(false);
    auto* opened = new ValueWindow(list, line, column);
    // When opening fails the result is null and the new object is not touched again.
    if (BuiltInDialog::OpenWindow(opened) != nullptr)
        opened->Refresh();
}

bool ConditionWindow::Ok() {
    String255 text;
    GetFieldText(FieldConditionEntry, text);
    // The watch keeps the condition as the evaluator takes it: the text
    // compiled in the scope of the variable's owner. A text that does not
    // compile beeps and stays to be mended.
    ItemAddress scope;
    scope.Copy(m_reference);
    MemoryBlock tokens;
    int32_t start = 0, end = 0;
    // An empty text is not compiled, so the watch is given an empty condition.
    if (text.Length() > 0 &&
        TokeniseMethodText(scope, 1, text.Text(), text.Length(), tokens, start, end, false) != 0) {
        platform::MessageBeep(0xFFFFFFFF);
        return false;
    }
    // The tokens are copied into a vector, since the memory block ends with this method.
    TheMethodDebugger().WatchOperation(WatchSetCondition, m_reference,
                                       std::vector<uint8_t>(tokens.Data(), tokens.Data() + tokens.Length()));
    return true;
}

// ---- Windows of the debugger's lines ----

DebuggerListWindow::DebuggerListWindow(int32_t kind, const VariableReference* scope)
    : BuiltInDialog(kind, nullptr) {
    // The scope is kept without a field number, as it stands for all variables of a group. The
    // trace and the watch list pass no scope and leave it reset.
    m_scope.Reset();
    if (scope != nullptr) {
        m_scope.CopyFrom(*scope);
        m_scope.m_field = 0;
    }
}

DebuggerListWindow::~DebuggerListWindow() {
    m_scope.Clear();
}

// The field number is not compared, so all variables of one scope share a window and the caller
// selects the line it wants.
DebuggerListWindow* DebuggerListWindow::FindValueList(const VariableReference& variable) {
    NativeWindow* window = nullptr;
    while (NativeWindow::NextWindow(window))
        if (window->m_windowKind == ValueListWindowKind && !window->m_closed)
            if (auto* open = dynamic_cast<DebuggerListWindow*>(window->m_content))
                if (open->m_scope.m_group == variable.m_group &&
                    open->m_scope.m_library == variable.m_library &&
                    open->m_scope.m_word1 == variable.m_word1 && open->m_scope.m_word2 == variable.m_word2)
                    return open;
    return nullptr;
}

void DebuggerListWindow::Refresh() {
    m_lines.clear();
    // A variable's name, its watch marks and its value stand in columns.
    List(FieldWindowList)->SetTabColumns(DialogKind() != TraceWindowKind);
    MethodDebugger& debugger = TheMethodDebugger();
    if (DialogKind() == TraceWindowKind) {
        m_lines = debugger.TraceLines();
    } else if (DialogKind() == ValueListWindowKind) {
        RecordDefinition* fields = nullptr;
        DataContext* context = CurrentDataContext();
        // If the scope's definitions cannot be had, the list is simply empty.
        if (context != nullptr && context->GetFieldDefinitions(m_scope, m_scope.m_group, fields) &&
            fields != nullptr)
            for (int16_t n = 1; n <= fields->FieldCount(); ++n) {
                // Each field gets a reference of its own, the scope plus its number, which is
                // cleared once the line is made. Fields are added without gaps, so line n shows
                // field n, and OpenDebuggerWindow relies on this when it passes a field number to
                // SelectLine.
                VariableReference variable;
                variable.Reset();
                variable.CopyFrom(m_scope);
                variable.m_field = n;
                String255 name;
                fields->FieldName(n, name);
                m_lines.push_back(VariableLine(Str(name), variable));
                variable.Clear();
            }
    } else {
        WatchTable& watches = debugger.Watches();
        for (int32_t n = 1; n <= watches.Count(); ++n) {
            // This refers to the entry in the watch table itself, so it is not cleared here as the
            // field references above are.
            VariableReference& reference = watches.Entry(n).reference;
            m_lines.push_back(VariableLine(NameOf(reference), reference));
        }
    }
    ListFieldBase* list = List(FieldWindowList);
    int32_t current = list->CurrentLine();
    FillList(*list, m_lines);
    if (current >= 1 && current <= list->LineCount())
        list->SetCurrentLine(current, true);
}

void DebuggerListWindow::SelectLine(int32_t line) {
    ListFieldBase* list = List(FieldWindowList);
    // Field number 0, meaning no particular variable, leaves the list as it is.
    if (line < 1 || line > list->LineCount())
        return;
    list->SetCurrentLine(line, true);
    list->ScrollToLine(line, false, true);
}

void DebuggerListWindow::Notify(int16_t code, intptr_t value, int32_t value2) {
    // The trace follows only the debugger's redisplay; the value and watch lists follow changes of
    // values and watches.
    if (DialogKind() == TraceWindowKind ? code == NotifyDebuggerRedisplay
                                        : (code == NotifyValuesChanged || code == NotifyWatchChanged))
        Refresh();
    BuiltInDialog::Notify(code, value, value2);
}

// ---- Opening ----

void OpenDebuggerWindow(int32_t kind, const VariableReference* reference) {
    if (kind == ValueWindowKind || kind == ConditionWindowKind) {
        if (reference == nullptr)
            return;
        // There is one condition window at a time. An open one is closed whatever variable it is
        // for, and a new one is made.
        if (kind == ConditionWindowKind) {
            if (BuiltInDialog* open = BuiltInDialog::Find(kind))
                open->CloseDialog(false);
        } else if (VariableWindow* open = VariableWindow::Find(kind, *reference)) {
            // The window found needs no refresh here, as its Notify rereads the value after
            // changes.
            open->m_nativeWindow->BringToFront(true);
            return;
        }
        if (kind == ValueWindowKind) {
            auto* window = new ValueWindow(*reference);
            if (BuiltInDialog::OpenWindow(window) != nullptr)
                window->Refresh();
            return;
        }
        auto* window = new ConditionWindow(*reference);
        if (BuiltInDialog::OpenWindow(window) != nullptr) {
            // The title is set after opening, because SetTitle needs the native window.
            String255 title;
            LoadResourceText(TextWatchConditionTitle, title);
            title.SubstituteDollar(Counted(NameOf(*reference)));
            SetTitle(*window, Str(title));
        }
        return;
    }
    if (kind == ValueListWindowKind) {
        if (reference == nullptr)
            return;
        if (DebuggerListWindow* open = DebuggerListWindow::FindValueList(*reference)) {
            // An open list is read again before the line is chosen, so that the selection is
            // checked against the present number of lines.
            open->Refresh();
            open->SelectLine(reference->m_field);
            open->m_nativeWindow->BringToFront(true);
            return;
        }
        auto* window = new DebuggerListWindow(kind, reference);
        if (BuiltInDialog::OpenWindow(window) != nullptr) {
            String255 title;
            LoadResourceText(ScopeTitleText(reference->m_group), title);
            SetTitle(*window, Str(title));
            // The lines must be there before SelectLine, which ignores a line beyond the end of
            // the list.
            window->Refresh();
            window->SelectLine(reference->m_field);
        }
        return;
    }
    if (kind != TraceWindowKind && kind != WatchListWindowKind)
        return;
    // The trace and the watch list exist once each, and an open one only comes to the front.
    if (BuiltInDialog* open = BuiltInDialog::Find(kind)) {
        open->m_nativeWindow->BringToFront(true);
        return;
    }
    auto* window = new DebuggerListWindow(kind);
    if (BuiltInDialog::OpenWindow(window) != nullptr) {
        // The trace window is given no title here and keeps the one it was opened with.
        if (kind == WatchListWindowKind) {
            String255 title;
            LoadResourceText(TextWatchListTitle, title);
            SetTitle(*window, Str(title));
        }
        window->Refresh();
    }
}

int16_t OpenFileClassValueList(Library* library, int32_t group, int16_t field) {
    // A temporary reference carries the scope and the field whose line is to be selected. The
    // window copies what it needs, so the reference is cleared right after the call. The result is
    // 0 even if no window could be opened.
    VariableReference reference;
    reference.Reset();
    reference.m_library = library;
    reference.m_group = group;
    reference.m_field = field;
    OpenDebuggerWindow(ValueListWindowKind, &reference);
    reference.Clear();
    return 0;
}
