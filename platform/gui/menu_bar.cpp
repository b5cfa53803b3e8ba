// The menu bar of a top-level window: its place below the caption, its
// titles side by side from the left, and its drawing.
#include <string>

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"
#include "platform/gui/control_drawing.h"
#include "platform/gui/menu_internal.h"
#include "platform/gui/menus.h"
#include "platform/gui/non_client.h"
#include "platform/gui/painting.h"
#include "platform/gui/rect_functions.h"
#include "platform/gui/system_parameters.h"
#include "platform/gui/window.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_manager_state.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_tree.h"

namespace platform {

namespace gui {

namespace {

// Space on each side of a title's text.
constexpr int TitlePadding = 6;

// The test that measuring, painting and DrawMenuBar share: child and minimized windows have no
// bar, even when a menu handle is set.
bool HasBar(const Window* window) {
    return window && !window->IsChild() && window->menu && !window->IsMinimized();
}

} // namespace

// Created on first use and then kept in the window manager's program record. Callers share the one
// handle, so they must select it out of their contexts and must not delete it.
HFONT MenuFont() {
    HFONT& font = WindowManager().program.menuFont;
    if (!font) {
        NONCLIENTMETRICS metrics;
        SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        font = CreateFontIndirect(&metrics.lfMenuFont);
    }
    return font;
}

// Measures in a memory context, so no window is needed. DT_CALCRECT makes DrawText fill in the
// rectangle without drawing anything.
int MenuTextWidth(const std::string& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(MenuFont()));
    RECT r{0, 0, 0, 0};
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    DeleteDC(dc);
    return r.right - r.left;
}

// Without a bar the rectangle is empty, which PaintMenuBar tests for. With a frame of 4, a caption
// of 18, a menu height of 19 and a window 400 wide it is 4, 22, 396, 41.
RECT MenuBarRect(const Window* window) {
    if (!HasBar(window))
        return RECT{0, 0, 0, 0};
    int frame = FrameThickness(window->style, window->exStyle);
    int top = frame + (HasCaption(window->style) ? CaptionHeight(window->exStyle) : 0);
    return RECT{frame, top, window->Width() - frame, top + GetSystemMetrics(SM_CYMENU)};
}

// Gives one rectangle for each item, separators included, so an index here is also the item's
// index in the menu. PaintMenuBar, SelectTitle and TitleAt rely on that. With the bar starting at
// 4, texts 20 and 30 wide give titles from 4 to 36 and from 36 to 78.
std::vector<RECT> MenuBarTitleRects(const Window* window) {
    std::vector<RECT> rects;
    Menu* menu = HasBar(window) ? FindMenu(window->menu) : nullptr;
    if (!menu)
        return rects;
    RECT bar = MenuBarRect(window);
    int x = bar.left;
    for (const MenuItem& item : menu->items) {
        int width = (item.flags & MF_SEPARATOR) ? TitlePadding : MenuTextWidth(item.text) + 2 * TitlePadding;
        rects.push_back(RECT{x, bar.top, x + width, bar.bottom});
        x += width;
    }
    return rects;
}

void PaintMenuBar(Window* window, HDC dc) {
    RECT bar = MenuBarRect(window);
    if (IsRectEmpty(&bar))
        return;
    // The background comes first, so the bar's strip is filled even when the menu handle no longer
    // finds a menu.
    FillSystemColour(dc, bar, COLOR_MENU);
    Menu* menu = FindMenu(window->menu);
    if (!menu)
        return;
    std::vector<RECT> titles = MenuBarTitleRects(window);
    // This is -1 unless a running menu loop belongs to this window's bar, so the same code draws
    // the bar at rest and in use.
    int highlighted = HighlightedBarTitle(window);
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(MenuFont()));
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < titles.size(); ++i) {
        const MenuItem& item = menu->items[i];
        if (item.flags & MF_SEPARATOR)
            continue;
        bool lit = static_cast<int>(i) == highlighted;
        if (lit)
            FillSystemColour(dc, titles[i], COLOR_HIGHLIGHT);
        bool grey = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        DrawItemText(dc, item.text.c_str(), titles[i], DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                     grey  ? COLOR_GRAYTEXT
                     : lit ? COLOR_HIGHLIGHTTEXT
                           : COLOR_MENUTEXT,
                     grey && !lit);
    }
    SelectObject(dc, oldFont);
}

} // namespace gui

HMENU GetMenu(HWND window) {
    gui::Window* w = gui::FindWindow(window);
    return w && !w->IsChild() ? w->menu : nullptr;
}

// A null menu takes the bar away; a handle that finds no menu is refused. The menu that was set
// before is not destroyed here.
bool SetMenu(HWND window, HMENU menu) {
    gui::Window* w = gui::FindWindow(window);
    if (!w || w->IsChild() || (menu && !gui::FindMenu(menu)))
        return false;
    w->menu = menu;
    // The bar takes its room from the client area, so the frame has to be worked out again;
    // position, size, order and activation stay as they are.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return true;
}

bool DrawMenuBar(HWND window) {
    gui::Window* w = gui::FindWindow(window);
    if (!w || !gui::HasBar(w))
        return false;
    // A hidden window counts as success, since there is nothing to draw yet.
    if (!IsWindowVisible(window))
        return true;
    HDC dc = GetWindowDC(window);
    if (!dc)
        return false;
    gui::PaintMenuBar(w, dc);
    ReleaseDC(window, dc);
    return true;
}

} // namespace platform
