// The statement window (see sql_statement_window.h).
#include "fields/sql_statement_window.h"

#include <algorithm>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "fields/template_layout.h"
#include "fields/text_edit_control.h"
#include "platform/gui/window_placement.h"
#include "shell/native_windows/native_window.h"
#include "sql/select_statement.h"

namespace {

constexpr int16_t ErrorNoWindowMemory = 1109;

} // namespace

// Walks the native windows from the first one. Windows marked closed are passed over, which lets
// Show call this again after each Close until nothing is left.
SqlStatementWindow* SqlStatementWindow::Find() {
    NativeWindow* window = nullptr;
    while (NativeWindow::NextWindow(window))
        if (window->m_windowKind == SqlStatementWindowKind && !window->m_closed)
            if (auto* found = dynamic_cast<SqlStatementWindow*>(window->m_content))
                return found;
    return nullptr;
}

int16_t SqlStatementWindow::Show(MemoryBlock& text) {
    // The loop ends only because a closed window no longer turns up in Find.
    while (SqlStatementWindow* old = Find())
        old->m_nativeWindow->Close(false);
    auto* window = new SqlStatementWindow();
    NativeWindow* native = NativeWindowDialog(window, SqlStatementTemplate, false);
    if (native == nullptr) {
        // No native window took the content, so it is deleted here; the text block is left as it
        // was.
        delete window;
        return ErrorNoWindowMemory;
    }
    // Find recognises the window by this kind, so the next Show depends on it being set.
    native->m_windowKind = SqlStatementWindowKind;
    String255 title;
    title.SetText(ResourceTextString(TextSqlStatementTitle).c_str());
    native->SetTitle(title);
    platform::RECT client{};
    platform::GetClientRect(native->m_window, &client);
    Rect rect{static_cast<int16_t>(client.left), static_cast<int16_t>(client.top),
              static_cast<int16_t>(client.right), static_cast<int16_t>(client.bottom)};
    auto* editor = new TextEditControl(1, window, rect);
    editor->SetMultiLine(true);
    editor->m_verticalScrollBar = 1;
    editor->m_growsWidth = 1;
    editor->m_growsHeight = 1;
    window->m_editor = editor;
    editor->SetTextBytesAndLines(text.Data(), text.Length(), true);
    // Freed only after the editor has been given the bytes.
    text.FreeBlock();
    window->Realise();
    native->BringToFront(true);
    return 0;
}

int16_t ShowSelectStatement(SelectStatementNames& names, const SelectQuery& query) {
    std::string text;
    int32_t maximumRows = 0;
    int16_t error = BuildSelectStatement(names, query, text, nullptr, maximumRows, true);
    // Leaving here or on a failed Resize never reaches Show, so a statement window that is already
    // open stays open.
    if (error != 0)
        return error;
    MemoryBlock block;
    // An empty statement skips the allocation; the copy then moves nothing, the length becomes 0
    // and an empty window is shown.
    if (!text.empty() && !block.Resize(static_cast<int32_t>(text.size())))
        return ErrorNoWindowMemory;
    std::copy(text.begin(), text.end(), block.Data());
    block.SetLength(static_cast<int32_t>(text.size()));
    return SqlStatementWindow::Show(block);
}
