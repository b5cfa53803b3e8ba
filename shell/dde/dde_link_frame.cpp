/*
 * Paints and invalidates the frame round a field whose variable is on an advise list of the
 * current DDE session. Painting and marking both start from LinkedDataReference, which asks the
 * field for its reference, drops an unset one and looks it up in the session's lists on the spot,
 * so no linked state is kept here. InvalidateDdeLinkFrame makes no such lookup, as it also has to
 * work for a link that has just gone and is in no list any more.
 */
#include "shell/dde/dde_link_frame.h"

#include "data/context/variable_reference.h"
#include "platform/draw/gdi_objects.h"
#include "shell/dde/dde_session.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_port.h"
#include "shell/native_windows/visual_object.h"

namespace {

// The frame: 4 pixels outside the field, a pen of 3 by 3 in pattern 18; its
// ring is invalidated 5 pixels out.
constexpr int16_t FrameDistance = 4, RingDistance = 5;
constexpr int16_t FramePenSize = 3, FramePenPattern = 18;

// The colour the device shows for a colour (the colour itself without a
// device).
ColourValue NearestDeviceColour(DrawingPort& port, ColourValue colour) {
    platform::HDC dc = port.ContextDc();
    return dc != nullptr ? platform::GetNearestColor(dc, colour) : colour;
}

// A reference without a group still counts as set while its owner object is alive.
bool IsReferenceSet(const VariableReference& reference) {
    return reference.m_group != GroupUnset || reference.HasLiveOwnerObject();
}

// The reference the field shows when it is set and linked.
bool LinkedDataReference(const VisualObject& field, VariableReference& reference, bool& hot) {
    // Written before the tests, since && can stop before IsReferenceDdeLinked sets it.
    hot = false;
    return field.GetDataReference(reference) && IsReferenceSet(reference) &&
           IsReferenceDdeLinked(hot, reference);
}

} // namespace

bool IsReferenceDdeLinked(bool& hot, const VariableReference& reference) {
    hot = false;
    DdeSession* session = GetCurrentDdeSession();
    if (session == nullptr)
        return false;
    if (session->clientLinks.FindByReference(nullptr, reference) != nullptr) {
        hot = true;
        return true;
    }
    return session->serverLinks.FindByReference(nullptr, reference) != nullptr;
}

void DrawDdeLinkFrame(DrawingPort& port, const Rect& piece, VisualObject& field) {
    VariableReference reference;
    bool hot = false;
    if (!LinkedDataReference(field, reference, hot))
        return;
    Rect shown;
    field.GetRect(shown);
    shown.Inset(-FrameDistance, -FrameDistance);
    DeviceStateGuard state;
    state.Save(port);
    port.SetClipRect(piece);
    ColourValue colour = Black;
    // For a server link the colours are compared as the device shows them: with few colours, a
    // back colour other than light grey can still come out the same, and the frame would vanish
    // into it.
    if (hot)
        colour = port.m_backColour == Black ? White : Black;
    else
        colour = NearestDeviceColour(port, port.m_backColour) == NearestDeviceColour(port, LightGrey)
                     ? White
                     : LightGrey;
    PenSpec pen{};
    pen.Set(FramePenSize, FramePenSize, FramePenPattern);
    port.FrameRect(shown, colour, pen, 0);
    state.Restore();
}

void MarkDdeLinkedWindow(VisualObject& field) {
    VariableReference reference;
    bool hot = false;
    if (LinkedDataReference(field, reference, hot))
        InvalidateDdeLinkFrame(field, reference);
}

void InvalidateDdeLinkFrame(VisualObject& field, const VariableReference& reference) {
    if (!IsReferenceSet(reference))
        return;
    Rect inner;
    field.GetRect(inner);
    Rect outer = inner;
    // A field from (10,10) to (30,20) gives an outer rectangle from (5,5) to (35,25). The top and
    // bottom strips take its full width and the side strips only the field's height, so none
    // overlap and the field itself is not repainted.
    outer.Inset(-RingDistance, -RingDistance);
    // The four strips of the ring.
    const Rect strips[] = {{outer.left, outer.top, outer.right, inner.top},
                           {outer.left, inner.bottom, outer.right, outer.bottom},
                           {outer.left, inner.top, inner.left, inner.bottom},
                           {inner.right, inner.top, outer.right, inner.bottom}};
    for (const Rect& strip : strips)
        field.m_port.InvalidateRect(strip);
}
