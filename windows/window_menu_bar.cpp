#include "windows/window_menu_bar.h"

#include <algorithm>
#include <utility>

#include "core/host/action_result.h"
#include "core/memory/counted_string.h"
#include "core/text/key_code.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"

namespace {

constexpr int16_t RasterCopy = 0;
// System colours of the bar: its face, its text, a highlighted title, its
// text, the shadow line and greyed text.
constexpr int SystemMenu = 4;
constexpr int SystemMenuText = 7;
constexpr int SystemHighlight = 13;
constexpr int SystemHighlightText = 14;
constexpr int SystemShadow = 16;
constexpr int SystemGreyText = 17;

ColourValue Role(int index, ColourValue flat) {
    return ThreeDLook() ? (SystemColourBase | static_cast<ColourValue>(index)) : flat;
}

uint8_t Upper(uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

} // namespace

WindowMenuBar::WindowMenuBar(int32_t ident, VisualObject* container, Rect rect)
    : VisualObject(ObjectKindMenuBar, ident, container, rect) {
    m_noFocus = 1;
    m_noKeys = 1;
    m_barRect = rect;
}

WindowMenuBar::~WindowMenuBar() {
    ClearTitles();
}

void WindowMenuBar::AddMenu(MenuRef& menu) {
    if (m_count >= MaxMenuBarTitles || !menu.IsSet())
        return;
    Title& title = m_titles[static_cast<size_t>(m_count)];
    const bool enabled = menu.IsLineEnabled(0);
    title.menu.Assign(menu);
    ++m_count;
    SetTitleFlag(m_count, enabled, false);
    LayoutTitles();
}

void WindowMenuBar::ClearTitles() {
    for (int32_t n = 0; n < m_count; ++n)
        m_titles[static_cast<size_t>(n)].menu.Release();
    m_count = 0;
    m_disabledMask = 0;
    m_openTitle = 0;
}

int32_t WindowMenuBar::FindTitle(uint16_t instance) const {
    for (int32_t n = 0; n < m_count; ++n)
        if (m_titles[static_cast<size_t>(n)].menu.Instance() == instance)
            return n + 1;
    return 0;
}

void WindowMenuBar::GetTitleText(int32_t n, CountedString& out) const {
    out.SetLength(0);
    if (n >= 1 && n <= m_count)
        m_titles[static_cast<size_t>(n - 1)].menu.GetLineText(0, out, true);
}

int16_t WindowMenuBar::TitleStart(int32_t n) const {
    return n >= 1 && n <= m_count ? m_titles[static_cast<size_t>(n - 1)].start : 0;
}

int16_t WindowMenuBar::TitleEnd(int32_t n) const {
    return n >= 1 && n <= m_count ? m_titles[static_cast<size_t>(n - 1)].end : 0;
}

void WindowMenuBar::LayoutTitles() {
    int32_t x = 0;
    String255 text;
    for (int32_t n = 1; n <= m_count; ++n) {
        Title& title = m_titles[static_cast<size_t>(n - 1)];
        GetTitleText(n, text);
        int32_t width =
            m_port.TextWidth(text.Text(), static_cast<int16_t>(text.Length()), m_port.m_font, m_port.m_style);
        title.start = static_cast<int16_t>(std::min(x, 32767));
        x = std::min(x + width + MenuTitlePadding, 32767);
        title.end = static_cast<int16_t>(x);
    }
    Invalidate(true, false);
}

void WindowMenuBar::RemoveTitle(int32_t n) {
    if (n < 1 || n > m_count)
        return;
    m_titles[static_cast<size_t>(n - 1)].menu.Release();
    for (int32_t k = n; k < m_count; ++k)
        m_titles[static_cast<size_t>(k - 1)].menu.Assign(m_titles[static_cast<size_t>(k)].menu);
    // The bits of the later titles move down with them.
    const uint32_t below = n > 1 ? (m_disabledMask & ((1u << (n - 1)) - 1)) : 0;
    const uint32_t above = n < 32 ? (m_disabledMask >> n) << (n - 1) : 0;
    m_disabledMask = below | above;
    --m_count;
    if (m_openTitle == n)
        m_openTitle = 0;
    LayoutTitles();
}

bool WindowMenuBar::MoveTitle(int32_t from, int32_t to, bool relayout) {
    if (m_count == 0)
        return false;
    from = std::clamp(from, 1, m_count);
    to = std::clamp(to, 1, m_count);
    if (from == to)
        return false;
    MenuRef kept;
    kept.Assign(m_titles[static_cast<size_t>(from - 1)].menu);
    bool keptEnabled = IsTitleEnabled(from);
    int32_t step = from < to ? 1 : -1;
    for (int32_t k = from; k != to; k += step) {
        m_titles[static_cast<size_t>(k - 1)].menu.Assign(m_titles[static_cast<size_t>(k + step - 1)].menu);
        SetTitleFlag(k, IsTitleEnabled(k + step), false);
    }
    m_titles[static_cast<size_t>(to - 1)].menu.Assign(kept);
    SetTitleFlag(to, keptEnabled, false);
    if (relayout)
        LayoutTitles();
    return true;
}

bool WindowMenuBar::SetTitleFlag(int32_t n, bool enabled, bool redraw) {
    if (n < 1 || n > m_count)
        return false;
    const uint32_t bit = 1u << (n - 1);
    m_disabledMask = enabled ? (m_disabledMask & ~bit) : (m_disabledMask | bit);
    if (redraw)
        Invalidate(true, false);
    return true;
}

bool WindowMenuBar::IsTitleEnabled(int32_t n) const {
    return n >= 1 && n <= m_count && (m_disabledMask & (1u << (n - 1))) == 0;
}

int32_t WindowMenuBar::TitleAt(int16_t x) const {
    for (int32_t n = 1; n <= m_count; ++n)
        if (x >= TitleStart(n) && x < TitleEnd(n))
            return n;
    return 0;
}

void WindowMenuBar::OpenTitle(int32_t n, ActionResult& result) {
    if (n < 1 || n > m_count || !IsTitleEnabled(n) || m_nativeWindow == nullptr)
        return;
    m_openTitle = n;
    Invalidate(true, false);
    platform::RECT anchor{m_barRect.left + TitleStart(n), m_barRect.top, m_barRect.left + TitleEnd(n),
                          m_barRect.bottom};
    platform::MapWindowPoints(m_nativeWindow->m_window, nullptr, reinterpret_cast<platform::POINT*>(&anchor),
                              2);
    std::unique_ptr<PendingAction> chosen =
        m_titles[static_cast<size_t>(n - 1)].menu.PopUp(m_nativeWindow->m_window, anchor, 0, 0);
    m_openTitle = 0;
    Invalidate(true, false);
    if (chosen == nullptr)
        return;
    EventObject::RetypeAction(EventRelabelledMessage, chosen);
    result.Replace(std::move(chosen));
}

// --- Visual object ---

void WindowMenuBar::TrackMouse(int16_t, Point point, int32_t, int32_t, uint32_t, bool doubleClick,
                               ActionResult& result) {
    if (m_design != 0) {
        if (doubleClick)
            ++m_editorRequests;
        return;
    }
    if (m_storedDisabled != 0)
        return;
    int32_t n = TitleAt(static_cast<int16_t>(point.x - m_barRect.left));
    if (n != 0 && m_barRect.ContainsPoint(point))
        OpenTitle(n, result);
}

VisualObject* WindowMenuBar::FindKeyTarget(uint32_t key) {
    KeyCode code{key};
    if (!code.HasAlt() || m_storedDisabled != 0)
        return nullptr;
    if (!code.IsCharacter())
        return nullptr;
    const uint8_t wanted = Upper(static_cast<uint8_t>(code.code & 0xFF));
    String255 text;
    for (int32_t n = 1; n <= m_count; ++n) {
        if (!IsTitleEnabled(n))
            continue;
        GetTitleText(n, text);
        // The title's first character, past the '&' that marks it.
        int32_t first = text.Length() > 1 && text.Text()[0] == '&' ? 1 : 0;
        if (text.Length() > first && Upper(text.Text()[first]) == wanted)
            return this;
    }
    return nullptr;
}

void WindowMenuBar::PaintSelf(const ViewCursor&, Rect, bool) {}

void WindowMenuBar::DrawTitle(Rect bar, int32_t n, bool highlighted) {
    Rect range = Rect::Make(bar.left + TitleStart(n), bar.top + 1, bar.left + TitleEnd(n), bar.bottom - 1);
    const ColourValue face = highlighted ? Role(SystemHighlight, 0x800000) : Role(SystemMenu, White);
    m_port.FillRect(range, face, face, PatternSolidFore, RasterCopy);
    String255 text;
    GetTitleText(n, text);
    // The '&' marks the underlined character; it is not drawn.
    String255 shown;
    for (int32_t i = 0; i < text.Length(); ++i)
        if (text.Text()[i] != '&')
            shown.AppendChar(text.Text()[i]);
    ColourValue colour = highlighted ? Role(SystemHighlightText, White) : Role(SystemMenuText, Black);
    const bool greyed = m_design != 0 || !IsTitleEnabled(n);
    int16_t y = static_cast<int16_t>(range.top + 1);
    int16_t x = static_cast<int16_t>(range.left + MenuTitleTextInset);
    if (greyed && ThreeDLook())
        m_port.DrawGreyedText(x, y, shown.Text(), static_cast<int16_t>(shown.Length()), m_port.m_font,
                              m_port.m_style, Role(SystemGreyText, 0x808080));
    else
        m_port.DrawText(x, y, shown.Text(), static_cast<int16_t>(shown.Length()), m_port.m_font,
                        m_port.m_style, greyed ? ColourValue{0x808080} : colour);
}

void WindowMenuBar::PaintBar(Rect rect) {
    m_barRect = rect;
    const ColourValue face = Role(SystemMenu, White);
    m_port.FillRect(rect, face, face, PatternSolidFore, RasterCopy);
    PenSpec pen{};
    pen.SetSolid(1);
    m_port.DrawLine(rect.left, rect.top, rect.right, rect.top, Black, pen, RasterCopy);
    m_port.DrawLine(rect.left, static_cast<int16_t>(rect.bottom - 1), rect.right,
                    static_cast<int16_t>(rect.bottom - 1), Black, pen, RasterCopy);
    if (ThreeDLook())
        m_port.DrawLine(rect.left, static_cast<int16_t>(rect.bottom - 2), rect.right,
                        static_cast<int16_t>(rect.bottom - 2), Role(SystemShadow, 0x808080), pen, RasterCopy);
    for (int32_t n = 1; n <= m_count; ++n)
        DrawTitle(rect, n, n == m_openTitle);
}
