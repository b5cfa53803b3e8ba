/*
 * Lets the user drag a toolbar as an outline and puts it where the button is released, and keeps a
 * hover timer and image masks for toolbars. TrackRubberBand erases and redraws the outline while
 * the button is down, then looks for a dock area and docks, moves or floats the toolbar through
 * the toolbar host. The hover timer is started and stopped through one shared state record, which
 * allows a single timer at a time. The same record caches the display's colour count, which
 * decides how BuildImageMask makes its mask.
 */
#include "shell/native_windows/toolbar_drag.h"

#include <algorithm>

#include "core/host/main_loop_values.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/region.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/painting.h"
#include "platform/gui/timers.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_tree.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/toolbar_host.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_geometry.h"

using namespace platform;

namespace {

// The hover timer (at most one) and the display's colour count, measured
// the first time a mask is built.
struct ToolbarDragState {
    // The window the timer was set on. It is kept because the host's hover object may be another
    // one by the time the timer is stopped, and KillTimer needs the original window.
    HWND hoverWindow = nullptr;
    uintptr_t hoverTimer = 0;
    // 0 means not measured yet.
    int32_t colourCount = 0;
};

ToolbarDragState& State() {
    static ToolbarDragState state;
    return state;
}

// The identifier of the hover timer on its window.
constexpr uintptr_t HoverTimerId = 0x4B31;
// Colour counts of BuildImageMask: at least this many colours copy the
// image into its mask; no screen context counts as the fewest.
constexpr int32_t FullColourCount = 256;
constexpr int32_t UnmeasuredColourCount = 16;

HWND WindowOf(VisualObject* object) {
    if (object == nullptr || object->m_nativeWindow == nullptr)
        return nullptr;
    return object->m_nativeWindow->m_window;
}

Rect MainClientRect() {
    RECT client{};
    GetClientRect(ProgramMainWindow(), &client);
    return Rect::FromRECT(client);
}

// The cursor clip in force before a drag comes back when it ends, also
// when a fatal error unwinds through the drag.
class CursorClipGuard {
public:
    CursorClipGuard() { m_had = GetClipCursor(&m_saved); }
    // If the old clip could not be read, the cursor is set free rather than left confined.
    ~CursorClipGuard() { ClipCursor(m_had ? &m_saved : nullptr); }
    CursorClipGuard(const CursorClipGuard&) = delete;
    CursorClipGuard& operator=(const CursorClipGuard&) = delete;

private:
    RECT m_saved{};
    bool m_had = false;
};

// Where the toolbar is at the start of a drag, in main-window coordinates.
Rect ToolbarStartRect(ToolbarHostBase& host, VisualObject* toolbar) {
    ToolbarDock* place = host.PlaceOf(toolbar);
    Rect rect;
    // A floating toolbar is measured by its frame window. A docked one has its Rect in its port's
    // coordinates, which must be converted first.
    if (place != nullptr && place->m_state == FloatingFrameState && place->m_window != nullptr) {
        place->m_window->GetWindowBounds(rect);
        return rect;
    }
    toolbar->GetRect(rect);
    toolbar->m_port.RectToMainWindow(rect);
    return rect;
}

} // namespace

// Inverts the outline on the screen, so a second call with the same Rect and thickness erases it.
// A pen byte of 0 turns a screen byte 0x5A into 0xA5, and drawing again gives 0x5A back. Callers
// must therefore repeat exactly the values they drew with.
void DrawRubberBand(Rect rect, int16_t thickness) {
    HWND main = ProgramMainWindow();
    HDC dc = GetDC(nullptr);
    if (dc == nullptr)
        return;
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    ClientToScreen(main, &corners[0]);
    ClientToScreen(main, &corners[1]);
    RECT frame{};
    // The screen context could draw anywhere, so the clip keeps the outline within the main
    // window's frame.
    GetWindowRect(main, &frame);
    HRGN clip = CreateRectRgnIndirect(&frame);
    SelectClipRgn(dc, clip);
    HPEN pen = CreatePen(PS_SOLID, thickness, RubberBandColour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // A white brush leaves the inside as it is in this raster mode.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    int oldMode = SetROP2(dc, R2_NOTXORPEN);
    Rectangle(dc, corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    // The old pen goes back before the new one is deleted, since GDI objects must not be deleted
    // while selected. The region is deleted separately because SelectClipRgn works with a copy.
    SetROP2(dc, oldMode);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    SelectClipRgn(dc, nullptr);
    DeleteObject(pen);
    DeleteObject(reinterpret_cast<HGDIOBJ>(clip));
    ReleaseDC(nullptr, dc);
}

void TrackRubberBand(VisualObject* toolbar) {
    ToolbarHostBase* host = TheToolbarHost();
    if (host == nullptr || toolbar == nullptr)
        return;
    Rect start = ToolbarStartRect(*host, toolbar);
    int16_t thickness = 1;
    // Must be built before ClipCursor below, so that it saves the earlier area. It lives to the
    // end of the function, so the cursor stays confined during the docking too.
    CursorClipGuard clipGuard;
    {
        Rect client = MainClientRect();
        POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
        ClientToScreen(ProgramMainWindow(), &corners[0]);
        ClientToScreen(ProgramMainWindow(), &corners[1]);
        RECT confined{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        ClipCursor(&confined);
    }
    // The drag starts where the press that began it was.
    uint32_t pressed = GetMessagePos();
    // The position is packed with x in the low and y in the high 16 bits, both signed, because
    // screens left of or above the primary one have negative coordinates: 0x0010FFF0 means x -16
    // and y 16.
    POINT cursor{static_cast<int16_t>(pressed & 0xFFFF), static_cast<int16_t>(pressed >> 16)};
    ScreenToClient(ProgramMainWindow(), &cursor);
    Point startPoint;
    startPoint.Set(static_cast<int16_t>(cursor.x), static_cast<int16_t>(cursor.y));
    Point last = startPoint;
    Rect outline = start;
    // The outline first appears when the mouse moves. After a press without movement there is
    // nothing to erase, and the start Rect goes through the placing below.
    bool drawn = false;
    int16_t drawnThickness = thickness;
    Point point = startPoint;
    while (MainLoopValues().isMouseButtonStillDown(point, true)) {
        if (point.Equals(last))
            continue;
        last = point;
        // Erasing comes before DragOutlineRect, which is handed the outline and thickness to work
        // on; afterwards the drawn values would be lost and the old outline would stay on the
        // screen.
        if (drawn)
            DrawRubberBand(outline, drawnThickness);
        // The distance is measured from the start of the drag, not from the last point, so
        // rounding or snapping in one step does not add up over the next ones.
        host->DragOutlineRect(toolbar, outline, point, start, static_cast<int16_t>(point.x - startPoint.x),
                              static_cast<int16_t>(point.y - startPoint.y), thickness);
        DrawRubberBand(outline, thickness);
        drawnThickness = thickness;
        drawn = true;
    }
    if (drawn)
        DrawRubberBand(outline, drawnThickness);

    // The cursor decides first, then the outline's top left corner, then its bottom right one. The
    // corners are pulled in at the left and right edges, so an outline hanging over the side can
    // still find a dock there.
    ToolbarDock* dock = host->DockAreaAt(point);
    if (dock == nullptr) {
        Point corner;
        corner.Set(outline.left < 0 ? int16_t(1) : outline.left, outline.top);
        dock = host->DockAreaAt(corner);
    }
    if (dock == nullptr) {
        Point corner;
        corner.Set(std::min(outline.right, MainClientRect().right), outline.bottom);
        dock = host->DockAreaAt(corner);
    }
    ToolbarDock* place = host->PlaceOf(toolbar);
    bool floating = place != nullptr && place->m_state == FloatingFrameState;
    if (dock != nullptr && dock == place) {
        if (floating)
            FloatToolbarAt(toolbar, outline);
        else
            MoveToolbarInDock(toolbar, outline);
    } else if (dock == nullptr || dock->m_hidden) {
        FloatToolbarAt(toolbar, outline);
    } else if (floating) {
        // The toolbar enters its new dock before its old frame is taken off the host's list and
        // the frame's window destroyed, so it is not inside the window when that goes. The place
        // was looked up before docking, while it still named the old frame.
        host->DockToolbar(dock, toolbar, outline);
        host->RemoveFloatingWindow(place);
        if (place->m_state == FloatingFrameState && place->m_window != nullptr)
            DestroyAndRelease(place->m_window);
    } else {
        host->DockToolbar(dock, toolbar, outline);
    }
}

void FloatToolbarAt(VisualObject* toolbar, Rect rect) {
    ToolbarHostBase* host = TheToolbarHost();
    if (host == nullptr || toolbar == nullptr)
        return;
    // Recorded before anything else, so the host has the Rect even if no frame can be made below.
    host->SetFloatingRect(toolbar, rect);
    ToolbarDock* place = host->PlaceOf(toolbar);
    if (place != nullptr && place->m_state == FloatingFrameState && place->m_window != nullptr) {
        place->m_window->MoveTo(rect, true);
        place->m_window->SendNcActivate(true);
        return;
    }
    ToolbarDock* frame = host->MakeFloatingFrame(toolbar, rect);
    if (frame == nullptr)
        return;
    // A floating frame is itself a dock, so the toolbar enters it like any other, and the host
    // lists the frame only once it holds the toolbar.
    host->DockToolbar(frame, toolbar, rect);
    host->AddFloatingWindow(frame);
}

void MoveToolbarInDock(VisualObject* toolbar, Rect rect) {
    ToolbarHostBase* host = TheToolbarHost();
    if (toolbar == nullptr)
        return;
    // The Rect comes in main-window coordinates and must be converted before it is combined with
    // the toolbar's own Rect.
    toolbar->m_port.RectFromMainWindow(rect);
    Rect current;
    toolbar->GetRect(current);
    ToolbarDock* dock = host != nullptr ? host->PlaceOf(toolbar) : nullptr;
    Rect moved = current;
    // The toolbar slides only along the dock and keeps its size: with a current extent of 10 to 60
    // and a new left of 40 it lands on 40 to 90. Without a dock it is treated as horizontal.
    if (dock != nullptr && dock->IsVertical()) {
        moved.top = rect.top;
        moved.bottom = static_cast<int16_t>(rect.top + current.Height());
    } else {
        moved.left = rect.left;
        moved.right = static_cast<int16_t>(rect.left + current.Width());
    }
    toolbar->SetRect(moved);
}

void StartHoverTimer() {
    ToolbarDragState& s = State();
    ToolbarHostBase* host = TheToolbarHost();
    if (s.hoverTimer != 0 || host == nullptr)
        return;
    HWND window = WindowOf(host->m_hoverObject);
    if (window == nullptr)
        return;
    // No callback is given, so ticks arrive as timer messages of this window. If SetTimer fails,
    // both fields stay empty and a later call can try again.
    s.hoverTimer = SetTimer(window, HoverTimerId, HoverTimerInterval, nullptr);
    s.hoverWindow = s.hoverTimer != 0 ? window : nullptr;
}

void StopHoverTimer() {
    ToolbarDragState& s = State();
    if (s.hoverTimer == 0)
        return;
    // A destroyed window has taken its timer with it. The fields are cleared either way, otherwise
    // StartHoverTimer would refuse to start a new one.
    if (IsWindow(s.hoverWindow))
        KillTimer(s.hoverWindow, s.hoverTimer);
    s.hoverTimer = 0;
    s.hoverWindow = nullptr;
}

bool IsHoverTimerRunning() {
    return State().hoverTimer != 0;
}

// Accepts a tick only for the window of the present hover object; a late tick for an earlier
// object's window returns false and checks nothing.
bool OnHoverTimer(HWND window) {
    ToolbarHostBase* host = TheToolbarHost();
    if (host == nullptr || host->m_hoverObject == nullptr || window == nullptr ||
        WindowOf(host->m_hoverObject) != window)
        return false;
    host->CheckHover();
    return true;
}

void AddToolCaption(Rect& rect) {
    rect.bottom = static_cast<int16_t>(rect.bottom + CurrentFrameMeasures().toolCaptionHeight);
}

void RemoveCaptionDifference(Rect& rect) {
    FrameMeasures measures = CurrentFrameMeasures();
    // With captions of 22 and 16 the difference is 6: in the three-dimensional look the Rect grows
    // 6 downwards, otherwise it moves down by 6 at the same size.
    auto difference = static_cast<int16_t>(measures.captionHeight - measures.toolCaptionHeight);
    if (GraphicsSettings().threeDLook)
        rect.bottom = static_cast<int16_t>(rect.bottom + difference);
    else
        rect.Offset(0, difference);
}

int32_t DisplayColourCount() {
    ToolbarDragState& s = State();
    if (s.colourCount != 0)
        return s.colourCount;
    HDC screen = GetDC(nullptr);
    // The fallback is stored as well, so the screen is not asked again later.
    if (screen == nullptr)
        return s.colourCount = UnmeasuredColourCount;
    int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    // 4 bits give 16 colours and 8 give 256. Deeper displays share the full count, which also
    // avoids shifting by 32 bits.
    s.colourCount = bits <= 8 ? (1 << bits) : FullColourCount;
    return s.colourCount;
}

void BuildImageMask(DrawingPort& port, Rect rect, OffscreenBitmap* bitmap,
                    const std::function<void(DrawingPort&, Rect)>& drawImage, bool transparent) {
    if (bitmap == nullptr || bitmap->IsReleased())
        return;
    int width = bitmap->m_bounds.Width(), height = bitmap->m_bounds.Height();
    // This way derives the mask from the pixels already in the bitmap and never calls drawImage,
    // so the image must have been drawn before.
    if (DisplayColourCount() >= FullColourCount) {
        // White pixels of the image are black in the mask: there the screen
        // shows through when the image is drawn masked.
        HDC colourDc = bitmap->SelectInto(false);
        HDC maskDc = CreateCompatibleDC(colourDc);
        if (maskDc == nullptr) {
            bitmap->DeselectFrom();
            return;
        }
        HGDIOBJ previous = SelectObject(maskDc, bitmap->m_maskBitmap);
        // When GDI turns colour into monochrome, pixels of the source's background colour become
        // white and the rest black. NOTSRCCOPY reverses that, so the white pixels end up black.
        COLORREF oldBack = SetBkColor(colourDc, White);
        BitBlt(maskDc, 0, 0, width, height, colourDc, 0, 0, NOTSRCCOPY);
        SetBkColor(colourDc, oldBack);
        // A bitmap can be selected into only one context at a time, so the mask must be released
        // before other code can use it.
        SelectObject(maskDc, previous);
        DeleteDC(maskDc);
        bitmap->DeselectFrom();
        return;
    }
    // With few colours the image is drawn a second time, straight into the mask. An empty
    // drawImage is allowed and adds nothing to it.
    port.BeginOffscreen(bitmap, true);
    if (drawImage)
        drawImage(port, rect);
    port.EndOffscreen(bitmap);
    // Flips each bit of the mask in an area of the Rect's size, starting at the bitmap's corner; a
    // transparent image keeps the mask as it was drawn.
    if (!transparent) {
        HDC maskDc = bitmap->SelectInto(true);
        PatBlt(maskDc, 0, 0, rect.Width(), rect.Height(), DSTINVERT);
        bitmap->DeselectFrom();
    }
}
