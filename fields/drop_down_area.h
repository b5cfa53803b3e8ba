// The drop-down area: the window inside the main window that a combo box's
// list part drops into (a toolbar's kind of window: in no window layer, shown
// without being activated).
//
// One area serves the program, since only one list is ever dropped down.
// Once start-up has made the toolbar host, the area is the host's drag
// window (its part of side 5): a drop ends a toolbar drag in progress, the
// host records the list part as its dragged object and the combo as its
// home, and the window is shown and hidden with the list. A run without a
// host (a test of fields alone) gives the area a window of its own, made for
// each drop. The list part moves into the area's container while it is
// shown and goes back to the parent it came from (at its old place among
// that parent's children, when it was linked there) when it is hidden;
// Window() is the area's window while a part is shown, null otherwise.
//
// The area only borrows the part: the combo keeps owning it. The area's
// content hands the part back before it goes, so that a window closing
// under a shown part never deletes it, and whatever the part passes on
// (its field events, the keys and presses it does not take) goes to the
// combo as it would from the combo's own window.
#pragma once

#include "shell/drawing/geometry.h"

class ContainerObject;
class NativeWindow;
class ToolbarHost;
class VisualObject;

class DropDownArea {
public:
    DropDownArea() = default;
    ~DropDownArea();
    DropDownArea(const DropDownArea&) = delete;
    DropDownArea& operator=(const DropDownArea&) = delete;

    // The window is placed at the rectangle and the part sized to fill it,
    // one pixel in from each side, then realised and shown. A part shown
    // before is hidden first.
    void Show(VisualObject* part, VisualObject* combo, Rect rect);
    // The window is hidden and the part given back; nothing for a part that
    // is not shown.
    void Hide(VisualObject* part);
    // As Hide, for a part that is going away.
    void Release(VisualObject* part) { Hide(part); }

    VisualObject* ShownPart() const { return m_part; }
    VisualObject* Combo() const { return m_combo; }
    NativeWindow* Window() const { return m_window; }

private:
    friend class DropDownContent;
    // The part is unlinked from the content and given back to its parent.
    void GiveBack();
    // The content is going with its window: the part is given back first.
    void ContentGone();
    void DestroyWindow();
    // The drop into a window of the area's own, or into the host's drag
    // window.
    void ShowInOwnWindow(VisualObject* part, Rect rect);
    void ShowInHostArea(ToolbarHost& host, VisualObject* part, Rect rect);
    // Whether the part sits in the drag window of a host that is still made.
    bool InLiveHostArea() const;

    // Made for each drop and owned without a host; the host's drag window
    // (owned by the host) with one.
    NativeWindow* m_window = nullptr;
    ContainerObject* m_content = nullptr; // the window's content
    ToolbarHost* m_host = nullptr;        // the host whose area shows the part
    VisualObject* m_part = nullptr;
    VisualObject* m_combo = nullptr;
    VisualObject* m_oldParent = nullptr;
    VisualObject* m_oldNext = nullptr;
    bool m_wasLinked = false;
    Rect m_oldRect{0, 0, 0, 0};
};

// The program's one drop-down area.
DropDownArea& TheDropDownArea();
