/*
 * Converts between a window's outer rectangle and its content rectangle, scales layout units to
 * pixels, and measures, sizes and places native windows. The old look's tool frames are computed
 * from CurrentFrameMeasures, while most other frames are left to AdjustWindowRectEx. The measuring
 * methods ask Windows each time and treat a minimised window separately, because its present
 * rectangle is not the one it returns to. Placement runs in a fixed order: table rectangle,
 * adjustments for the kind, a shift towards the main window, the cascade, and finally the space
 * taken by toolbars. Rectangles hold 16-bit coordinates, hence the casts after each calculation.
 */
#include "shell/native_windows/window_geometry.h"

#include <algorithm>
#include <cstdlib>

#include "core/host/screen_values.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/get_window_placement.h"
#include "platform/gui/system_version.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_activation.h"
#include "shell/native_windows/window_layers.h"
#include "shell/native_windows/window_services.h"

using namespace platform;

namespace {

// Placement kinds that leave a window where it is.
constexpr int16_t PlacementNone = 0;
constexpr int16_t PlacementKept = 14;
// Placement kinds with their own adjustments.
constexpr int16_t PlacementToolbarLike = 5;
// Takes the corner from the table but the size from the window itself.
constexpr int16_t PlacementOwnSize = 6;
// Windows of this kind skip the extra shift that placement kind 5 gives to others.
constexpr int32_t WindowKindExemptFromKind5 = 601;
// The cascade: a step of 12 pixels across and 18 down.
constexpr int16_t CascadeStepX = 12;
constexpr int16_t CascadeStepY = 18;
// The upper limit is also the size of the marks array in FindCascadeSlot, so the slot count must
// never exceed it.
constexpr int MinCascadeSlots = 6, MaxCascadeSlots = 20;
// The column band a window must start in to count in a later pass.
constexpr int CascadeColumnSlack = 10;

bool IsToolFrame(uint16_t kindWord) {
    uint16_t type = FrameTypeOf(kindWord);
    return type == FrameToolWindow || type == FrameToolNoMenu;
}

// The borders of the old look's tool-window frame.
void ToolFrameBorders(uint16_t kindWord, int16_t& horizontal, int16_t& vertical) {
    FrameMeasures m = CurrentFrameMeasures();
    if (kindWord & KindSizingFrame) {
        horizontal = m.sizingFrameWidth;
        vertical = m.sizingFrameHeight;
    } else {
        horizontal = vertical = m.thinBorder;
    }
}

// Lets Windows add the frame, from the same style words that the kind word yields for the present
// look. The false says that the window has no menu bar of its own.
Rect Adjusted(uint16_t kindWord, Rect rect) {
    RECT r = rect.ToRECT();
    bool threeD = ThreeDLook();
    AdjustWindowRectEx(&r, WindowStyleForKind(kindWord, threeD), false,
                       WindowExStyleForKind(kindWord, threeD));
    return Rect::FromRECT(r);
}

} // namespace

FrameMeasures CurrentFrameMeasures() {
    FrameMeasures m;
    m.dialogFrameWidth = static_cast<int16_t>(GetSystemMetrics(SM_CXDLGFRAME));
    m.dialogFrameHeight = static_cast<int16_t>(GetSystemMetrics(SM_CYDLGFRAME));
    const ScreenMeasures& screen = *ScreenValues().screenMeasures();
    // A caption height of 0 serves as the sign that the screen has not been measured.
    if (screen.captionHeight != 0) {
        m.captionHeight = screen.captionHeight;
        m.toolCaptionHeight = screen.smallCaptionHeight;
        m.sizingFrameWidth = screen.frameWidth;
        m.sizingFrameHeight = screen.frameHeight;
    } else {
        // Not measured yet (start-up has not run): the same formulas.
        bool threeD = ThreeDLook();
        m.captionHeight = static_cast<int16_t>(GetSystemMetrics(SM_CYCAPTION));
        // In the old look the tool caption is two thirds of the ordinary one, rounded down: 19
        // gives 12.
        m.toolCaptionHeight = threeD ? static_cast<int16_t>(GetSystemMetrics(SM_CYSMCAPTION))
                                     : static_cast<int16_t>(m.captionHeight * 2 / 3);
        m.sizingFrameWidth =
            static_cast<int16_t>(GetSystemMetrics(SM_CXFRAME) + (threeD ? GetSystemMetrics(SM_CXEDGE) : 0));
        m.sizingFrameHeight =
            static_cast<int16_t>(GetSystemMetrics(SM_CYFRAME) + (threeD ? GetSystemMetrics(SM_CYEDGE) : 0));
    }
    return m;
}

Rect OuterRectForContent(uint16_t kindWord, Rect content) {
    // Windows knows nothing of the old look's tool frame, so that one is added by hand. With
    // borders of 1 and a tool caption of 12, content from (10, 30) to (110, 80) gives an outer
    // rectangle from (9, 17) to (111, 81).
    if (ThreeDLook() || !IsToolFrame(kindWord))
        return Adjusted(kindWord, content);
    int16_t horizontal, vertical;
    ToolFrameBorders(kindWord, horizontal, vertical);
    Rect outer = content;
    outer.left = static_cast<int16_t>(outer.left - horizontal);
    outer.right = static_cast<int16_t>(outer.right + horizontal);
    outer.bottom = static_cast<int16_t>(outer.bottom + vertical);
    outer.top = static_cast<int16_t>(outer.top - vertical - CurrentFrameMeasures().toolCaptionHeight);
    return outer;
}

Rect ContentRectForOuter(uint16_t kindWord, Rect outer) {
    bool threeD = ThreeDLook();
    uint16_t type = FrameTypeOf(kindWord);
    Rect content = outer;
    // An old-look dialog with a caption is worked out from the dialog frame and the full caption
    // height. With a frame of 4 and a caption of 19, an outer rectangle of 200 by 100 at the
    // origin leaves content from (4, 23) to (196, 96).
    if (!threeD && type == FrameDialog && (kindWord & KindCaption)) {
        FrameMeasures m = CurrentFrameMeasures();
        content.left = static_cast<int16_t>(content.left + m.dialogFrameWidth);
        content.right = static_cast<int16_t>(content.right - m.dialogFrameWidth);
        content.top = static_cast<int16_t>(content.top + m.dialogFrameHeight + m.captionHeight);
        content.bottom = static_cast<int16_t>(content.bottom - m.dialogFrameHeight);
        return content;
    }
    // Undoes the tool-frame branch of OuterRectForContent step by step, so the two must be changed
    // together.
    if (!threeD && IsToolFrame(kindWord)) {
        int16_t horizontal, vertical;
        ToolFrameBorders(kindWord, horizontal, vertical);
        content.left = static_cast<int16_t>(content.left + horizontal);
        content.right = static_cast<int16_t>(content.right - horizontal);
        content.bottom = static_cast<int16_t>(content.bottom - vertical);
        content.top = static_cast<int16_t>(content.top + vertical + CurrentFrameMeasures().toolCaptionHeight);
        return content;
    }
    // AdjustWindowRectEx works in one direction only, so a sample of 100 by 100 is enlarged and
    // its growth taken off the real rectangle. If the sample becomes (-4, -23) to (104, 104), the
    // content loses 4 on the left, 23 at the top and 4 on the right and bottom.
    Rect probe = Adjusted(kindWord, Rect::Make(0, 0, 100, 100));
    content.left = static_cast<int16_t>(content.left - probe.left);
    content.top = static_cast<int16_t>(content.top - probe.top);
    content.right = static_cast<int16_t>(content.right - (probe.right - 100));
    content.bottom = static_cast<int16_t>(content.bottom - (probe.bottom - 100));
    return content;
}

Rect WindowRectOf(HWND window, bool toParent, bool toolCaption) {
    RECT r{};
    GetWindowRect(window, &r);
    if (toolCaption) {
        FrameMeasures m = CurrentFrameMeasures();
        // Shifts the rectangle by the difference of the two caption heights without resizing it:
        // with 12 and 19 it moves up by 7.
        int dy = m.toolCaptionHeight - m.captionHeight;
        r.top += dy;
        r.bottom += dy;
    }
    // There are three outcomes: parent client coordinates, unchanged screen coordinates when a
    // parent was asked for but there is none, and, without toParent, just the size with its corner
    // at the origin.
    HWND parent = GetParent(window);
    if (toParent && parent != nullptr) {
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        MapWindowPoints(nullptr, parent, corners, 2);
        r = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    } else if (!toParent) {
        r = {0, 0, r.right - r.left, r.bottom - r.top};
    }
    return Rect::FromRECT(r);
}

void FrameInsetsForKind(uint16_t kindWord, int16_t& horizontal, int16_t& vertical) {
    FrameMeasures m = CurrentFrameMeasures();
    uint16_t type = FrameTypeOf(kindWord);
    // Kinds not named below keep insets of 0, for example an ordinary window that has a sizing
    // frame. With a sizing frame of 4, a window without border gets 4 and one with a thin border
    // gets 3.
    horizontal = vertical = 0;
    if (type == FrameNoBorder) {
        horizontal = m.sizingFrameWidth;
        vertical = m.sizingFrameHeight;
    } else if (type == FrameThinBorder || type == FrameToolWindow ||
               (type == FrameOrdinary && (kindWord & KindSizingFrame) == 0)) {
        horizontal = static_cast<int16_t>(m.sizingFrameWidth - 1);
        vertical = static_cast<int16_t>(m.sizingFrameHeight - 1);
    }
}

int16_t DialogWidthCorrection() {
    // GetVersion has the major number in the lowest byte and the minor number in the next. Version
    // 3.51 therefore gives 51 and passes the test, while 4.0 gives 0 and depends on the look
    // alone.
    uint32_t minorVersion = (GetVersion() >> 8) & 0xFF;
    return ThreeDLook() || minorVersion > 50 ? 1 : 0;
}

int16_t ScaleLayoutUnits(int32_t count, int16_t pixels, double units) {
    // The product is taken first: a whole number of units then scales to
    // exactly its pixels (13 x (15 / 13.0) would truncate to 14).
    return static_cast<int16_t>(static_cast<double>(count) * pixels / units);
}

int16_t ScaleLayoutX(int32_t count) {
    // Seven units make one character width: 70 units at a width of 8 pixels are 80 pixels, and 10
    // units are 11, as the fraction is cut off.
    return ScaleLayoutUnits(count, ScreenValues().characterSize()->width, 7.0);
}

int16_t ScaleLayoutY(int32_t count) {
    // Thirteen units make one character height: 26 units at a height of 16 pixels are 32 pixels.
    return ScaleLayoutUnits(count, ScreenValues().characterSize()->height, 13.0);
}

void ScaleTemplateRect(Rect& rect) {
    int width = ScreenValues().characterSize()->width;
    // Stretches the horizontal edges by width / (width - correction): for a width of 8 and a
    // correction of 1, an edge at 70 moves to 80. Without a correction nothing changes, and the
    // vertical edges are never touched.
    int divisor = width - DialogWidthCorrection();
    // Guards the division when the character width is 0, or is 1 with a correction of 1.
    if (divisor <= 0)
        return;
    rect.left = static_cast<int16_t>(rect.left * width / divisor);
    rect.right = static_cast<int16_t>(rect.right * width / divisor);
}

// --- Moving and measuring ---

void NativeWindow::MoveTo(Rect rect, bool repaint) {
    // The size is taken as an absolute value, so a rectangle with swapped edges still gives a
    // positive one; the position remains its left and top.
    MoveWindow(m_window, rect.left, rect.top, std::abs(rect.right - rect.left),
               std::abs(rect.bottom - rect.top), repaint);
    if (m_minimised)
        SyncActiveWindow();
}

void NativeWindow::SetBoundsIfChanged(Rect contentRect) {
    // The comparison is made on outer rectangles because that is what GetWindowBounds returns. An
    // equal rectangle causes no move and so no repaint.
    Rect outer = OuterRectForContent(m_kindWord, contentRect);
    Rect present;
    GetWindowBounds(present);
    if (outer.Differs(present))
        MoveTo(outer, true);
}

void NativeWindow::GetWindowBounds(Rect& out) const {
    out = WindowRectOf(m_window, true, false);
}

void NativeWindow::GetBounds(Rect& out) const {
    GetWindowBounds(out);
    // For a minimised window the rectangle is returned as it is, since the frame belonging to the
    // kind word is not what is on the screen.
    if (!m_minimised)
        out = ContentRectForOuter(m_kindWord, out);
}

void NativeWindow::GetNormalPlacement(Rect& out) const {
    if (!m_minimised) {
        GetWindowBounds(out);
        return;
    }
    // The placement's normal rectangle of a child window is already in its
    // parent's client coordinates.
    WINDOWPLACEMENT placement{};
    GetWindowPlacement(m_window, &placement);
    out = Rect::FromRECT(placement.rcNormalPosition);
}

// Differs from GetNormalPlacement for a window that is not minimised: here the answer is the
// content rectangle, there the outer one.
void NativeWindow::GetRestoredBounds(Rect& out) const {
    if (!m_minimised) {
        GetBounds(out);
        return;
    }
    WINDOWPLACEMENT placement{};
    GetWindowPlacement(m_window, &placement);
    out = Rect::FromRECT(placement.rcNormalPosition);
}

void NativeWindow::MaximumWindowSize(Rect& inOut) const {
    if (m_content == nullptr)
        return;
    // The limit applies to the content, so the frame is taken off, the content moved to the origin
    // and capped, and the frame put back. An allowance of 800 by 600 with a maximum of 640 by 1000
    // becomes 640 by 600. Only the size of the result is meaningful, because the position is lost.
    Rect content = ContentRectForOuter(m_kindWord, inOut);
    content.Offset(static_cast<int16_t>(-content.left), static_cast<int16_t>(-content.top));
    int16_t width = 0, height = 0;
    m_content->GetMaximumSize(width, height);
    content.right = std::min(content.right, width);
    content.bottom = std::min(content.bottom, height);
    inOut = OuterRectForContent(m_kindWord, content);
}

void NativeWindow::MinimumWindowSize(Rect& out) const {
    // Never smaller than 15 by 15 pixels of content.
    Rect content = Rect::Make(0, 0, 15, 15);
    if (m_content != nullptr) {
        int16_t width = 0, height = 0;
        m_content->GetMinimumSize(width, height);
        // Each direction is raised separately: a content minimum of 40 by 10 becomes 40 by 15.
        content.right = std::max(content.right, width);
        content.bottom = std::max(content.bottom, height);
    }
    out = OuterRectForContent(m_kindWord, content);
}

// --- Placement ---

void NativeWindow::PlaceAtKindPosition(int16_t placementKind) {
    if (placementKind == PlacementNone || placementKind == PlacementKept)
        return;
    // Sent before the table entry is read, so anything the receivers change in it still counts for
    // this placement.
    for (NativeWindow* w = nullptr; NativeWindow::NextWindow(w);)
        if (w->m_windowKind == ToolFrameWindowKind && w->m_content != nullptr)
            w->m_content->Notify(NotifyComingPlacement, 0, 0);
    const PlacementEntry& entry = PlacementTableEntry(placementKind);
    // A copy, so the adjustments below leave the table as it is.
    Rect rect = entry.rect;
    if (placementKind == PlacementToolbarLike) {
        // In the 3-D look an entry from 100 to 130 ends as 75 to 135 for most windows, and as 100
        // to 133 for the exempt kind.
        if (ThreeDLook())
            rect.bottom = static_cast<int16_t>(rect.bottom + 3);
        if (m_windowKind != WindowKindExemptFromKind5) {
            rect.top = static_cast<int16_t>(rect.top - 25);
            rect.bottom = static_cast<int16_t>(rect.bottom + 2);
        }
    } else if (placementKind == PlacementOwnSize) {
        Rect present;
        GetWindowBounds(present);
        rect.right = static_cast<int16_t>(rect.left + (present.Width() - 1));
        rect.bottom = static_cast<int16_t>(rect.top + present.Height());
    }
    RECT mainClient{};
    GetClientRect(ProgramMainWindow(), &mainClient);
    Rect client = Rect::FromRECT(mainClient);
    // A top edge above the client area is brought down to it, so -20 to 180 becomes 0 to 200.
    // Sideways only a rectangle that lies completely outside is moved; one that hangs partly over
    // the edge stays.
    if (rect.top > client.bottom)
        rect.Offset(0, static_cast<int16_t>(client.bottom - rect.top));
    else if (rect.top < client.top)
        rect.Offset(0, static_cast<int16_t>(client.top - rect.top));
    if (rect.left > client.right)
        rect.Offset(static_cast<int16_t>(client.right - rect.left), 0);
    else if (rect.right < client.left)
        rect.Offset(static_cast<int16_t>(client.left - rect.right), 0);
    // The same rectangle can be input and output because the area is passed by value.
    if (entry.cascade)
        FindCascadeSlot(rect, rect);
    // Comes after the cascade, so that the final, staggered rectangle is the one kept clear of the
    // toolbars.
    ExcludeToolbars(rect);
    SetBounds(rect);
}

void NativeWindow::FindCascadeSlot(Rect area, Rect& out) {
    // The steps may use up a third of the area's height, within the limits: a height of 540 gives
    // 540 / 3 / 18 = 10 slots.
    int slots = area.Height() / 3 / CascadeStepY;
    if (slots < MinCascadeSlots)
        slots = MinCascadeSlots;
    if (slots > MaxCascadeSlots)
        slots = MaxCascadeSlots;
    // The width of one full cascade plus a step: 10 slots give 11 x 12 = 132 pixels.
    int column = (slots + 1) * CascadeStepX;
    int free = 0;
    // Each pass looks one column further right; a pass with nothing in its
    // column ends the search, so the number of passes is bounded by the
    // windows there are.
    for (int pass = 1;; ++pass) {
        bool marks[MaxCascadeSlots] = {};
        // The first pass counts windows at any horizontal position and does not use this value.
        // The second looks at the column at the area's left edge, offset 0, and the third one
        // column further, at 132 in the example.
        int columnOffset = (pass - 2) * column;
        bool anyInColumn = false;
        for (NativeWindow* w = nullptr; NativeWindow::NextWindow(w);) {
            Rect bounds;
            w->GetWindowBounds(bounds);
            if (!bounds.Intersects(area))
                continue;
            if (pass >= 2) {
                // Measured from the column's left edge; with a column of 132, offsets from -10 to
                // 131 count as inside.
                int offset = bounds.left - area.left - columnOffset;
                if (offset < -CascadeColumnSlack || offset > column - 1)
                    continue;
            }
            // The division cuts towards zero, so a window whose top is up to 17 pixels above the
            // area still occupies slot 0.
            int slot = (bounds.top - area.top) / CascadeStepY;
            if (slot >= 0 && slot < slots) {
                marks[slot] = true;
                anyInColumn = true;
            }
        }
        free = 0;
        // Finds the topmost row without a window; reaching slots means that the column is full and
        // the next one has to be tried.
        while (free < slots && marks[free])
            ++free;
        if (free < slots || !anyInColumn)
            break;
    }
    if (free >= slots)
        free = 0;
    out = area;
    // Left and right move by the same step, so the width is equal in every slot. For an area from
    // 0 to 800 with 10 slots, slot 0 gives 0 to 680 and slot 3 gives 36 to 716.
    out.left = static_cast<int16_t>(area.left + CascadeStepX * free);
    out.top = static_cast<int16_t>(area.top + CascadeStepY * free);
    out.right = static_cast<int16_t>(area.right + CascadeStepX * (free - slots));
    out.bottom = static_cast<int16_t>(area.bottom + CascadeStepX * (free - slots));
}
