// The window object: the base of everything that is shown.
//
// Windows, dialogs, panes, window parts, toolbars, fields and the controls
// beneath fields are all window objects. A window object owns its
// geometry (the requested rectangle, the current one clamped to its size
// limits and the inner one left by rulers, parts, frame and scroll bars),
// its drawing state (the embedded drawing port), its place in the parent's
// child list, its scroll settings and views, an optional text block, and the
// table of operations through which the rest of the program paints it,
// routes events and messages to it and asks it for targets. The base
// operations give the behaviour every object shares; the kinds of window
// object derive from it in windows/ and fields/.
//
// It lives with the native windows so that the shell's windows, drawing and
// events reach a window object through it alone. Each object registers
// itself in the registry of live objects (core/memory/live_objects.h) for
// its lifetime, so that a pointer kept by an event or a deferred call is
// tested against the registry, never by reading memory that may be freed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/memory/allocation.h"
#include "core/memory/live_objects.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/geometry.h"

class ActionResult;
class CountedString;
class Library;
class MemoryBlock;
class NativeWindow;
class NotationCallRecord;
class NotationItem;
class PendingAction;
class PopupMenuButton;
class Region;
class Ruler;
class ScrollBarSet;
class ScrollView;
class ValueCell;
struct ViewCursor;
class VariableReference;
class WindowMessageAction;

// The class of a window's content: its library and item number.
struct ClassAddress {
    Library* library = nullptr;
    int32_t item = 0;
};

// Kind codes of window objects that the native windows look for.
constexpr int32_t ObjectKindComponent = 10;       // an object component
constexpr int32_t ObjectKindWindowInstance = 700; // a window of an application window class
constexpr int32_t ObjectKindTextEdit = 1025;      // a text edit control
constexpr int32_t ObjectKindTextButton = 1026;    // a text button control
constexpr int32_t ObjectKindList = 1027;          // a list field
constexpr int32_t ObjectKindSubWindow = 1029;     // a sub-window field (picture control)
constexpr int32_t ObjectKindMenuBar = 1032;       // the built-in menu bar
constexpr int32_t ObjectKindRepeatingRows = 1035; // a repeating-row field
constexpr int32_t ObjectKindButtonControl = 1038; // a button control
constexpr int32_t ObjectKindToolbar = 32347;      // a toolbar
// What an object component is told when its document window closes.
constexpr int16_t NotifyDocumentClosing = 149;
// What a built-in tool frame is told before a placement.
constexpr int16_t NotifyComingPlacement = 9;
// What objects with rulers are told when the rulers' units or origins
// change: their rulers take the origins again and they invalidate
// themselves.
constexpr int16_t NotifyRulersChanged = 38;

// The command appended to the method queue ahead of a field's shown,
// hidden, enabled or disabled event, and the event types.
constexpr int32_t CommandFieldStateChanged = 8000;
constexpr int16_t EventFieldEnabled = 58;
constexpr int16_t EventFieldDisabled = 59;
constexpr int16_t EventFieldShown = 60;
constexpr int16_t EventFieldHidden = 61;
// The library setting that lets field state events reach methods.
constexpr int LibrarySettingFieldStateEvents = 11;

// The size limits of every object.
constexpr int16_t MaximumObjectSize = 15000;
// The width of a ruler (the vertical one's column, the horizontal one's
// strip).
constexpr int16_t RulerThickness = 18;
// Window-part positions the inner rectangle leaves room for: a toolbar at
// the top and one at the left.
constexpr int16_t PartPositionTop = 1;
constexpr int16_t PartPositionLeft = 3;
// The part number whose rectangle the window parts leave free.
constexpr int16_t PartFreeArea = 4;
// The button modes whose frame is drawn by the button itself.
constexpr int16_t ButtonModeCheck = 2;
constexpr int16_t ButtonModeRadio = 3;
// The code of BuildClipRegion that moves a region by the scrolled origin.
constexpr int16_t ClipRegionScrolled = 99;
// Clipping flags of a visible piece.
constexpr uint8_t ClipToRequestedRect = 0x20;
constexpr uint8_t ClipStopsHere = 0x40;

class VisualObject {
public:
    ZERVA_ALLOCATED_CLASS

    explicit VisualObject(int32_t kindCode = 0);
    VisualObject(int32_t kindCode, int32_t fieldIdent, VisualObject* parent, Rect rect);
    // Clears every process-wide pointer that names the object, releases the
    // caret, unlinks from the parent, destroys the scroll-bar sets, the
    // object's own native window (when the object still owns it), the views,
    // the text, the rulers and the pop-up marker.
    virtual ~VisualObject();
    VisualObject(const VisualObject&) = delete;
    VisualObject& operator=(const VisualObject&) = delete;

    // Whether a pointer names a live window object: the registry of live
    // objects knows an object at that address. With a serial, also that the
    // object there is the one that had that serial, so that a new object
    // made at the address of a deleted one does not answer for it.
    static bool IsVisualObject(const void* pointer);
    static bool IsVisualObject(const void* pointer, uint32_t serial);
    // The registry's number of the object (for records that keep one).
    LiveObjectId LiveId() const { return m_liveEntry.Id(); }

    // --- Construction and attachment ---
    void SetParent(VisualObject* parent);
    // Takes the native window that shows the object (its port draws in the
    // window); null detaches. With bind the object becomes the window's
    // owner and takes its client rectangle grown by one pixel on each side.
    virtual void AttachNativeWindow(NativeWindow* window, bool bind);
    // Closes the object's own native window (a sub-window field).
    virtual void CloseNativeWindow(bool destroy);

    // --- Drawing state (each returns at once when nothing changes) ---
    virtual void CopyPropertiesFrom(const VisualObject& other);
    virtual void SetForeColour(ColourValue colour, int16_t companion);
    virtual void SetBackColour(ColourValue colour, int16_t fillPattern);
    virtual void SetFrameColour(ColourValue colour);
    virtual void SetTextColour(ColourValue colour, bool redraw);
    // Compares all 8 bytes; a realised object is realised again, since the
    // frame width changes the inner rectangle.
    virtual void SetFramePen(const PenSpec& pen);
    // A realised object invalidates its inner area only.
    virtual void SetFont(const FontSpec& font, uint8_t style);

    // --- Geometry (rectangles in the coordinates of the object's window) ---
    // Unrealised: stores the rectangle as requested, current and inner.
    // Realised: recomputes and invalidates what changed.
    virtual void SetRect(Rect rect);
    void SetRequestedRect(Rect rect);
    void RecalculateRects();
    virtual void GetRect(Rect& out) const { out = m_rect; }
    void GetRequestedRect(Rect& out) const { out = m_requestedRect; }
    void GetInnerRectDirect(Rect& out) const { out = m_innerRect; }
    virtual void GetInnerRect(Rect& out) const { out = m_innerRect; }
    virtual void MoveBy(int16_t dx, int16_t dy);
    virtual void ResizeBy(int16_t dx, int16_t dy);
    virtual void GetMinimumSize(int16_t& width, int16_t& height);
    virtual void GetMaximumSize(int16_t& width, int16_t& height);
    // Told, on a realised object, of the new current and inner rectangles.
    virtual void AdjustRequestedRect(Rect, Rect, bool&) {}
    // Shrinks a rectangle to the inner rectangle.
    virtual void AdjustInnerRect(Rect& rect);
    // The rectangle of one scroll bar within rect (along the right edge for
    // the vertical bar, the bottom for the horizontal one).
    virtual void GetScrollBarRect(Rect& rect, bool vertical, bool otherBar);

    // --- Window parts (the window parts fill these; none yet) ---
    // The rectangle of a part of a top-level object's window parts; empty
    // when it has none.
    virtual void GetPartRect(int16_t part, Rect& out) const;
    // Whether a toolbar part stands at a position (1 top, 3 left).
    virtual bool HasPartAt(int16_t) const { return false; }
    virtual bool HasMenuBarPart() const { return false; }
    // The menu bar part of a top-level container; null when it has none.
    virtual VisualObject* MenuBarPartObject() const { return nullptr; }
    // A window part (a toolbar part of a top-level container): it lies on
    // its container's frame, in the container's own coordinates, and does
    // not scroll with the contents.
    virtual bool IsWindowPart() const { return false; }
    // Whether the toolbar part shows large buttons.
    virtual bool HasLargeToolbarButtons() const { return false; }

    // --- Painting (see painting.h) ---
    virtual void Realise();
    // Code 99 moves the region by minus the scrolled origin; any other
    // code makes it the current Rect; then the parent moves it on (99).
    virtual void BuildClipRegion(Region& region, int16_t code);
    // A child's region moved on into this object's parent's coordinates:
    // code 99 of this object's BuildClipRegion, unless the object places
    // its children itself (a repeating-row field's bands).
    virtual void BuildChildClipRegion(Region& region, const VisualObject& /*child*/) {
        BuildClipRegion(region, ClipRegionScrolled);
    }
    // The drop marker of a child (or of the object itself) drawn on or taken
    // away: drawn inverted, so a second drawing takes it away; nothing here.
    virtual void DrawChildMarker(VisualObject* /*child*/, bool /*show*/) {}
    // A child that shows pop-up parts of its own children over its other
    // contents (a repeating-row field's combo cell) paints them again once
    // its parent's children have painted; nothing here.
    virtual void PaintPopupChild(const ViewCursor& /*cursor*/, Rect /*update*/) {}
    // A child's view asks its parent to scroll a horizontal range of the
    // child (the parent's units) into view: an object that places its
    // children itself answers (true when it scrolled); false here, and the
    // parent's own view scrolls.
    virtual bool ScrollChildIntoView(VisualObject& /*child*/, int32_t /*left*/, int32_t /*right*/) {
        return false;
    }
    // The object's contents for one piece of one of its views (positions
    // h and v in scroll units, the piece in window coordinates), the port
    // clipped to the clip; an object without views of its own paints its
    // contents once for its own Rect's piece, positions 0. The base has no
    // contents; a container paints its children.
    virtual void PaintContents(const ViewCursor& /*cursor*/, int32_t /*horizontal*/, int32_t /*vertical*/,
                               Rect /*piece*/, Rect /*clip*/) {}
    // The object's own frame, background, rulers and ruler corner for one
    // piece (see painting.h); with frame only, the ring between the piece
    // and the inner Rect is filled white.
    virtual void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly);
    // The object's self (unless skipped or suppressed), its contents through
    // each own view that meets the clip, and a selected object's handles in
    // a window instance, all clipped to the piece and the clip.
    void PaintClipped(const ViewCursor& cursor, Rect piece, Rect clip, bool skipSelf, bool skipContents);
    // Around every paint: the caret the object owns is hidden when it is
    // shown (the answer), and afterwards shown again when it was.
    bool HideCaretForPaint();
    void RestoreCaretAfterPaint(bool shown);
    // The base paints every visible piece that meets the area.
    virtual void RepaintArea(Rect area);
    // The four selection handles of a Rect: 4-by-4 squares at the corners of
    // the Rect grown by 2 (top-left, top-right, bottom-left, bottom-right).
    static void GetHandleRects(Rect rect, Rect handles[4]);
    // Fills the handles of the piece black, or else invalidates those that
    // meet it.
    void DrawHandles(const ViewCursor& cursor, Rect piece, bool draw);
    // Invalidates the object (contents: the inner area; frame: the rest).
    virtual void Invalidate(bool contents, bool frame);
    // The part of a Rect (a region) of the object's contents that each of
    // its visible pieces shows, moved by the view's scroll.
    void InvalidateContentRect(Rect rect);
    void InvalidateContentRegion(const Region& region);
    // Clears the pending marks asked and validates what Invalidate would
    // invalidate.
    void Validate(bool contents, bool frame);
    // Marks the object for a redraw before the next message (see
    // painting.h): nothing when it is not showing or not realised; a parent
    // that redraws the child itself is asked first
    // (RedrawChildOnCurrentLine); a text edit control with fill pattern 15
    // is invalidated at once.
    void InvalidateOrMark(bool contents, bool frame);
    // Asked by a child's InvalidateOrMark: true when the parent has taken
    // the redraw of the child on itself (a repeating-row field draws a row
    // child on the current line's row only).
    virtual bool RedrawChildOnCurrentLine(VisualObject& /*child*/, bool /*erase*/) { return false; }
    // Repaints what is marked, once for each piece of the object, and clears
    // the marks; a container carries it on to its marked children.
    virtual void FlushPendingRedraw();
    virtual void OnViewChanged() {}
    // Moves the pixels of one piece of a view by minus the steps times the
    // step in each direction (what the scroll uncovers is invalidated), the
    // caret hidden meanwhile.
    virtual void ScrollContents(const ViewCursor& cursor, Rect piece, int32_t horizontalSteps,
                                int32_t verticalSteps);
    virtual void GetScrollableRect(Rect& out, Rect viewRect) { out = viewRect; }
    virtual void AdjustPieceVerticalPosition(int32_t, int16_t&) {}
    virtual void AdjustPieceHorizontalPosition(int32_t, int16_t&) {}
    // Starts a walk over the object's visible pieces.
    virtual void StartPieceCursor(int32_t& cursor) const { cursor = 0; }
    // The next visible piece: its origin and rectangle; false at the end.
    virtual bool NextVisiblePiece(int32_t& cursor, Point& origin, Rect& rect) const;
    // Starts the walk over the visible pieces again.
    virtual void ResetPieceCursor(int32_t& cursor) const { cursor = 0; }

    // --- Focus, events and messages ---
    virtual void OnFocusGained(bool) {}
    virtual void OnFocusLost(bool) {}
    // Typing still pending is reported before the object becomes the focus
    // object; a text edit control (or a field holding one) answers it.
    virtual void NotifyTyping() {}
    virtual void HandleEvent(PendingAction&, ActionResult&) {}
    // What an object passes on: the base hands a window message to the
    // owner of the object's native window.
    virtual void HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result);
    // Window messages the native window does not handle itself.
    virtual void HandleMessage(WindowMessageAction&, ActionResult&) {}
    virtual void ExecuteCommand(int32_t, int32_t, int32_t) {}
    // A broadcast notice; objects with rulers invalidate themselves on 38.
    // The value is wide enough to carry an address.
    virtual void Notify(int16_t code, intptr_t value, int32_t value2);
    virtual VisualObject* FindKeyTarget(uint32_t) { return nullptr; }
    // The base hit test of a use (see mouse_tracking.h): the object itself
    // when it qualifies for the use, null otherwise.
    virtual VisualObject* FindTargetByUse(Point point, int16_t use);
    // Self when visible and not skipped by focus searches.
    virtual VisualObject* FindFocusTarget(bool allow, bool backwards);
    // How the events of the method language number the fields of a window
    // object (FieldNumberOf, CurrentWindowObject): the number of one of its
    // fields, 0 when the object numbers its fields by their idents; and the
    // field of a number, null when it numbers none.
    virtual int32_t FieldNumberOfChild(const VisualObject& /*field*/) const { return 0; }
    virtual VisualObject* FieldOfNumber(int32_t /*number*/) const { return nullptr; }
    // A field with a current child of its own (a repeating-row field's
    // cell) brings the child in line with the field's current line; with
    // focus the keyboard focus follows the child.
    virtual void SyncCurrentChild(bool /*focus*/) {}
    // Whether the event may make the object current: a top-level object, or
    // an event of no type, unless the object takes neither focus nor keys;
    // never an invisible object; a click unless the object takes no keys or
    // is its parent's default or cancel button (which answers a press with
    // its own event and leaves the current field where it is); going to the
    // object unless it takes no focus; giving it the current field as for a
    // top-level object; anything else unless it takes no keys.
    virtual bool AcceptsEvent(const PendingAction& action);
    // The cursor shape over the object: the cross over a selection handle,
    // the scroll cursors over a shown scroll bar, else the arrow.
    virtual void UpdateCursor(Point point);
    // Names the object under the pointer on the help bar (a target asks
    // itself; see mouse_tracking.h).
    virtual void ShowHelpAtPoint(VisualObject* target, Point point);
    // One phase of a press followed by the mouse (phases in
    // mouse_tracking.h), at a column and row of the view.
    virtual void TrackMouse(int16_t, Point, int32_t, int32_t, uint32_t, bool, ActionResult&) {}
    // A press on the frame of a piece: the window parts, the scroll-bar
    // sets, then the wait for the release.
    virtual void RouteToWindowParts(Rect piece, Point point, uint32_t keys, bool doubleClick,
                                    ActionResult& result);
    // The window parts of a top-level object take the press first (true
    // when one did); an object without parts answers false.
    virtual bool OfferToWindowParts(Rect, Point, uint32_t, bool, ActionResult&) { return false; }
    // The mouse tracking of a press (mode 1), a double click (2) or a
    // context press (3) on the object (see mouse_tracking.h).
    void ModalTrackingLoop(int16_t mode, Point point, uint32_t keys, ActionResult& result);
    // Drags what the source names at the point (drag kind 0: the source's
    // own) until the button is released.
    void RunDragAndDrop(Point point, uint32_t keys, ActionResult& result, int32_t value, VisualObject* source,
                        int16_t kind);
    // Scrolls the view of the cursor's piece while a drag hovers just
    // outside it.
    void AutoScrollWhileDragging(const ViewCursor& cursor, Point point, uint32_t keys);
    // The scroll-bar set whose shown bar area holds the point; null when
    // none does.
    ScrollBarSet* HitScrollBar(Point point) const;
    // The base answer to a right press on the contents (a piece of a view,
    // with the column and row there) or on the frame: nothing when a source
    // child is given or the debugger is off; while it is on, the piece's
    // contents (or the self, frame only) are painted with the text capture
    // on and the debugger's pop-up shows the word under the point.
    virtual void ContextPressOnContents(VisualObject* source, const ViewCursor& cursor, Point point,
                                        int32_t column, int32_t row, uint32_t keys, ActionResult& result);
    virtual void ContextPressOnFrame(const ViewCursor& cursor, Point point, uint32_t keys,
                                     ActionResult& result);
    // A press in the box where the rulers meet (window coordinates): with
    // the left button, guide lines across both rulers follow the pointer
    // while the button is held (the cross cursor meanwhile) and the rulers'
    // origin moves to where it is released (back to the start of the
    // strips when released in the box); with the right button (a press
    // whose keys carry the Alt bit) the measuring units switch instead.
    // Nothing without an icon store.
    void DragRulerOrigin(Rect corner, bool rightButton);
    virtual bool PrepareContextMenu(int16_t) { return true; }
    virtual void OnActivate(bool) {}
    // A window that the object owns, not its own, closes.
    virtual void OnForeignWindowClosed(NativeWindow*) {}
    // The object's own window closes.
    virtual void OnOwnWindowClosed(NativeWindow*) {}

    // --- Class, library and data ---
    // The class the object was made from: the base asks the current window
    // object unless that is the object itself; both words 0 without one.
    virtual void GetClassAddress(ClassAddress& out) const;
    virtual bool BelongsToLibrary(Library*) const { return false; }
    virtual void NoticeObject(VisualObject*) {}
    virtual void OnDataChanged(bool) {}
    // The variable or field the object shows; false when it shows none
    // (the base clears a reference that holds an owner object).
    virtual bool GetDataReference(VariableReference& out) const;
    virtual bool AccessProperty(NotationItem*, int32_t, int16_t, bool, NotationCallRecord*, ValueCell*) {
        return false;
    }
    // The library of the class of the window instance the object draws in,
    // else the default.
    Library* OwningLibrary(Library* defaultLibrary) const;

    // --- Visibility and disabled state ---
    bool IsVisible() const { return m_visible != 0; }
    bool IsDisabled() const { return m_disabled != 0; }
    bool IsRealised() const { return m_realised != 0; }
    // The object and every ancestor are visible and the topmost has a window.
    virtual bool IsShowing() const;
    bool IsDisabledInChain() const;
    bool IsHiddenInChain() const;
    // Hiding the focus object or the current field clears them first.
    virtual void SetVisible(bool visible, bool apply);
    virtual void SetDisabled(bool disabled);
    virtual void ApplyVisibility(bool shown);
    virtual void ApplyEnabled() { UpdateScrollFlags(); }
    virtual void ApplyStoredState();
    virtual void UpdateScrollFlags();

    // --- Text ---
    // Takes the block as the text (freeing the old one).
    void SetTextBlock(std::unique_ptr<MemoryBlock> block, bool redraw);
    // False when memory runs out. With redraw, bytes equal to the present
    // text change nothing and answer true.
    bool SetTextBytes(const uint8_t* bytes, int32_t length, bool redraw);
    bool SetTextBytesTranslated(const uint8_t* bytes, int32_t length);
    // At most 255 characters of text.
    virtual void SetText(const CountedString& text, bool redraw);
    virtual void GetText(CountedString& out) const;
    void CopyText(MemoryBlock& out) const;
    void CopyTextBytes(uint8_t* buffer, int32_t capacity, int32_t& length) const;
    int32_t TextLength() const;
    virtual void OnTextChanged(bool redraw);

    // --- The pop-up marker ---
    // Makes a marker (its menu is opened through the marker's menu
    // reference) and answers it.
    PopupMenuButton* SetPopupMenuButton(VisualObject* owner, uint8_t markerCharacter);
    void ReplacePopupMenuButton(std::unique_ptr<PopupMenuButton> marker);
    PopupMenuButton* GetPopupMenuButton() const { return m_popupMenuButton.get(); }

    // --- Design-mode nudging ---
    // Whether a direct child of the top object above this one is selected.
    bool WindowHasSelection() const;
    // Moves or resizes the selected children of the top object by one pixel
    // for the arrow keys (with Control the top or right edge); true when a
    // child changed.
    bool NudgeSelection(uint32_t keyCode);
    // Writes the current rectangle back into the object's field record of
    // its window class; false while the class definitions cannot be
    // reached.
    bool StoreGeometryInClass();

    // --- Children (containers) ---
    // Children in order: the one after the given child (null: the first);
    // null at the end. Objects without children have none.
    virtual VisualObject* NextChild(VisualObject*) const { return nullptr; }
    // Takes a child out of the list; the base has none.
    virtual void UnlinkChild(VisualObject*) {}

    // --- Scrolling ---
    // The steps (a line in pixels) and units (the content's grain) of the
    // two directions, the content range of one direction, and the views
    // (none for an object that does not scroll). A split scroll bar makes a
    // view for its second pane from a view of the first and deletes it
    // again when the panes are joined.
    virtual void GetScrollSteps(int16_t& horizontalStep, int16_t& verticalStep, int16_t& horizontalUnit,
                                int16_t& verticalUnit) const {
        horizontalStep = verticalStep = horizontalUnit = verticalUnit = 0;
    }
    virtual void GetScrollRange(bool /*vertical*/, int32_t& minimum, int32_t& maximum) const {
        minimum = maximum = 0;
    }
    // The base keeps the views made with ScrollView's linking constructor
    // in a list of its own, the first being primary until another is made
    // primary; it deletes them with the object.
    virtual ScrollView* FirstScrollView() const { return m_firstView; }
    virtual ScrollView* NextScrollView(ScrollView* view) const;
    virtual ScrollView* PrimaryScrollView() const {
        return m_primaryView != nullptr ? m_primaryView : FirstScrollView();
    }
    // Replaces the primary view; OnViewChanged when it changed.
    virtual void SetPrimaryScrollView(ScrollView* view);
    virtual ScrollView* MakeScrollView(ScrollView*) { return nullptr; }
    virtual void DeleteScrollView(ScrollView*) {}
    // Sets each step and page that is above 0.
    void SetScrollSteps(int16_t horizontalStep, int16_t verticalStep, int16_t horizontalPage,
                        int16_t verticalPage);
    // Stores a direction's range when it changes (its bar set recomputes
    // its ranges); when anything changed every view scrolls again to its
    // position, which clamps it into the new range.
    void SetScrollRange(int32_t horizontalMinimum, int32_t verticalMinimum, int32_t horizontalMaximum,
                        int32_t verticalMaximum);
    // The positions of the first view (in list order, the last one at the
    // latest) that has neither bar number 1.
    int32_t ScrolledOriginH() const;
    int32_t ScrolledOriginV() const;

    // --- Visible pieces (see view_cursor.h) ---
    // From a cursor that has not started: the own Rect with each ancestor's
    // first view; then the ancestors advance like an odometer, the parent
    // first. Each occurrence of the object's own Rect once; false at the end.
    bool NextPaintPiece(ViewCursor& cursor, Rect& piece) const;
    // As NextPaintPiece, passing over pieces whose clip is empty: the piece
    // and the part of it that shows.
    bool NextPaintClip(ViewCursor& cursor, Rect& piece, Rect& clip) const;
    // As NextPaintPiece, with entry 0 also running through the object's own
    // views (fastest): each occurrence of each view. An object without views
    // of its own shows its own Rect.
    bool NextVisiblePiece(ViewCursor& cursor, int32_t& horizontal, int32_t& vertical, Rect& piece) const;
    // Entry 0 through the object's own views, the ancestors fixed, starting
    // from the own-Rect marker.
    bool NextOwnViewPiece(ViewCursor& cursor, int32_t& horizontal, int32_t& vertical, Rect& piece) const;
    // The own-Rect marker with no ancestors yet (a cursor that has not started).
    void ResetPieceCursor(ViewCursor& cursor) const;
    // The own-Rect marker with the ancestors' primary views.
    void StartParentCursor(ViewCursor& cursor) const;
    // The primary views of the object and its ancestors, and their piece.
    bool VisibleRectInParents(ViewCursor& cursor, int32_t& horizontal, int32_t& vertical, Rect& piece) const;
    // A child's cursor made from this object's cursor: the entries shifted
    // up by one, this object's view as the child's parent entry, entry 0
    // the own-Rect marker.
    void StartPieceCursor(const VisualObject& child, const ViewCursor& parentCursor, ViewCursor& out) const;
    // Makes the cursor's views the primary views of the object and its
    // ancestors.
    void SetViewsFromCursor(const ViewCursor& cursor);
    // The first visible piece whose Rect, grown by the margins, holds the
    // point, with the column and row there (the point clamped into the view
    // and taken to scroll units); false when no piece holds it.
    bool FindPieceAtPoint(Point point, ViewCursor& cursor, int32_t& column, int32_t& row) const;

    // A scroll event of the scroll bar a field owns (17, 18, 21, 22, 33).
    virtual void HandleScrollEvent(int16_t) {}

    // --- What kinds answer for the shell ---
    // Whether a menu bar object is in menu mode (a menu of its is open).
    virtual bool IsInMenuMode() const { return false; }
    // The row under a point (window coordinates) for list fields (1027),
    // repeating-row fields (1035, through the pieces whose row mask is 4
    // alone) and, when a column is asked, any object: the first visible
    // piece that holds the point gives it in scroll units. With a column,
    // the point comes back as the column and the row, taken from the point
    // clamped into the piece. 0 when no piece holds the point.
    virtual int32_t RowAtPoint(Point& point, bool withColumn) const;
    // Buttons: the button mode (2, 3 or 8; 0 for a plain push button) and
    // whether the button is pressed or checked.
    virtual int16_t ButtonMode() const { return 0; }
    virtual bool IsPressedOrChecked() const { return false; }
    // Push buttons: shows the button pressed (or not), and raises its click
    // as the mouse would, with a field-event detail and a key.
    virtual void SetPressed(bool) {}
    virtual void RaiseClick(int16_t /*detail*/, uint32_t /*key*/) {}
    // Whether the child is the object's default or cancel button (only
    // containers have them).
    virtual bool IsDefaultOrCancelButton(const VisualObject* /*child*/) const { return false; }
    // Text controls: whether a range is selected (anchor and caret apart).
    virtual bool HasTextSelection() const { return false; }
    // Lists: the current line (0 when none).
    virtual int32_t CurrentLine() const { return 0; }

    uint32_t Serial() const { return m_serial; }

    DrawingPort m_port;
    // The window the object draws in: a top-level object's own, otherwise
    // its parent's; cleared by the window before it deletes the object.
    NativeWindow* m_nativeWindow = nullptr;
    uint8_t m_plainStyle = 0;
    int32_t m_kindCode = 0;
    int32_t m_fieldId = 0;
    VisualObject* m_parent = nullptr;
    Rect m_rect{0, 0, 0, 0};      // current: the requested one within the size limits
    Rect m_innerRect{0, 0, 0, 0}; // the current one less rulers, parts, frame and bars
    Rect m_bandRect{0, 0, 0, 0};  // a repeating-row band the pieces are clipped to
    uint8_t m_container = 0;
    uint8_t m_visible = 1;
    uint8_t m_disabled = 0; // 1: disabled
    uint8_t m_framed = 0;
    // Derived by UpdateScrollFlags.
    uint8_t m_noFocus = 0;
    uint8_t m_noClick = 0;
    uint8_t m_noKeys = 0;
    uint8_t m_noClickEvents = 0;
    uint8_t m_horizontalScrollable = 0;
    uint8_t m_verticalScrollable = 0;
    // Has a horizontal (vertical) scroll bar.
    uint8_t m_horizontalScrollBar = 0;
    uint8_t m_verticalScrollBar = 0;
    // 0 no bar; 1 asks for room for six bar widths in the minimum size,
    // other values for two.
    uint8_t m_horizontalBarStyle = 0;
    uint8_t m_verticalBarStyle = 0;
    int32_t m_horizontalBarOptions = -1;
    int32_t m_verticalBarOptions = -1;
    // Anchors: grow the width with the parent's right edge, follow it,
    // grow the height with the parent's bottom edge, follow it.
    uint8_t m_growsWidth = 0;
    uint8_t m_followsRight = 0;
    uint8_t m_growsHeight = 0;
    uint8_t m_followsBottom = 0;
    uint8_t m_focused = 0;
    uint8_t m_realised = 0;
    uint8_t m_entered = 0;
    uint8_t m_noBarMinimum = 0;
    uint8_t m_tracking = 0;
    uint8_t m_releaseMarked = 0;
    uint8_t m_enterable = 1;
    int32_t m_selectionHandle = 0;
    int32_t m_paneRowMask = 0;
    // The row flags a view's row mask is compared with (repeating rows).
    int32_t m_rowFlags = 0;
    uint8_t m_clipFlags = 0;
    // A container without views of its own whose children lie in its own
    // coordinates: the views that show it show them (a combo's parts).
    uint8_t m_viewsPassThrough = 0;
    // 0 frames with the frame pen; any other value is a 3-D frame style.
    uint8_t m_threeDFrame = 0;
    uint8_t m_verticalRuler = 0;
    uint8_t m_horizontalRuler = 0;
    int32_t m_paintSuppressed = 0;
    Rect m_requestedRect{0, 0, 0, 0};
    VisualObject* m_nextSibling = nullptr;
    VisualObject* m_previousSibling = nullptr;
    // Margins between the inner rectangle and the scrolled area.
    uint8_t m_marginLeft = 0;
    uint8_t m_marginTop = 0;
    uint8_t m_marginRight = 0;
    uint8_t m_marginBottom = 0;
    int16_t m_horizontalStep = 1;
    int16_t m_verticalStep = 1;
    int16_t m_horizontalPage = 1;
    int16_t m_verticalPage = 1;
    int32_t m_horizontalMinimum = 0;
    int32_t m_verticalMinimum = 0;
    int32_t m_horizontalMaximum = 100;
    int32_t m_verticalMaximum = 100;
    uint8_t m_contentsPending = 0;
    uint8_t m_framePending = 0;
    uint8_t m_childPending = 0;
    // The design-time states ApplyStoredState re-applies.
    uint8_t m_storedDisabled = 0;
    uint8_t m_storedHidden = 0;
    // The third stored flag (property 450): a list or combo cell of a
    // repeating-row field keeps the line of the list it shows while the
    // other rows paint with it.
    uint8_t m_storedKeepsLine = 0;
    // The live state byte (property 508: the values 1 to 4 of constants 331
    // to 334, 0 before any) and the value word (509) a method keeps with the
    // field.
    uint8_t m_stateByte = 0;
    int32_t m_valueWord = 0;
    // Selected in a design window (handles drawn).
    uint8_t m_selected = 0;
    // An object component's option to redraw all of itself when its
    // rectangle changes.
    uint8_t m_redrawAllOnResize = 0;
    // Drag kind: 0 not draggable; otherwise the region kind its drag starts
    // from.
    uint8_t m_dragMode = 0;
    // The split position of each direction's scroll bar (pixels from the
    // bar's start; 0 not split, -1 no split box).
    int16_t m_horizontalSplit = -1;
    int16_t m_verticalSplit = -1;
    // Dragging: which dragged kinds it accepts as a drop target, whether
    // drops on it are enabled, whether the objects of its window may be
    // dropped in other windows (a window's content).
    uint32_t m_acceptFlags = 0;
    uint8_t m_dropEnabled = 0;
    uint8_t m_crossWindowDrops = 0;

    // Owned parts, freed by the destructor in its order.
    std::unique_ptr<ScrollBarSet> m_horizontalBars;
    std::unique_ptr<ScrollBarSet> m_verticalBars;
    std::unique_ptr<MemoryBlock> m_text;
    std::unique_ptr<Ruler> m_verticalRulerObject;
    std::unique_ptr<Ruler> m_horizontalRulerObject;
    // The block a kind keeps its own data in.
    std::unique_ptr<MemoryBlock> m_subclassData;

private:
    // Takes the rulers' strips off a Rect, and for a top-level object keeps
    // it within the free area the window parts leave.
    void InsetForRulersAndParts(Rect& rect);
    static uint32_t TakeSerial();
    // Invalidates, on every visible piece, what a change from the old to the
    // new rectangles uncovers or covers.
    void InvalidateRectChange(Rect oldRect, Rect oldInner, Rect newRect, Rect newInner, bool whole);
    void InvalidateInWindow(const Region& region);
    // Hands each visible piece's area (whole, inner or ring) to a function.
    void ForEachPieceArea(bool contents, bool frame,
                          const std::function<void(NativeWindow&, const Region&)>& apply);

    friend class ScrollView;
    // Steps entry 0 through the own views; false past the last.
    bool StepOwnView(ViewCursor& cursor) const;
    // Advances the ancestors' entries like an odometer; false past the last.
    bool StepAncestors(ViewCursor& cursor) const;
    // The views linked by ScrollView's linking constructor.
    ScrollView* m_firstView = nullptr;
    ScrollView* m_lastView = nullptr;
    ScrollView* m_primaryView = nullptr;

    LiveObjectEntry m_liveEntry{this, LiveObjectKind::VisualObject};
    uint32_t m_serial;
    std::unique_ptr<PopupMenuButton> m_popupMenuButton;
};

// The one place a field's state change is posted to methods: in a window
// instance whose library lets field state events through, the state command
// is appended to the method queue (the event itself follows with the event
// objects). True when it posted.
bool PostFieldStateEvent(VisualObject& object, int16_t eventType);
