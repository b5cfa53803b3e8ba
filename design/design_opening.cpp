// Opening the design window of a class (OpenLayoutEditor,
// design/layout_editor_window.h).
#include "design/layout_editor_window.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/scroll_view.h"

namespace {

// Where a new design window opens, and its frame.
constexpr int16_t DesignWindowLeft = 40;
constexpr int16_t DesignWindowTop = 40;
constexpr int16_t DesignWindowRight = 640;
constexpr int16_t DesignWindowBottom = 440;
constexpr uint16_t DesignWindowKind =
    KindSystemMenu | KindSizingFrame | KindMaximizeBox | KindMinimizeBox | KindCaption;

} // namespace

LayoutEditorWindow* OpenLayoutEditor(Library* library, int32_t classItem, bool report, int32_t position) {
    int32_t kind = report ? EditorKindReportDesign : EditorKindWindowDesign;
    auto* editor = dynamic_cast<LayoutEditorWindow*>(FindClassEditor(library, classItem, kind));
    if (editor == nullptr) {
        editor = new LayoutEditorWindow(library, classItem, report);
        editor->m_port.m_backColour = White;
        // The native window owns the editor from here.
        new NativeWindow(editor,
                         Rect::Make(DesignWindowLeft, DesignWindowTop, DesignWindowRight, DesignWindowBottom),
                         DesignWindowKind, true);
        editor->Realise();
        // The surface is shown through one view over the whole window.
        new ScrollView(editor, 0, 0, editor->m_innerRect);
        editor->UpdateTitle();
        editor->OnClassLoaded();
    }
    editor->m_nativeWindow->BringToFront(true);
    SetCurrentField(editor);
    if (position != -1)
        editor->ShowPosition(position);
    return editor;
}
