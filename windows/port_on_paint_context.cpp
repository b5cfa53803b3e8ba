/*
 * Attaches an object's port to its window's current paint context for one scope: the constructor
 * sets context and clip, and the destructor frees them only if this constructor attached them, so
 * a nested scope leaves the outer one's context alone.
 */
#include "windows/port_on_paint_context.h"

#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_port.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"

PortOnPaintContext::PortOnPaintContext(VisualObject& object, Rect clip) : m_port(object.m_port) {
    NativeWindow* window = object.m_nativeWindow;
    if (m_port.ContextDc() != nullptr || window == nullptr || window->m_deviceState == nullptr ||
        window->m_deviceState->m_dc == nullptr)
        return;
    m_port.SetClipRectOnDc(window->m_deviceState->m_dc, clip);
    m_attached = m_port.ContextDc() != nullptr;
}

PortOnPaintContext::~PortOnPaintContext() {
    if (m_attached)
        m_port.FreeContextState();
}
