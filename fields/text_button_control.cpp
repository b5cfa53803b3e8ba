#include "fields/text_button_control.h"

#include "fields/text_edit_control.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"
#include "platform/gui/control_drawing.h"
#include "platform/gui/rect_functions.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/font_cache.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "windows/container_object.h"
#include "windows/navigation.h"

using namespace platform;

TextButtonControl::TextButtonControl(int16_t style, int16_t identifier, ContainerObject* container, Rect rect)
    : m_style(style) {
    m_kindCode = ObjectKindButton;
    m_fieldId = identifier;
    m_rect = rect;
    m_port.m_textColour = 0xFF000000 | COLOR_BTNTEXT;
    if (container != nullptr)
        container->LinkChild(this, nullptr);
}

void TextButtonControl::SetText(const CountedString& text, bool redraw) {
    m_title.Copy(text);
    if (redraw)
        Invalidate(true, false);
}

void TextButtonControl::GetText(CountedString& out) const {
    out.Copy(m_title);
}

bool TextButtonControl::Contains(Point point) const {
    return point.x >= m_rect.left && point.x < m_rect.right && point.y >= m_rect.top &&
           point.y < m_rect.bottom;
}

void TextButtonControl::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    if (frameOnly || m_nativeWindow == nullptr || m_nativeWindow->m_deviceState == nullptr) {
        VisualObject::PaintSelf(cursor, piece, frameOnly);
        return;
    }
    HDC dc = m_nativeWindow->m_deviceState->m_dc;
    RECT box{piece.left, piece.top, piece.right, piece.bottom};
    gui::DrawButtonFace(dc, box, m_pressed);
    if (m_style == TextButtonCovering || m_title.IsEmpty())
        return;
    HFONT font = TheFontCache().GetFont(m_port.m_font, m_port.m_style, dc);
    HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, FieldColourRgb(m_port.m_textColour));
    RECT area = box;
    if (m_pressed)
        OffsetRect(&area, 1, 1);
    DrawText(dc, m_title.CText(), m_title.Length(), &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old != nullptr)
        SelectObject(dc, old);
}

void TextButtonControl::RaiseClick(int16_t detail, uint32_t key) {
    NewFieldEvent22WithValue(this, detail, key)->Run();
}
