#include "shell/native_windows/painting.h"

#include "platform/draw/device_context.h"
#include "shell/drawing/device_state.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_layers.h"

// The fill pattern of a text edit control that is repainted at once.
constexpr int16_t ImmediateRepaintPattern = 15;

void VisualObject::InvalidateOrMark(bool contents, bool frame) {
    if (!IsShowing() || !m_realised)
        return;
    if (m_kindCode == ObjectKindTextEdit && m_port.m_fillPattern == ImmediateRepaintPattern) {
        Invalidate(contents, frame);
        return;
    }
    if (contents)
        m_contentsPending = 1;
    if (frame)
        m_framePending = 1;
    for (VisualObject* ancestor = m_parent; ancestor != nullptr; ancestor = ancestor->m_parent)
        ancestor->m_childPending = 1;
}

void VisualObject::FlushPendingRedraw() {
    if ((m_contentsPending || m_framePending) && IsVisible()) {
        ViewCursor cursor;
        Rect piece;
        while (NextPaintPiece(cursor, piece)) {
            int32_t h = 0, v = 0;
            Rect clip;
            if (!ScrollView::ComputePieceRect(cursor, h, v, piece, clip) || clip.IsEmpty())
                continue;
            PaintObjectNow(*this, clip);
        }
    }
    m_contentsPending = m_framePending = 0;
    m_childPending = 0;
}

void PaintObjectNow(VisualObject& object, Rect clip) {
    NativeWindow* window = object.m_nativeWindow;
    if (window == nullptr || window->m_window == nullptr || clip.IsEmpty())
        return;
    DeviceState* saved = window->m_deviceState;
    {
        WindowDeviceState state(window->m_window);
        platform::IntersectClipRect(state.m_dc, clip.left, clip.top, clip.right, clip.bottom);
        window->m_deviceState = &state;
        object.RepaintArea(clip);
        window->m_deviceState = saved;
    }
}

void FlushAllPendingRedraws() {
    WindowLayers& layers = Layers();
    for (NativeWindow* first : {layers.floatingFirst, layers.normalFirst})
        for (NativeWindow* w = first; w != nullptr; w = w->m_next) {
            VisualObject* content = w->m_content;
            if (w->m_closed || content == nullptr)
                continue;
            if (content->m_contentsPending || content->m_framePending || content->m_childPending)
                content->FlushPendingRedraw();
        }
}
