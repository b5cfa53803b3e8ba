// The drop-down area: the window inside the main window that a combo box's
// list part drops into (a toolbar's kind of window: in no window layer, shown
// without being activated).
//
// One area serves the program, since only one list is ever dropped down. The
// list part moves into the area's container while it is shown and goes back
// to the parent it came from (at its old place among that parent's
// children, when it was linked there) when it is hidden; the area's window
// lives while a part is shown.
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

    NativeWindow* m_window = nullptr;     // owned, made for each drop
    ContainerObject* m_content = nullptr; // the window's content
    VisualObject* m_part = nullptr;
    VisualObject* m_combo = nullptr;
    VisualObject* m_oldParent = nullptr;
    VisualObject* m_oldNext = nullptr;
    bool m_wasLinked = false;
    Rect m_oldRect{0, 0, 0, 0};
};

// The program's one drop-down area.
DropDownArea& TheDropDownArea();
