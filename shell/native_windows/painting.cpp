/*
 * Marks window objects for repainting and paints them, piece by piece, into the windows that show
 * them. Changes are first noted as pending flags on an object and its ancestors, and a later flush
 * paints the visible pieces of marked objects. Drawing needs a device state in the window
 * wrapper's m_deviceState: PaintObjectNow puts one there, RepaintArea and PaintClipped split the
 * work into clipped pieces, and PaintSelf fetches the context through PaintContext. With the
 * debugger active, a context press runs the same paint routines under a text capture to find the
 * word at the pressed point.
 */
#include "shell/native_windows/painting.h"

#include <algorithm>

#include "core/host/screen_values.h"
#include "core/memory/counted_string.h"
#include "core/memory/scoped_value.h"
#include "method/debugger.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/region.h"
#include "platform/gui/control_drawing.h"
#include "platform/gui/painting.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/popup_menu_button.h"
#include "shell/native_windows/ruler.h"
#include "shell/native_windows/scroll_bars.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_layers.h"
#include "shell/native_windows/word_capture.h"

// The fill pattern of a text edit control that is repainted at once.
constexpr int16_t ImmediateRepaintPattern = 15;

// Notes a redraw for the next flush instead of painting here. An object that is not showing or not
// yet realised gets no mark at all.
void VisualObject::InvalidateOrMark(bool contents, bool frame) {
    if (!IsShowing() || !m_realised)
        return;
    // The parent is asked first; when it reports the child as redrawn, no flag is set and the
    // flush has nothing to do for this change.
    if (m_parent != nullptr && m_parent->RedrawChildOnCurrentLine(*this, contents))
        return;
    if (m_kindCode == ObjectKindTextEdit && m_port.m_fillPattern == ImmediateRepaintPattern) {
        Invalidate(contents, frame);
        return;
    }
    if (contents)
        m_contentsPending = 1;
    if (frame)
        m_framePending = 1;
    // The mark climbs to the topmost ancestor because FlushAllPendingRedraws tests the flags of a
    // window's content object only, not those of the objects nested in it.
    for (VisualObject* ancestor = m_parent; ancestor != nullptr; ancestor = ancestor->m_parent)
        ancestor->m_childPending = 1;
}

// Either flag leads to a full repaint, contents and frame together, since PaintObjectNow does not
// tell them apart. The flags are cleared even if the object is invisible, so a mark does not
// survive until it is shown again.
void VisualObject::FlushPendingRedraw() {
    if ((m_contentsPending || m_framePending) && IsVisible()) {
        ViewCursor cursor;
        Rect piece, clip;
        // An object can appear in more than one piece, so each clip the cursor yields is painted
        // separately with a device state of its own.
        while (NextPaintClip(cursor, piece, clip))
            PaintObjectNow(*this, clip);
    }
    m_contentsPending = m_framePending = 0;
    m_childPending = 0;
}

// The result says whether a caret was hidden and must be passed to RestoreCaretAfterPaint, so that
// a caret that was not showing before is not switched on by the paint.
bool VisualObject::HideCaretForPaint() {
    if (!ScreenValues().caretShownFor(this))
        return false;
    ScreenValues().hideCaretIfOwned(this);
    return true;
}

void VisualObject::RestoreCaretAfterPaint(bool shown) {
    if (shown)
        ScreenValues().showCaretIfOwned(this);
}

// Hides the caret for the lifetime of this guard, and the destructor brings it back on every way
// out of the scope. Only a reference is kept, so the object must outlive the guard.
CaretHiddenForPaint::CaretHiddenForPaint(VisualObject& object)
    : m_object(object), m_shown(object.HideCaretForPaint()) {}

CaretHiddenForPaint::~CaretHiddenForPaint() {
    m_object.RestoreCaretAfterPaint(m_shown);
}

// Paints at once, without waiting for a paint message. The clip is in the coordinates of the
// window's device context, and an empty one or a wrapper without a window paints nothing.
void PaintObjectNow(VisualObject& object, Rect clip) {
    NativeWindow* window = object.m_nativeWindow;
    if (window == nullptr || window->m_window == nullptr || clip.IsEmpty())
        return;
    CaretHiddenForPaint caret(object);
    // The earlier state may be null or belong to a paint already in progress, so it is put back
    // afterwards rather than reset to null.
    DeviceState* saved = window->m_deviceState;
    {
        // The inner block ends the device state before the caret guard declared above it runs its
        // destructor, so the caret returns only after this drawing is finished.
        WindowDeviceState state(window->m_window);
        platform::IntersectClipRect(state.m_dc, clip.left, clip.top, clip.right, clip.bottom);
        window->m_deviceState = &state;
        object.RepaintArea(clip);
        // This must happen before the block ends, or the wrapper would keep a pointer to a
        // destroyed local.
        window->m_deviceState = saved;
    }
}

// Climbs to the topmost parent and tests that one; an object without a parent is tested itself.
// PaintClipped uses the answer to decide whether selection handles are drawn.
bool InWindowInstance(const VisualObject& object) {
    const VisualObject* top = &object;
    while (top->m_parent != nullptr)
        top = top->m_parent;
    return top->m_kindCode == ObjectKindWindowInstance;
}

// Goes through the floating layer first and then the normal one, each from front to back. The link
// m_next is read after the flush, so painting must not free the wrapper being visited.
void FlushAllPendingRedraws() {
    WindowLayers& layers = Layers();
    for (NativeWindow* first : {layers.floatingFirst, layers.normalFirst})
        for (NativeWindow* w = first; w != nullptr; w = w->m_next) {
            VisualObject* content = w->m_content;
            // Closed wrappers stay linked until DeleteClosedWindows frees them, so they have to be
            // passed over here.
            if (w->m_closed || content == nullptr)
                continue;
            if (content->m_contentsPending || content->m_framePending || content->m_childPending)
                content->FlushPendingRedraw();
        }
}

// Null means that no paint is in progress for the object's window, and callers must test for it.
// The context belongs to the current device state, so it must be neither released nor kept beyond
// the paint.
platform::HDC PaintContext(const VisualObject& object) {
    NativeWindow* window = object.m_nativeWindow;
    if (window == nullptr || window->m_deviceState == nullptr)
        return nullptr;
    return window->m_deviceState->m_dc;
}

// --- Painting an object's self ---

namespace {

constexpr ColourValue RulerCornerFace = LightGrey;
constexpr ColourValue RulerCornerShadow = 0x404040;
// The size of a selection handle.
constexpr int16_t HandleSize = 4;

// Resolves the colour in two steps, system colours first, and keeps the low 24 bits, so 0x01FF8040
// would give 0xFF8040. The parameter is a copy, so the caller's value stays as it was.
uint32_t Rgb(ColourValue colour) {
    ResolveSystemColour(colour);
    return ResolveDefaultColour(colour) & 0xFFFFFF;
}

// The right and bottom edges are not painted: a Rect from 0 to 10 covers pixels 0 to 9. The brush
// is never selected into the context, so it can be deleted straight after the fill.
void Fill(platform::HDC dc, Rect rect, ColourValue colour) {
    if (rect.IsEmpty())
        return;
    platform::RECT r = rect.ToRECT();
    platform::HBRUSH brush = platform::CreateSolidBrush(Rgb(colour));
    platform::FillRect(dc, &r, brush);
    platform::DeleteObject(brush);
}

void FillRegion(platform::HDC dc, const Region& region, ColourValue colour) {
    if (region.IsEmpty())
        return;
    platform::HBRUSH brush = platform::CreateSolidBrush(Rgb(colour));
    platform::FillRgn(dc, region.Handle(), brush);
    platform::DeleteObject(brush);
}

// A frame of the given thickness along the inside of a Rect.
void FrameInside(platform::HDC dc, Rect rect, ColourValue colour, int16_t width, int16_t height) {
    // A pen size of 0 still gives a line of one pixel. With width 2 and height 1 on a Rect of 100
    // by 50, the top strip covers row 0 and the right strip columns 98 and 99.
    width = std::max<int16_t>(1, width);
    height = std::max<int16_t>(1, height);
    Fill(dc, Rect::Make(rect.left, rect.top, rect.right, rect.top + height), colour);
    Fill(dc, Rect::Make(rect.left, rect.bottom - height, rect.right, rect.bottom), colour);
    Fill(dc, Rect::Make(rect.left, rect.top, rect.left + width, rect.bottom), colour);
    Fill(dc, Rect::Make(rect.right - width, rect.top, rect.right, rect.bottom), colour);
}

} // namespace

// A vertical ruler is shifted by a part at the top and a horizontal one by a part at the left;
// without such a part the shift is 0.
int16_t RulerPartShift(const VisualObject& owner, bool vertical) {
    bool large = owner.HasLargeToolbarButtons();
    if (vertical)
        return owner.HasPartAt(PartPositionTop) ? (large ? RulerShiftTopToolbarLarge : RulerShiftTopToolbar)
                                                : 0;
    return owner.HasPartAt(PartPositionLeft) ? (large ? RulerShiftLeftToolbarLarge : RulerShiftLeftToolbar)
                                             : 0;
}

void VisualObject::PaintSelf(const ViewCursor&, Rect piece, bool frameOnly) {
    platform::HDC dc = PaintContext(*this);
    // The base draws no text: nothing for the text capture.
    if (dc == nullptr || IsTextCaptureOn())
        return;
    // The inner Rect is stored relative to the same origin as m_rect, so it moves by the same
    // distance as the piece. With m_rect.left 10, inner left 12 and piece.left 110, the shift is
    // 100 and the inner left becomes 112.
    Rect inner = m_innerRect;
    inner.Offset(static_cast<int16_t>(piece.left - m_rect.left),
                 static_cast<int16_t>(piece.top - m_rect.top));
    // Only the ring between the piece and the inner Rect is filled, so the contents stay
    // untouched; back, rulers, frame and scroll bars are left out.
    if (frameOnly) {
        Region ring = Region::FromRect(piece);
        ring.Subtract(Region::FromRect(inner));
        FillRegion(dc, ring, White);
        return;
    }
    // A white back is only erased; another colour fills the ring as well,
    // which for a solid colour is the same area.
    Fill(dc, piece, m_port.m_backColour == DefaultColour ? White : m_port.m_backColour);
    if (m_verticalRuler || m_horizontalRuler) {
        if (m_horizontalRulerObject)
            m_horizontalRulerObject->Paint(dc, piece);
        if (m_verticalRulerObject)
            m_verticalRulerObject->Paint(dc, piece);
        if (m_verticalRuler && m_horizontalRuler) {
            // The corner square is drawn after both rulers and so covers what they painted there.
            // Its shadow lines sit at bottom - 1 and right - 1 because those edges are exclusive.
            Rect corner =
                Rect::Make(piece.left, piece.top, piece.left + RulerThickness, piece.top + RulerThickness);
            bool threeD = ThreeDLook();
            Fill(dc, corner, threeD ? SystemButtonFaceColour : RulerCornerFace);
            ColourValue shadow = threeD ? Black : RulerCornerShadow;
            Fill(dc, Rect::Make(corner.left, corner.bottom - 1, corner.right, corner.bottom), shadow);
            Fill(dc, Rect::Make(corner.right - 1, corner.top, corner.right, corner.bottom), shadow);
            PaintRulerCornerBitmap(dc, corner);
        }
    }
    // The frame's outer edges stay over the rulers' strips.
    if (m_framed) {
        // A 3-D frame takes precedence over the plain style, which ignores the pen and is one
        // pixel thick; otherwise the pen's width and height set the thickness.
        if (m_threeDFrame != 0) {
            platform::RECT box = piece.ToRECT();
            platform::gui::DrawSunkenEdge(dc, box);
        } else if (m_plainStyle) {
            FrameInside(dc, piece, m_port.m_frameColour, 1, 1);
        } else {
            FrameInside(dc, piece, m_port.m_frameColour, m_port.m_pen.width, m_port.m_pen.height);
        }
    }
    // The scroll bars that meet the piece.
    Point origin{static_cast<int16_t>(piece.left - m_rect.left),
                 static_cast<int16_t>(piece.top - m_rect.top)};
    if (m_horizontalBars)
        m_horizontalBars->RedrawScrollBarsInRect(origin, m_rect);
    if (m_verticalBars)
        m_verticalBars->RedrawScrollBarsInRect(origin, m_rect);
}

// Paints in layers, each over the one before: the object itself, its contents, the pop-up marker,
// then the selection handles. The outer SaveDC confines all of them to the clip, and the matching
// RestoreDC gives the caller its context back unchanged.
void VisualObject::PaintClipped(const ViewCursor& cursor, Rect piece, Rect clip, bool skipSelf,
                                bool skipContents) {
    platform::HDC dc = PaintContext(*this);
    Rect area = piece;
    if (dc == nullptr || !area.Intersect(clip))
        return;
    CaretHiddenForPaint caret(*this);
    int level = platform::SaveDC(dc);
    platform::IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    // A non-zero m_paintSuppressed holds back only the object's own painting; its contents are
    // still drawn.
    if (!skipSelf && m_paintSuppressed == 0) {
        // Clip regions can only be narrowed by IntersectClipRect, so each layer gets its own save
        // and restore. Without that, the clip of one piece would cut off the next.
        int inner = platform::SaveDC(dc);
        platform::IntersectClipRect(dc, piece.left, piece.top, piece.right, piece.bottom);
        PaintSelf(cursor, piece, false);
        platform::RestoreDC(dc, inner);
    }
    if (!skipContents) {
        auto paintPiece = [&](const ViewCursor& at, int32_t h, int32_t v, Rect viewPiece) {
            Rect shown = viewPiece;
            if (!shown.Intersect(clip))
                return;
            int inner = platform::SaveDC(dc);
            platform::IntersectClipRect(dc, shown.left, shown.top, shown.right, shown.bottom);
            // PaintContents receives both the whole view piece, which fixes where the contents
            // lie, and the part of it that is actually shown.
            PaintContents(at, h, v, viewPiece, shown);
            platform::RestoreDC(dc, inner);
        };
        if (FirstScrollView() == nullptr) {
            // Without views of its own the object shows its contents in its
            // inner Rect, where the piece puts it.
            Rect inner = m_innerRect;
            inner.Offset(static_cast<int16_t>(piece.left - m_rect.left),
                         static_cast<int16_t>(piece.top - m_rect.top));
            paintPiece(cursor, 0, 0, inner);
        } else {
            // The walk over the object's own views runs on a copy, so the caller's cursor keeps
            // its place and still serves the handles below. Clearing own before the first call
            // starts the walk afresh.
            ViewCursor own = cursor;
            own.ownRect = true;
            own.own = nullptr;
            int32_t h = 0, v = 0;
            Rect viewPiece;
            while (NextOwnViewPiece(own, h, v, viewPiece))
                paintPiece(own, h, v, viewPiece);
        }
    }
    // The pop-up marker lies over the object.
    if (m_popupMenuButton && !skipSelf) {
        DrawingPort port(dc);
        m_popupMenuButton->Paint(port, piece);
    }
    if (m_selected && InWindowInstance(*this))
        DrawHandles(cursor, piece, true);
    platform::RestoreDC(dc, level);
}

// Needs a device state in place, as PaintClipped returns at once without one. A piece outside the
// area is skipped rather than ending the walk, since a later piece may still meet it.
void VisualObject::RepaintArea(Rect area) {
    ViewCursor cursor;
    Rect piece;
    while (NextPaintPiece(cursor, piece)) {
        int32_t h = 0, v = 0;
        Rect clip;
        if (!ScrollView::ComputePieceRect(cursor, h, v, piece, clip) || !clip.Intersect(area))
            continue;
        PaintClipped(cursor, piece, clip, false, false);
    }
}

void VisualObject::ScrollContents(const ViewCursor& cursor, Rect, int32_t horizontalSteps,
                                  int32_t verticalSteps) {
    int32_t h = 0, v = 0;
    Rect piece, clip;
    if (!ScrollView::ComputePieceRect(cursor, h, v, piece, clip) || clip.IsEmpty())
        return;
    // Steps become pixels with the sign reversed: 3 steps of 16 pixels give -48. A step size below
    // 1 counts as 1, and the result is held to 16 bits, so 3000 such steps give -32768 instead of
    // wrapping round.
    auto pixels = [](int32_t steps, int16_t step) {
        return static_cast<int16_t>(
            std::clamp<int32_t>(-steps * std::max<int16_t>(1, step), INT16_MIN, INT16_MAX));
    };
    // A caret left on the screen would be moved along with the scrolled pixels.
    CaretHiddenForPaint caret(*this);
    m_port.ScrollRect(pixels(horizontalSteps, m_horizontalStep), pixels(verticalSteps, m_verticalStep), clip,
                      clip);
}

// Fills the handles in the order top left, top right, bottom left, bottom right. The negative
// inset enlarges the Rect, which is a copy, so the caller's stays unchanged.
void VisualObject::GetHandleRects(Rect rect, Rect handles[4]) {
    rect.Inset(-SelectionHandleMargin, -SelectionHandleMargin);
    handles[0] = Rect::Make(rect.left, rect.top, rect.left + HandleSize, rect.top + HandleSize);
    handles[1] = Rect::Make(rect.right - HandleSize, rect.top, rect.right, rect.top + HandleSize);
    handles[2] = Rect::Make(rect.left, rect.bottom - HandleSize, rect.left + HandleSize, rect.bottom);
    handles[3] = Rect::Make(rect.right - HandleSize, rect.bottom - HandleSize, rect.right, rect.bottom);
}

// With draw set, the handles are filled in the current paint, or not at all if there is none.
// Otherwise their areas are invalidated with erasing, so the next paint message restores what lies
// under them.
void VisualObject::DrawHandles(const ViewCursor&, Rect piece, bool draw) {
    Rect handles[4];
    GetHandleRects(piece, handles);
    platform::HDC dc = draw ? PaintContext(*this) : nullptr;
    for (Rect handle : handles) {
        if (handle.IsEmpty())
            continue;
        if (draw) {
            if (dc != nullptr)
                Fill(dc, handle, Black);
        } else if (m_nativeWindow != nullptr && m_nativeWindow->m_window != nullptr) {
            platform::RECT r = handle.ToRECT();
            platform::InvalidateRect(m_nativeWindow->m_window, &r, true);
        }
    }
}

// --- Context presses ---

namespace {

// Paints an object's piece for the debugger with the text capture on: a
// device state of the object's window clipped to the piece stands in for
// the paint, the window's own put back afterwards; the word recorded under
// the point comes back.
template <typename Paint>
bool CaptureWordUnder(VisualObject& object, Point point, Rect clip, Paint paint, CountedString& word) {
    NativeWindow* window = object.m_nativeWindow;
    if (window == nullptr || window->m_window == nullptr || clip.IsEmpty())
        return false;
    // The capture has to exist before the paint runs, and Finish is called while the device state
    // is still in place.
    WordCapture capture(point);
    WindowDeviceState state(window->m_window);
    platform::IntersectClipRect(state.m_dc, clip.left, clip.top, clip.right, clip.bottom);
    // Being declared last, this is destroyed first, so the wrapper has its earlier state back
    // before the local one goes away.
    ScopedValue<DeviceState*> paintState(window->m_deviceState, &state);
    paint();
    return capture.Finish(word);
}

} // namespace

// Returns false, with no paint, if the cursor yields no piece or nothing of it is visible. The
// clip is cut to the piece so that only text shown there can be found.
bool CaptureWordOnContents(VisualObject& object, const ViewCursor& cursor, Point point, CountedString& word) {
    int32_t h = 0, v = 0;
    Rect piece, clip;
    if (!ScrollView::ComputePieceRect(cursor, h, v, piece, clip) || !clip.Intersect(piece))
        return false;
    return CaptureWordUnder(
        object, point, clip, [&] { object.PaintContents(cursor, h, v, piece, clip); }, word);
}

// Acts only with the debugger active and with no source object given; if no word is found, no
// pop-up appears.
void VisualObject::ContextPressOnContents(VisualObject* source, const ViewCursor& cursor, Point point,
                                          int32_t, int32_t, uint32_t, ActionResult&) {
    if (source != nullptr || !DebuggerActive())
        return;
    String255 word;
    if (CaptureWordOnContents(*this, cursor, point, word))
        ShowDebuggerPopupForField(word);
}

void VisualObject::ContextPressOnFrame(const ViewCursor& cursor, Point point, uint32_t, ActionResult&) {
    if (!DebuggerActive())
        return;
    int32_t h = 0, v = 0;
    Rect piece, clip;
    if (!ScrollView::ComputePieceRect(cursor, h, v, piece, clip))
        return;
    String255 word;
    // PaintSelf is asked for the frame only, so the contents are not painted in this search. The
    // version above draws nothing during a capture, so a word can come only from a derived class's
    // own painting.
    if (CaptureWordUnder(
            *this, point, clip, [&] { PaintSelf(cursor, piece, true); }, word))
        ShowDebuggerPopupForField(word);
}
