/*
 * Implements the common behaviour of window objects: geometry, drawing attributes, scroll bars,
 * visibility, text and the areas to repaint. Setters store their value and, once Realise has run,
 * invalidate what changed; before that they mostly just store. A new rectangle goes through
 * RecalculateRects, which applies the size limits, derives the inner Rect and passes the result to
 * the bars and views. Repainting follows the view cursor, so that each occurrence of the object in
 * its native window is covered. The native window is shared by a whole tree of objects, and its
 * owner object receives the window's messages.
 */
#include "shell/native_windows/visual_object.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/host/action_queue.h"
#include "core/host/screen_values.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/text/character_table.h"
#include "core/text/key_code.h"
#include "data/context/variable_reference.h"
#include "library/class_access.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/painting.h"
#include "shell/dde/dde_link_frame.h"
#include "shell/dde/dde_session.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/painting.h"
#include "shell/native_windows/popup_menu_button.h"
#include "shell/native_windows/ruler.h"
#include "shell/native_windows/scroll_bars.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/window_message_action.h"

namespace {

// The text block holds the bytes and room for two more, as the stored
// texts of fields keep them.
constexpr int32_t TextBlockSlack = 2;

int16_t BarWidth() {
    return static_cast<int16_t>(platform::GetSystemMetrics(platform::SM_CXVSCROLL));
}

int16_t BarHeight() {
    return static_cast<int16_t>(platform::GetSystemMetrics(platform::SM_CYHSCROLL));
}

// The rectangle less the inner one: the frame and scroll-bar bands.
Region Band(Rect outer, Rect inner) {
    Region band = Region::FromRect(outer);
    band.Subtract(Region::FromRect(inner));
    return band;
}

} // namespace

// --- Construction and deletion ---

uint32_t VisualObject::TakeSerial() {
    // Serials start at 1. They tell apart two objects that lived at the same address one after the
    // other.
    static uint32_t counter = 0;
    return ++counter;
}

VisualObject::VisualObject(int32_t kindCode) : m_kindCode(kindCode), m_serial(TakeSerial()) {
    m_port.m_carrier = this;
    SetParent(nullptr);
}

// The three rectangles start equal and no size limits apply until the object is realised.
// SetParent attaches the parent's window without binding it, so the given rectangle is kept.
VisualObject::VisualObject(int32_t kindCode, int32_t fieldIdent, VisualObject* parent, Rect rect)
    : m_kindCode(kindCode), m_fieldId(fieldIdent), m_rect(rect), m_innerRect(rect), m_requestedRect(rect),
      m_serial(TakeSerial()) {
    m_port.m_carrier = this;
    SetParent(parent);
}

// Takes the object out of everything that points at it before its parts go: the current objects,
// the window's current field, the caret and the parent. The bars and other parts are dropped here
// by hand, while the object's members are still whole, rather than after the body.
VisualObject::~VisualObject() {
    NativeWindow* window = m_nativeWindow;
    ForgetCurrentObject(this);
    if (window != nullptr && window->m_currentField == this)
        window->m_currentField = nullptr;
    ScreenValues().releaseCaret(this);
    if (m_parent != nullptr) {
        m_parent->UnlinkChild(this);
        m_parent = nullptr;
    }
    m_nativeWindow = nullptr;
    m_port.m_window = nullptr;
    m_horizontalBars.reset();
    m_verticalBars.reset();
    m_subclassData.reset();
    // The object's own window goes with it; a window that only shows it
    // forgets it, so that it never deletes it again.
    if (window != nullptr && NativeWindow::Exists(window)) {
        // Read before the owner pointer is cleared, because the decision to destroy the window
        // below still needs it. The window's pointers to this object are cleared first, so its
        // destruction finds no way back here.
        bool owner = window->m_ownerObject == this;
        if (owner)
            window->m_ownerObject = nullptr;
        if (window->m_content == this) {
            window->m_content = nullptr;
            if (owner)
                DestroyAndRelease(window);
        }
    }
    m_text.reset();
    // The views of the object's list unlink themselves as they go.
    while (m_firstView != nullptr)
        delete m_firstView;
    m_verticalRulerObject.reset();
    m_horizontalRulerObject.reset();
    m_popupMenuButton.reset();
}

bool VisualObject::IsVisualObject(const void* pointer) {
    return LiveObjectIdOf(pointer, LiveObjectKind::VisualObject) != 0;
}

// The serial guards against a new object at the address of a deleted one: the address is
// registered again, but the number differs.
bool VisualObject::IsVisualObject(const void* pointer, uint32_t serial) {
    if (!IsVisualObject(pointer))
        return false;
    // The address is a registered object, so it may be read.
    return static_cast<const VisualObject*>(pointer)->m_serial == serial;
}

// Sets only this object's side: it does not enter the object in the parent's list of children, and
// children of its own keep the window they had.
void VisualObject::SetParent(VisualObject* parent) {
    m_parent = parent;
    if (parent != nullptr)
        AttachNativeWindow(parent->m_nativeWindow, false);
    else
        AttachNativeWindow(nullptr, true);
}

// Without bind the object merely draws in the window. With bind it becomes the window's owner
// object and takes its size, and the window's current field is reset.
void VisualObject::AttachNativeWindow(NativeWindow* window, bool bind) {
    m_nativeWindow = window;
    if (window == nullptr) {
        m_port.m_window = nullptr;
        return;
    }
    m_port.m_window = window->m_window;
    m_port.m_owner = window;
    if (!bind)
        return;
    window->m_ownerObject = this;
    window->m_currentField = nullptr;
    Rect bounds;
    window->GetBounds(bounds);
    // The bounds are moved to the origin and grown by one pixel: 100, 50, 500, 350 becomes -1, -1,
    // 401, 301. A plain one-pixel frame then lies just outside, and the inset of 1 in
    // AdjustInnerRect brings the contents back to 0, 0, 400, 300.
    bounds.Offset(static_cast<int16_t>(-bounds.left), static_cast<int16_t>(-bounds.top));
    bounds.Inset(-1, -1);
    SetRect(bounds);
}

void VisualObject::CloseNativeWindow(bool) {
    if (m_nativeWindow != nullptr)
        m_nativeWindow->Close(false);
}

// --- Drawing state ---

void VisualObject::CopyPropertiesFrom(const VisualObject& other) {
    // Copies the attributes as they stand: nothing is invalidated, no event is posted, and bars
    // are not built. Rectangles, text, frame colour and text colour are not copied. On a realised
    // object the caller has to call Realise for bar and frame changes to take effect.
    FontSpec::Copy(m_port.m_font, other.m_port.m_font);
    m_port.m_style = other.m_port.m_style;
    m_port.m_foreColour = other.m_port.m_foreColour;
    m_port.m_forePattern = other.m_port.m_forePattern;
    m_port.m_backColour = other.m_port.m_backColour;
    m_port.m_fillPattern = other.m_port.m_fillPattern;
    m_visible = other.m_visible;
    m_disabled = other.m_disabled;
    m_framed = other.m_framed;
    m_horizontalScrollable = other.m_horizontalScrollable;
    m_verticalScrollable = other.m_verticalScrollable;
    m_horizontalScrollBar = other.m_horizontalScrollBar;
    m_verticalScrollBar = other.m_verticalScrollBar;
    m_horizontalBarStyle = other.m_horizontalBarStyle;
    m_verticalBarStyle = other.m_verticalBarStyle;
    m_growsWidth = other.m_growsWidth;
    m_followsRight = other.m_followsRight;
    m_growsHeight = other.m_growsHeight;
    m_followsBottom = other.m_followsBottom;
    m_threeDFrame = other.m_threeDFrame;
    m_port.m_pen = other.m_port.m_pen;
}

// Equal values return early to save a repaint, and an object that is not realised yet only stores
// them; the other colour setters work the same way.
void VisualObject::SetForeColour(ColourValue colour, int16_t companion) {
    if (m_port.m_foreColour == colour && m_port.m_forePattern == companion)
        return;
    m_port.m_foreColour = colour;
    m_port.m_forePattern = companion;
    if (m_realised)
        Invalidate(true, true);
}

void VisualObject::SetBackColour(ColourValue colour, int16_t fillPattern) {
    if (m_port.m_backColour == colour && m_port.m_fillPattern == fillPattern)
        return;
    m_port.m_backColour = colour;
    m_port.m_fillPattern = fillPattern;
    if (m_realised)
        Invalidate(true, true);
}

void VisualObject::SetFrameColour(ColourValue colour) {
    if (m_port.m_frameColour == colour)
        return;
    m_port.m_frameColour = colour;
    if (m_realised)
        Invalidate(true, true);
}

// With redraw false the new colour is kept but shows only at the next repaint, whatever causes it.
void VisualObject::SetTextColour(ColourValue colour, bool redraw) {
    if (m_port.m_textColour == colour)
        return;
    m_port.m_textColour = colour;
    if (m_realised && redraw)
        Invalidate(true, true);
}

void VisualObject::SetFramePen(const PenSpec& pen) {
    if (std::memcmp(&m_port.m_pen, &pen, sizeof(PenSpec)) == 0)
        return;
    m_port.m_pen = pen;
    if (m_realised) {
        // The pen's thickness enters the inner Rect and the bars' places, so the object is
        // realised again before it repaints. This also deletes every view but the first, as
        // Realise does.
        Realise();
        Invalidate(true, true);
    }
}

void VisualObject::SetFont(const FontSpec& font, uint8_t style) {
    if (!FontSpec::Differs(m_port.m_font, font) && m_port.m_style == style)
        return;
    FontSpec::Copy(m_port.m_font, font);
    m_port.m_style = style;
    // The font does not touch the frame, so only the contents are invalidated.
    if (m_realised)
        Invalidate(true, false);
}

// --- Geometry ---

void VisualObject::SetRect(Rect rect) {
    // Before realisation the rectangle is taken as given, without limits or frame insets; the
    // RecalculateRects call in Realise applies them later.
    if (!m_realised) {
        m_requestedRect = m_rect = m_innerRect = rect;
        return;
    }
    // Decided once, before the change, so that the marking before and the marking after come as a
    // pair.
    bool ddeMarked = CurrentField() == this && GetDdeServerState() != nullptr;
    if (ddeMarked)
        MarkDdeLinkedWindow(*this);
    Rect oldRect = m_rect;
    Rect oldInner = m_innerRect;
    m_requestedRect = rect;
    RecalculateRects();
    if (m_rect.Differs(oldRect)) {
        bool flag = false;
        AdjustRequestedRect(m_rect, m_innerRect, flag);
        if (IsShowing()) {
            // When the left or top edge moved, the contents moved too and both places repaint in
            // full. Otherwise only the difference and the frames do, except for the kinds that lay
            // themselves out anew.
            bool whole = m_kindCode == ObjectKindSubWindow ||
                         (m_kindCode == ObjectKindComponent && m_redrawAllOnResize != 0) ||
                         oldRect.left != m_rect.left || oldRect.top != m_rect.top;
            InvalidateRectChange(oldRect, oldInner, m_rect, m_innerRect, whole);
        }
    }
    if (ddeMarked)
        MarkDdeLinkedWindow(*this);
}

// Recomputes the rectangles without invalidating anything; a caller that needs the change on the
// screen must see to that itself.
void VisualObject::SetRequestedRect(Rect rect) {
    m_requestedRect = rect;
    RecalculateRects();
}

// Keeps the requested rectangle and limits only the copy, moving the right and bottom edges. With
// zero margins and no bars the minimum is 4, so a request from 10 to 12 becomes 10 to 14. The
// maximum is applied last and wins over a larger minimum. The views come after the inner Rect,
// which they take as their own.
void VisualObject::RecalculateRects() {
    Rect rect = m_requestedRect;
    int16_t width = 0, height = 0;
    GetMinimumSize(width, height);
    if (rect.Width() < width)
        rect.right = static_cast<int16_t>(rect.left + width);
    if (rect.Height() < height)
        rect.bottom = static_cast<int16_t>(rect.top + height);
    GetMaximumSize(width, height);
    if (rect.Width() > width)
        rect.right = static_cast<int16_t>(rect.left + width);
    if (rect.Height() > height)
        rect.bottom = static_cast<int16_t>(rect.top + height);
    m_rect = rect;
    m_innerRect = rect;
    AdjustInnerRect(m_innerRect);
    if (m_horizontalBars) {
        Rect bar = m_rect;
        GetScrollBarRect(bar, false, m_verticalScrollBar != 0);
        m_horizontalBars->SetScrollUnits(bar);
    }
    if (m_verticalBars) {
        Rect bar = m_rect;
        GetScrollBarRect(bar, true, m_horizontalScrollBar != 0);
        m_verticalBars->SetScrollUnits(bar);
    }
    for (ScrollView* view = FirstScrollView(); view != nullptr; view = NextScrollView(view))
        view->SetViewRect(m_innerRect);
}

void VisualObject::MoveBy(int16_t dx, int16_t dy) {
    // Starts from the requested rectangle, not from the limited one, so a size cut by the limits
    // is not lost by moving; ResizeBy does the same.
    Rect rect = m_requestedRect;
    rect.Offset(dx, dy);
    SetRect(rect);
}

void VisualObject::ResizeBy(int16_t dx, int16_t dy) {
    Rect rect = m_requestedRect;
    rect.right = static_cast<int16_t>(rect.right + dx);
    rect.bottom = static_cast<int16_t>(rect.bottom + dy);
    SetRect(rect);
}

// A bar along the bottom sets the least width, one along the side the least height, and each bar
// adds its thickness across. With bar style 1, a bar width of 17 and both bars, the width is 6 *
// 17 + 17 = 119. When m_noBarMinimum is set, the margins plus 4 replace the first term.
void VisualObject::GetMinimumSize(int16_t& width, int16_t& height) {
    bool margins = m_noBarMinimum != 0;
    if (m_horizontalScrollBar && !margins)
        width = static_cast<int16_t>((m_horizontalBarStyle == 1 ? 6 : 2) * BarWidth());
    else
        width = static_cast<int16_t>(m_marginLeft + m_marginRight + 4);
    if (m_verticalScrollBar && !margins)
        height = static_cast<int16_t>((m_verticalBarStyle == 1 ? 6 : 2) * BarHeight());
    else
        height = static_cast<int16_t>(m_marginTop + m_marginBottom + 4);
    if (m_verticalScrollBar)
        width = static_cast<int16_t>(width + BarWidth());
    if (m_horizontalScrollBar)
        height = static_cast<int16_t>(height + BarHeight());
}

void VisualObject::GetMaximumSize(int16_t& width, int16_t& height) {
    width = MaximumObjectSize;
    height = MaximumObjectSize;
}

// The base object has no parts and answers with an empty rectangle, which InsetForRulersAndParts
// takes as a sign to leave its own alone.
void VisualObject::GetPartRect(int16_t, Rect& out) const {
    out.SetEmpty();
}

// AdjustInnerRect and GetScrollBarRect both start from this area; they must go on doing so, or the
// contents and the bars would no longer meet.
void VisualObject::InsetForRulersAndParts(Rect& rect) {
    if (m_verticalRuler)
        rect.left = static_cast<int16_t>(rect.left + RulerThickness);
    if (m_horizontalRuler)
        rect.top = static_cast<int16_t>(rect.top + RulerThickness);
    if (m_parent == nullptr) {
        // The parts' free area of the Rect (an object without parts gives
        // none and leaves it).
        Rect free = rect;
        GetPartRect(PartFreeArea, free);
        if (!free.IsEmpty())
            rect.Intersect(free);
    }
}

// Turns the outer rectangle into the contents' area. With a pen 3 by 3, 0, 0, 200, 100 shrinks by
// 2 and then by 1 to 3, 3, 197, 97. A vertical bar 17 wide takes another 16, so the contents end
// at 181, where the bar begins. Without a frame or bars only the rulers and parts count.
void VisualObject::AdjustInnerRect(Rect& rect) {
    InsetForRulersAndParts(rect);
    bool bars = m_horizontalScrollBar != 0 || m_verticalScrollBar != 0;
    if (!bars && !m_framed)
        return;
    int16_t mode = ButtonMode();
    // Check boxes and radio buttons do not lose the pen's thickness here, only the one pixel
    // below.
    bool ownFrame =
        m_kindCode == ObjectKindButtonControl && (mode == ButtonModeCheck || mode == ButtonModeRadio);
    if (m_framed && !m_plainStyle && !ownFrame) {
        int16_t dx = std::max<int16_t>(0, static_cast<int16_t>(m_port.m_pen.width - 1));
        int16_t dy = std::max<int16_t>(0, static_cast<int16_t>(m_port.m_pen.height - 1));
        rect.Inset(dx, dy);
    }
    rect.Inset(1, 1);
    // Next to a ruler, a part or a menu bar the one-pixel inset is taken back, so the contents
    // touch it without a gap.
    if (m_horizontalRuler || HasPartAt(PartPositionTop) || HasMenuBarPart())
        rect.top = static_cast<int16_t>(rect.top - 1);
    if (m_verticalRuler || HasPartAt(PartPositionLeft))
        rect.left = static_cast<int16_t>(rect.left - 1);
    // Must match the extra inset in GetScrollBarRect: both move by one pixel, so the contents
    // still end where the bar begins.
    int16_t extra = ThreeDLook() && m_parent != nullptr ? 1 : 0;
    if (m_verticalScrollBar)
        rect.right = static_cast<int16_t>(rect.right - (BarWidth() - 1) - extra);
    if (m_horizontalScrollBar)
        rect.bottom = static_cast<int16_t>(rect.bottom - (BarHeight() - 1) - extra);
}

// Takes the object's outer rectangle and leaves the bar's in its place. The other bar shortens
// this one by its thickness less 1, so the two overlap by one pixel line at the corner: with a
// bottom of 98 and height 17, the vertical bar ends at 82 and the horizontal one begins at 81.
void VisualObject::GetScrollBarRect(Rect& rect, bool vertical, bool otherBar) {
    InsetForRulersAndParts(rect);
    if (m_framed && !m_plainStyle) {
        int16_t dx = std::max<int16_t>(0, static_cast<int16_t>(m_port.m_pen.width - 1));
        int16_t dy = std::max<int16_t>(0, static_cast<int16_t>(m_port.m_pen.height - 1));
        rect.Inset(dx, dy);
    }
    // The bar lies on the frame line, one pixel further in in the 3-D look
    // inside a parent.
    int16_t extra = ThreeDLook() && m_parent != nullptr ? 1 : 0;
    rect.Inset(extra, extra);
    if (vertical) {
        rect.left = static_cast<int16_t>(rect.right - BarWidth());
        if (otherBar)
            rect.bottom = static_cast<int16_t>(rect.bottom - (BarHeight() - 1));
        // Asking for the vertical bar's rectangle also places the pop-up marker, so the marker
        // follows each recalculation of a realised bar.
        if (m_popupMenuButton)
            m_popupMenuButton->Place(rect, m_rect);
    } else {
        rect.top = static_cast<int16_t>(rect.bottom - BarHeight());
        if (otherBar)
            rect.right = static_cast<int16_t>(rect.right - (BarWidth() - 1));
    }
}

// --- Painting ---

void VisualObject::Realise() {
    m_realised = 1;
    m_horizontalBars.reset();
    m_verticalBars.reset();
    // The first view alone survives, primary again and with no bar of its
    // own; a direction without a bar goes back to its minimum.
    if (ScrollView* first = m_firstView) {
        // The loop ends because a deleted view unlinks itself, which gives the first view a new
        // successor each time.
        while (first->Next() != nullptr)
            delete first->Next();
        m_primaryView = nullptr;
        first->SetPane(false, 0);
        first->SetPane(true, 0);
        if (!m_horizontalScrollBar)
            first->m_offset[0] = m_horizontalMinimum;
        if (!m_verticalScrollBar)
            first->m_offset[1] = m_verticalMinimum;
    }
    // Has to come before the bars are made: it turns the bar styles into the flags tested next.
    UpdateScrollFlags();
    if (m_horizontalScrollBar) {
        Rect bar = m_rect;
        GetScrollBarRect(bar, false, m_verticalScrollBar != 0);
        m_horizontalBars = std::make_unique<ScrollBarSet>(
            this, false, m_horizontalBarStyle != 0 && m_horizontalBarOptions >= 0, bar);
    }
    if (m_verticalScrollBar) {
        Rect bar = m_rect;
        GetScrollBarRect(bar, true, m_horizontalScrollBar != 0);
        m_verticalBars = std::make_unique<ScrollBarSet>(
            this, true, m_verticalBarStyle != 0 && m_verticalBarOptions >= 0, bar);
    }
    m_verticalRulerObject = m_verticalRuler ? std::make_unique<Ruler>(this, true) : nullptr;
    m_horizontalRulerObject = m_horizontalRuler ? std::make_unique<Ruler>(this, false) : nullptr;
    // Comes last, since it hands the final rectangles to the new bars and to the view that was
    // kept.
    RecalculateRects();
}

bool VisualObject::NextVisiblePiece(int32_t&, Point&, Rect&) const {
    return false;
}

// Does nothing unless the object is realised, showing, and asked for at least one area. A selected
// object in a window instance also gets its handles drawn at each non-empty piece.
void VisualObject::Invalidate(bool contents, bool frame) {
    if (!m_realised || !IsShowing() || (!contents && !frame))
        return;
    ForEachPieceArea(contents, frame,
                     [this](NativeWindow& window, const Region& area) { window.InvalidateRegion(area); });
    if (!m_selected || !InWindowInstance(*this))
        return;
    ViewCursor cursor;
    Rect piece;
    while (NextPaintPiece(cursor, piece))
        if (!piece.IsEmpty())
            DrawHandles(cursor, piece, false);
}

// The pending flags are cleared even when the object does not show; only the work on the window's
// update region depends on that.
void VisualObject::Validate(bool contents, bool frame) {
    if (contents)
        m_contentsPending = 0;
    if (frame)
        m_framePending = 0;
    if (!m_realised || !IsShowing() || (!contents && !frame))
        return;
    ForEachPieceArea(contents, frame, [](NativeWindow& window, const Region& area) {
        platform::ValidateRgn(window.m_window, area.Handle());
    });
}

// The callers rule out the case that neither area is asked for. Contents alone give the inner
// Rect, the frame alone the ring around it, both the whole visible piece.
void VisualObject::ForEachPieceArea(bool contents, bool frame,
                                    const std::function<void(NativeWindow&, const Region&)>& apply) {
    NativeWindow* window = m_nativeWindow;
    if (window == nullptr || window->m_window == nullptr)
        return;
    // Each place the object shows: the whole piece, its inner Rect or the
    // ring between them.
    ViewCursor cursor;
    Rect piece, clip;
    while (NextPaintClip(cursor, piece, clip)) {
        // The inner Rect moves by as much as the views moved the object: with m_rect at 10 and the
        // piece at -5, an inner left of 12 becomes -3.
        Rect inner = m_innerRect;
        inner.Offset(static_cast<int16_t>(piece.left - m_rect.left),
                     static_cast<int16_t>(piece.top - m_rect.top));
        Region area = Region::FromRect(clip);
        if (!frame)
            area.Intersect(Region::FromRect(inner));
        else if (!contents)
            area.Intersect(Band(piece, inner));
        if (!area.IsEmpty())
            apply(*window, area);
    }
}

void VisualObject::InvalidateContentRect(Rect rect) {
    InvalidateContentRegion(Region::FromRect(rect));
}

// Takes the region in the coordinates of the contents and invalidates it wherever they are shown,
// so that each view of a split object repaints its own share.
void VisualObject::InvalidateContentRegion(const Region& region) {
    NativeWindow* window = m_nativeWindow;
    if (!m_realised || !IsShowing() || window == nullptr || window->m_window == nullptr)
        return;
    ViewCursor cursor;
    int32_t h = 0, v = 0;
    Rect piece;
    while (NextVisiblePiece(cursor, h, v, piece)) {
        Rect clip;
        if (!ScrollView::ComputePieceRect(cursor, h, v, piece, clip) || clip.IsEmpty())
            continue;
        // Contents shown through a view lie from the view's corner, moved by
        // its scroll; the own Rect shows them where they are.
        int32_t dx = 0, dy = 0;
        if (cursor.ownRect) {
            dx = piece.left - m_rect.left;
            dy = piece.top - m_rect.top;
        } else {
            // The scroll counts steps, not pixels. With the piece at 20, a step of 8 and h 3, the
            // shift is 20 - 24 = -4, and contents at 30 show at 26. A step below 1 counts as 1.
            dx = piece.left - std::max<int16_t>(1, m_horizontalStep) * h;
            dy = piece.top - std::max<int16_t>(1, m_verticalStep) * v;
        }
        // Works on a copy, because the next occurrence needs the region unshifted and uncut.
        Region shown = region;
        shown.Offset(static_cast<int16_t>(dx), static_cast<int16_t>(dy));
        if (shown.Intersect(Region::FromRect(piece)))
            window->InvalidateRegion(shown);
    }
}

// Only with ClipRegionScrolled is the region an input, moved from contents to view coordinates;
// any other code replaces it by the object's rectangle. The parent then has its turn with the
// result.
void VisualObject::BuildClipRegion(Region& region, int16_t code) {
    if (code == ClipRegionScrolled)
        region.Offset(static_cast<int16_t>(-ScrolledOriginH()), static_cast<int16_t>(-ScrolledOriginV()));
    else
        region.SetRect(m_rect);
    if (m_parent != nullptr)
        m_parent->BuildChildClipRegion(region, *this);
}

// When only the right or bottom edge moved, the contents common to both sizes stay. If the right
// edge goes from 100 to 120, the difference is the strip between them; the old band removes the
// frame at 100 and the new band draws the one at 120.
void VisualObject::InvalidateRectChange(Rect oldRect, Rect oldInner, Rect newRect, Rect newInner,
                                        bool whole) {
    Region area = Region::FromRect(oldRect);
    if (whole) {
        area.Union(Region::FromRect(newRect));
    } else {
        area.Xor(Region::FromRect(newRect));
        area.Union(Band(oldRect, oldInner));
        area.Union(Band(newRect, newInner));
    }
    InvalidateInWindow(area);
}

// Does not ask whether the object shows, so ApplyVisibility can use it for an object just hidden.
// The region is in the same coordinates as m_rect, and an old rectangle may therefore be passed
// after the move.
void VisualObject::InvalidateInWindow(const Region& region) {
    NativeWindow* window = m_nativeWindow;
    if (window == nullptr || window->m_window == nullptr || region.IsEmpty())
        return;
    // Each place the object shows: the region moved as the ancestors' views
    // move the object, and cut by those views.
    ViewCursor cursor;
    Rect piece;
    while (NextPaintPiece(cursor, piece)) {
        if (piece.left < 0 && piece.right < 0)
            continue; // a view whose row mask hides the object
        Region shown = region;
        shown.Offset(static_cast<int16_t>(piece.left - m_rect.left),
                     static_cast<int16_t>(piece.top - m_rect.top));
        if (ScrollView* view = cursor.ancestors[0]) {
            // The parent's view as the views further out show it.
            ViewCursor outer;
            // The cursor for the parent's view is the object's own one shifted inwards: the first
            // ancestor becomes the own view and the others move up one place, leaving the last
            // entry null.
            outer.object = view->m_owner;
            outer.own = view;
            std::copy(std::begin(cursor.ancestors) + 1, std::end(cursor.ancestors),
                      std::begin(outer.ancestors));
            int32_t h = 0, v = 0;
            Rect viewPiece, viewClip;
            ScrollView::ComputePieceRect(outer, h, v, viewPiece, viewClip);
            shown.Intersect(Region::FromRect(viewClip));
        }
        if (!shown.IsEmpty())
            window->InvalidateRegion(shown);
    }
}

// --- Focus, events and messages ---

void VisualObject::Notify(int16_t code, intptr_t, int32_t) {
    // Acts on changed rulers alone, and only if the object has one. The ruler objects are tested
    // as well, because they exist only after Realise.
    if (code != NotifyRulersChanged || (!m_verticalRuler && !m_horizontalRuler))
        return;
    for (Ruler* ruler : {m_horizontalRulerObject.get(), m_verticalRulerObject.get()})
        if (ruler != nullptr)
            ruler->RefreshOrigin();
    Invalidate(true, true);
}

// Passes a window message on to the owner object of the native window; other actions are dropped.
// The Kind test is what permits the static_cast.
void VisualObject::HandleNavigation(VisualObject*, PendingAction& action, ActionResult& result) {
    if (!IsVisualObject(this) || action.Kind() != PendingActionWindowMessage || m_nativeWindow == nullptr ||
        !NativeWindow::Exists(m_nativeWindow))
        return;
    VisualObject* owner = m_nativeWindow->m_ownerObject;
    if (owner != nullptr && IsVisualObject(owner))
        owner->HandleMessage(static_cast<WindowMessageAction&>(action), result);
}

// Without a parent, or for an action that is no event, the object accepts unless both focus and
// keys are barred. Inside a parent it must be visible, and the event type decides which of the two
// flags counts. The parent's default and cancel buttons refuse clicks.
bool VisualObject::AcceptsEvent(const PendingAction& action) {
    const auto* event =
        action.Kind() == PendingActionEvent ? dynamic_cast<const EventObject*>(&action) : nullptr;
    int32_t type = event != nullptr ? event->Type() : EventNothing;
    bool asTopLevel = !(m_noFocus && m_noKeys);
    if (m_parent == nullptr || type == EventNothing)
        return asTopLevel;
    if (!m_visible)
        return false;
    switch (type) {
    case EventClickOnObject:
    case EventClickOnRowCell:
        return !m_noKeys && !m_parent->IsDefaultOrCancelButton(this);
    case EventGoDelivered:
    case EventGoToField:
        return !m_noFocus;
    case EventGiveCurrentField:
    case EventGoToRowField:
        return asTopLevel;
    default:
        return !m_noKeys;
    }
}

VisualObject* VisualObject::FindFocusTarget(bool, bool) {
    return m_visible && !m_noFocus ? this : nullptr;
}

// --- Class, library and data ---

void VisualObject::GetClassAddress(ClassAddress& out) const {
    VisualObject* window = CurrentWindow();
    // The second test stops the call from running into itself when the current window is this very
    // object.
    if (window != nullptr && window != this) {
        window->GetClassAddress(out);
        return;
    }
    out = ClassAddress();
}

bool VisualObject::GetDataReference(VariableReference& out) const {
    out.ClearIfSet();
    return false;
}

// Falls back on the default when the window has no owner object, when that owner is no window
// instance, or when its class address names no library.
Library* VisualObject::OwningLibrary(Library* defaultLibrary) const {
    NativeWindow* window = m_nativeWindow;
    VisualObject* owner = window != nullptr ? window->m_ownerObject : nullptr;
    if (owner == nullptr || owner->m_kindCode != ObjectKindWindowInstance)
        return defaultLibrary;
    ClassAddress address;
    owner->GetClassAddress(address);
    return address.library != nullptr ? address.library : defaultLibrary;
}

// --- Visibility and disabled state ---

bool VisualObject::IsShowing() const {
    const VisualObject* object = this;
    for (;;) {
        if (!object->m_visible)
            return false;
        if (object->m_parent == nullptr)
            return object->m_nativeWindow != nullptr;
        object = object->m_parent;
    }
}

// Reads the stored flags, not the ones in force: until ApplyStoredState has run, the answer can
// differ from m_disabled. IsHiddenInChain does the same with the stored hidden flag.
bool VisualObject::IsDisabledInChain() const {
    for (const VisualObject* object = this; object != nullptr; object = object->m_parent)
        if (object->m_storedDisabled)
            return true;
    return false;
}

bool VisualObject::IsHiddenInChain() const {
    for (const VisualObject* object = this; object != nullptr; object = object->m_parent)
        if (object->m_storedHidden)
            return true;
    return false;
}

void VisualObject::SetVisible(bool visible, bool apply) {
    if (!visible) {
        // Focus and current field are given up while the object still counts as visible, before
        // the flag changes.
        if (FocusObject() == this)
            SetFocusObject(nullptr);
        if (CurrentField() == this)
            SetCurrentField(nullptr);
    }
    bool wasShowing = IsShowing();
    m_visible = visible ? 1 : 0;
    PostFieldStateEvent(*this, visible ? EventFieldShown : EventFieldHidden);
    bool showing = IsShowing();
    // The comparison is of showing, not of the flag: inside a hidden parent the flag changes and
    // the event is posted, but nothing repaints.
    if (apply && showing != wasShowing && m_realised)
        ApplyVisibility(showing);
}

// The event is posted even when the state stays the same; ApplyEnabled runs only on a real change
// of a realised object.
void VisualObject::SetDisabled(bool disabled) {
    bool changed = (m_disabled != 0) != disabled;
    m_disabled = disabled ? 1 : 0;
    PostFieldStateEvent(*this, disabled ? EventFieldDisabled : EventFieldEnabled);
    if (changed && m_realised)
        ApplyEnabled();
}

void VisualObject::ApplyVisibility(bool shown) {
    UpdateScrollFlags();
    if (shown) {
        Invalidate(true, true);
    } else if (m_nativeWindow != nullptr && m_nativeWindow->m_window != nullptr) {
        // Hidden: what lies beneath repaints; the object is no longer
        // showing, so its area is invalidated directly.
        InvalidateInWindow(Region::FromRect(m_rect));
    }
    for (ScrollBarSet* bars : {m_horizontalBars.get(), m_verticalBars.get()})
        if (bars != nullptr)
            bars->SetEnabledFlag(shown);
}

// Each flag pulls in the next: a style needs a bar, a bar makes the direction scrollable, and any
// bar needs a frame. These flags are only switched on here, so removing a bar means clearing them
// elsewhere.
void VisualObject::UpdateScrollFlags() {
    if (m_horizontalBarStyle)
        m_horizontalScrollBar = 1;
    if (m_verticalBarStyle)
        m_verticalScrollBar = 1;
    if (m_horizontalScrollBar)
        m_horizontalScrollable = 1;
    if (m_verticalScrollBar)
        m_verticalScrollable = 1;
    bool bar = m_horizontalScrollBar != 0 || m_verticalScrollBar != 0;
    if (bar)
        m_framed = 1;
    // A disabled object without bars takes no focus, clicks or keys, but one with a bar still
    // does. An object that is not enterable is barred in both cases.
    uint8_t skipped = !m_enterable || (m_disabled && !bar) ? 1 : 0;
    m_noFocus = m_noClick = m_noKeys = skipped;
}

void VisualObject::ApplyStoredState() {
    bool changed = false;
    if ((m_storedDisabled != 0) != (m_disabled != 0)) {
        SetDisabled(m_storedDisabled != 0);
        changed = true;
    }
    // The two flags have opposite senses, so equal values mean a mismatch: stored hidden 1 with
    // visible 1 hides the object.
    if ((m_storedHidden != 0) == (m_visible != 0)) {
        SetVisible(m_storedHidden == 0, true);
        changed = true;
    }
    // A repeating-row parent is told once, after both states are in place.
    if (changed && m_parent != nullptr && m_parent->m_kindCode == ObjectKindRepeatingRows)
        m_parent->NoticeObject(this);
}

// --- Text ---

void VisualObject::SetTextBlock(std::unique_ptr<MemoryBlock> block, bool redraw) {
    int32_t oldLength = TextLength();
    int32_t newLength = block ? block->Length() : 0;
    // Compared before the move, while the old text is still there. Equal positive lengths imply
    // that m_text exists, so it can be read. OnTextChanged runs even for equal text, but then
    // without a redraw.
    bool changed =
        oldLength != newLength ||
        (newLength > 0 && std::memcmp(m_text->Data(), block->Data(), static_cast<size_t>(newLength)) != 0);
    m_text = std::move(block);
    OnTextChanged(m_realised && redraw && changed);
}

// Equal text returns early only when a redraw was asked for; otherwise it is stored again and a
// realised object still gets OnTextChanged. Five bytes take a block of seven with its length set
// to 5. False means that the block could not grow.
bool VisualObject::SetTextBytes(const uint8_t* bytes, int32_t length, bool redraw) {
    if (length < 0)
        length = 0;
    if (redraw && TextLength() == length &&
        (length == 0 || std::memcmp(m_text->Data(), bytes, static_cast<size_t>(length)) == 0))
        return true;
    if (!m_text)
        m_text = std::make_unique<MemoryBlock>();
    if (!m_text->Resize(length + TextBlockSlack))
        return false;
    m_text->SetLength(length);
    if (length > 0)
        std::memcpy(m_text->Data(), bytes, static_cast<size_t>(length));
    if (m_realised)
        OnTextChanged(redraw);
    return true;
}

bool VisualObject::SetTextBytesTranslated(const uint8_t* bytes, int32_t length) {
    const CharacterTable& table = StoredToWindowsTable();
    if (!table.IsActive() || length <= 0)
        return SetTextBytes(bytes, length, true);
    // The translation works on a copy, because the caller's bytes are not to be changed.
    MemoryBlock copy;
    if (!copy.Resize(length))
        return false;
    std::memcpy(copy.Data(), bytes, static_cast<size_t>(length));
    table.TranslateBytes(copy.Data(), length);
    return SetTextBytes(copy.Data(), length, true);
}

void VisualObject::SetText(const CountedString& text, bool redraw) {
    SetTextBytes(text.Text(), text.Length(), redraw);
}

void VisualObject::GetText(CountedString& out) const {
    int32_t length = 0;
    uint8_t buffer[255];
    // The smaller of 255 and the target's capacity limits the copy: 300 bytes of text give 80 for
    // a capacity of 80, and 255 for one of 400.
    CopyTextBytes(buffer, std::min<int32_t>(255, out.Capacity()), length);
    out.SetBytes(buffer, length);
}

// An object without text empties the target; a copy that fails for want of memory ends in the
// fatal error instead of returning.
void VisualObject::CopyText(MemoryBlock& out) const {
    if (!m_text) {
        out.Resize(0);
        return;
    }
    if (!out.CopyFrom(*m_text))
        FatalOutOfMemory();
}

// Sets the length in every case, 0 when there is no text or no room. Longer text is cut off and no
// terminator is added.
void VisualObject::CopyTextBytes(uint8_t* buffer, int32_t capacity, int32_t& length) const {
    length = 0;
    if (!m_text || capacity <= 0)
        return;
    length = std::min(capacity, m_text->Length());
    if (length > 0)
        std::memcpy(buffer, m_text->Data(), static_cast<size_t>(length));
}

int32_t VisualObject::TextLength() const {
    return m_text ? m_text->Length() : 0;
}

void VisualObject::OnTextChanged(bool redraw) {
    if (redraw)
        Invalidate(true, false);
}

// --- The pop-up marker ---

PopupMenuButton* VisualObject::SetPopupMenuButton(VisualObject* owner, uint8_t markerCharacter) {
    ReplacePopupMenuButton(std::make_unique<PopupMenuButton>(owner, markerCharacter));
    return m_popupMenuButton.get();
}

void VisualObject::ReplacePopupMenuButton(std::unique_ptr<PopupMenuButton> marker) {
    m_popupMenuButton = std::move(marker);
    // The marker is placed together with the vertical bar, so it forces that bar's flag; the bar
    // itself comes with the next Realise. Passing null removes the marker but leaves the flag set.
    if (m_popupMenuButton)
        m_verticalScrollBar = 1;
}

// --- Design-mode nudging ---

bool VisualObject::WindowHasSelection() const {
    // A top-level object answers false for itself. For the others the search covers the direct
    // children of the top object, not deeper levels.
    if (m_parent == nullptr)
        return false;
    const VisualObject* top = this;
    while (top->m_parent != nullptr)
        top = top->m_parent;
    for (VisualObject* child = top->NextChild(nullptr); child != nullptr; child = top->NextChild(child))
        if (child->m_selected)
            return true;
    return false;
}

// Moves the selected children of the top object by one pixel per arrow key, or resizes them with
// Control. Other keys return false before anything is touched.
bool VisualObject::NudgeSelection(uint32_t keyCode) {
    KeyCode key{};
    key.code = keyCode;
    uint8_t number = key.KeyNumber();
    if (number != KeyUp && number != KeyDown && number != KeyLeft && number != KeyRight)
        return false;
    VisualObject* top = this;
    while (top->m_parent != nullptr)
        top = top->m_parent;
    bool control = key.HasControl();
    bool anyChanged = false;
    for (VisualObject* child = top->NextChild(nullptr); child != nullptr; child = top->NextChild(child)) {
        if (!child->m_selected)
            continue;
        // The old place is invalidated before the move, while the object still lies there.
        child->Invalidate(true, false);
        Rect before = child->m_rect;
        if (control) {
            if (number == KeyUp || number == KeyDown) {
                int16_t step = number == KeyUp ? -1 : 1;
                // Moving and resizing by opposite amounts shifts the top edge alone: Control and
                // Up turn 50 to 80 first into 49 to 79, then into 49 to 80. Control with Left or
                // Right moves the right edge instead.
                child->MoveBy(0, step);
                child->ResizeBy(0, static_cast<int16_t>(-step));
            } else {
                child->ResizeBy(number == KeyLeft ? -1 : 1, 0);
            }
        } else {
            int16_t dx = number == KeyLeft ? -1 : (number == KeyRight ? 1 : 0);
            int16_t dy = number == KeyUp ? -1 : (number == KeyDown ? 1 : 0);
            child->MoveBy(dx, dy);
        }
        // Compares the rectangle in force, since the size limits can swallow a change of the
        // requested one.
        if (child->m_rect.Differs(before)) {
            child->StoreGeometryInClass();
            anyChanged = true;
        }
    }
    return anyChanged;
}

bool VisualObject::StoreGeometryInClass() {
    // The class definitions of window classes cannot be written from here
    // yet; the rectangle stays with the open window.
    return false;
}

// --- Posting field state changes ---

bool PostFieldStateEvent(VisualObject& object, int16_t) {
    NativeWindow* window = object.m_nativeWindow;
    VisualObject* owner = window != nullptr ? window->m_ownerObject : nullptr;
    if (owner == nullptr || owner->m_kindCode != ObjectKindWindowInstance)
        return false;
    Library* library = object.OwningLibrary(nullptr);
    if (library == nullptr || CachedSettingByte(library, LibrarySettingFieldStateEvents) == 0)
        return false;
    ActionQueue* methods = QueueEntry(QueueEntryMethods);
    if (methods == nullptr)
        return false;
    methods->Append(std::make_unique<CommandAction>(CommandFieldStateChanged));
    return true;
}
