// The window field whose painting, mouse, keys, focus and data are done by
// an external routine that the field names (externals/host/
// external_binding.h).
//
// Each happening goes to the routine as a numbered message with the
// parameter block: 148 realised, 151 paint the contents, 152 and 153 the
// focus gained and lost, 101 a key, 102 the mouse released inside, 100 +
// phase for the other tracking phases (1000 + phase above 46), 150 the
// cursor asked for, 156 the text or data changed, 158 the disabled state
// changed, and one message for each kind of event that reaches the field.
// The routine's answers become the field's focus flags (accepts input),
// its cursor (index 1 to 16, cursor kind n for index n) and a field click
// (a release answered with 1).
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "externals/host/external_binding.h"
#include "shell/native_windows/visual_object.h"

class ContainerObject;

constexpr int32_t ObjectKindExternalRoutineField = 10;

// Messages to the routine.
constexpr int32_t ExternalMessageKey = 101;
constexpr int32_t ExternalMessageReleasedInside = 102;
constexpr int32_t ExternalMessagePhaseBase = 100;      // + tracking phase up to 46
constexpr int32_t ExternalMessageLatePhaseBase = 1000; // + tracking phase above 46
constexpr int32_t ExternalLastEarlyPhase = 46;
constexpr int32_t ExternalMessageRealised = 148;
constexpr int32_t ExternalMessageCursor = 150;
constexpr int32_t ExternalMessagePaint = 151;
constexpr int32_t ExternalMessageFocusGained = 152;
constexpr int32_t ExternalMessageFocusLost = 153;
constexpr int32_t ExternalMessageDataChanged = 156;
constexpr int32_t ExternalMessageEnabledChanged = 158;

// The message of an event that reached the field, by its event kind; 0 for
// a kind that sends none.
int32_t ExternalMessageForEventKind(int32_t kind);
// The message of a tracking phase other than the release inside.
int32_t ExternalMessageForPhase(int16_t phase);
// The cursor kind of the routine's cursor index (0 for none: no change).
int32_t ExternalCursorKind(int16_t index);

class ExternalRoutineField : public VisualObject {
public:
    ZERVA_ALLOCATED_CLASS

    ExternalRoutineField(int16_t identifier, ContainerObject* container, Rect rect);

    // The routine the field names ("library/routine").
    void SetRoutineName(const CountedString& name);
    const String255& RoutineName() const { return m_name; }
    void SetTypeValue(int32_t value) { m_typeValue = value; }
    int32_t TypeValue() const { return m_typeValue; }
    void SetDrawFrame(bool on) { m_drawFrame = on; }
    const ExternalMessageBlock& Block() const { return m_block; }

    void Realise() override;
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect update) override;
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
    void OnFocusGained(bool quiet) override;
    void OnFocusLost(bool quiet) override;
    void OnTextChanged(bool redraw) override;
    void OnDataChanged(bool flag) override { VisualObject::OnTextChanged(flag); }
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    void HandleMessage(WindowMessageAction& action, ActionResult& result) override;
    void UpdateCursor(Point point) override;
    void TrackMouse(int16_t phase, Point point, int32_t horizontal, int32_t vertical, uint32_t keys,
                    bool doubleClick, ActionResult& result) override;
    void ApplyEnabled() override;
    void UpdateScrollFlags() override;

    ExternalBinding& Binding() { return m_binding; }

private:
    int32_t Send(int32_t message);
    // Marks the whole field for redraw and flushes it at once.
    void RedrawNow();

    String255 m_name;
    ExternalBinding m_binding;
    int32_t m_typeValue = 0;
    ExternalMessageBlock m_block;
    bool m_drawFrame = true;
    // The class of the parent window, which the calls belong to.
    String255 m_className;
};

namespace HostServices {

// 55: the second text of the binding (its record's address) as a length
// byte, the characters and a zero byte (a zero byte alone without a
// binding); 1 when the text is empty, else 0.
int16_t GetBindingText(ComponentWord binding, uint8_t* buffer);
// 64: the last key pressed in an external routine field, as the character
// or key number and the modifier flags (the shortcut form), with a text
// buffer (256 bytes) also its display text, zero-terminated; the key is
// then forgotten. 0.
int16_t TakeLastKey(uint8_t* key, char* text);
// 66: the value the binding's field keeps from its class; 0, or 0xFFFF
// without a binding or its field.
int16_t GetWindowInstanceData(ComponentWord binding, int32_t* out);

} // namespace HostServices
