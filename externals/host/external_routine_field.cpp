/*
 * Turns what happens to a window field into numbered messages for the external routine that the
 * field names. Most handlers put their inputs into the one parameter block the field owns, call
 * Send, and then act on its return value or on what the block holds afterwards. As that block
 * lives as long as the field, an answer cell must be preset before a message whose answer counts.
 * A key also goes into a slot shared by the fields of this type, which TakeLastKey reads and
 * empties.
 */
#include "externals/host/external_routine_field.h"

#include "core/host/action_result.h"
#include "core/text/cursor_shape.h"
#include "core/text/key_code.h"

#include <algorithm>
#include <cstring>
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "windows/container_object.h"

namespace {

// The last key pressed in an external routine field, until service 64
// takes it.
KeyCode& LastFieldKey() {
    // One slot serves the whole program, not one per field, so a second key press replaces a first
    // that was not yet taken.
    static KeyCode key;
    return key;
}

// The cursor over a design selection handle, and the arrow.
constexpr int32_t CursorSelectionHandle = 6;
constexpr int32_t CursorArrow = 1;
// The routine's cursor indexes: index n is cursor kind n.
constexpr int16_t CursorKinds[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

} // namespace

// A kind without a case, such as 9, gives 0, which HandleEvent takes as nothing to send.
int32_t ExternalMessageForEventKind(int32_t kind) {
    switch (kind) {
    case 0:
    case 1:
    case 2:
        return 117;
    case 3:
        return 116;
    case 4:
        return 157;
    case 5:
        return 155;
    case 6:
        return 140;
    case 7:
        return 141;
    case 8:
        return 145;
    case 10:
        return 120;
    default:
        return 0;
    }
}

// Phase 46 gives 146 and phase 47 gives 1047. TrackMouse handles phase 2 itself, because there the
// routine's answer decides the event.
int32_t ExternalMessageForPhase(int16_t phase) {
    return phase > ExternalLastEarlyPhase ? ExternalMessageLatePhaseBase + phase
                                          : ExternalMessagePhaseBase + phase;
}

// The index is whatever the routine left in the block, so the range test also guards the table
// read; 17 or -1 gives 0.
int32_t ExternalCursorKind(int16_t index) {
    return index >= 1 && index <= 16 ? CursorKinds[index] : 0;
}

ExternalRoutineField::ExternalRoutineField(int16_t identifier, ContainerObject* container, Rect rect) {
    m_kindCode = ObjectKindExternalRoutineField;
    m_fieldId = identifier;
    SetRect(rect);
    if (container != nullptr)
        container->LinkChild(this, nullptr);
}

void ExternalRoutineField::SetRoutineName(const CountedString& name) {
    m_name.Copy(name);
    m_binding.Init(name);
}

// The rectangle is refreshed for each message, so the routine sees the field's present place even
// after a move. The binding is updated before it is called.
int32_t ExternalRoutineField::Send(int32_t message) {
    m_binding.Update(this, m_className);
    m_block.rect = m_rect;
    return m_binding.Call(*this, message, m_block);
}

void ExternalRoutineField::RedrawNow() {
    InvalidateOrMark(true, false);
    FlushPendingRedraw();
}

void ExternalRoutineField::Realise() {
    VisualObject::Realise();
    // Preset to yes, so a routine that leaves the cell alone gets keys and focus; it has to clear
    // the cell to decline them.
    m_block.acceptsInput = 1;
    m_block.redrawAll = 0;
    Send(ExternalMessageRealised);
    // Set here as well because UpdateScrollFlags derives these two flags only for an enterable
    // field.
    if (!m_block.acceptsInput) {
        m_noKeys = 1;
        m_noFocus = 1;
    }
    UpdateScrollFlags();
}

void ExternalRoutineField::PaintContents(const ViewCursor&, int32_t horizontal, int32_t vertical, Rect piece,
                                         Rect update) {
    m_block.paintPiece = piece;
    m_block.updateRect = update;
    m_block.horizontal = horizontal;
    m_block.vertical = vertical;
    Send(ExternalMessagePaint);
}

void ExternalRoutineField::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    if (m_drawFrame)
        VisualObject::PaintSelf(cursor, piece, frameOnly);
}

// The quiet flag holds back only the redraw; the routine gets its message either way, after the
// base class has done its part and the focus mark is set.
void ExternalRoutineField::OnFocusGained(bool quiet) {
    VisualObject::OnFocusGained(quiet);
    m_focused = 1;
    Send(ExternalMessageFocusGained);
    if (!quiet)
        RedrawNow();
}

void ExternalRoutineField::OnFocusLost(bool quiet) {
    VisualObject::OnFocusLost(quiet);
    m_focused = 0;
    Send(ExternalMessageFocusLost);
    if (!quiet)
        RedrawNow();
}

void ExternalRoutineField::OnTextChanged(bool redraw) {
    Send(ExternalMessageDataChanged);
    if (redraw)
        RedrawNow();
}

// An event reaches the routine only while the result is still unset. Afterwards a key event ends
// here as handled, whereas other events go on to the base class.
void ExternalRoutineField::HandleEvent(PendingAction& action, ActionResult& result) {
    int32_t kind = 0, code = 0, field = 0, value = 0;
    if (!result.IsSet() && action.GetEventInfo(this, kind, code, field, value)) {
        if (int32_t message = ExternalMessageForEventKind(kind))
            Send(message);
        auto* event = dynamic_cast<EventObject*>(&action);
        if (event != nullptr && event->Type() == EventKey) {
            // The low byte of the event's second value is the scroll command. The event counts as
            // handled even when there is no scroll view to move.
            if (ScrollView* view = PrimaryScrollView())
                view->ScrollByCommand(static_cast<int16_t>(event->Value2() & 0xFF));
            result.SetHandled();
            return;
        }
    }
    VisualObject::HandleEvent(action, result);
}

// The key is stored in the block and in the shared slot before the message goes out, so the
// routine can already fetch it with TakeLastKey while it handles message 101. The base class does
// not see the key.
void ExternalRoutineField::HandleMessage(WindowMessageAction& action, ActionResult& result) {
    if (action.Code() == WindowEventKey) {
        m_block.key = action.KeyCodeValue();
        LastFieldKey().code = action.KeyCodeValue();
        Send(ExternalMessageKey);
        return;
    }
    VisualObject::HandleMessage(action, result);
}

// A selection handle settles the cursor without asking the routine. Otherwise the routine is asked
// even in a field that is not enterable, but there its answer is ignored and the arrow shown.
void ExternalRoutineField::UpdateCursor(Point point) {
    if (m_selectionHandle != 0) {
        SetCursorShape(CursorSelectionHandle);
        return;
    }
    m_block.point = point;
    // Cleared so that the index of an earlier call is not taken for a new answer; left at 0, the
    // cursor shape stays as it is.
    m_block.cursorIndex = 0;
    Send(ExternalMessageCursor);
    if (!m_enterable) {
        SetCursorShape(CursorArrow);
        return;
    }
    if (int32_t kind = ExternalCursorKind(m_block.cursorIndex))
        SetCursorShape(kind);
}

void ExternalRoutineField::TrackMouse(int16_t phase, Point point, int32_t, int32_t, uint32_t keys,
                                      bool doubleClick, ActionResult& result) {
    m_block.point = point;
    m_block.key = keys;
    // A release inside always replaces the result with a field event. Only the answer 1 makes it a
    // click or double click; with another answer its detail is 0.
    if (phase == 2) {
        int32_t answer = Send(ExternalMessageReleasedInside);
        int32_t detail = answer == 1 ? (doubleClick ? FieldEventDoubleClick : FieldEventClick) : 0;
        result.Replace(NewFieldEvent22WithValue(this, detail, keys));
        return;
    }
    Send(ExternalMessageForPhase(phase));
}

void ExternalRoutineField::ApplyEnabled() {
    Send(ExternalMessageEnabledChanged);
}

// Derives the flags again from the routine's last word on input and the disabled state. With input
// declined and the field not disabled, keys and focus are blocked while clicks still pass.
void ExternalRoutineField::UpdateScrollFlags() {
    VisualObject::UpdateScrollFlags();
    if (m_enterable) {
        m_noKeys = (!m_block.acceptsInput || m_disabled) ? 1 : 0;
        m_noFocus = m_noKeys;
        m_noClick = m_disabled;
    }
}

namespace HostServices {

// The stored text has its length in byte 1 and its characters from byte 2. For length 3 the buffer
// gets 3, the three characters and a zero at index 4, so it needs length + 2 bytes.
int16_t GetBindingText(ComponentWord binding, uint8_t* buffer) {
    if (buffer == nullptr)
        return 1;
    if (binding == 0) {
        buffer[0] = 0;
        return 1;
    }
    const uint8_t* text = reinterpret_cast<const ComponentObjectBinding*>(binding)->secondText;
    uint8_t length = text[1];
    buffer[0] = length;
    std::memcpy(buffer + 1, text + 2, length);
    buffer[length + 1] = 0;
    return length == 0 ? 1 : 0;
}

// Either pointer may be null, and the key is forgotten even if both are.
int16_t TakeLastKey(uint8_t* key, char* text) {
    ShortcutSpec shortcut;
    shortcut.FromKeyCode(LastFieldKey());
    if (key != nullptr) {
        key[0] = shortcut.key;
        key[1] = shortcut.flags;
    }
    if (text != nullptr) {
        String255 shown;
        // Without a key nothing is formatted, so the text buffer receives just the closing zero.
        if (LastFieldKey().code != 0)
            shortcut.Format(shown);
        std::memcpy(text, shown.Text(), static_cast<size_t>(shown.Length()));
        text[shown.Length()] = 0;
    }
    LastFieldKey().code = 0;
    return 0;
}

int16_t GetWindowInstanceData(ComponentWord binding, int32_t* out) {
    // The cast gives null for a field of another type as well, which is answered like a missing
    // field.
    auto* field = dynamic_cast<ExternalRoutineField*>(BindingField(binding));
    if (field == nullptr || out == nullptr)
        return static_cast<int16_t>(0xFFFF);
    *out = field->TypeValue();
    return 0;
}

} // namespace HostServices
