/*
 * Derives a window's frame geometry from its style bits, and draws, hit-tests and tracks the frame
 * from that one geometry. FrameThickness and CaptionHeight feed both ClientFromWindowRect and
 * LayoutCaption, and HitTest and PaintNonClient read the same LayoutCaption result, so a caption
 * box answers clicks where it is drawn. Layout rectangles are relative to the window's top left;
 * HitTest converts its screen point first. TrackCaptionButton records the pressed button in the
 * window manager's shared state, and PaintNonClient reads it there, so the state has to be written
 * before each repaint that should show it.
 */
#include "platform/gui/non_client.h"

#include <exception>

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"
#include "platform/gui/focus.h"
#include "platform/gui/menu_internal.h"
#include "platform/gui/menus.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/rect_functions.h"
#include "platform/gui/window.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_manager_state.h"
#include "platform/gui/window_scroll_bars.h"

namespace platform::gui {

namespace {

// There is one record for the whole window manager, so at most one caption button shows as pressed
// at a time.
NonClientState& NonClient() {
    return WindowManager().nonClient;
}

bool IsToolWindow(uint32_t exStyle) {
    return (exStyle & WS_EX_TOOLWINDOW) != 0;
}

HFONT CaptionFont(bool small) {
    // A reference into the program state: the font made on first use is stored there and handed
    // out again later. Callers may deselect it but must not delete it.
    HFONT& font = small ? WindowManager().program.toolCaptionFont : WindowManager().program.captionFont;
    if (!font)
        font = CreateFont(small ? -10 : -11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0,
                          VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
    return font;
}

// The brush comes from the system colours and is not the caller's to delete.
void FillWith(HDC dc, const RECT& rect, int colour) {
    FillRect(dc, &rect, GetSysColorBrush(colour));
}

// A one-pixel line pair around rect: topLeft colour on the top and left
// edges, bottomRight on the bottom and right.
void Edge(HDC dc, const RECT& rect, int topLeft, int bottomRight) {
    // The top and left strips stop one pixel short, which leaves the top right and bottom left
    // corner pixels to the bottomRight colour. For a rectangle from 0 to 10 the top strip covers x
    // 0 to 8 and the bottom strip x 0 to 9.
    FillWith(dc, RECT{rect.left, rect.top, rect.right - 1, rect.top + 1}, topLeft);
    FillWith(dc, RECT{rect.left, rect.top, rect.left + 1, rect.bottom - 1}, topLeft);
    FillWith(dc, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, bottomRight);
    FillWith(dc, RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, bottomRight);
}

// Two pixels thick. The rectangle is taken by value, so shrinking it for the inner ring leaves the
// caller's untouched.
void RaisedEdge(HDC dc, RECT rect) {
    Edge(dc, rect, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    InflateRect(&rect, -1, -1);
    Edge(dc, rect, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
}

void SunkenEdge(HDC dc, RECT rect) {
    Edge(dc, rect, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    InflateRect(&rect, -1, -1);
    Edge(dc, rect, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
}

// As in GDI, LineTo leaves out the end pixel, so callers pass an end one step past the last pixel
// they want.
void Line(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

// Draws the box first and its glyph over it. A pressed button gets its dark edges on the top and
// left, and its glyph moves one pixel right and down.
void DrawButton(HDC dc, const RECT& box, int hit, bool pressed, bool maximized) {
    FillWith(dc, box, COLOR_BTNFACE);
    if (pressed) {
        Edge(dc, box, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT);
        RECT inner = box;
        InflateRect(&inner, -1, -1);
        Edge(dc, inner, COLOR_BTNSHADOW, COLOR_3DLIGHT);
    } else {
        RaisedEdge(dc, box);
    }
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
    int shift = pressed ? 1 : 0;
    int w = box.right - box.left;
    int h = box.bottom - box.top;
    int x = box.left + shift;
    int y = box.top + shift;
    switch (hit) {
    case HTCLOSE: {
        // The cross is centred in the box: for one 16 wide and 14 high, size is 7 and the glyph
        // starts at x + 4, y + 3. Two diagonals side by side make each stroke two pixels wide.
        int size = h - 7;
        int left = x + (w - size) / 2;
        int top = y + (h - size) / 2;
        for (int dx = 0; dx < 2; ++dx) {
            Line(dc, left + dx, top, left + size + dx, top + size);
            // The rising stroke starts on row top + size - 1 and ends before row top - 1, so it
            // covers the same rows as the falling one.
            Line(dc, left + dx, top + size - 1, left + size + dx, top - 1);
        }
        break;
    }
    case HTMAXBUTTON: {
        if (maximized) {
            // The rear window goes first, because the front one is then filled with the face
            // colour to hide the part it overlaps. In a 16 by 14 box the rear spans x + 5 to x +
            // 12 and the front x + 3 to x + 10.
            RECT back{x + 5, y + 2, x + w - 4, y + h - 6};
            FrameRect(dc, &back, GetSysColorBrush(COLOR_BTNTEXT));
            RECT front{x + 3, y + 5, x + w - 6, y + h - 3};
            FillWith(dc, front, COLOR_BTNFACE);
            FrameRect(dc, &front, GetSysColorBrush(COLOR_BTNTEXT));
            // A second line under the top edge thickens it into a title bar.
            Line(dc, front.left, front.top + 1, front.right, front.top + 1);
        } else {
            RECT frame{x + 3, y + 2, x + w - 4, y + h - 3};
            FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNTEXT));
            Line(dc, frame.left, frame.top + 1, frame.right, frame.top + 1);
        }
        break;
    }
    case HTMINBUTTON: {
        // In a 16 by 14 box this is a bar 6 pixels wide and 2 high, from x + 4, y + 9.
        RECT bar{x + 4, y + h - 5, x + w - 6, y + h - 3};
        FillWith(dc, bar, COLOR_BTNTEXT);
        break;
    }
    case HTHELP: {
        HFONT font = CaptionFont(false);
        HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        RECT text{x, y, x + w, y + h};
        DrawText(dc, "?", 1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, oldFont);
        break;
    }
    default:
        break;
    }
    // The old pen goes back before the delete, since a pen must not be deleted while it is
    // selected in a device context.
    SelectObject(dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
}

// Takes the right edge rather than the left, because LayoutCaption places the boxes from right to
// left.
RECT ButtonBox(int right, int top, int width, int height) {
    return RECT{right - width, top, right, top + height};
}

} // namespace

// The order of the tests decides which frame wins. WS_CAPTION contains the WS_DLGFRAME and
// WS_BORDER bits, so a captioned window without WS_THICKFRAME gets the dialog frame, never the
// thin border. The one horizontal metric serves all four sides.
int FrameThickness(uint32_t style, uint32_t exStyle) {
    if (style & WS_THICKFRAME)
        return GetSystemMetrics(SM_CXFRAME);
    if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        return GetSystemMetrics(SM_CXDLGFRAME);
    if (style & WS_BORDER)
        return GetSystemMetrics(SM_CXBORDER);
    return 0;
}

bool HasCaption(uint32_t style) {
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together. Testing for a nonzero result
    // would give a caption to a window with just a border.
    return (style & WS_CAPTION) == WS_CAPTION;
}

int CaptionHeight(uint32_t exStyle) {
    return GetSystemMetrics(IsToolWindow(exStyle) ? SM_CYSMCAPTION : SM_CYCAPTION);
}

// Takes the parts off from the outside in: frame, caption, menu bar, client edge, scroll bars.
// With a frame of 4, a caption of 19 and a menu bar of 19, a window of 0, 0, 200, 100 has the
// client area 4, 42, 196, 96. A minimised window gets its whole rectangle back.
RECT ClientFromWindowRect(const Window* window, const RECT& rect) {
    if (window->IsMinimized())
        return rect;
    RECT client = rect;
    int frame = FrameThickness(window->style, window->exStyle);
    InflateRect(&client, -frame, -frame);
    if (HasCaption(window->style))
        client.top += CaptionHeight(window->exStyle);
    if (!window->IsChild() && window->menu)
        client.top += GetSystemMetrics(SM_CYMENU);
    if (window->exStyle & WS_EX_CLIENTEDGE)
        InflateRect(&client, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
    if (window->style & WS_VSCROLL)
        client.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (window->style & WS_HSCROLL)
        client.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A window smaller than its own frame parts would end up with its sides crossed. The client
    // area collapses to zero width or height instead, keeping its left and top.
    if (client.right < client.left)
        client.right = client.left;
    if (client.bottom < client.top)
        client.bottom = client.top;
    return client;
}

// Parts the window lacks keep their empty default rectangles. Painting skips those with
// IsRectEmpty, and PtInRect finds no point in them, so neither has to test the styles again.
CaptionLayout LayoutCaption(const Window* window) {
    CaptionLayout layout;
    if (!HasCaption(window->style) || window->IsMinimized())
        return layout;
    int frame = FrameThickness(window->style, window->exStyle);
    bool tool = IsToolWindow(window->exStyle);
    int height = CaptionHeight(window->exStyle) - 1; // a line of the frame colour stays below it
    layout.caption = RECT{frame, frame, window->Width() - frame, frame + height};
    // With a frame of 4, a caption height of 19 and a window width of 200, the caption is 4, 4,
    // 196, 22 and the boxes are 16 by 14: close spans x 178 to 194, maximise 160 to 176 and
    // minimise 144 to 160.
    int buttonHeight = height - 4;
    int buttonWidth = tool ? buttonHeight : buttonHeight + 2;
    int top = frame + 2;
    int right = layout.caption.right - 2;
    if (window->style & WS_SYSMENU) {
        layout.close = ButtonBox(right, top, buttonWidth, buttonHeight);
        right = layout.close.left - 2;
        if (!tool) {
            int icon = GetSystemMetrics(SM_CXSMICON);
            layout.systemMenu = RECT{frame + 2, frame + (height - icon) / 2, frame + 2 + icon,
                                     frame + (height - icon) / 2 + icon};
            // Either style bit lays out both boxes. The help box takes the same place, so it
            // appears only when neither bit is set.
            if (window->style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
                layout.maximize = ButtonBox(right, top, buttonWidth, buttonHeight);
                layout.minimize = ButtonBox(layout.maximize.left, top, buttonWidth, buttonHeight);
            } else if (window->exStyle & WS_EX_CONTEXTHELP) {
                layout.help = ButtonBox(right, top, buttonWidth, buttonHeight);
            }
        }
    }
    return layout;
}

// The order of the tests matters: the client area is asked first, then the frame strips, the
// caption, the scroll bars and last the menu bar, and the later tests rely on the earlier ones
// having failed.
int32_t HitTest(const Window* window, POINT screenPoint) {
    RECT outer = ScreenWindowRect(window);
    if (!PtInRect(&outer, screenPoint))
        return HTNOWHERE;
    if (window->IsMinimized())
        return HTCAPTION;
    POINT p{screenPoint.x - outer.left, screenPoint.y - outer.top};
    // window->client is relative to the window's top left, as p now is.
    if (PtInRect(&window->client, p))
        return HTCLIENT;
    int width = window->Width();
    int height = window->Height();
    int frame = FrameThickness(window->style, window->exStyle);
    RECT inside{frame, frame, width - frame, height - frame};
    if (!PtInRect(&inside, p)) {
        // Only a sizing frame is divided into edges and corners. With a frame of 0 the inside is
        // the whole window and this branch is not entered.
        if (!(window->style & WS_THICKFRAME))
            return HTBORDER;
        // The corner zones reach along the edges well past the frame's own thickness, so they are
        // easier to grab. With a caption of 19 and a frame of 4 the reach is 23: the point 10, 2
        // is the top left corner and 40, 2 the top edge.
        int corner = GetSystemMetrics(SM_CYCAPTION) + frame;
        bool left = p.x < frame, right = p.x >= width - frame;
        bool top = p.y < frame, bottom = p.y >= height - frame;
        if (top || bottom) {
            if (p.x < corner)
                return top ? HTTOPLEFT : HTBOTTOMLEFT;
            if (p.x >= width - corner)
                return top ? HTTOPRIGHT : HTBOTTOMRIGHT;
            return top ? HTTOP : HTBOTTOM;
        }
        // The top and bottom strips have already answered, so the point lies in the left or right
        // strip here.
        if (p.y < corner)
            return left ? HTTOPLEFT : HTTOPRIGHT;
        if (p.y >= height - corner)
            return left ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
        return left ? HTLEFT : (right ? HTRIGHT : HTBORDER);
    }
    CaptionLayout layout = LayoutCaption(window);
    // Measured with the full CaptionHeight, so the line below the caption rectangle counts as
    // caption too.
    if (HasCaption(window->style) && p.y < inside.top + CaptionHeight(window->exStyle)) {
        if (PtInRect(&layout.close, p))
            return HTCLOSE;
        if (PtInRect(&layout.maximize, p))
            return HTMAXBUTTON;
        if (PtInRect(&layout.minimize, p))
            return HTMINBUTTON;
        if (PtInRect(&layout.help, p))
            return HTHELP;
        if (PtInRect(&layout.systemMenu, p))
            return HTSYSMENU;
        return HTCAPTION;
    }
    RECT client = window->client;
    if ((window->style & WS_VSCROLL) && p.x >= client.right && p.y >= client.top && p.y < client.bottom)
        return HTVSCROLL;
    if ((window->style & WS_HSCROLL) && p.y >= client.bottom && p.x >= client.left && p.x < client.right)
        return HTHSCROLL;
    // Below one bar and right of the other: the square corner between the two scroll bars.
    if ((window->style & WS_VSCROLL) && (window->style & WS_HSCROLL) && p.x >= client.right &&
        p.y >= client.bottom)
        return HTSIZE;
    if (!window->IsChild() && window->menu && p.y < client.top)
        return HTMENU;
    // The rest inside the frame is no part of it: the client edge, or room
    // the window's own WM_NCCALCSIZE kept (which its WM_NCHITTEST answers).
    return HTNOWHERE;
}

// Draws from the outside in through a window device context. When the desktop draws the frame,
// just the menu bar of a window that is no child is drawn here.
void PaintNonClient(Window* window) {
    if (window->IsMinimized())
        return;
    if (FrameDrawnByDesktop(window)) {
        // The desktop draws the frame; the menu bar lies inside what we show.
        if (!window->IsChild() && window->menu)
            DrawMenuBar(window->handle);
        return;
    }
    HDC dc = GetWindowDC(window->handle);
    if (!dc)
        return;
    // GetWindowDC's clip includes the client area, so it is cut out here. Otherwise the fills
    // below could paint over the program's own drawing.
    ExcludeClipRect(dc, window->client.left, window->client.top, window->client.right, window->client.bottom);
    RECT rect{0, 0, window->Width(), window->Height()};
    int frame = FrameThickness(window->style, window->exStyle);
    if (window->style & WS_THICKFRAME || (window->style & WS_DLGFRAME) ||
        (window->exStyle & WS_EX_DLGMODALFRAME)) {
        RaisedEdge(dc, rect);
        RECT ring = rect;
        InflateRect(&ring, -2, -2);
        // RaisedEdge has used the outer two pixels, and each pass adds a ring one pixel thick. A
        // frame of 4 gets two rings in the border colour.
        for (int i = 2; i < frame; ++i) {
            Edge(dc, ring, window->ncActive ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER,
                 window->ncActive ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
            InflateRect(&ring, -1, -1);
        }
    } else if (window->style & WS_BORDER) {
        FrameRect(dc, &rect, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    InflateRect(&rect, -frame, -frame);
    CaptionLayout layout = LayoutCaption(window);
    if (HasCaption(window->style)) {
        bool active = window->ncActive;
        FillWith(dc, layout.caption, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        // Fills the one row that LayoutCaption leaves between the caption rectangle and the full
        // caption height.
        FillWith(
            dc,
            RECT{layout.caption.left, layout.caption.bottom, layout.caption.right, layout.caption.bottom + 1},
            COLOR_BTNFACE);
        int textLeft = layout.caption.left + 3;
        if (!IsRectEmpty(&layout.systemMenu)) {
            // The window's own small icon comes first, then its class's small icon, then the
            // class's large one, scaled to the box.
            HICON icon = window->smallIcon
                             ? window->smallIcon
                             : (window->windowClass ? window->windowClass->info.hIconSm : nullptr);
            if (!icon && window->windowClass)
                icon = window->windowClass->info.hIcon;
            if (icon)
                DrawIconEx(dc, layout.systemMenu.left, layout.systemMenu.top, icon,
                           layout.systemMenu.right - layout.systemMenu.left,
                           layout.systemMenu.bottom - layout.systemMenu.top);
            textLeft = layout.systemMenu.right + 3;
        }
        // The title ends two pixels before the leftmost box present. With the minimise box
        // starting at x 144 the limit is 142, and longer text gets an ellipsis.
        int textRight = layout.caption.right - 2;
        for (const RECT* button : {&layout.close, &layout.maximize, &layout.minimize, &layout.help})
            if (!IsRectEmpty(button) && button->left - 2 < textRight)
                textRight = button->left - 2;
        HFONT font = CaptionFont(IsToolWindow(window->exStyle));
        HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        RECT text{textLeft, layout.caption.top, textRight, layout.caption.bottom};
        DrawText(dc, window->text.c_str(), static_cast<int>(window->text.size()), &text,
                 DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, oldFont);
        struct Box {
            const RECT* rect;
            int hit;
        };
        // A box is drawn pressed only when both the window and the hit code match the shared
        // state, so a press in one window leaves the others' boxes up.
        for (Box box : {Box{&layout.close, HTCLOSE}, Box{&layout.maximize, HTMAXBUTTON},
                        Box{&layout.minimize, HTMINBUTTON}, Box{&layout.help, HTHELP}})
            if (!IsRectEmpty(box.rect))
                DrawButton(dc, *box.rect, box.hit,
                           NonClient().pressedWindow == window->handle && NonClient().pressedHit == box.hit,
                           window->IsMaximized());
        rect.top += CaptionHeight(window->exStyle);
    }
    if (!window->IsChild() && window->menu)
        PaintMenuBar(window, dc);
    if (window->exStyle & WS_EX_CLIENTEDGE) {
        RECT edge = window->client;
        InflateRect(&edge, GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE));
        SunkenEdge(dc, edge);
    }
    // Whatever of the frame is left (the scroll bar corner, a menu bar still
    // to come) shows the face colour.
    if ((window->style & WS_VSCROLL) && (window->style & WS_HSCROLL))
        FillWith(dc,
                 RECT{window->client.right, window->client.bottom,
                      window->client.right + GetSystemMetrics(SM_CXVSCROLL),
                      window->client.bottom + GetSystemMetrics(SM_CYHSCROLL)},
                 COLOR_BTNFACE);
    PaintWindowScrollBars(window, dc);
    ReleaseDC(window->handle, dc);
}

// Runs its own message loop while the button is held. It returns true only for a release over the
// box that was pressed; each other way out returns false, so the caller can treat that as no
// click.
bool TrackCaptionButton(Window* window, int32_t hitCode) {
    HWND handle = window->handle;
    // Whatever ends the tracking, the button comes up again and the capture
    // goes.
    struct Pressed {
        HWND handle;
        int exceptions;
        // The count taken here lets the destructor tell an unwind that began during the tracking
        // from one already under way. If it was 1 at the start and is still 1 at the end, the
        // tracking ended normally.
        explicit Pressed(HWND h) : handle(h), exceptions(std::uncaught_exceptions()) { SetCapture(h); }
        ~Pressed() {
            // Cleared before the repaint below, which would otherwise draw the box pressed again.
            NonClient().pressedWindow = nullptr;
            NonClient().pressedHit = 0;
            if (GetCapture() == handle) {
                if (std::uncaught_exceptions() > exceptions)
                    DropCapture(); // no procedure may run while an unwind passes
                else
                    ReleaseCapture();
            }
            // Looked up by handle, because the window may have been destroyed during the loop or
            // by a procedure that the release ran.
            if (Window* w = FindWindow(handle))
                PaintNonClient(w);
        }
    } pressed(handle);
    // Set before painting, since PaintNonClient takes the pressed look from here.
    NonClient().pressedWindow = handle;
    NonClient().pressedHit = hitCode;
    PaintNonClient(window);
    bool over = true;
    for (;;) {
        MSG message;
        if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!WaitForDisplayEvents(-1))
                return false; // the input ran out with the button still down
            continue;
        }
        if (message.message == WM_QUIT) {
            // This loop has taken the quit message off the queue, so it is posted again for the
            // outer message loop to see.
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        // Dispatched messages run procedures that may destroy the window or take the capture away,
        // so both are checked anew for each message and the pointer is refreshed.
        if (!(window = FindWindow(handle)) || GetCapture() != handle)
            return false;
        if (message.message == WM_MOUSEMOVE || message.message == WM_LBUTTONUP) {
            bool now = HitTest(window, message.pt) == hitCode;
            // Repaints only when the mouse crosses the box's border. The box comes up while the
            // mouse is outside and goes down again when it returns.
            if (now != over) {
                over = now;
                NonClient().pressedHit = over ? hitCode : 0;
                PaintNonClient(window);
            }
            if (message.message == WM_LBUTTONUP)
                return over;
            continue;
        }
        // Other mouse messages are swallowed during the press. What is left, such as paints and
        // timers, is dispatched so the program keeps running.
        if (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST)
            continue;
        DispatchMessage(&message);
    }
}

} // namespace platform::gui
