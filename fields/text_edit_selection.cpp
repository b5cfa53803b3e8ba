// The selection display of the text edit control: the caret it owns while
// it has the focus, released before the selection is shown anew.

#include <algorithm>

#include "core/host/screen_values.h"
#include "fields/text_edit_control.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/view_cursor.h"

namespace {

// The caret's width for this control (the system border width, made 2).
constexpr int16_t CaretWidth = 2;
// A disabled single-line control's block caret.
constexpr int16_t DisabledCaretWidth = 3;

} // namespace

void TextEditControl::OnFocusGained(bool quiet) {
    m_focused = 1;
    SaveUndo();
    if (!quiet)
        ShowSelection(true);
}

void TextEditControl::OnFocusLost(bool quiet) {
    (void)quiet;
    m_focused = 0;
    ShowSelection(false);
}

void TextEditControl::UpdateSelectionShown() {
    if (m_focused != 0)
        ShowSelection(true);
}

void TextEditControl::ShowSelection(bool show) {
    ScreenValues().releaseCaret(this);
    if (!show || !m_realised)
        return;
    ViewCursor cursor;
    int32_t horizontal = 0, vertical = 0;
    Rect piece{};
    if (!NextVisiblePiece(cursor, horizontal, vertical, piece))
        return;
    // The caret's coordinates are the text area's: its top-left corner
    // inside the inset is the owner's point 0, 0.
    Rect area = piece;
    area.left = static_cast<int16_t>(area.left + m_inset);
    area.top = static_cast<int16_t>(area.top + m_inset);
    area.right = static_cast<int16_t>(area.right - m_inset);
    area.bottom = static_cast<int16_t>(area.bottom - m_inset);
    Point origin{area.left, area.top};
    int16_t height = static_cast<int16_t>(LineHeight());
    if (IsDisabled()) {
        if (m_multiLine)
            return;
        ScreenValues().createCaretFor(this, area, origin, DisabledCaretWidth, height);
        ScreenValues().setCaretPosition(this, 0, 0);
        ScreenValues().showCaretIfOwned(this);
        return;
    }
    int32_t at = m_anchor;
    if (m_anchor != m_caret) {
        if (!GraphicsSettings().threeDLook)
            return;
        at = m_caret;
    }
    int32_t x = 0, line = 0;
    bool clipped = false;
    PositionToPoint(at, x, line, clipped);
    ScreenValues().createCaretFor(this, area, origin, CaretWidth, height);
    ScreenValues().setCaretPosition(this, static_cast<int16_t>(std::max(x, 0) - 1),
                                    static_cast<int16_t>(line * height));
    ScreenValues().showCaretIfOwned(this);
}
