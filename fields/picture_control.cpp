#include "fields/picture_control.h"

#include <cstring>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/host/user_dialogs.h"
#include "core/memory/memory_block.h"
#include "fields/text_edit_control.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/stored_pictures.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"
#include "windows/container_object.h"
#include "windows/navigation.h"

PictureControl::PictureControl(int16_t identifier, VisualObject* parent, Rect rect)
    : VisualObject(ObjectKindPictureControl, identifier, parent, rect) {
    if (auto* container =
            parent != nullptr && parent->m_container ? dynamic_cast<ContainerObject*>(parent) : nullptr)
        container->LinkChild(this, nullptr);
}

PictureControl::~PictureControl() = default;

bool PictureControl::HasPicture() const {
    return m_text != nullptr && !m_text->IsEmpty();
}

bool PictureControl::DrawsAtNaturalSize() const {
    return (m_horizontalScrollBar != 0 && m_verticalScrollBar != 0) || m_naturalSize != 0;
}

void PictureControl::PaintContents(const ViewCursor&, int32_t, int32_t, Rect piece, Rect) {
    // The picture is drawn on the context of the window being painted.
    if (!HasPicture() || m_nativeWindow == nullptr || m_nativeWindow->m_deviceState == nullptr)
        return;
    PictureDrawRequest request;
    piece.TopLeft(request.topLeft);
    piece.BottomRight(request.bottomRight);
    request.data = m_text->Data();
    request.length = static_cast<uint32_t>(m_text->Length());
    request.alignment = m_displayMode;
    request.naturalSize = DrawsAtNaturalSize();
    DrawPictureOnDc(m_nativeWindow->m_deviceState->m_dc, request);
}

void PictureControl::SetDisplayMode(int32_t mode) {
    if (mode == m_displayMode)
        return;
    m_displayMode = mode;
    if (IsRealised())
        InvalidateOrMark(true, false);
}

void PictureControl::SetNaturalSize(bool natural) {
    if (natural == (m_naturalSize != 0))
        return;
    m_naturalSize = natural ? 1 : 0;
    if (IsRealised())
        InvalidateOrMark(true, false);
}

void PictureControl::OnFocusGained(bool quiet) {
    if (quiet || m_undo != nullptr)
        return;
    auto saved = std::make_unique<MemoryBlock>();
    if (m_text != nullptr && !saved->CopyFrom(*m_text))
        return;
    m_undo = std::move(saved);
}

void PictureControl::OnFocusLost(bool quiet) {
    if (!quiet)
        m_undo.reset();
}

bool PictureControl::Undo() {
    if (m_undo == nullptr)
        return false;
    int32_t length = m_text != nullptr ? m_text->Length() : 0;
    if (length == m_undo->Length() &&
        (length == 0 || std::memcmp(m_text->Data(), m_undo->Data(), static_cast<size_t>(length)) == 0))
        return false;
    if (m_text == nullptr)
        m_text = std::make_unique<MemoryBlock>();
    std::swap(m_text, m_undo);
    InvalidateOrMark(true, false);
    return true;
}

void PictureControl::TrackMouse(int16_t phase, Point, int32_t, int32_t, uint32_t keys, bool doubleClick,
                                ActionResult& result) {
    if (phase != TrackReleasedInside || IsDisabled())
        return;
    result.Replace(
        NewFieldEvent22WithValue(this, doubleClick ? FieldEventDoubleClick : FieldEventClick, keys));
}

bool PictureControl::Clear() {
    if (IsDisabled()) {
        ShowOkMessage(MessageFieldNotChangeable, nullptr);
        return false;
    }
    if (!HasPicture())
        return true;
    m_undo = std::move(m_text);
    m_text = std::make_unique<MemoryBlock>();
    InvalidateOrMark(true, false);
    return true;
}

void PictureControl::HandleEvent(PendingAction& action, ActionResult& result) {
    auto* event = action.Kind() == PendingActionEvent ? dynamic_cast<EventObject*>(&action) : nullptr;
    int32_t type = event != nullptr ? event->Type() : EventNothing;
    switch (type) {
    case EventCommandUndo:
        Undo();
        break;
    case EventCommandClear:
        Clear();
        break;
    case EventCommandCut:
    case EventCommandPaste:
        if (!IsDisabled()) {
            HandleObjectEvent(*this, action, result);
            return;
        }
        ShowOkMessage(MessageFieldNotChangeable, nullptr);
        break;
    default:
        HandleObjectEvent(*this, action, result);
        return;
    }
    result.SetHandled();
}
