// The caret that the program's text fields draw with, managed on their
// behalf: one process-wide definition, owned by one window object at a
// time, positioned in that object's coordinates and shown only where it
// lies inside the visible part of the object's scroll view.
//
// Where the caret crosses the edge of the visible rectangle it is made
// again at the size of the part that shows; where nothing of it shows it
// stays hidden. Text controls define, move, show and hide it; the window
// procedures hide it when the application is deactivated and show it again
// when it is activated (SuspendCaret and ResumeCaret make it afresh).
#pragma once

#include <cstdint>

#include "shell/drawing/geometry.h"

class NativeWindow;
class VisualObject;

// The owner's scroll-view description that the caret keeps a copy of:
// seven words. The visible rectangle of the view's first piece is in the
// owner window's client coordinates; the origin is where the owner's point
// 0, 0 lies in them.
struct ScrollViewDescription {
    Rect visible{0, 0, 0, 0};
    Point origin{0, 0};
    int32_t reserved[4] = {};
};
static_assert(sizeof(ScrollViewDescription) == 28);
// The visible rectangle of a view (the first piece's).
Rect ComputePieceRect(const ScrollViewDescription& view);

struct CaretDefinition {
    uint8_t defined = 0;
    VisualObject* owner = nullptr;
    int16_t x = 0, y = 0;
    int16_t width = 0, height = 0;
    ScrollViewDescription view{};
    uint8_t clipped = 0; // clipped, or to be made afresh
    uint8_t created = 0; // a window-manager caret exists
    uint8_t shown = 0;   // the owner wants it visible
    // The rectangle the window-manager caret was made at (window coordinates).
    Rect madeAt{0, 0, 0, 0};
};
const CaretDefinition& CurrentCaret();

// All operations taking an owner do nothing when no caret is defined or it
// belongs to another owner; a null owner stands for any owner.
void CreateCaretFor(VisualObject* owner, const ScrollViewDescription& view, int16_t width, int16_t height);
void ReleaseCaret(VisualObject* owner);
void SetCaretPosition(VisualObject* owner, int16_t x, int16_t y);
bool HasCaret(VisualObject* owner);
void ShowCaretIfOwned(VisualObject* owner);
void HideCaretIfOwned(VisualObject* owner);
// Whether the owner owns the caret and it is shown.
bool CaretShownFor(VisualObject* owner);
// Scrolling changes the view the caret lies in.
void SetCaretView(VisualObject* owner, const ScrollViewDescription& view);
void SuspendCaret();
void ResumeCaret();
void ResumeCaretOfWindow(NativeWindow* window);
