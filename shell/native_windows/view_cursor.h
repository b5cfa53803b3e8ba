// A view cursor: one visible occurrence of a window object.
//
// An object may appear on the screen more than once: it shows its content
// through its views, and each ancestor shows the object through views of
// its own. A cursor names one occurrence: entry 0 is one of the object's
// views, or the own-Rect marker (the object's current Rect itself);
// entries 1 to 5 are the current views of the parent, the grandparent and
// so on, null after the last ancestor (or the first ancestor without
// views; a container whose views pass through to its children is skipped);
// entry 6 is the object. The stepping operations of the window
// objects (NextPaintPiece, NextVisiblePiece, NextOwnViewPiece) run a cursor
// through the occurrences like an odometer, the nearest entry fastest.
#pragma once

#include <cstdint>

class ScrollView;
class VisualObject;

// The entries of a cursor that name ancestors' views.
constexpr int ViewCursorAncestors = 5;

struct ViewCursor {
    // Entry 0: the object's view; null with ownRect.
    ScrollView* own = nullptr;
    bool ownRect = false;
    // Entries 1 to 5.
    ScrollView* ancestors[ViewCursorAncestors] = {};
    // Entry 6: null in a cursor that has not started.
    VisualObject* object = nullptr;

    bool IsStarted() const { return object != nullptr; }
    // Whether every view of the cursor is its owner's primary view (the
    // own-Rect marker counts as primary).
    bool IsPrimary() const;
    static bool Equals(const ViewCursor& a, const ViewCursor& b);
};
