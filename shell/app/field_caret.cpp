/*
 * Keeps one caret definition for the process and makes, moves or destroys the system caret to
 * match it. Callers define a caret for an owner, then set its position, view and visibility;
 * changes made while it is hidden are just stored. Once it is to be shown, each change goes
 * through PlaceCaret, which turns the owner's coordinates into window coordinates and clips to the
 * visible rectangle. The wish to show it is kept apart from the existence of the system caret, so
 * the caret can vanish through scrolling or suspension and come back later.
 */
#include "shell/app/field_caret.h"

#include "platform/draw/system_metrics.h"
#include "platform/gui/caret.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"

using namespace platform;

namespace {

CaretDefinition& Caret() {
    static CaretDefinition caret;
    return caret;
}

// A null owner matches whichever object holds the caret, but nothing matches while no caret is
// defined.
bool Owns(VisualObject* owner) {
    const CaretDefinition& c = Caret();
    return c.defined && (owner == nullptr || owner == c.owner);
}

// The window of the owner's port comes before that of its native window; null means there is
// nowhere to draw.
HWND OwnerWindow() {
    VisualObject* owner = Caret().owner;
    if (owner == nullptr)
        return nullptr;
    if (owner->m_port.m_window != nullptr)
        return owner->m_port.m_window;
    return owner->m_nativeWindow != nullptr ? owner->m_nativeWindow->m_window : nullptr;
}

// Drops the system caret but keeps the definition, including the wish to show it, so PlaceCaret
// can make it again.
void DestroyWindowCaret() {
    CaretDefinition& c = Caret();
    if (!c.created)
        return;
    HideCaret(OwnerWindow());
    DestroyCaret();
    c.created = 0;
}

// Shows the caret where it lies inside the visible rectangle.
void PlaceCaret() {
    CaretDefinition& c = Caret();
    Rect visible = ComputePieceRect(c.view);
    visible.Inset(-1, -1);
    // With x 10, y 20, size 2 by 12 and origin 100, 50, the rectangle runs from 10, 20 to 12, 32
    // and is moved to 110, 70 to 112, 82.
    Rect caret = Rect::Make(c.x, c.y, c.x + c.width, c.y + c.height);
    caret.Offset(c.view.origin.x, c.view.origin.y);
    Point topLeft, bottomRight;
    caret.TopLeft(topLeft);
    caret.BottomRight(bottomRight);
    bool inside = visible.ContainsPoint(topLeft) && visible.ContainsPoint(bottomRight);
    // A whole caret that already exists is simply moved. It is made anew when it crosses the edge,
    // when it was clipped before and needs its full size back, or when there is none.
    if (!inside || c.clipped || !c.created) {
        if (inside) {
            c.clipped = 0;
        } else {
            c.clipped = 1;
            // From here on the rectangle holds just the part that shows, and the caret is created
            // at that size.
            if (!caret.Intersect(visible)) {
                DestroyWindowCaret();
                return; // nothing of it shows
            }
        }
        DestroyWindowCaret();
        HWND window = OwnerWindow();
        // The created flag is still clear here, so the next placement tries again.
        if (window == nullptr)
            return;
        CreateCaret(window, nullptr, caret.Width(), caret.Height());
        c.created = 1;
        c.madeAt = caret;
    }
    SetCaretPos(caret.left, caret.top);
    // A newly created system caret starts hidden, so setting its position alone would not make it
    // appear.
    ShowCaret(OwnerWindow());
}

} // namespace

Rect ComputePieceRect(const ScrollViewDescription& view) {
    return view.visible;
}

const CaretDefinition& CurrentCaret() {
    return Caret();
}

void CreateCaretFor(VisualObject* owner, const ScrollViewDescription& view, int16_t width, int16_t height) {
    // Releases the present caret whoever owns it, as there is one definition to share.
    if (Caret().defined)
        ReleaseCaret(nullptr);
    CaretDefinition& c = Caret();
    c.owner = owner;
    c.view = view;
    c.x = c.y = 0;
    if (width == 0)
        width = static_cast<int16_t>(GetSystemMetrics(SM_CXBORDER));
    if (height == 0)
        height = static_cast<int16_t>(GetSystemMetrics(SM_CYBORDER));
    // Tested after the default is filled in, so a width of 0 with a border of 1 pixel also becomes
    // 2 in a text edit.
    if (width == 1 && owner != nullptr && owner->m_kindCode == ObjectKindTextEdit)
        width = 2;
    c.width = width;
    c.height = height;
    c.clipped = 0;
    c.shown = 0;
    c.defined = 1;
}

void ReleaseCaret(VisualObject* owner) {
    if (!Owns(owner))
        return;
    // Must come before the owner is cleared, because hiding the caret looks up the owner's window.
    DestroyWindowCaret();
    CaretDefinition& c = Caret();
    c.defined = 0;
    c.created = 0;
    c.shown = 0;
    c.owner = nullptr;
}

void SetCaretPosition(VisualObject* owner, int16_t x, int16_t y) {
    if (!Owns(owner))
        return;
    CaretDefinition& c = Caret();
    c.x = x;
    c.y = y;
    if (c.shown)
        PlaceCaret();
}

bool HasCaret(VisualObject* owner) {
    return Owns(owner);
}

void ShowCaretIfOwned(VisualObject* owner) {
    if (!Owns(owner))
        return;
    Caret().shown = 1;
    PlaceCaret();
}

bool CaretShownFor(VisualObject* owner) {
    // Null is refused here, unlike in the other operations, so it cannot stand for any owner.
    return owner != nullptr && Owns(owner) && Caret().shown != 0;
}

void HideCaretIfOwned(VisualObject* owner) {
    if (!Owns(owner))
        return;
    // The system caret is kept, and later moves are only stored until the owner shows it again.
    Caret().shown = 0;
    if (Caret().created)
        HideCaret(OwnerWindow());
}

void SetCaretView(VisualObject* owner, const ScrollViewDescription& view) {
    if (!Owns(owner))
        return;
    Caret().view = view;
    if (Caret().shown)
        PlaceCaret();
}

// Leaves the shown flag alone, so ResumeCaret knows whether to bring the caret back.
void SuspendCaret() {
    if (Caret().defined)
        DestroyWindowCaret();
}

void ResumeCaret() {
    CaretDefinition& c = Caret();
    if (!c.defined)
        return;
    // Marking it clipped forces PlaceCaret to make the caret again even if one is still recorded
    // as created.
    c.clipped = 1;
    if (c.shown)
        PlaceCaret();
}

void ResumeCaretOfWindow(NativeWindow* window) {
    const CaretDefinition& c = Caret();
    // The null test on the window matters: an owner without a native window would otherwise match
    // a null argument.
    if (c.defined && c.owner != nullptr && window != nullptr &&
        (c.owner->m_nativeWindow == window || c.owner->m_port.m_owner == window))
        ResumeCaret();
}
