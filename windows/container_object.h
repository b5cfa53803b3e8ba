// The container: a window object that holds other window objects.
//
// Every window, dialog, pane, toolbar and grouping field is a container of
// its fields. The container owns its children (deleted with it, first to
// last) and keeps them in painting order in a double-linked list through the
// children's own sibling links: the first child is painted first, the last
// on top. It remembers a current child (the one that holds the current
// field or was last made current: painted after all others and hit-tested
// first) and the buttons that answer Return and Escape, and the push button
// that acts as default while it has the focus. It carries painting,
// hit-testing, focus searches, notices, visibility and resizing on to its
// children; its keyboard, navigation and window-message handling is in
// windows/navigation.cpp.
//
// A child that leaves the list (unlinked, replaced or deleted) takes none of
// the container's roles with it: the current child and the button slots
// that name it are cleared, or handed to the object that replaces it.
#pragma once

#include <cstdint>

#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/visual_object.h"

class WindowMessageAction;

// A child a container was asked for by identifier was not there.
constexpr int32_t ErrorMissingChild = 1210;
// The identifier of a field's label is the field's plus this.
constexpr int32_t LabelIdentOffset = 900;
// A notice a container keeps from its children (the activation notice,
// on which a container that closes on deactivation closes, is declared
// with the current objects).
constexpr int16_t NotifyNotForChildren = 8;
// Owner kinds of windows that leave a closing-on-deactivation container
// open when they become active.
constexpr int32_t ObjectKindDialogOwner = 60;
constexpr int32_t ObjectKindChooserOwner = 4002;
// The width of a child's start that must show when a view scrolled to its
// left edge is asked to show the child.
constexpr int16_t ScrollIntoViewLeadWidth = 50;

class ContainerObject : public VisualObject {
public:
    explicit ContainerObject(int32_t kindCode);
    // A child of a container is linked at the end of its list.
    ContainerObject(int32_t kindCode, int32_t fieldIdent, VisualObject* parent, Rect rect);
    // Deletes the children from the first to the last (each unlinks itself
    // as it goes), then the window object.
    ~ContainerObject() override;

    // --- The child list ---
    // The one after (before) the given child in constant time; null starts
    // at the first (last) child and ends the walk.
    VisualObject* NextChild(VisualObject* child) const override;
    VisualObject* PreviousChild(VisualObject* child) const;
    // Whether the children are entered as the cells of the container's
    // lines (a repeating-row field with its cell flag); a plain container's
    // are not.
    virtual bool EntersCells() const { return false; }
    VisualObject* FirstChild() const { return m_firstChild; }
    VisualObject* LastChild() const { return m_lastChild; }
    // Links a child (the container owns it from now on) before the given
    // sibling; null, or an object that is no child, appends. A child of
    // another container leaves that one first.
    void LinkChild(VisualObject* child, VisualObject* before);
    // Takes a child out of the list (it is no longer owned) and clears the
    // roles that name it; other objects are ignored.
    void UnlinkChild(VisualObject* child) override;
    // Puts the new child where the old one was and hands it every role of
    // the old one: the container's current child and buttons, and the
    // program's current field, focus object, hovered field and tracked
    // object. The old child leaves the list and belongs to the caller.
    virtual void ReplaceChild(VisualObject* newChild, VisualObject* oldChild);
    // The child with the identifier, depth first in list order (a child
    // container is searched before the siblings after it), or null; with
    // report a missing child is FatalError 1210.
    VisualObject* FindChild(int32_t identifier, bool report) const;
    // Whether a direct child carries the identifier.
    bool HasChildWithIdent(int32_t identifier) const;
    // Fits the label of a field (the child with the identifier + 900) to
    // its text and puts the field 4 pixels after it, keeping the field's
    // width, top and bottom; both must exist (FatalError 1210).
    void FitLabelBeforeField(int32_t identifier);
    int32_t ChildCount() const;
    // Every child shows its data again (OnDataChanged, full).
    void RefreshAllFieldData();

    // --- Roles ---
    // Records the current child. A new one is shown: the overlaps with the
    // previous current child and with the visible, enabled siblings painted
    // after it are invalidated (it is painted on top now), and a scrolling
    // container scrolls it into view. The parent then takes this container
    // as its current child, so the chain leads from the window to the field.
    virtual void SetCurrentChild(VisualObject* child);
    VisualObject* CurrentChild() const { return m_currentChild; }
    // The child a window enters first when it has none current; null.
    virtual VisualObject* GetDefaultChild() const { return nullptr; }

    // --- Operations carried on to the children ---
    // The container, then every child in order.
    void Realise() override;
    // Resizes, then moves and grows the children anchored to the right and
    // bottom edges by the change of those edges.
    void ResizeBy(int16_t dx, int16_t dy) override;
    void OnViewChanged() override;
    void ApplyVisibility(bool shown) override;
    // A disabled container disables every child, an enabled one enables
    // them.
    void ApplyEnabled() override;
    // 6: a container that closes on deactivation closes its window when
    // another window has come to the front; 8 stays here; every other
    // notice reaches every child in order.
    void Notify(int16_t code, intptr_t value, int32_t value2) override;
    // A frame of a 2 by 2 pen, 3 pixels outside each visible piece of the
    // child (for the container itself, 3 pixels inside its window's client
    // Rect), drawn inverted.
    void DrawChildMarker(VisualObject* child, bool show) override;
    // The first child in order whose mnemonic the key is.
    VisualObject* FindKeyTarget(uint32_t key) override;
    // With allow, a visible container answers the first child (from the
    // last backwards) that takes the focus; otherwise the object's own rule.
    VisualObject* FindFocusTarget(bool allow, bool backwards) override;
    bool IsDefaultOrCancelButton(const VisualObject* child) const override {
        return child != nullptr && (child == m_defaultButton || child == m_cancelButton);
    }
    // A container with children refuses clicks on itself (types 3 and 4).
    bool AcceptsEvent(const PendingAction& action) override;
    // The topmost object at the point that qualifies for the use: the
    // current child first, then the children from the last backwards; the
    // container when no child answers.
    VisualObject* FindTargetByUse(Point point, int16_t use) override;

    // The container's contents are its children (PaintChildren).
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;
    // The container's own marks, then its visible children (the current one
    // last, the toolbar left out): each marked child is repainted where it
    // shows, and each child that meets what was repainted is repainted
    // there too, so that it stays on top; then the marked grandchildren.
    void FlushPendingRedraw() override;
    // Paints, for one piece of the container, the visible children (the
    // toolbar part left out) in order, the current child last: each through
    // a cursor made from the container's, when its piece meets the update
    // Rect, clipped to it.
    void PaintChildren(const ViewCursor& cursor, Rect update);

    // --- Keys, navigation and window messages (windows/navigation.cpp) ---
    // Tab and Shift+Tab offered to the container itself enter its first
    // (last) child that takes the focus; then the object's own rule.
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    // Field-to-field navigation among the children, then on to the window.
    void HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) override;
    // The window messages of the container's window and of the others the
    // current field's delivery reaches it with.
    void HandleMessage(WindowMessageAction& action, ActionResult& result) override;
    // A key with Alt whose mnemonic belongs to an object below the child
    // gives an event 34 for it (containers that handle messages themselves).
    void HandleMnemonicKey(VisualObject* child, WindowMessageAction& action, ActionResult& result);
    // A close request (event 42) that reached the window's owner: passed to
    // the owner of another window it names, else the container's window
    // closes.
    void HandleCloseRequest(PendingAction& action, ActionResult& result);

    // --- Window parts (windows/window_parts.cpp) ---
    // Part 1 toolbar, 2 menu bar, 3 strip: its Rect from the container's;
    // 4: the given Rect less the parts the settings ask for.
    void GetPartRect(int16_t part, Rect& out) const override;
    bool HasPartAt(int16_t side) const override;
    bool HasMenuBarPart() const override;
    VisualObject* MenuBarPartObject() const override { return m_menuBarPart; }
    // The container's own painting, then the strip of a top-level one.
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
    // A container without a parent makes the parts its settings ask for
    // (each made anew); notice 39 follows when one was made.
    void MakeWindowParts();
    // The strip, the menu bar and the toolbar part go, in that order, each
    // setting cleared.
    void DeleteWindowParts();
    void DeleteToolbarPart();
    // A drag over an object of the container's toolbar panel ends (the
    // container is going or its window changes).
    void EndToolbarDragFor();
    // A press offered to the parts: the menu bar, the toolbar, the strip.
    // Whether the point lies on the menu bar or the strip part of a
    // top-level container.
    bool OnMenuBarOrStrip(Point point) const;
    bool OfferToWindowParts(Rect piece, Point point, uint32_t keys, bool doubleClick,
                            ActionResult& result) override;
    // The help of the part under the pointer: over the menu bar of a
    // top-level container the bar tells the help of the title there; false
    // when the point lies on no such part.
    bool ShowPartHelpAtPoint(Point point);
    // The settings: the toolbar's side (low 7 bits) and large buttons (bit
    // 7), the menu bar, the strip height (0: none).
    uint8_t m_toolbarSetting = 0;
    uint8_t m_menuBarWanted = 0;
    uint8_t m_stripHeight = 0;
    // The parts made, owned (the toolbar part is also the last child).
    VisualObject* m_toolbarPart = nullptr;
    VisualObject* m_menuBarPart = nullptr;
    VisualObject* m_stripPart = nullptr;

    VisualObject* m_defaultButton = nullptr;
    VisualObject* m_cancelButton = nullptr;
    // The push button acting as default while it has the focus (3-D look).
    VisualObject* m_focusedButton = nullptr;
    // The container's own window closes when another window becomes active
    // (pop-ups, choosers).
    uint8_t m_closeOnDeactivate = 0;

private:
    // A pointer move in the container's own window: the cursor, and the
    // enter and leave reports.
    void HandlePointerMove(Point point, ActionResult& result);

    // The children, linked through their sibling links; owned.
    VisualObject* m_firstChild = nullptr;
    VisualObject* m_lastChild = nullptr;
    VisualObject* m_currentChild = nullptr;
};

// The object as a container, or null when it is none (or null).
ContainerObject* AsContainer(VisualObject* object);
