/*
 * Shows the chosen line in the combo's entry part and turns mouse presses on it into list toggles.
 * It keeps little state and asks its parent combo for the kind, focus and dropped state whenever
 * it paints or tracks. A press goes to the combo first, and the list part takes over the pointer
 * only if the list is open afterwards.
 */
#include "fields/combo_edit_part.h"

#include <memory>

#include "core/host/action_result.h"
#include "core/memory/scoped_value.h"
#include "fields/combo_control.h"
#include "fields/combo_parts.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"

// The combo becomes the parent, which the cast in Combo() relies on. The list part is used later
// without a null check, so it must be valid by the first focused paint or drag.
ComboEditPart::ComboEditPart(int16_t identifier, ComboControl* combo, ComboListPart* listPart, Rect rect)
    : TextEditControl(identifier, combo, rect), m_listPart(listPart) {
    m_disabled = 1;
}

ComboControl* ComboEditPart::Combo() const {
    return static_cast<ComboControl*>(m_parent);
}

// Only the left and top edges move: left 10, top 20 become 12 and 21, while right and bottom stay.
Rect ComboEditPart::TextArea(Rect piece) {
    piece.left = static_cast<int16_t>(piece.left + 2);
    piece.top = static_cast<int16_t>(piece.top + 1);
    return piece;
}

void ComboEditPart::UpdateScrollFlags() {
    ComboControl* combo = Combo();
    // Set before the base call, so the base works with the current kind; without a combo the part
    // counts as disabled.
    m_disabled = combo != nullptr && combo->IsEntryCombo() ? 0 : 1;
    TextEditControl::UpdateScrollFlags();
    // Runs after the base call so that an enterable combo's part takes clicks and keys whatever
    // the base decided.
    if (combo != nullptr && combo->m_enterable)
        m_noClick = m_noKeys = 0;
}

void ComboEditPart::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    ComboControl* combo = Combo();
    bool comboFocused = combo != nullptr && combo->m_focused != 0;
    bool editable = combo != nullptr && combo->IsEntryCombo();
    // The pointer tests run outermost first and guard the port built below.
    if (frameOnly || !comboFocused || editable || m_nativeWindow == nullptr ||
        m_nativeWindow->m_deviceState == nullptr || m_nativeWindow->m_deviceState->m_dc == nullptr) {
        TextEditControl::PaintSelf(cursor, piece, frameOnly);
        return;
    }
    DrawingPort port(m_nativeWindow->m_deviceState->m_dc);
    Rect area = TextArea(piece);
    if (ThreeDLook()) {
        // The chosen text in the highlight colours, one pixel wider on a
        // window of its own.
        if (combo->m_parent != nullptr && combo->m_parent->m_kindCode == ObjectKindWindowInstance)
            area.right = static_cast<int16_t>(area.right + 1);
        // Both colours must be swapped before the base paints; they are restored on return.
        ScopedValue<ColourValue> back(m_port.m_backColour, SystemHighlightColour);
        ScopedValue<ColourValue> text(m_port.m_textColour, SystemHighlightTextColour);
        TextEditControl::PaintSelf(cursor, piece, frameOnly);
        DrawFocus(port, area);
        return;
    }
    TextEditControl::PaintSelf(cursor, piece, frameOnly);
    // The classic look inverts the text area when a line is chosen.
    if (TextLength() > 0 && m_listPart->CurrentLine() > 0)
        port.InvertRect(area);
    DrawFocus(port, area);
}

void ComboEditPart::DrawFocus(DrawingPort& port, Rect area) {
    port.DrawFocusRect(area, port.m_backColour);
}

void ComboEditPart::TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys,
                               bool doubleClick, ActionResult& result) {
    ComboControl* combo = Combo();
    switch (phase) {
    case TrackPressed: {
        // The press toggles the list through the combo.
        std::unique_ptr<EventObject> press = NewFieldEvent22(this, FieldEventClick);
        combo->HandleEvent(*press, result);
        // Tested after the toggle: a press that closed the list starts no loop, and the guard
        // keeps a nested press from starting a second.
        if (combo->FollowsDropTracking() && combo->IsDropped() && !m_clickGuard && !TrackingInProgress()) {
            ScopedValue<bool> guard(m_clickGuard, true);
            SetTrackingInProgress(true);
            m_listPart->ModalTrackingLoop(TrackingModePress, point, keys, result);
        }
        return;
    }
    case TrackReleasedInside:
        if (!ThreeDLook() || TrackedObject() == nullptr)
            return;
        break;
    case TrackMovedOutside:
        if (combo->IsDropped() && m_listPart->IsVisible() && m_listPart->m_rect.ContainsPoint(point)) {
            // Events are directed to the list before its loop starts.
            combo->SetEventPart(m_listPart);
            m_listPart->ModalTrackingLoop(TrackingModePress, point, keys, result);
        }
        return;
    default:
        break;
    }
    TextEditControl::TrackMouse(phase, point, column, row, keys, doubleClick, result);
}
