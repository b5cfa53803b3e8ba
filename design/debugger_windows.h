// The debugger's own windows in their least form, each a dialog window of
// the resource library:
//
//   1940  the value window of one variable: its name and its value in an
//         entry field; what the user types replaces the value when the field
//         is left (the null text stores a null value; a text that makes no
//         value of the variable's type beeps and the field stays as typed).
//         A list shows its lines in a list editor in the entry's place, one
//         column a list column, whose cells are edited in place; the list is
//         stored back when the editor is left after a change. A double click
//         on a cell opens the value window of that cell, which stores into
//         the list's line and column. A picture shows in a picture control
//         (its Edit menu pastes, cuts and clears), stored back when the
//         control is left after a change.
//   1930  the variables of one scope (the group of a variable): one line
//         each, its name and its value.
//   1931  the watched variables: one line a watch, its name and its value.
//   1950  the condition of a watch: one entry field; OK sets the condition.
//         Only one is open: opening another closes it first.
//   1920  the trace window: the debugger's trace lines, newest first.
//
// They follow the debugger's notifications: 13 the trace, 16 and 17 the
// values and the watches; 18 and 28 close a value window whose variable is
// no longer there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/host/debugger_services.h"
#include "core/lists/list_handle.h"
#include "data/context/variable_reference.h"
#include "fields/builtin_dialog.h"

class Library;

// The kinds of the windows, which are also their dialog templates.
constexpr int32_t TraceWindowKind = DebuggerTraceWindow;
constexpr int32_t ValueListWindowKind = DebuggerValueListWindow;
constexpr int32_t WatchListWindowKind = DebuggerWatchListWindow;
constexpr int32_t ValueWindowKind = DebuggerValueWindow;
constexpr int32_t ConditionWindowKind = DebuggerConditionWindow;
// Their fields.
constexpr int32_t FieldWindowName = 1;
constexpr int32_t FieldWindowEntry = 2;
constexpr int32_t FieldWindowList = 3;
// The list editor that takes the list field's place in the value window,
// and the picture control that takes it for a picture.
constexpr int32_t FieldWindowListEditor = 4;
constexpr int32_t FieldWindowPicture = 5;
// The title of a list cell's value window: the list's name, the line
// number and the column's name in place of its three "$".
constexpr int32_t TextListCellTitle = 20080;
// The condition window's entry field.
constexpr int32_t FieldConditionEntry = 1;
// The titles of the watch list and the condition window.
constexpr int32_t TextWatchListTitle = 20055;
constexpr int32_t TextWatchConditionTitle = 20056;
// Where a value list's line shows a variable's watch marks and its value:
// the tab positions of the list's cells, in units of 2 pixels.
constexpr uint8_t ListMarksColumn = 60;
constexpr uint8_t ListValueColumn = 75;
// The width of each cell's column of a list the value window shows, in the
// same units.
constexpr uint8_t ListCellColumnWidth = 40;
// Notifications the windows follow besides the debugger's.
constexpr int16_t NotifyVariablesGone = 28;

// A window of one variable.
class VariableWindow : public BuiltInDialog {
public:
    const VariableReference& Reference() const { return m_reference; }
    // The open window of the kind for the variable, or null.
    static VariableWindow* Find(int32_t kind, const VariableReference& reference);

protected:
    VariableWindow(int32_t kind, const VariableReference& reference);
    ~VariableWindow() override;
    VariableReference m_reference;
};

class ListEditorControl;
class PictureControl;

class ValueWindow : public VariableWindow {
public:
    // The window of the variable, or of the cell at the line and column of
    // the list the variable holds.
    explicit ValueWindow(const VariableReference& reference, int32_t line = 0, int16_t column = 0)
        : VariableWindow(ValueWindowKind, reference), m_cellLine(line), m_cellColumn(column) {}
    ~ValueWindow() override;
    // The list editor is made in the list field's place.
    void Realise() override;
    // The value read again into its field (the entry field, or the list
    // editor for a list), and the title.
    void Refresh();
    // The kind of field that shows the value: 1025 the entry field, 1027
    // the list editor, 1029 the picture control.
    int16_t FieldKind() const { return m_fieldKind; }
    // The list cell the window shows (line 0 for a whole variable).
    int32_t CellLine() const { return m_cellLine; }
    int16_t CellColumn() const { return m_cellColumn; }
    ListEditorControl* ListEditor() const { return m_listEditor; }
    PictureControl* Picture() const { return m_picture; }
    // Stores an entry as the user leaves the field: false (with a beep)
    // when it makes no value of the variable's type (of the cell's column
    // for a list cell).
    bool StoreEntry(const std::string& entry);
    // Stores the list the editor changed back into the variable; false
    // when nothing changed.
    bool StoreList();
    // Stores the picture the control shows when it differs from the
    // variable's; false when it does not.
    bool StorePicture();
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    void Notify(int16_t code, intptr_t value, int32_t value2) override;
    // While the debugger is on a right press anywhere in the window but
    // on the list editor is the window's own: the value popup of its
    // variable, refreshing in place of opening a value window. On the list
    // editor (outside its line numbers, which have their line menu) the
    // popup only refreshes.
    VisualObject* FindTargetByUse(Point point, int16_t use) override;
    void ContextPressOnContents(VisualObject* source, const ViewCursor& cursor, Point point, int32_t column,
                                int32_t row, uint32_t keys, ActionResult& result) override;
    void ContextPressOnFrame(const ViewCursor& cursor, Point point, uint32_t keys, ActionResult& result) override;

protected:
    void Closing(bool store) override;

private:
    int16_t m_fieldKind = 0;
    int32_t m_cellLine;
    int16_t m_cellColumn;
    ListEditorControl* m_listEditor = nullptr;
    PictureControl* m_picture = nullptr;
    // The list the editor edits: a copy of the variable's.
    ListHandle m_list;
};

// Closes the value windows of the cell at the line and column of the list
// the reference holds, and opens a new one for it.
void ReopenFieldValueWindow(const VariableReference& list, int16_t column, int32_t line);

class ConditionWindow : public VariableWindow {
public:
    explicit ConditionWindow(const VariableReference& reference)
        : VariableWindow(ConditionWindowKind, reference) {}

protected:
    bool Ok() override;
};

// A window of lines the debugger keeps.
class DebuggerListWindow : public BuiltInDialog {
public:
    // The scope names the group of a value list (1930).
    explicit DebuggerListWindow(int32_t kind, const VariableReference* scope = nullptr);
    ~DebuggerListWindow() override;
    // The open value list of the variable's group, or null.
    static DebuggerListWindow* FindValueList(const VariableReference& variable);
    // The lines again: the trace lines, the variables of the scope or the
    // watched variables; the current line stays current.
    void Refresh();
    // Makes the line (from 1: a value list's field, a watch's number)
    // current and scrolls it into view.
    void SelectLine(int32_t line);
    const std::vector<std::string>& Lines() const { return m_lines; }
    void Notify(int16_t code, intptr_t value, int32_t value2) override;

private:
    std::vector<std::string> m_lines;
    VariableReference m_scope;
};

// Opens (or brings forward) the window of the kind; the reference names the
// variable of a value or condition window, and the scope of a value list
// (whose line of the reference's field becomes current).
void OpenDebuggerWindow(int32_t kind, const VariableReference* reference);
// The value list of a file class's fields (the class by its registry
// number as the group) with the field's line current; 0.
int16_t OpenFileClassValueList(Library* library, int32_t group, int16_t field);
