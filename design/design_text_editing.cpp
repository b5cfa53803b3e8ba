// In-place editing of the text objects of the layout design window
// (LayoutEditorWindow::SwitchInPlaceTextEdit, design/layout_editor_window.h):
// a text edit control over the text object while its text is typed; when
// the editing moves on or ends, the text is compiled and stored in the
// object, which is fitted to it (an emptied text deletes the object).
#include <algorithm>

#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "data/context/data_facade.h"
#include "design/layout_editor_window.h"
#include "fields/class_object_painting.h"
#include "fields/text_edit_control.h"
#include "library/manage/style_value.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/scroll_view.h"

namespace {

// The token kind of the text of a text object.
constexpr uint8_t TextObjectKind = 14;
// Justification of a text object's style value 9: 1 right, 2 centred.
constexpr int32_t JustifyRight = 1;
constexpr int32_t JustifyCentre = 2;

} // namespace

// The window position of content coordinate 0. Adding it turns object coordinates into window
// ones, as OpenInPlaceEditor does; FitToEditor subtracts it to get back. With a view at 0, a step
// of 8 and an offset of 5 it is -40. A step below 1 counts as 1.
Point LayoutEditorWindow::ContentOrigin() const {
    if (const ScrollView* view = FirstScrollView())
        return Point{static_cast<int16_t>(view->m_rect.left -
                                          std::max<int16_t>(1, m_horizontalStep) * view->m_offset[0]),
                     static_cast<int16_t>(view->m_rect.top -
                                          std::max<int16_t>(1, m_verticalStep) * view->m_offset[1])};
    return Point{m_innerRect.left, m_innerRect.top};
}

// Finishes the edit in progress, then makes index the current object; index 0 just finishes. It
// returns false when check is set and the typed text does not compile: the control then stays open
// with the faulty range selected, and the caller must not move on. Without check such a text is
// dropped and the object keeps its old one.
bool LayoutEditorWindow::SwitchInPlaceTextEdit(int16_t index, bool check, bool openEditor) {
    ClassObjectIterator& it = *m_class;
    if (m_editedField != 0 && (index != m_editedField || index == 0) && m_inPlaceEditor != nullptr) {
        int16_t edited = m_editedField;
        MemoryBlock typed;
        m_inPlaceEditor->CopyText(typed);
        if (typed.Length() == 0) {
            // The control and the object's number are cleared first, so neither outlives the
            // object they belong to.
            DropInPlaceEditor();
            m_editedField = 0;
            DeleteObject(edited, true);
        } else {
            MemoryBlock compiled;
            int32_t errorStart = 0, errorEnd = 0;
            int16_t error = TokeniseMethodText(it.GetClassAddress(), TextObjectKind, typed.Data(),
                                               typed.Length(), compiled, errorStart, errorEnd, true);
            if (error != 0 && check) {
                m_inPlaceEditor->SelectRange(errorStart, errorEnd);
                ShowOkMessage(error, nullptr);
                return false;
            }
            // FitToEditor measures the open control, so it has to run before DropInPlaceEditor.
            if (error == 0 && it.SeekIndex(edited)) {
                it.SetObjectText(TextObjectKind, compiled.Data(), compiled.Length());
                FitToEditor(edited);
            }
            DropInPlaceEditor();
        }
    }
    // The object is already being edited; its control and the text typed so far are kept.
    if (index == m_editedField && m_inPlaceEditor != nullptr)
        return true;
    // The number is also kept for objects without a control, so a nonzero m_editedField does not
    // mean that an editor is open; m_inPlaceEditor has to be tested too.
    m_editedField = index;
    if (index == 0 || !it.SeekIndex(index))
        return true;
    if (it.IsField() || it.IsType32() || it.IsType16())
        Note("property window: shown " + std::to_string(index));
    // If the object was made current with openEditor off, a later call with the same index and
    // openEditor on still reaches this point and opens the control.
    if (openEditor && it.IsType16())
        OpenInPlaceEditor(index);
    return true;
}

// Lays a control over the object with its colours, font and justification. The pointer to an
// earlier control is overwritten without a delete, so that control must be gone by now;
// SwitchInPlaceTextEdit sees to it.
void LayoutEditorWindow::OpenInPlaceEditor(int16_t index) {
    ClassObjectIterator& it = *m_class;
    if (!it.SeekIndex(index))
        return;
    Rect rect{};
    it.GetRectangle(rect);
    rect.Normalize();
    Point origin = ContentOrigin();
    rect.Offset(origin.x, origin.y);
    auto* editor = new TextEditControl(0, this, rect);
    int16_t pattern = 0;
    uint32_t fore = 0, back = 0, text = 0, frame = 0;
    it.GetColours(pattern, fore, back, text, frame);
    editor->m_port.m_backColour = back;
    editor->m_port.m_textColour = it.IsColumn13Bit4Clear() ? fore : text;
    StyleValue font;
    it.GetAppearance(StyleFontSizeStyle, font);
    FontSpec spec{};
    font.GetFontSpec(spec, it.GetClassAddress().m_library, m_reportDesign);
    StyleValue style;
    it.GetAppearance(StyleByte8, style);
    editor->m_port.SetFont(spec, static_cast<uint8_t>(style.a));
    StyleValue justification;
    it.GetAppearance(StyleInteger, justification);
    editor->SetJustification(justification.a == JustifyRight    ? TextJustification::Right
                             : justification.a == JustifyCentre ? TextJustification::Centre
                                                                : TextJustification::Left);
    // The object's text as the developer typed it.
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    it.GetObjectText(kind, bytes, length);
    MemoryBlock shown;
    // An object without text gets an empty control; if nothing is typed, SwitchInPlaceTextEdit
    // deletes the object when the edit ends.
    if (length > 0)
        DetokeniseMethodText(it.GetClassAddress(), kind, bytes, length, shown, true);
    editor->SetTextBytesAndLines(shown.Data(), shown.Length(), false);
    m_inPlaceEditor = editor;
    if (m_nativeWindow != nullptr) {
        editor->Realise();
        editor->Invalidate(true, true);
    }
}

void LayoutEditorWindow::DropInPlaceEditor() {
    if (m_inPlaceEditor == nullptr)
        return;
    // The area has to be invalidated while the control still exists, so that the surface under it
    // is repainted. m_editedField is left to the caller.
    m_inPlaceEditor->Invalidate(true, true);
    delete m_inPlaceEditor;
    m_inPlaceEditor = nullptr;
}

// Works out the object's new rectangle from the control and stores it through MoveObjectTo. It
// needs an open control and does not test for one.
void LayoutEditorWindow::FitToEditor(int16_t index) {
    ClassObjectIterator& it = *m_class;
    if (!it.SeekIndex(index))
        return;
    Rect stored{};
    it.GetRectangle(stored);
    Rect fitted = m_inPlaceEditor->m_rect;
    Point origin = ContentOrigin();
    fitted.Offset(static_cast<int16_t>(-origin.x), static_cast<int16_t>(-origin.y));
    StyleValue justification;
    it.GetAppearance(StyleInteger, justification);
    // The editor's rectangle at the object's place (centred text keeps the
    // editor's).
    if (justification.a != JustifyCentre)
        fitted.Offset(static_cast<int16_t>(stored.left - fitted.left),
                      static_cast<int16_t>(stored.top - fitted.top));
    // Sized text keeps the control's width and takes its height from the lines: 3 lines of 16
    // pixels make 48. Other text keeps the height and is narrowed to what was typed.
    if (it.IsSizedText()) {
        int32_t height = m_inPlaceEditor->Lines().LineCount() * m_inPlaceEditor->LineHeight();
        fitted.bottom = static_cast<int16_t>(fitted.top + std::max<int32_t>(height, 1));
    } else {
        MemoryBlock typed;
        m_inPlaceEditor->CopyText(typed);
        StyleValue font;
        it.GetAppearance(StyleFontSizeStyle, font);
        // The font is resolved with the same library and report flag as in OpenInPlaceEditor, so
        // the width is measured in the font the text was typed in.
        FontSpec spec{};
        font.GetFontSpec(spec, it.GetClassAddress().m_library, m_reportDesign);
        StyleValue style;
        it.GetAppearance(StyleByte8, style);
        int16_t content =
            m_port.TextWidth(typed.Data(), static_cast<int16_t>(std::min<int32_t>(typed.Length(), 32767)),
                             spec, static_cast<uint8_t>(style.a));
        int16_t spare = static_cast<int16_t>(fitted.Width() - content);
        // Text as wide as the rectangle or wider leaves it unchanged. Otherwise the edge the text
        // is aligned to stays put: with 80 pixels and a text of 50, right-justified text moves its
        // left edge by 30.
        if (spare > 0) {
            if (justification.a == JustifyRight)
                fitted.left = static_cast<int16_t>(fitted.left + spare);
            else if (justification.a == JustifyCentre) {
                // An odd pixel comes off the right: a spare of 7 takes 3 from the left and 4 from
                // the right.
                fitted.left = static_cast<int16_t>(fitted.left + spare / 2);
                fitted.right = static_cast<int16_t>(fitted.right - (spare - spare / 2));
            } else
                fitted.right = static_cast<int16_t>(fitted.right - spare);
        }
    }
    // MoveObjectTo still applies the position lock, so a locked object can get its new text and
    // keep its old rectangle.
    if (fitted.Differs(stored))
        MoveObjectTo(index, fitted, false);
}
