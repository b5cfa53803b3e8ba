// The selection display of the text edit control: the caret it owns while
// it has the focus, released before the selection is shown anew.

#include <algorithm>

#include "core/host/action_result.h"
#include "core/host/clipboard_transfers.h"
#include "core/host/program_state.h"
#include "core/host/screen_values.h"
#include "core/memory/fatal_error.h"
#include "core/text/cursor_shape.h"
#include "core/text/key_code.h"
#include "data/context/variable_reference.h"
#include "fields/text_edit_control.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/painting.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"

namespace {

// The caret's width for this control (the system border width, made 2).
constexpr int16_t CaretWidth = 2;
// A disabled single-line control's block caret.
constexpr int16_t DisabledCaretWidth = 3;
// A disabled multi-line control's block caret, at most this wide and high.
constexpr int32_t DisabledBlockCaret = 8;
// The text beam (a cursor-shape code).
constexpr int32_t TextBeamCursor = 3;

} // namespace

// Takes the focus. A quiet gain only sets the flag and saves an undo state; a real one also ends a
// pending mouse selection and puts up the caret.
void TextEditControl::OnFocusGained(bool quiet) {
    m_focused = 1;
    // A real focus change ends any mouse selection left unfinished.
    if (!quiet)
        m_mouseSelectingGuard.reset();
    // The snapshot replaces the one kept before, so Undo after entering the field does not reach
    // back past this moment until an edit saves a newer state.
    SaveUndo();
    if (!quiet)
        ShowSelection(true);
}

// Gives up the caret whether or not the change is quiet. The anchor and caret offsets stay, so
// SelectionShown can still report a kept selection.
void TextEditControl::OnFocusLost(bool quiet) {
    (void)quiet;
    m_focused = 0;
    ShowSelection(false);
}

// Rebuilds the caret after the text, the selection or the scroll position may have changed;
// without the focus it leaves the caret alone.
void TextEditControl::UpdateSelectionShown() {
    if (m_focused != 0)
        ShowSelection(true);
}

// With anchor 3 and caret 7 the highlight shows while the control has the focus, even a disabled
// one; without the focus it needs m_keepSelection and an enabled control. m_selectionHidden
// overrides both.
bool TextEditControl::SelectionShown() const {
    return !m_selectionHidden && m_anchor != m_caret && (m_focused != 0 || (m_keepSelection && !IsDisabled()));
}

// Remembers text, selection and form so that the control can hold other text for a while. The
// control must outlive this object, because the destructor writes back into it.
TextEditControl::StandInText::StandInText(TextEditControl& control)
    : m_control(control), m_hidden(control.m_selectionHidden, true), m_anchor(control.m_anchor),
      m_caret(control.m_caret), m_formatted(control.m_showsFormattedForm) {
    control.CopyText(m_text);
}

TextEditControl::StandInText::~StandInText() {
    if (!m_control.SetTextBytes(m_text.Data(), m_text.Length(), false))
        FatalOutOfMemory();
    // Taking the text back selects it all in a single-line control: the
    // selection is the one the control had.
    m_control.m_anchor = std::min(m_anchor, m_control.TextLength());
    m_control.m_caret = std::min(m_caret, m_control.TextLength());
    m_control.m_showsFormattedForm = m_formatted;
}

// Finds the text area of the first visible piece only. On false, area is left as the caller set
// it.
bool TextEditControl::VisibleTextArea(Rect& area) const {
    if (!m_realised)
        return false;
    ViewCursor cursor;
    int32_t horizontal = 0, vertical = 0;
    Rect piece{};
    if (!NextVisiblePiece(cursor, horizontal, vertical, piece))
        return false;
    // TrackMouse makes the same split: the control's own box goes through OwnTextBox, a scroll
    // view's rectangle does not.
    area = TextArea(cursor.ownRect || cursor.own == nullptr ? OwnTextBox(piece) : piece);
    return true;
}

// Rebuilds the caret from nothing for the present selection and scroll position. It draws no
// highlight; that is left to DrawSelection.
void TextEditControl::ShowSelection(bool show) {
    // Released ahead of the tests, so each early return below leaves the control without a caret.
    ScreenValues().releaseCaret(this);
    Rect area{};
    // While the mouse is selecting no caret is made; TrackMouse ends that state before it asks for
    // the caret again.
    if (!show || m_mouseSelecting || !VisibleTextArea(area))
        return;
    // The caret's coordinates are the text area's: its top-left corner
    // inside the inset is the owner's point 0, 0.
    Point origin{area.left, area.top};
    int16_t height = static_cast<int16_t>(LineHeight());
    if (IsDisabled()) {
        // A multi-line control shows a block of at most 8 by 8 pixels, and
        // only while the shell's field option is on.
        if (m_multiLine) {
            const ShellFlags* flags = ProgramState().settings.shellFlags();
            if (flags == nullptr || flags->fieldOption == 0)
                return;
            // An area 100 wide and 5 high gives a block 8 wide and 5 high.
            height = static_cast<int16_t>(std::min<int32_t>(DisabledBlockCaret, area.bottom - area.top));
            int16_t width =
                static_cast<int16_t>(std::min<int32_t>(DisabledBlockCaret, area.right - area.left));
            ScreenValues().createCaretFor(this, area, origin, width, height);
            ScreenValues().setCaretPosition(this, 0, 0);
            ScreenValues().showCaretIfOwned(this);
            return;
        }
        ScreenValues().createCaretFor(this, area, origin, DisabledCaretWidth, height);
        ScreenValues().setCaretPosition(this, 0, 0);
        ScreenValues().showCaretIfOwned(this);
        return;
    }
    int32_t at = m_anchor;
    if (m_anchor != m_caret) {
        // Over a range the caret appears only with the 3D look, at the end that moves; otherwise
        // the inverted range stands alone.
        if (!GraphicsSettings().threeDLook)
            return;
        at = m_caret;
    }
    int32_t x = 0, line = 0;
    bool clipped = false;
    PositionToPoint(at, x, line, clipped);
    int32_t scrollX = 0, scrollLine = 0;
    ScrollPosition(scrollX, scrollLine);
    ScreenValues().createCaretFor(this, area, origin, CaretWidth, height);
    ScreenValues().setCaretPosition(this, static_cast<int16_t>(std::max(x, 0) - scrollX - 1),
                                    static_cast<int16_t>((line - scrollLine) * height));
    ScreenValues().showCaretIfOwned(this);
}

void TextEditControl::SelectionRects(Rect area, std::vector<Rect>& out) {
    out.clear();
    if (m_anchor == m_caret)
        return;
    // The anchor lies after the caret when the selection was extended backwards, so the ends are
    // sorted first.
    int32_t low = std::min(m_anchor, m_caret), high = std::max(m_anchor, m_caret);
    int32_t lowX = 0, lowLine = 0, highX = 0, highLine = 0;
    bool clipped = false;
    PositionToPoint(low, lowX, lowLine, clipped);
    PositionToPoint(high, highX, highLine, clipped);
    int32_t height = LineHeight();
    // Lines scrolled out of the area are passed over; a rectangle keeps its
    // line's full height (the drawing clips it to the area).
    int32_t scrollX = 0, scrollLine = 0;
    ScrollPosition(scrollX, scrollLine);
    for (int32_t line = std::max(lowLine, scrollLine); line <= highLine; ++line) {
        int32_t top = area.top + (line - scrollLine) * height;
        if (top >= area.bottom)
            break;
        // Only the first and last lines depend on the horizontal scroll; the lines between fill
        // the area's width.
        int32_t left = line == lowLine ? area.left + lowX - scrollX : area.left;
        int32_t right = line == highLine ? area.left + highX - scrollX : area.right;
        left = std::max<int32_t>(left, area.left);
        right = std::min<int32_t>(right, area.right);
        int32_t bottom = top + height;
        // Nothing is left of a line whose selected part is scrolled out sideways, or of a last
        // line where the selection ends at its very start.
        if (left < right)
            out.push_back(Rect::Make(left, top, right, bottom));
    }
}

// Marks the selection over text that is already drawn: without the 3D look by inverting the
// pixels, with it by filling each rectangle and drawing its line again in the highlight text
// colour.
void TextEditControl::DrawSelection(platform::HDC dc, Rect area) {
    std::vector<Rect> rects;
    SelectionRects(area, rects);
    int32_t scrollX = 0, scrollLine = 0;
    ScrollPosition(scrollX, scrollLine);
    for (const Rect& r : rects) {
        platform::RECT box{r.left, r.top, r.right, r.bottom};
        if (!GraphicsSettings().threeDLook) {
            platform::InvertRect(dc, &box);
            continue;
        }
        platform::HBRUSH brush = platform::CreateSolidBrush(platform::GetSysColor(platform::COLOR_HIGHLIGHT));
        platform::FillRect(dc, &box, brush);
        platform::DeleteObject(brush);
        int level = platform::SaveDC(dc);
        // DrawLines starts at the area's left edge and draws the line, so the clip keeps the
        // highlight colour off the unselected part. RestoreDC lifts the clip before the next
        // rectangle.
        platform::IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
        // Reverses the sum in SelectionRects: with area.top 10, r.top 42, height 16 and scrollLine
        // 5 the line is 2 + 5 = 7. The lower bound of 1 prevents a division by zero.
        int32_t line = (r.top - area.top) / std::max<int32_t>(LineHeight(), 1) + scrollLine;
        DrawLines(dc, area.left, r.top, area.bottom, line, line,
                  platform::GetSysColor(platform::COLOR_HIGHLIGHTTEXT), scrollX);
        platform::RestoreDC(dc, level);
    }
}

// Turns a press, the moves after it and the release into a selection. A press places it, moves
// drag its caret end, and the release brings the caret back.
void TextEditControl::TrackMouse(int16_t phase, Point point, int32_t, int32_t, uint32_t, bool doubleClick,
                                 ActionResult&) {
    if (IsDisabled())
        return;
    if (phase == TrackReleasedInside || phase == TrackReleasedOutside) {
        m_selectingWords = false;
        // Must come before UpdateSelectionShown, since ShowSelection makes no caret while
        // m_mouseSelecting is set.
        m_mouseSelectingGuard.reset();
        UpdateSelectionShown();
        return;
    }
    // Tracking fills solidly: a transparent fill is put aside.
    if (phase >= TrackPressed && phase <= TrackPressedExtending)
        PutAsideFillPattern();
    if ((phase == TrackPressed || phase == TrackPressedExtending) && !m_mouseSelectingGuard) {
        m_mouseSelectingGuard.emplace(m_mouseSelecting, true);
        ScreenValues().releaseCaret(this);
    }
    int32_t height = std::max<int32_t>(LineHeight(), 1);
    Rect area = TextArea(OwnTextBox(m_rect));
    if (FirstScrollView() != nullptr)
        area = TextArea(FirstScrollView()->m_rect);
    int32_t scrollX = 0, scrollLine = 0;
    ScrollPosition(scrollX, scrollLine);
    int32_t x = point.x - area.left + scrollX;
    int32_t y = point.y - area.top;
    // With y 35, height 16 and scrollLine 4 the line is 2 + 4 = 6. A point above the area counts
    // as the first visible line.
    int32_t line = (y < 0 ? 0 : y / height) + scrollLine;
    int32_t offset = PointToPosition(x, line);
    // Taken before the selection changes, for the comparison in RepaintSelectionChange.
    int32_t oldLow = std::min(m_anchor, m_caret), oldHigh = std::max(m_anchor, m_caret);
    if (phase == TrackPressed && doubleClick) {
        SelectWords(offset, offset);
        m_selectingWords = true;
        m_wordAnchor = std::min(m_anchor, m_caret);
        m_wordAnchorEnd = std::max(m_anchor, m_caret);
    } else if (phase == TrackPressed) {
        m_selectingWords = false;
        SetSelection(offset, offset);
    } else if (m_selectingWords) {
        // The word first double-clicked stays selected in both directions. For a word from 10 to
        // 15, dragging to 20 selects from 10, and dragging to 4 selects from 15 back.
        if (offset >= m_wordAnchor)
            SelectWords(m_wordAnchor, offset);
        else
            SelectWords(m_wordAnchorEnd, offset);
    } else {
        SetSelection(m_anchor, offset);
    }
    RepaintSelectionChange(oldLow, oldHigh);
}

// Repaints just the lines whose highlight changed. The caller passes the old ends sorted, read
// before it changed the selection.
void TextEditControl::RepaintSelectionChange(int32_t oldLow, int32_t oldHigh) {
    int32_t low = std::min(m_anchor, m_caret), high = std::max(m_anchor, m_caret);
    if (low == oldLow && high == oldHigh)
        return;
    // The offsets whose highlight changed lie between the ends that moved.
    int32_t from = 0, to = 0;
    // When one range is empty or the two do not overlap, the span covers both of them.
    if (low == high || oldLow == oldHigh || high <= oldLow || low >= oldHigh) {
        from = std::min(low, oldLow);
        to = std::max(high, oldHigh);
    } else {
        // For overlapping ranges only the moved ends count: from 3 to 10 becoming 3 to 14 gives 10
        // to 14, and from 3 to 10 becoming 5 to 10 gives 3 to 5.
        from = low != oldLow ? std::min(low, oldLow) : std::min(high, oldHigh);
        to = high != oldHigh ? std::max(high, oldHigh) : std::max(low, oldLow);
    }
    Rect area{};
    if (!VisibleTextArea(area))
        return;
    TextEditLines& lines = Lines();
    int32_t height = LineHeight();
    int32_t scrollX = 0, scrollLine = 0;
    ScrollPosition(scrollX, scrollLine);
    int32_t first = lines.LineOfOffset(from) - scrollLine, last = lines.LineOfOffset(to) - scrollLine;
    // Whole lines are repainted, cut to the area. With area.top 10, height 16, first 1 and last 2
    // the strip runs from 26 to 58; lines wholly scrolled out leave it empty and nothing is
    // painted.
    Rect changed = Rect::Make(area.left, std::max<int32_t>(area.top, area.top + first * height), area.right,
                              std::min<int32_t>(area.bottom, area.top + (last + 1) * height));
    if (changed.top < changed.bottom)
        PaintObjectNow(*this, changed);
}

// Shows the text beam only where text can be entered; scroll bars, disabled controls and hidden
// windows get the base class's cursor. VisibleTextArea serves here purely as a test.
void TextEditControl::UpdateCursor(Point point) {
    Rect area{};
    if (m_selectionHandle != 0 || HitScrollBar(point) != nullptr || IsDisabled() || m_enterable == 0 ||
        (m_nativeWindow != nullptr && !m_nativeWindow->IsVisible()) || !VisibleTextArea(area)) {
        VisualObject::UpdateCursor(point);
        return;
    }
    SetCursorShape(TextBeamCursor);
}

// Cut and Clear need an enabled control with a selection, as the commands themselves do. Copy also
// works in a disabled control.
void TextEditControl::UpdateEditMenuFor() {
    EditMenuState state;
    state.Init(0);
    bool enabled = !IsDisabled();
    bool selection = m_anchor != m_caret;
    VariableReference reference;
    state.availability[EditUndo] = m_hasUndo ? 1 : 0;
    state.availability[EditCut] = enabled && selection ? 1 : 0;
    // Copy is offered without a selection when the field has a data reference, because the copy
    // command puts the field's link on the clipboard too. The reference is asked for only when
    // nothing is selected.
    state.availability[EditCopy] = selection || GetDataReference(reference) ? 1 : 0;
    // A styled control takes styled or plain text, a plain one plain text.
    state.availability[EditPaste] = enabled && ClipboardTransfers().canPasteText(IsStyled()) ? 1 : 0;
    state.availability[EditClear] = enabled && selection ? 1 : 0;
    state.availability[EditSelectAll] = TextLength() > 0 ? 1 : 0;
    state.availability[EditFurther] = enabled ? 1 : 0;
    UpdateEditMenu(&state);
}

// True means the event was dealt with here or passed to its target; on false, HandleEvent gives it
// to the general object handling.
bool TextEditControl::HandleSimulatedMouse(EventObject& event, PendingAction& action, ActionResult& result) {
    VisualObject* target = event.Target();
    if (target == this && CurrentField() == this && event.Window() == m_nativeWindow) {
        int32_t oldLow = std::min(m_anchor, m_caret), oldHigh = std::max(m_anchor, m_caret);
        if (event.Type() == EventSimulatedPress) {
            // The event carries a text offset, not a point, so no hit test is needed. With Shift
            // the anchor stays and the selection extends to the offset.
            int32_t offset = event.Value();
            if (KeyCode{event.Value2()}.HasShift())
                SelectRange(m_anchor, offset);
            else
                SelectRange(offset, offset);
        } else if (event.Type() == EventSimulatedDoubleClick) {
            // Widens the present selection to words; the event's own offset is not read, so an
            // earlier press must have placed the selection.
            SelectWords(m_anchor, m_caret);
        }
        RepaintSelectionChange(oldLow, oldHigh);
        // A simulated click reaches this point too: it changes no selection but still counts as
        // handled.
        result.SetHandled();
        return true;
    }
    // IsVisualObject is asked before the target's window is read. An event without a window is
    // passed on to a target in whichever window it lies.
    if (target != nullptr && target != this && VisualObject::IsVisualObject(target) &&
        (event.Window() == nullptr || target->m_nativeWindow == event.Window())) {
        target->HandleEvent(action, result);
        return true;
    }
    return false;
}
