// The method editor window (kind 200) in its least form: the window in which
// the debugger shows where it stands.
//
// It shows the methods of one class: the list of the class's methods (each
// by its number and name), the number and name of the current method, and
// the lines of the current method as the formatter writes them, indented by
// their block depth, behind a marker column. The marker column is drawn from
// the debugger's marks of the class: ">" the line the debugger stopped at,
// "*" a permanent breakpoint, "+" a one-shot breakpoint, and, while the
// debugger holds a stop, "|" a line at which another context of the class
// stands. The lists are read-only; a
// right press on the name of a variable in a line shows the variable's
// value popup, on any other part of a line the debugger's line popup for
// it, and four buttons give the debugger's go, step over, step out and
// step into.
//
// The window is opened, or found again for its class, when the debugger
// shows a line (ShowMethodEditorLine); while open it is the debugger's
// editor, and it redraws its marks when the debugger's positions change.
// Beside the lines the command list shows the command of the current line
// in its group.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fields/builtin_dialog.h"

class CommandListView;
class Library;

// The kind of the window, which is also its dialog template.
constexpr int32_t MethodEditorWindowKind = 200;
// Fields of the template.
constexpr int32_t FieldMethodList = 1;
constexpr int32_t FieldMethodNumber = 902;
constexpr int32_t FieldLineList = 3;
constexpr int32_t FieldCommandList = 4;

// The marks of the marker column.
constexpr char MarkStoppedLine = '>';
constexpr char MarkPermanentBreak = '*';
constexpr char MarkOneShotBreak = '+';
constexpr char MarkRunningContext = '|';
// Blanks a block level indents a line by.
constexpr int32_t LineIndentBlanks = 2;

class MethodEditorWindow : public BuiltInDialog {
public:
    MethodEditorWindow(Library* library, int32_t classItem);
    ~MethodEditorWindow() override;

    // The open editor of the class, or null.
    static MethodEditorWindow* FindForClass(Library* library, int32_t classItem);

    int32_t ClassItem() const { return m_classItem; }
    // The method shown (-1 for none), and the line (from 1, 0 for none)
    // that is current.
    int32_t CurrentMethod() const { return m_method; }
    int32_t CurrentLine() const;
    // The line (from 1) of the code offset in the current method; 0 when
    // no line starts there.
    int32_t LineOfOffset(int32_t offset) const;
    // The command list, which shows the current line's command; null
    // before the window is open.
    CommandListView* Commands() const { return m_commands.get(); }
    // The texts of the shown lines, marker column first.
    const std::vector<std::string>& LineTexts() const { return m_lineTexts; }

    // Fills the method list again and shows the method; the line at the
    // code offset becomes current (none for an offset of no line).
    void ShowMethod(int32_t method, int32_t lineOffset);
    // The marker column drawn again from the debugger's marks.
    void RefreshMarks();

    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    void Notify(int16_t code, intptr_t value, int32_t value2) override;
    void ContextPressOnContents(VisualObject* source, const ViewCursor& cursor, Point point, int32_t column,
                                int32_t row, uint32_t keys, ActionResult& result) override;

private:
    void FillMethodList();
    void FillLines();
    void SetTitleText();
    char MarkOfLine(int32_t offset) const;

    int32_t m_classItem;
    int32_t m_method = -1;
    // The code offset of each shown line, line 1 first.
    std::vector<int32_t> m_offsets;
    std::vector<std::string> m_lineBodies;
    std::vector<uint16_t> m_lineCommands;
    std::unique_ptr<CommandListView> m_commands;
    std::vector<std::string> m_lineTexts;
};

// Shows the line (a code offset in the method's code) in the editor of the
// class, opened when none is; brought to front when asked.
void ShowMethodEditorLine(Library* library, int32_t classItem, int32_t method, int32_t lineOffset,
                          bool toFront);
