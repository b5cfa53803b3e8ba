/*
 * Drives a read-only window that shows one class's methods, the lines of the current method and
 * the debugger's marks beside them. ShowMethodEditorLine finds or opens the window and calls
 * ShowMethod, which has FillLines decode the code into vectors with one entry per line, then has
 * RefreshMarks join those bodies with marks in the line list. Clicks in the lists go back through
 * ShowMethod or to the command list, while debugger notices redraw only the marks. A list line
 * number n, from 1, stands for vector index n - 1 throughout.
 */
#include "design/method_editor_window.h"

#include "core/host/action_result.h"
#include "core/memory/counted_string.h"
#include "core/text/number_text.h"
#include "design/command_list_view.h"
#include "fields/list_field_base.h"
#include "library/store/library.h"
#include "method/debug/method_debugger.h"
#include "method/debug/value_popup.h"
#include "method/method_code.h"
#include "method/run/method_names.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"
#include "method/text/method_line_formatter.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/word_capture.h"

namespace {

// The class's table of methods; closed when it cannot be read.
struct ClassMethods {
    ClassMethods(Library* library, int32_t classItem) : table(library, classItem, error) {}
    // Must stay declared before table: members are initialised in declaration order, so the zero
    // is in place before the table's constructor is handed this variable. The other way round, the
    // zero would overwrite an error set there.
    int16_t error = 0;
    ClassMethodTable table;
    bool Open() const { return error == 0 && table.IsOpen(); }
};

// Goes by the stored length, so no terminating zero is needed.
std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

} // namespace

MethodEditorWindow::MethodEditorWindow(Library* library, int32_t classItem)
    : BuiltInDialog(MethodEditorWindowKind, library), m_classItem(classItem) {}

// The command view was built on one of this window's list fields, so it is released first, while
// the base class still has its fields. The debugger is then told, by the same LiveId it was
// registered with, that this editor is gone.
MethodEditorWindow::~MethodEditorWindow() {
    m_commands.reset();
    TheMethodDebugger().SetEditorWindow(LiveId(), false);
}

// Walks the native windows from a null start. The kind is tested before the cast, and windows
// already marked closed are passed over, so a caller does not get an editor on its way out.
MethodEditorWindow* MethodEditorWindow::FindForClass(Library* library, int32_t classItem) {
    NativeWindow* window = nullptr;
    while (NativeWindow::NextWindow(window))
        if (window->m_windowKind == MethodEditorWindowKind && !window->m_closed)
            if (auto* editor = dynamic_cast<MethodEditorWindow*>(window->m_content))
                if (editor->m_library == library && editor->m_classItem == classItem)
                    return editor;
    return nullptr;
}

int32_t MethodEditorWindow::CurrentLine() const {
    return List(FieldLineList)->CurrentLine();
}

int32_t MethodEditorWindow::LineOfOffset(int32_t offset) const {
    for (std::size_t n = 0; n < m_offsets.size(); ++n)
        if (m_offsets[n] == offset)
            return static_cast<int32_t>(n + 1);
    return 0;
}

// Gives the class name alone while no method is chosen, else name and number, such as "Name/3".
// Without a native window there is nothing to title.
void MethodEditorWindow::SetTitleText() {
    if (m_nativeWindow == nullptr)
        return;
    String255 title;
    ClassMethodTable::ClassNameOf(m_library, m_classItem, title);
    if (m_method >= 0) {
        String255 number;
        IntegerToText(m_method, number);
        title.AppendChar('/');
        title.Append(number);
    }
    m_nativeWindow->SetTitle(title);
}

void MethodEditorWindow::FillMethodList() {
    ListFieldBase* list = List(FieldMethodList);
    list->SetCurrentLine(0, false);
    // Deleting from the last line up keeps the numbers of the lines still to be deleted valid.
    for (int32_t line = list->LineCount(); line >= 1; --line)
        list->DeleteLine(line);
    ClassMethods methods(m_library, m_classItem);
    if (!methods.Open())
        return;
    int16_t count = methods.table.GetMethodCount();
    for (int16_t n = 0; n < count; ++n) {
        MethodCode code;
        if (!methods.table.LoadMethodCodeOnly(n, code))
            continue;
        String255 text, number, name;
        IntegerToText(n, number);
        text.Copy(number);
        text.AppendChar(' ');
        int16_t found = 0;
        GetMethodNameForCall(m_library, m_classItem, n, name, found);
        text.Append(name);
        int32_t line = list->InsertLine(0, text, static_cast<uint32_t>(n));
        if (n == m_method)
            list->SetCurrentLine(line, true);
    }
    list->RefreshAll(false);
}

void MethodEditorWindow::FillLines() {
    m_offsets.clear();
    m_lineBodies.clear();
    m_lineCommands.clear();
    ClassMethods methods(m_library, m_classItem);
    MethodCode code;
    // The tests run in this order, each needing the one before. If one fails, the three vectors
    // stay empty and the line list will have no lines, but the label below is still written.
    if (methods.Open() && m_method >= 0 &&
        methods.table.LoadMethodCodeOnly(static_cast<int16_t>(m_method), code) &&
        code.BuildLineOffsets() == 0) {
        // Has to come before the LineIndent calls in the loop, which read the depths.
        code.ComputeIndents();
        ItemAddress scope;
        scope.SetFromLibraryItem(m_library, m_classItem);
        ResolvedClass owner;
        owner.library = m_library;
        owner.classItem = m_classItem;
        int16_t last = code.GetLastLineNumber();
        for (int16_t n = 1; n <= last; ++n) {
            CommandLine line;
            code.DecodeLine(n, line);
            String255 text;
            FormatMethodLine(line, owner, scope, text, false);
            // A line at depth 3 begins with 6 blanks.
            std::string body(static_cast<std::size_t>(code.LineIndent(n) * LineIndentBlanks), ' ');
            body += TextOf(text);
            // The three vectors grow together, so one index reaches a line's offset, command and
            // body.
            m_offsets.push_back(code.LineOffset(n));
            m_lineCommands.push_back(line.Command());
            m_lineBodies.push_back(body);
        }
    }
    String255 label;
    if (m_method >= 0) {
        IntegerToText(m_method, label);
        label.AppendChar(':');
        String255 name;
        int16_t found = 0;
        GetMethodNameForCall(m_library, m_classItem, m_method, name, found);
        label.AppendChar(' ');
        label.Append(name);
    }
    SetFieldText(FieldMethodNumber, label);
}

// Yields a single mark, the stop taking precedence over a breakpoint on the same line. A result of
// 0 from Find means that no breakpoint is there.
char MethodEditorWindow::MarkOfLine(int32_t offset) const {
    MethodDebugger& debugger = TheMethodDebugger();
    DebugPosition line;
    line.library = m_library;
    line.classItem = m_classItem;
    line.methodNumber = m_method;
    line.lineOffset = offset;
    if (debugger.StoppedAt().SameLine(line))
        return MarkStoppedLine;
    if (int32_t n = debugger.Breakpoints().Find(line))
        return debugger.Breakpoints().Entry(n).kind == BreakpointOneShot ? MarkOneShotBreak
                                                                         : MarkPermanentBreak;
    return ' ';
}

void MethodEditorWindow::RefreshMarks() {
    // Where the other contexts stand is marked only while the debugger holds
    // them at a stop; while they run it would be out of date at once.
    MarkerBlock block;
    if (!TheMethodDebugger().StoppedAt().IsEmpty())
        TheMethodDebugger().CollectRunningContexts(m_library, m_classItem, block);
    ListFieldBase* list = List(FieldLineList);
    // Read before the list is emptied, since the selection is lost with the lines.
    int32_t current = list->CurrentLine();
    list->SetCurrentLine(0, false);
    for (int32_t line = list->LineCount(); line >= 1; --line)
        list->DeleteLine(line);
    m_lineTexts.clear();
    for (std::size_t n = 0; n < m_offsets.size(); ++n) {
        // A running context fills only a blank mark, so it does not hide the stop or a breakpoint.
        char mark = MarkOfLine(m_offsets[n]);
        if (mark == ' ')
            for (const DebugMarker& marker : block.markers)
                if (marker.methodNumber == m_method && marker.lineOffset == m_offsets[n] &&
                    (marker.flags & MarkerContextMask) != 0)
                    mark = MarkRunningContext;
        // The mark and one blank precede the body, so a stopped line at depth 1 starts with ">"
        // and three blanks.
        std::string text(1, mark);
        text += ' ';
        text += m_lineBodies[n];
        m_lineTexts.push_back(text);
        String255 shown(text.c_str());
        list->InsertLine(0, shown, static_cast<uint32_t>(n + 1));
    }
    if (current >= 1 && current <= list->LineCount())
        list->SetCurrentLine(current, true);
    list->RefreshAll(false);
}

// The order matters: the fill methods read m_method, RefreshMarks needs the offsets and bodies
// from FillLines, and the line is selected last because RefreshMarks rebuilds the list. The method
// list is refilled only for a different method or when still empty.
void MethodEditorWindow::ShowMethod(int32_t method, int32_t lineOffset) {
    bool newMethod = method != m_method;
    m_method = method;
    if (newMethod || List(FieldMethodList)->LineCount() == 0)
        FillMethodList();
    FillLines();
    RefreshMarks();
    // Made on the first show rather than in the constructor, because it needs the list field;
    // later calls reuse it.
    if (!m_commands)
        m_commands =
            std::make_unique<CommandListView>(*List(FieldCommandList), CommandListView::ProgramModel());
    if (int32_t line = LineOfOffset(lineOffset)) {
        ListFieldBase* list = List(FieldLineList);
        list->SetCurrentLine(line, true);
        list->ScrollToLine(line, false, true);
        m_commands->ShowCommand(static_cast<int16_t>(m_lineCommands[static_cast<size_t>(line - 1)]), 0);
    }
    SetTitleText();
}

void MethodEditorWindow::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    // The buttons' identifiers double as debugger commands, so the range test relies on the four
    // being consecutive.
    if (event == DialogEvent::Click && identifier >= DebugCommandGo && identifier <= DebugCommandStepInto) {
        TheMethodDebugger().ExecuteMenuCommand(identifier, 0, true, false);
        return;
    }
    if (event == DialogEvent::Click && identifier == FieldMethodList) {
        ListFieldBase* list = List(FieldMethodList);
        int32_t line = list->CurrentLine();
        if (line >= 1)
            ShowMethod(static_cast<int32_t>(list->GetLineValue(line)), -1);
        return;
    }
    if (event == DialogEvent::Click && identifier == FieldCommandList && m_commands) {
        m_commands->ClickLine(List(FieldCommandList)->CurrentLine());
        return;
    }
    if (event == DialogEvent::Click && identifier == FieldLineList) {
        int32_t line = List(FieldLineList)->CurrentLine();
        if (m_commands && line >= 1 && line <= static_cast<int32_t>(m_lineCommands.size()))
            m_commands->ShowCommand(static_cast<int16_t>(m_lineCommands[static_cast<size_t>(line - 1)]), 0);
        return;
    }
    if (event == DialogEvent::Ok)
        return; // the lists are read-only: nothing to store
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

// Only the marks are redrawn; the decoded bodies are kept. The base class receives the notice in
// either case.
void MethodEditorWindow::Notify(int16_t code, intptr_t value, int32_t value2) {
    if (code == NotifyDebuggerRedisplay || code == NotifyDebuggerPositions || code == NotifyEditorPosition)
        RefreshMarks();
    BuiltInDialog::Notify(code, value, value2);
}

void MethodEditorWindow::ContextPressOnContents(VisualObject* source, const ViewCursor& cursor, Point point,
                                                int32_t column, int32_t row, uint32_t keys,
                                                ActionResult& result) {
    ListFieldBase* lines = List(FieldLineList);
    // A name of a variable under the point gives the variable's popup.
    String255 word;
    // The tests go from cheap to visible: a word is captured only while the debugger is active,
    // and a word that brings up no value popup falls through to the line popup below.
    if (source == lines && TheMethodDebugger().Active() &&
        CaptureWordOnContents(*lines, cursor, point, word) &&
        ShowValuePopupForName(std::string(reinterpret_cast<const char*>(word.Text()), word.Length()), 0)) {
        result.SetHandled();
        return;
    }
    if (source == lines && m_method >= 0) {
        // Through a view the row is the line; else rows count from the top line.
        int32_t line = lines->FirstScrollView() != nullptr ? row : lines->TopLine() + row;
        if (line >= 1 && line <= static_cast<int32_t>(m_offsets.size())) {
            DebugPosition position;
            position.library = m_library;
            position.classItem = m_classItem;
            position.methodNumber = m_method;
            position.lineOffset = m_offsets[static_cast<std::size_t>(line - 1)];
            TheMethodDebugger().ShowLinePopup(LiveId(), position);
            result.SetHandled();
            return;
        }
    }
    BuiltInDialog::ContextPressOnContents(source, cursor, point, column, row, keys, result);
}

void ShowMethodEditorLine(Library* library, int32_t classItem, int32_t method, int32_t lineOffset,
                          bool toFront) {
    MethodEditorWindow* editor = MethodEditorWindow::FindForClass(library, classItem);
    if (editor == nullptr) {
        editor = new MethodEditorWindow(library, classItem);
        if (BuiltInDialog::OpenWindow(editor) == nullptr)
            return;
    }
    // Done for new and found windows alike, and before ShowMethod, whose marks come from the
    // debugger.
    TheMethodDebugger().SetEditorWindow(editor->LiveId(), true);
    editor->ShowMethod(method, lineOffset);
    if (toFront && editor->m_nativeWindow != nullptr)
        editor->m_nativeWindow->BringToFront(true);
}
