#include "fields/text_edit_control.h"

#include <string>

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"
#include "platform/gui/control_drawing.h"
#include "platform/gui/rect_functions.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_values.h"
#include "shell/drawing/font_cache.h"
#include "shell/native_windows/native_window.h"
#include "windows/container_object.h"

using namespace platform;

uint32_t FieldColourRgb(ColourValue colour) {
    ResolveSystemColour(colour);
    colour = ResolveDefaultColour(colour);
    return (colour & 0xFF000000) != 0 ? 0 : colour;
}

TextEditControl::TextEditControl(int16_t identifier, ContainerObject* container, Rect rect) {
    m_kindCode = ObjectKindTextEdit;
    m_fieldId = identifier;
    m_rect = rect;
    if (container != nullptr) {
        m_port.m_backColour = container->m_port.m_backColour;
        m_port.m_textColour = container->m_port.m_textColour;
        container->LinkChild(this, nullptr);
    }
}

void TextEditControl::SetText(const CountedString& text, bool redraw) {
    int16_t most = m_maxLength > 0 ? m_maxLength : 255;
    m_text.Copy(text);
    if (m_text.Length() > most)
        m_text.SetLength(static_cast<uint8_t>(most));
    m_selectionStart = m_selectionEnd = static_cast<int16_t>(m_text.Length());
    if (redraw)
        Invalidate(true, false);
}

void TextEditControl::GetText(CountedString& out) const {
    out.Copy(m_text);
}

void TextEditControl::SelectRange(int16_t from, int16_t to) {
    int16_t length = static_cast<int16_t>(m_text.Length());
    m_selectionStart = from < 0 ? 0 : (from > length ? length : from);
    m_selectionEnd = to < m_selectionStart ? m_selectionStart : (to > length ? length : to);
}

void TextEditControl::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    if (frameOnly || m_nativeWindow == nullptr || m_nativeWindow->m_deviceState == nullptr) {
        VisualObject::PaintSelf(cursor, piece, frameOnly);
        return;
    }
    HDC dc = m_nativeWindow->m_deviceState->m_dc;
    RECT box{piece.left, piece.top, piece.right, piece.bottom};
    HBRUSH brush = CreateSolidBrush(FieldColourRgb(m_port.m_backColour));
    FillRect(dc, &box, brush);
    DeleteObject(brush);
    if (m_border)
        gui::DrawSunkenEdge(dc, box);
    RECT area{box.left + m_inset, box.top + m_inset, box.right - m_inset, box.bottom - m_inset};
    HFONT font = TheFontCache().GetFont(m_port.m_font, m_port.m_style, dc);
    HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, FieldColourRgb(m_port.m_textColour));
    UINT format = DT_NOPREFIX | DT_WORDBREAK;
    if (m_justification == TextJustification::Right)
        format |= DT_RIGHT;
    else if (m_justification == TextJustification::Centre)
        format |= DT_CENTER;
    // Carriage returns break lines; a line feed after one belongs to it.
    std::string text;
    const uint8_t* bytes = m_text.Text();
    for (int32_t i = 0; i < m_text.Length(); ++i) {
        if (bytes[i] == '\r')
            text += '\n';
        else if (bytes[i] != '\n' || i == 0 || bytes[i - 1] != '\r')
            text += static_cast<char>(bytes[i]);
    }
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
    if (old != nullptr)
        SelectObject(dc, old);
}
