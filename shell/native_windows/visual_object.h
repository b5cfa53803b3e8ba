// The window object: the content of a native window, with the drawing port
// it embeds.
//
// Here is what the native windows and their procedures need of it: the
// embedded port, the class it was made from, the walk over its visible
// pieces (used to leave overlapping objects out of a clip), the link to the
// native window that shows it, and the operations a window calls on its
// content: notices, size limits, event and message handling, moving and
// sizing, closing and painting. The base operations do nothing; the kinds
// of window object give them their behaviour. It lives with the native
// windows so that the shell's windows, drawing and events reach a window
// object through it alone; the kinds derive from it in windows/ and fields/.
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/geometry.h"

class ActionResult;
class CountedString;
class Library;
class NativeWindow;
class Region;
class ScrollView;
class VariableReference;
class WindowMessageAction;

// The class of a window's content: its library and item number.
struct ClassAddress {
    Library* library = nullptr;
    int32_t item = 0;
};

// Kind codes of window objects that the native windows look for.
constexpr int16_t ObjectKindComponent = 10;   // an object component
constexpr int16_t ObjectKindTextEdit = 1025;  // a text edit control
constexpr int16_t ObjectKindSubWindow = 1029; // a sub-window field
constexpr int16_t ObjectKindMenuBar = 1032;   // the built-in menu bar
constexpr int16_t ObjectKindToolbar = 32347;  // a toolbar
// What an object component is told when its document window closes.
constexpr int16_t NotifyDocumentClosing = 149;
// What a built-in tool frame is told before a placement.
constexpr int16_t NotifyComingPlacement = 9;

class VisualObject {
public:
    ZERVA_ALLOCATED_CLASS

    VisualObject() { m_port.m_carrier = this; }
    virtual ~VisualObject() = default;
    VisualObject(const VisualObject&) = delete;
    VisualObject& operator=(const VisualObject&) = delete;

    // The class the object was made from; both words 0 when it has none.
    virtual void GetClassAddress(ClassAddress& out) const { out = ClassAddress(); }
    // Starts a walk over the object's visible pieces.
    virtual void StartPieceCursor(int32_t& cursor) const { cursor = 0; }
    // The next visible piece: its origin and rectangle; false at the end.
    virtual bool NextVisiblePiece(int32_t& cursor, Point& origin, Rect& rect) const;

    // Children of a container, in order: the one after the given child
    // (null: the first); null at the end. Objects without children have
    // none.
    virtual VisualObject* NextChild(VisualObject*) const { return nullptr; }

    // --- What the native window asks of its content ---
    virtual void Notify(int16_t, int32_t, int32_t) {}
    // The content may grow or shrink the right and bottom of a content
    // rectangle at origin 0, 0.
    virtual void GetMinimumSize(Rect&) {}
    virtual void GetMaximumSize(Rect&) {}
    virtual void HandleEvent(WindowMessageAction&, ActionResult&) {}
    // Window messages the native window does not handle itself.
    virtual void HandleMessage(WindowMessageAction&, ActionResult&) {}
    virtual VisualObject* FindTargetByUse(Point, int16_t) { return nullptr; }
    virtual void BuildClipRegion(Region&, int16_t) {}
    virtual void DrawChildMarker(bool) {}
    virtual void MoveBy(int16_t, int16_t) {}
    virtual void ResizeBy(int16_t, int16_t) {}
    // A window that the object owns, not its own, closes.
    virtual void OnForeignWindowClosed(NativeWindow*) {}
    // The object's own window closes.
    virtual void OnOwnWindowClosed(NativeWindow*) {}
    virtual void Realise() {}
    // Takes the native window that shows the object; bind: its port shares
    // the window's device state.
    virtual void AttachNativeWindow(NativeWindow* window, bool bind);
    virtual void SetRect(Rect rect) { m_rect = rect; }
    virtual void GetRect(Rect& out) const { out = m_rect; }
    virtual void RepaintArea(Rect) {}
    virtual bool IsShowing() const { return m_visible != 0; }
    virtual void Invalidate(bool, bool) {}
    virtual void FlushPendingRedraw() {}
    // Closes the object's own native window (a sub-window field).
    virtual void CloseNativeWindow(bool) {}
    // Text and state (at most 255 characters of text).
    virtual void SetText(const CountedString&, bool) {}
    virtual void GetText(CountedString& out) const;
    virtual void SetVisible(bool visible, bool) { m_visible = visible ? 1 : 0; }
    virtual void SetEnabled(bool enabled) { m_disabled = enabled ? 0 : 1; }
    // Scrolling: the steps (a line in pixels) and units (the content's
    // grain) of the two directions, the content range of one direction, and
    // the views (none for an object that does not scroll). A split scroll
    // bar makes a view for its second pane from a view of the first and
    // deletes it again when the panes are joined.
    virtual void GetScrollSteps(int16_t& horizontalStep, int16_t& verticalStep, int16_t& horizontalUnit,
                                int16_t& verticalUnit) const {
        horizontalStep = verticalStep = horizontalUnit = verticalUnit = 0;
    }
    virtual void GetScrollRange(bool /*vertical*/, int32_t& minimum, int32_t& maximum) const {
        minimum = maximum = 0;
    }
    virtual ScrollView* FirstScrollView() const { return nullptr; }
    virtual ScrollView* NextScrollView(ScrollView*) const { return nullptr; }
    virtual ScrollView* PrimaryScrollView() const { return FirstScrollView(); }
    virtual void SetPrimaryScrollView(ScrollView*) {}
    virtual ScrollView* MakeScrollView(ScrollView*) { return nullptr; }
    virtual void DeleteScrollView(ScrollView*) {}
    // A scroll event of the scroll bar a field owns (17, 18, 21, 22, 33).
    virtual void HandleScrollEvent(int16_t) {}
    // Starts the walk over the visible pieces again.
    virtual void ResetPieceCursor(int32_t& cursor) const { cursor = 0; }
    // Whether a menu bar object is in menu mode (a menu of its is open).
    virtual bool IsInMenuMode() const { return false; }
    // The row or pane at a point for lists and panes; 0 elsewhere.
    virtual int32_t RowAtPoint(Point, int16_t) const { return 0; }
    // Buttons: the button mode (2, 3 or 8; 0 for a plain push button) and
    // whether the button is pressed or checked.
    virtual int16_t ButtonMode() const { return 0; }
    virtual bool IsPressedOrChecked() const { return false; }
    // Lists: the current line (0 when none).
    virtual int32_t CurrentLine() const { return 0; }
    // The variable or field the object shows; false when it shows none.
    virtual bool GetDataReference(VariableReference&) const { return false; }

    DrawingPort m_port;
    NativeWindow* m_nativeWindow = nullptr; // cleared by the window before it deletes the object
    int16_t m_kindCode = 0;
    int16_t m_fieldId = 0;
    VisualObject* m_parent = nullptr;
    uint8_t m_visible = 1;
    uint8_t m_disabled = 0;
    // The scroll bars the object wants shown.
    uint8_t m_horizontalScrollBar = 0;
    uint8_t m_verticalScrollBar = 0;
    // The split position of each direction's scroll bar (pixels from the
    // bar's start; 0 not split, -1 no split box).
    int16_t m_horizontalSplit = -1;
    int16_t m_verticalSplit = -1;
    Rect m_rect{0, 0, 0, 0}; // in the window's client coordinates
    // Drawn with the three-dimensional frame.
    uint8_t m_threeDFrame = 0;
    // Dragging: how the object is dragged (0 not draggable; otherwise the
    // region kind its drag starts from), which dragged kinds it accepts as a
    // drop target, whether drops on it are enabled, whether the objects of
    // its window may be dropped in other windows (a window's content), and
    // whether it belongs to the selected group of a window being laid out.
    uint8_t m_dragMode = 0;
    uint32_t m_acceptFlags = 0;
    uint8_t m_dropEnabled = 0;
    uint8_t m_crossWindowDrops = 0;
    uint8_t m_selected = 0;
};

// The 0.7 globals the native windows work with: the program's current
// window object and current field. The window objects' own bodies come with
// their subsystem; these keep what the callers read back.
void SetCurrentWindow(VisualObject* window);
VisualObject* CurrentWindowObject();
void SetCurrentField(VisualObject* field);
VisualObject* CurrentField();
