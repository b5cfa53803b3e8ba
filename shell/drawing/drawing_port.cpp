/*
 * Holds a port's colours, font and pen, and manages the clip of the device context it draws on, as
 * well as its window's update region, coordinates and off-screen bitmaps. The clip calls share one
 * DeviceState: its full clip is the area set at the start of a paint, its current clip the part
 * now in use, and SelectClip hands a rectangle to the context. The state is made on demand, copied
 * from the owner window when that has one, and lives until FreeContextState. BeginOffscreen and
 * EndOffscreen swap only the context inside this state, so other drawing code need not know where
 * it draws.
 */
#include "shell/drawing/drawing_port.h"

#include "core/host/screen_values.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/region.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_tree.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"

using namespace platform;

namespace {

// The clip of a minimised window: a pixel far outside anything shown.
const Rect HiddenClip = {2000, 2000, 2001, 2001};

// The main window: the parent of the program's windows.
HWND MainWindowOf(HWND window) {
    HWND main = nullptr;
    // GetParent answers the owner for an owned popup, so the climb also passes from such a window
    // to the one that owns it. A null window gives null.
    for (HWND w = window; w; w = GetParent(w))
        main = w;
    return main;
}

// The default font of every new drawing port (default font 2).
void CopyDefaultFont(FontSpec& font) {
    FontSpec standard{};
    ScreenValues().defaultFontSpec(standard);
    FontSpec::Copy(font, standard);
}

} // namespace

DrawingPort::DrawingPort() {
    const DrawingSettings& settings = GraphicsSettings();
    m_pen.SetSolid(1);
    CopyDefaultFont(m_font);
    // Only this constructor looks at the 3D setting; a port made on a given context takes the
    // colours from the settings and a black frame in either case.
    if (settings.threeDLook) {
        m_backColour = SystemWindowColour;
        m_textColour = SystemWindowTextColour;
        m_frameColour = SystemDarkShadowColour;
    } else {
        m_backColour = settings.defaultBackColour;
        m_textColour = settings.defaultTextColour;
        m_frameColour = Black;
    }
}

// The state exists at once, but window and owner stay null. RestoreClip does nothing without an
// owner, so SetClipRectOnDc on such a port records the full clip and selects none.
DrawingPort::DrawingPort(HDC dc) {
    const DrawingSettings& settings = GraphicsSettings();
    m_pen.SetSolid(1);
    CopyDefaultFont(m_font);
    m_backColour = settings.defaultBackColour;
    m_textColour = settings.defaultTextColour;
    m_frameColour = Black;
    m_deviceState = new DeviceState(dc);
}

DrawingPort::~DrawingPort() {
    FreeContextState();
}

void DrawingPort::SetForeColour(ColourValue colour, int16_t pattern) {
    m_foreColour = colour;
    m_forePattern = pattern;
}

void DrawingPort::SetBackground(ColourValue colour, int16_t fillPattern) {
    m_backColour = colour;
    m_fillPattern = fillPattern;
}

void DrawingPort::SetFont(const FontSpec& font, uint8_t style) {
    m_font = font;
    m_style = style;
}

// Replaces the handle alone: the clip values stay as they were and are not selected into the new
// context. Without a device state the call has no effect.
void DrawingPort::SetContextDc(HDC dc) {
    if (m_deviceState)
        m_deviceState->m_dc = dc;
}

// Afterwards both colours are equal for PatternSolidFore: a default fore takes the back colour,
// and any other fore overwrites back. With another pattern a default fore becomes white and back
// is left alone.
void DrawingPort::ResolveDefaultColours(ColourValue& fore, ColourValue& back, int16_t pattern) {
    if (fore == DefaultColour)
        fore = pattern == PatternSolidFore ? back : White;
    if (pattern == PatternSolidFore)
        back = fore;
}

// May be this very port, when a native window owns itself; the clip methods therefore compare it
// with this before copying its state.
NativeWindow* DrawingPort::OwnerWindow() const {
    return m_owner;
}

bool DrawingPort::OwnerMinimized() const {
    return m_owner && m_owner->m_minimised;
}

HDC DrawingPort::ContextDc() const {
    return m_deviceState ? m_deviceState->m_dc : nullptr;
}

// Replaces the context's whole clip region, so anything ExcludeOverlaps cut out before is lost and
// has to be cut out again afterwards.
void DrawingPort::SelectClip(Rect rect) {
    if (!m_deviceState)
        return;
    HRGN region = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    // The clip is given in the port's coordinates; the context's clip region
    // is in device coordinates.
    POINT origin{0, 0};
    // Only the shift of the origin is applied, no scaling. With the origin at device point (30,
    // 40), the rectangle 0, 0, 100, 50 becomes 30, 40, 130, 90.
    LPtoDP(m_deviceState->m_dc, &origin, 1);
    OffsetRgn(region, origin.x, origin.y);
    SelectClipRgn(m_deviceState->m_dc, region);
    // SelectClipRgn works on a copy, so the region still belongs to this method and must be
    // deleted here.
    DeleteObject(region);
}

// Starts a paint. The caret is hidden before anything is drawn and comes back in ReleaseContext,
// so the two calls belong together. An existing device state is reused, with only its clip values
// renewed.
void DrawingPort::SetClipRect(Rect rect) {
    if (m_carrier)
        ScreenValues().hideCaretIfOwned(m_carrier);
    if (!m_deviceState) {
        NativeWindow* owner = OwnerWindow();
        // Copying the owner's state lets an object inside the window draw on the same context with
        // a clip of its own. A port that is its own owner, or whose owner has no state yet, gets
        // one from its window.
        if (owner && owner != this && owner->m_deviceState)
            m_deviceState = new DeviceState(*owner->m_deviceState);
        else
            m_deviceState = new WindowDeviceState(m_window);
        if (!m_deviceState)
            return;
    }
    m_deviceState->m_fullClip = rect;
    // The region follows the rectangle only as long as no region was given separately.
    if (m_deviceState->m_regionGiven == 0)
        m_deviceState->m_region.SetRect(rect);
    if (OwnerMinimized())
        SelectClip(HiddenClip);
    else
        RestoreClip();
    // Must come after the clip is selected, because selecting it would wipe out the exclusions.
    if (OwnerWindow() && OwnerWindow()->m_excludeOverlaps)
        ExcludeOverlaps(rect);
}

// Uses dc only when a new state has to be made and the owner has none to copy; otherwise the
// context already held stays in use. Caret and overlaps are left alone here.
void DrawingPort::SetClipRectOnDc(HDC dc, Rect rect) {
    if (!m_deviceState) {
        NativeWindow* owner = OwnerWindow();
        if (owner && owner != this && owner->m_deviceState)
            m_deviceState = new DeviceState(*owner->m_deviceState);
        else
            m_deviceState = new DeviceState(dc);
        if (!m_deviceState)
            return;
    }
    m_deviceState->m_fullClip = rect;
    if (m_deviceState->m_regionGiven == 0)
        m_deviceState->m_region.SetRect(rect);
    if (OwnerMinimized())
        SelectClip(HiddenClip);
    else
        RestoreClip();
}

void DrawingPort::ReleaseContext() {
    if (m_carrier)
        ScreenValues().showCaretIfOwned(m_carrier);
    FreeContextState();
}

void DrawingPort::FreeContextState() {
    // Deleting null does nothing and the pointer is cleared, so a repeated call, or the destructor
    // after ReleaseContext, does no harm.
    delete m_deviceState;
    m_deviceState = nullptr;
}

// Undoes the narrowing by IntersectClip. For a minimised owner it returns early, which keeps the
// hidden clip selected. Overlaps are not cut out again here; that is up to the caller.
void DrawingPort::RestoreClip() {
    if (!m_deviceState || !OwnerWindow() || OwnerMinimized())
        return;
    m_deviceState->m_currentClip = m_deviceState->m_fullClip;
    SelectClip(m_deviceState->m_currentClip);
}

// With fromFull the narrowing starts again from the area of the paint; without it, successive
// calls add up. For example, full clip 0..100 cut to 20..80 and then to 50..90 leaves 50..80, but
// 50..90 if the second call passes fromFull.
void DrawingPort::IntersectClip(Rect rect, bool fromFull) {
    if (!m_deviceState || OwnerMinimized())
        return;
    if (fromFull)
        m_deviceState->m_currentClip = m_deviceState->m_fullClip;
    m_deviceState->m_currentClip.Intersect(rect);
    SelectClip(m_deviceState->m_currentClip);
    // The new clip lies within rect, so pieces that do not touch rect cannot matter and testing
    // against rect is enough.
    if (OwnerWindow() && OwnerWindow()->m_excludeOverlaps)
        ExcludeOverlaps(rect);
}

// The region narrows the context only, not m_currentClip: GetClipRect still answers the rectangle,
// and a later IntersectClip starts from that rectangle without the region.
void DrawingPort::IntersectClipRegion(const Region& region, bool fromFull) {
    if (!m_deviceState || OwnerMinimized())
        return;
    if (fromFull)
        m_deviceState->m_currentClip = m_deviceState->m_fullClip;
    Region clip = Region::FromRect(m_deviceState->m_currentClip);
    clip.Intersect(region);
    HDC dc = m_deviceState->m_dc;
    POINT origin{0, 0};
    LPtoDP(dc, &origin, 1);
    HRGN device = CreateRectRgn(0, 0, 0, 0);
    // Shifts a copy to device coordinates, so that the Region object keeps its own handle
    // unchanged.
    CombineRgn(device, clip.Handle(), nullptr, RGN_COPY);
    OffsetRgn(device, origin.x, origin.y);
    SelectClipRgn(dc, device);
    DeleteObject(device);
    if (OwnerWindow() && OwnerWindow()->m_excludeOverlaps) {
        Rect bounds;
        region.GetBounds(bounds);
        ExcludeOverlaps(bounds);
    }
}

void DrawingPort::GetClipRect(Rect& out) const {
    if (m_deviceState)
        out = m_deviceState->m_currentClip;
    else
        out.SetEmpty();
}

// Cuts the owner's overlapping pieces out of this port's context and answers whether at least one
// was cut. The change to the clip remains after the call, also when a caller wants only the
// answer.
bool DrawingPort::ExcludeOverlaps(Rect rect) {
    NativeWindow* owner = OwnerWindow();
    if (!m_deviceState || !owner || !owner->m_overlapObject)
        return false;
    bool excluded = false;
    int32_t cursor = 0;
    owner->m_overlapObject->StartPieceCursor(cursor);
    Point origin;
    Rect piece;
    while (owner->m_overlapObject->NextVisiblePiece(cursor, origin, piece)) {
        if (!piece.Intersects(rect))
            continue;
        // ExcludeClipRect takes logical coordinates, so the piece needs no shift to device
        // coordinates as in SelectClip.
        ExcludeClipRect(m_deviceState->m_dc, piece.left, piece.top, piece.right, piece.bottom);
        excluded = true;
    }
    return excluded;
}

void DrawingPort::InvalidateRect(Rect rect) {
    RECT r = rect.ToRECT();
    // The platform prefix is needed because the member of the same name hides the system call.
    // False means that the background is not marked for erasing.
    platform::InvalidateRect(m_window, &r, false);
}

void DrawingPort::InvalidateRegion(const Region& region) {
    InvalidateRgn(m_window, region.Handle(), false);
}

void DrawingPort::ValidateRect(Rect rect) {
    RECT r = rect.ToRECT();
    platform::ValidateRect(m_window, &r);
}

void DrawingPort::ValidateRegion(const Region& region) {
    ValidateRgn(m_window, region.Handle());
}

bool DrawingPort::IsRectInUpdateRegion(Rect rect) {
    Region update;
    // GetUpdateRgn answers ERROR (0) or NULLREGION (1) when there is nothing to test, and the
    // comparison catches both.
    if (GetUpdateRgn(m_window, update.Handle(), false) <= NULLREGION)
        return false;
    return update.IntersectsRect(rect);
}

bool DrawingPort::RegionNeedsUpdate(const Region& region) {
    Region update;
    if (GetUpdateRgn(m_window, update.Handle(), false) <= NULLREGION)
        return false;
    return update.Overlaps(region);
}

void DrawingPort::ScrollRect(int16_t dx, int16_t dy, Rect scroll, Rect clip) {
    Region pending;
    // Has to be read before scrolling, since ScrollWindow itself adds the uncovered strip to the
    // update region.
    GetUpdateRgn(m_window, pending.Handle(), false);
    bool excluded = OwnerWindow() && OwnerWindow()->m_excludeOverlaps && ExcludeOverlaps(clip);
    if (!excluded) {
        RECT s = scroll.ToRECT();
        RECT c = clip.ToRECT();
        ScrollWindow(m_window, dx, dy, &s, &c);
    }
    // What was waiting to be painted is painted at its new place.
    Region clipRegion = Region::FromRect(clip);
    // The first cut keeps waiting parts outside the clip from being moved into it, the second
    // drops what moves out. With dx 5 and a clip of 0..12, a waiting 0..10 becomes 5..12.
    pending.Intersect(clipRegion);
    pending.Offset(dx, dy);
    pending.Intersect(clipRegion);
    InvalidateRegion(pending);
}

// Goes by way of screen coordinates. With client areas at screen (100, 100) for the main window
// and (130, 150) for this one, the point (50, 60) is (150, 160) on screen and (20, 10) here.
// Results are cut to 16 bits.
void DrawingPort::PointFromMainWindow(Point& point) const {
    POINT p{point.x, point.y};
    ClientToScreen(MainWindowOf(m_window), &p);
    ScreenToClient(m_window, &p);
    point.Set(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y));
}

void DrawingPort::PointToMainWindow(Point& point) const {
    POINT p{point.x, point.y};
    ClientToScreen(m_window, &p);
    ScreenToClient(MainWindowOf(m_window), &p);
    point.Set(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y));
}

void DrawingPort::RectFromMainWindow(Rect& rect) const {
    Point a, b;
    rect.TopLeft(a);
    rect.BottomRight(b);
    PointFromMainWindow(a);
    PointFromMainWindow(b);
    rect.Set(a.x, a.y, b.x, b.y);
}

void DrawingPort::RectToMainWindow(Rect& rect) const {
    Point a, b;
    rect.TopLeft(a);
    rect.BottomRight(b);
    PointToMainWindow(a);
    PointToMainWindow(b);
    rect.Set(a.x, a.y, b.x, b.y);
}

// The old values go out through the parameters, since the port keeps no copy; the caller hands
// them back to EndHighlight. A second call before that would save the highlight colours as the old
// ones.
void DrawingPort::BeginHighlight(ColourValue& fore, ColourValue& back, ColourValue& text,
                                 int16_t& fillPattern) {
    fore = m_foreColour;
    back = m_backColour;
    text = m_textColour;
    fillPattern = m_fillPattern;
    // Invisible text stays invisible.
    bool invisible = m_textColour == m_backColour && m_backColour == m_foreColour;
    ColourValue mark = invisible ? SystemHighlightColour : SystemHighlightTextColour;
    m_backColour = SystemHighlightColour;
    m_foreColour = m_backFill ? mark : SystemHighlightColour;
    m_fillPattern = 0;
    m_textColour = mark;
}

// Takes back before fore, the reverse of BeginHighlight; as both have the same type, the compiler
// does not notice a swap.
void DrawingPort::EndHighlight(ColourValue back, ColourValue fore, ColourValue text, int16_t fillPattern) {
    m_backColour = back;
    m_foreColour = fore;
    m_textColour = text;
    m_fillPattern = fillPattern;
}

// Redirects the port to the bitmap's image or mask. The previous context is kept in the bitmap, so
// nested calls need different bitmaps and must end in reverse order: the inner one restores the
// outer bitmap's context, the outer one the port's.
void DrawingPort::BeginOffscreen(OffscreenBitmap* bitmap, bool mask) {
    if (!bitmap || bitmap->IsReleased())
        return;
    bitmap->m_savedPortDc = m_deviceState ? m_deviceState->m_dc : nullptr;
    HDC memory = bitmap->SelectInto(mask);
    bitmap->m_createdState = false;
    if (m_deviceState) {
        m_deviceState->m_dc = memory;
    } else {
        m_deviceState = new DeviceState(memory);
        // Records that the state exists just for this bitmap, so that EndOffscreen frees it
        // instead of putting back a context.
        bitmap->m_createdState = true;
    }
    if (!m_deviceState)
        return;
    m_deviceState->m_fullClip = bitmap->m_bounds;
    m_deviceState->m_currentClip = bitmap->m_bounds;
    SelectClip(bitmap->m_bounds);
}

void DrawingPort::EndOffscreen(OffscreenBitmap* bitmap) {
    if (!bitmap || bitmap->IsReleased())
        return;
    if (bitmap->m_createdState) {
        FreeContextState();
        bitmap->m_createdState = false;
    }
    bitmap->DeselectFrom();
    // Reached with a state only if the port had one before BeginOffscreen; a state made there is
    // already gone.
    if (m_deviceState)
        m_deviceState->m_dc = bitmap->m_savedPortDc;
}

void DrawingPort::DrawOffscreen(OffscreenBitmap* bitmap, Rect destination, bool keepSize, bool masked,
                                bool greyed) {
    if (!bitmap || bitmap->IsReleased())
        return;
    HDC target = ContextDc();
    // Without keepSize only the top left corner counts: left 10 and a bitmap 32 wide give right
    // 42. With keepSize the rectangle sets how much is copied; nothing is stretched.
    if (!keepSize) {
        destination.right = static_cast<int16_t>(destination.left + bitmap->m_bounds.Width());
        destination.bottom = static_cast<int16_t>(destination.top + bitmap->m_bounds.Height());
    }
    int width = destination.Width(), height = destination.Height();
    if (!masked) {
        HDC colour = bitmap->SelectInto(false);
        BitBlt(target, destination.left, destination.top, width, height, colour, 0, 0, SRCCOPY);
        bitmap->DeselectFrom();
        return;
    }
    // The image shows where the mask is black, the old screen where it is white.
    HDC work = CreateCompatibleDC(target);
    HBITMAP workBitmap = CreateCompatibleBitmap(target, width, height);
    if (!work || !workBitmap) {
        if (workBitmap)
            DeleteObject(workBitmap);
        if (work)
            DeleteDC(work);
        return;
    }
    HGDIOBJ previous = SelectObject(work, workBitmap);
    BitBlt(work, 0, 0, width, height, target, destination.left, destination.top, SRCCOPY);
    HDC maskDc = bitmap->SelectInto(true);
    // OR with the mask makes pixels white where the mask is white and keeps the screen where it is
    // black. The AND that follows leaves the bitmap's colour on white pixels, and elsewhere keeps
    // the screen where the bitmap is white.
    BitBlt(work, 0, 0, width, height, maskDc, 0, 0, SRCPAINT);
    bitmap->DeselectFrom();
    HDC colourDc = bitmap->SelectInto(false);
    BitBlt(work, 0, 0, width, height, colourDc, 0, 0, SRCAND);
    bitmap->DeselectFrom();
    if (greyed)
        GreyOutImage(work, Rect::Make(0, 0, width, height));
    BitBlt(target, destination.left, destination.top, width, height, work, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected, so the old one goes back in first.
    SelectObject(work, previous);
    DeleteObject(workBitmap);
    DeleteDC(work);
}

// Lays a grey pattern over an image already in dc, leaving the pixels between the pattern dots
// unchanged. An empty size is refused before any object is made.
void DrawingPort::GreyOutImage(HDC dc, Rect size) {
    int width = size.Width(), height = size.Height();
    if (width <= 0 || height <= 0)
        return;
    // A monochrome mask of the grey pattern, black where the pattern is.
    HDC maskDc = CreateCompatibleDC(dc);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    HDC colourDc = CreateCompatibleDC(dc);
    HBITMAP colourBitmap = CreateCompatibleBitmap(dc, width, height);
    if (!maskDc || !mask || !colourDc || !colourBitmap) {
        if (mask)
            DeleteObject(mask);
        if (colourBitmap)
            DeleteObject(colourBitmap);
        if (maskDc)
            DeleteDC(maskDc);
        if (colourDc)
            DeleteDC(colourDc);
        return;
    }
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    HBRUSH pattern =
        MakePatternBrush(maskDc, Black, PatternBitmapGrey - PatternBitmapBase + PatternFirstBitmap, White);
    RECT all{0, 0, width, height};
    platform::FillRect(maskDc, &all, pattern);
    DeleteObject(pattern);
    // A fore colour of 0 or DefaultColour counts as not set; then the 3D setting chooses between
    // the button face colour and light grey.
    ColourValue grey = m_foreColour != 0 && m_foreColour != DefaultColour ? m_foreColour
                       : GraphicsSettings().threeDLook                    ? SystemButtonFaceColour
                                                                          : LightGrey;
    MatchPaletteColour(dc, grey);
    HGDIOBJ oldColour = SelectObject(colourDc, colourBitmap);
    HBRUSH greyBrush = CreateSolidBrush(grey);
    platform::FillRect(colourDc, &all, greyBrush);
    DeleteObject(greyBrush);
    // Leaves grey at the pattern dots and white everywhere else, as white changes nothing in the
    // AND below.
    BitBlt(colourDc, 0, 0, width, height, maskDc, 0, 0, SRCPAINT);
    // When a monochrome bitmap is copied to a colour context, its black pixels take the text
    // colour and its white ones the background colour. This setting thus inverts the mask: the OR
    // turns the dots white and keeps the rest, and the AND then colours the dots grey.
    COLORREF oldText = SetTextColor(dc, White);
    COLORREF oldBack = SetBkColor(dc, Black);
    BitBlt(dc, size.left, size.top, width, height, maskDc, 0, 0, SRCPAINT);
    BitBlt(dc, size.left, size.top, width, height, colourDc, 0, 0, SRCAND);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
    SelectObject(maskDc, oldMask);
    SelectObject(colourDc, oldColour);
    DeleteObject(mask);
    DeleteObject(colourBitmap);
    DeleteDC(maskDc);
    DeleteDC(colourDc);
}
