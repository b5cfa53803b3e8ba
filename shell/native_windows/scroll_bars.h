// Scroll bars of window objects.
//
// Window objects draw on the port of their native window and are no windows
// of their own, but their scroll bars are real "Scrollbar" controls. Each
// control sits in a holder window of class "ScrollWindow" that is moved and
// sized to the part of the bar that can be seen (an object may be partly
// covered or scrolled out of its window); the control is offset inside the
// holder so that the right part of it shows. The holder's redraw is off
// except while a piece is drawn and while its bar is pressed: with redraw
// off it has no visible style, so the pixels of the bar stay on the screen
// but presses go to the document window, whose object hands them on
// (ScrollBarSet::HandleMouseDown). The holder passes the control's scroll
// messages to the document window, whose procedure finds the bar's owner
// through the bar data block and calls its scroll handler.
//
// Bar data block: the child identifier of both the control and its holder
// is the handle of a block of global memory (moveable, zero-filled), locked
// whenever it is read and freed when the bar is destroyed:
//   FIELD                          WIDTH      MEANING
//   owner                          pointer    the ScrollBarSet or ScrollBar
//   left, top, right, bottom       32 bits    the bar's Rect in the client
//                                             coordinates of its window
//   pane view                      pointer    the ScrollView the bar scrolls
//                                             (set when the bar is pressed)
//   shown                          8 bits     the owner shows; bars of
//                                             hidden owners are not redrawn
//
// Geometry along the bar's axis (top to bottom for a vertical bar, left to
// right for a horizontal one): the split box is the first 8 pixels of the
// bar area while the bar is not split, its stored Rect while it is. Pane 1's
// bar runs from one pixel before the box's end to the end of the area (all
// of it without a split box); pane 2's bar from the start of the area to one
// pixel past the box's start. Each pane's content keeps one more pixel away
// from the box. A pane is at least 50 pixels long.
#pragma once

#include <cstdint>

#include "platform/base/global_memory.h"
#include "platform/gui/gui_types.h"
#include "shell/drawing/geometry.h"

class NativeWindow;
class ScrollView;
class VisualObject;

// A split box is 8 pixels long; a pane at least 50. Scroll positions stay
// below about 4000 (the divisor).
constexpr int16_t SplitBoxLength = 8;
constexpr int16_t MinimumPaneLength = 50;
constexpr int32_t PositionLimit = 4000;
// The scroll events a field's bar hands its owner.
constexpr int16_t ScrollEventLineUp = 17;
constexpr int16_t ScrollEventLineDown = 18;
constexpr int16_t ScrollEventPageUp = 21;
constexpr int16_t ScrollEventPageDown = 22;
constexpr int16_t ScrollEventThumb = 33;

// What the bar data block names as its owner: a scroll handler.
class ScrollBarOwner {
public:
    virtual ~ScrollBarOwner() = default;
    // code and position as WM_HSCROLL and WM_VSCROLL carry them.
    virtual void HandleScroll(platform::HWND bar, uint32_t code, int32_t position) = 0;
};

// The fields of the bar data block, and access to them while locked.
struct ScrollBarData {
    ScrollBarOwner* owner;
    int32_t left, top, right, bottom;
    ScrollView* paneView;
    uint8_t shown;
};

class LockedBarData {
public:
    // The block of a bar (its control or its holder); null data when the
    // window has none.
    explicit LockedBarData(platform::HWND bar);
    ~LockedBarData();
    LockedBarData(const LockedBarData&) = delete;
    LockedBarData& operator=(const LockedBarData&) = delete;
    ScrollBarData* operator->() const { return m_data; }
    explicit operator bool() const { return m_data != nullptr; }
    Rect BarRect() const;
    void SetBarRect(Rect rect);

private:
    platform::HGLOBAL m_block = nullptr;
    ScrollBarData* m_data = nullptr;
};

// The owner of a scroll-bar control's messages (WM_HSCROLL, WM_VSCROLL with
// the control in lParam): hands them to the bar's owner; false when the
// control has no bar data.
bool RouteScrollMessage(platform::HWND control, platform::WPARAM wParam);

// Whether the system offers SetScrollInfo; without it the plain range calls
// serve. On this platform it does.
bool HasScrollInfo();
void SetHasScrollInfo(bool available);

// The scroll bar of one direction of a scrolling window object, possibly
// split into two panes.
class ScrollBarSet : public ScrollBarOwner {
public:
    // Creates the bar of pane 1 on the owner's window.
    ScrollBarSet(VisualObject* owner, bool vertical, bool splittable, Rect barRect);
    ~ScrollBarSet() override;
    ScrollBarSet(const ScrollBarSet&) = delete;
    ScrollBarSet& operator=(const ScrollBarSet&) = delete;

    // Frees every bar's data block and destroys its holder.
    void DestroyAll();
    // The bar area moves or changes size with its owner.
    void SetScrollUnits(Rect barRect);
    void SetEnabledFlag(bool shown);
    void UpdateRanges();
    // pane 1 or 2; offset of the content along the bar's axis.
    void SetPosition(int16_t pane, int32_t offset);
    // Start and end of a pane's bar along the axis (pane 2 unsplit: 0, 0).
    void PaneExtent(int16_t pane, int16_t& start, int16_t& end) const;
    // Shows again every bar whose visible part meets the rectangle, and
    // paints the split box (origin: where the owner's coordinates start).
    void RedrawScrollBarsInRect(Point origin, Rect rect);
    // A press in the owner's coordinates; false when it was not on a bar.
    bool HandleMouseDown(Point point, uint32_t keyCode);
    void HandleScroll(platform::HWND bar, uint32_t code, int32_t position) override;
    void ApplySplit(Rect splitBox);
    void SetSplit(int16_t& position, bool& recreated);
    // Shows the part of a bar inside clip; update (in the bar's window's
    // coordinates) limits what is drawn.
    void ShowBarPiece(platform::HWND bar, Rect clip, const Rect* update);

    platform::HWND FirstBar() const { return m_firstBar; }
    platform::HWND SecondBar() const { return m_secondBar; }
    bool IsVertical() const { return m_vertical != 0; }
    bool IsSplit() const { return m_secondBar != nullptr; }
    int32_t Divisor() const { return m_divisor; }
    Rect SplitBox() const { return m_splitBox; }
    Rect BarArea() const { return m_barRect; }

    // The range of a bar of a given length: minimum and maximum position and
    // the number of steps that fit.
    struct Range {
        int32_t divisor, minimum, maximum, visible;
    };
    Range ComputeRange(int32_t length) const;

private:
    platform::HWND m_firstBar = nullptr;
    platform::HWND m_secondBar = nullptr;
    uint8_t m_skipNextUpdate = 0;
    uint8_t m_thumbMoved = 0;
    VisualObject* m_owner;
    uint8_t m_vertical;
    uint8_t m_splittable;
    int32_t m_divisor = 1;
    Rect m_splitBox{0, 0, 0, 0};
    Rect m_barRect;
    NativeWindow* m_savedPortOwner = nullptr;

    platform::HWND OwnerWindow() const;
    int16_t AxisStart(Rect rect) const { return m_vertical ? rect.top : rect.left; }
    int16_t AxisEnd(Rect rect) const { return m_vertical ? rect.bottom : rect.right; }
    Rect AlongAxis(int16_t start, int16_t end) const;
    Rect PaneBarRect(int16_t pane) const;
    platform::HWND CreateBar(int16_t pane, bool disabledHolder);
    void DestroyBar(platform::HWND& bar);
    void SetBarRange(platform::HWND bar, int32_t length, int32_t position, bool onlyWhenChanged);
    int32_t PanePosition(int16_t pane) const;
    ScrollView* PaneView(int16_t pane) const;
    void PlaceBars();
    void ShowEveryPiece(platform::HWND bar);
    void PaintSplitBox(Rect clip);
    void DragSplitLine(Point start);
    void PressBar(platform::HWND bar, Point point);
    void UpdateHoldingWindow(platform::HWND bar);
    void ScrollAlongAxis(ScrollView* view, int32_t offset, int16_t flags);
    void ResizePaneViews();
};

// A single scroll bar of a scroll-bar field.
class ScrollBar : public ScrollBarOwner {
public:
    ScrollBar() = default;
    ~ScrollBar() override { Destroy(); }
    ScrollBar(const ScrollBar&) = delete;
    ScrollBar& operator=(const ScrollBar&) = delete;

    // The owner decides the direction (a scroll-bar field: taller than
    // wide).
    void Create(VisualObject* owner, uint32_t rectFirst, uint32_t rectSecond, bool vertical, int32_t minimum,
                int32_t maximum, int32_t position);
    void Destroy();
    void SetVisible(bool visible);
    void SetPosition(int32_t value);
    int32_t GetPosition() const;
    void SetRange(int32_t minimum, int32_t maximum);
    void StoreRect(Point origin);
    void BeginDraw();
    void EndDraw();
    void HandleScroll(platform::HWND bar, uint32_t code, int32_t position) override;

    platform::HWND Bar() const { return m_bar; }
    int32_t Divisor() const { return m_divisor; }

private:
    platform::HWND m_bar = nullptr;
    int32_t m_divisor = 1;
    VisualObject* m_owner = nullptr;
    Rect m_rect{0, 0, 0, 0};
    bool m_vertical = false;

public:
    bool IsVertical() const { return m_vertical; }

private:
    void ApplyRange(int32_t minimum, int32_t maximum);
};
