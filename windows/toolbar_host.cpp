/*
 * Keeps the main window's toolbars: a fixed set of parts found by side, among them the drag and
 * tip parts, a list of the shown ones and a list of floating ones. ShowToolbar and HideToolbar
 * keep the shown list, shift the other windows for a top or left bar and have the docks laid out
 * again. TipTick follows the pointer and puts the tip part up through ShowTip. Panels are looked
 * up by key or name across docks and floating frames. A part can end with its window while a list
 * still holds its pointer, so liveness is checked before a stored part is used.
 */
#include "windows/toolbar_host.h"

#include <algorithm>

#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/icon_store.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/toolbar_drag.h"
#include "windows/toolbar_design.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"

using namespace platform;

namespace {

struct ToolbarGlobals {
    std::unique_ptr<ToolbarHost> host;
};

ToolbarGlobals& Globals() {
    // The static is made on first use, so the host's slot is there whatever the order of static
    // initialisers in the program.
    static ToolbarGlobals globals;
    return globals;
}

// Where a tip sits against its control.
constexpr int16_t TipGap = 3;
constexpr int16_t TipPadding = 8;
constexpr int16_t TipLinePadding = 4;

Rect MainClientRect() {
    // Without a main window the zeroed rectangle is what comes back.
    RECT client{};
    if (HWND main = ProgramMainWindow())
        GetClientRect(main, &client);
    return Rect::FromRECT(client);
}

// The parts live in their windows, which the main window's end may take
// with it: a part is used only while the registry of live objects knows it.
bool IsLivePart(const ToolbarPart* part) {
    // The registry is asked first, because m_window may be read only from an object that still
    // exists; the window is then checked in its turn.
    return part != nullptr && VisualObject::IsVisualObject(static_cast<const VisualObject*>(part)) &&
           part->m_window != nullptr && NativeWindow::Exists(part->m_window);
}

} // namespace

ToolbarHost* ProgramToolbarHost() {
    return Globals().host.get();
}

void CreateToolbarGlobals() {
    ToolbarGlobals& g = Globals();
    if (g.host)
        return;
    g.host = std::make_unique<ToolbarHost>();
    // The host is installed before its parts are made, so code that runs while they are built can
    // already reach it through the shell.
    InstallToolbarHost(g.host.get());
    g.host->CreateDockParts();
    g.host->ResetMainRect();
}

void DestroyToolbarGlobals() {
    ToolbarGlobals& g = Globals();
    if (!g.host)
        return;
    // The shell's pointer goes first, so that nothing run during the teardown finds a host half
    // destroyed. A different host installed in the meantime is left in place.
    if (TheToolbarHost() == g.host.get())
        InstallToolbarHost(nullptr);
    // The unique_ptr empties itself before it deletes, so ProgramToolbarHost gives null while the
    // destructor runs.
    g.host.reset();
}

ToolbarHost::ToolbarHost() {
    m_mainRect = MainClientRect();
    // The rectangle reaches one pixel beyond the client area on each side: a client area 800 wide
    // gives -1 to 801, which puts the outermost pixel of a docked bar out of sight.
    m_mainRect.Inset(-1, -1);
    m_iconsAvailable = TheIconStore() != nullptr ? 1 : 0;
}

ToolbarHost::~ToolbarHost() {
    // The timer and the borrowed pointers go before any part does, so that no tick or drag code
    // meets an object already destroyed.
    StopHoverTimer();
    m_draggedObject = m_dragHome = nullptr;
    m_tipControl = nullptr;
    m_hoverObject = nullptr;
    // The loop ends because DeleteFloatingPart takes even a dead part off the list, and
    // AddFloating lets no null in.
    while (m_floatingCount > 0)
        DeleteFloatingPart(m_floating[m_floatingCount - 1]);
    // The drag window only borrows what it shows (a dropped list belongs to
    // its combo): it is unlinked before the window goes.
    if (ToolbarPart* drag = ToolbarAt(ToolbarSideDrag))
        while (VisualObject* shown = drag->FirstChild())
            drag->UnlinkChild(shown);
    for (int16_t side = 1; side <= DockPartCount; ++side) {
        if (ToolbarPart* part = ToolbarAt(side))
            DestroyAndRelease(part->m_window);
        m_docks[side - 1] = nullptr;
    }
    m_shownCount = 0;
    m_shown.fill(nullptr);
}

void ToolbarHost::CreateDockParts() {
    // ToolbarAt gives null for a part that died with its window, so a later call fills that slot
    // with a new part and leaves the live ones alone.
    for (int16_t side = 1; side <= DockPartCount; ++side)
        if (ToolbarAt(side) == nullptr)
            m_docks[side - 1] = new ToolbarPart(side, m_mainRect);
    // The tip part's window carries the hover timer.
    m_hoverObject = m_docks[ToolbarSideTip - 1];
    UpdateListedWindows();
}

void ToolbarHost::ResetMainRect() {
    // Any drag under way is forgotten here, so a caller in the middle of one loses the dragged
    // object and its home.
    EndDrag();
    m_mainRect = MainClientRect();
    m_mainRect.Inset(-1, -1);
}

// Sides count from 1. Null means either a side out of range or a part that is gone, so a part
// returned from here is live at that moment.
ToolbarPart* ToolbarHost::ToolbarAt(int16_t side) const {
    if (side < 1 || side > DockPartCount)
        return nullptr;
    ToolbarPart* part = m_docks[side - 1];
    return IsLivePart(part) ? part : nullptr;
}

// Unlike ToolbarAt, this and ShownAt hand out the stored pointer unchecked; the caller has to make
// sure that the part is still live.
ToolbarPart* ToolbarHost::FloatingAt(int32_t index) const {
    return index >= 1 && index <= m_floatingCount ? m_floating[index - 1] : nullptr;
}

ToolbarPart* ToolbarHost::ShownAt(int32_t index) const {
    return index >= 1 && index <= m_shownCount ? m_shown[index - 1] : nullptr;
}

bool ToolbarHost::IsShownListed(const ToolbarPart* part) const {
    return std::find(m_shown.begin(), m_shown.begin() + m_shownCount, part) != m_shown.begin() + m_shownCount;
}

void ToolbarHost::RemoveShown(const ToolbarPart* part) {
    auto end = m_shown.begin() + m_shownCount;
    auto it = std::find(m_shown.begin(), end, part);
    if (it == end)
        return;
    // Closing the gap keeps the order of the rest: with A, B and C listed, removing B leaves A and
    // C, and the freed third slot is set to null.
    std::move(it + 1, end, it);
    m_shown[--m_shownCount] = nullptr;
}

void ToolbarHost::MoveOtherWindows(int16_t dx, int16_t dy) {
    if (dx == 0 && dy == 0)
        return;
    NativeWindow* cursor = nullptr;
    while (NativeWindow::NextWindow(cursor)) {
        // Toolbar windows are left out, floating ones included: the docks get their places from
        // PlaceDockedToolbars, and a floating frame stays where it was put.
        if (IsDockedWindow(cursor->m_window))
            continue;
        Rect bounds;
        cursor->GetWindowBounds(bounds);
        Rect moved = bounds;
        moved.Offset(dx, dy);
        if (moved.Differs(bounds))
            cursor->MoveTo(moved, true);
    }
}

void ToolbarHost::ShowToolbar(int16_t side) {
    ToolbarPart* part = ToolbarAt(side);
    // A part shown already must stop here, or the other windows would be pushed aside a second
    // time.
    if (!IsLivePart(part) || part->IsShown())
        return;
    if (!IsShownListed(part) && m_shownCount < DockPartCount)
        m_shown[m_shownCount++] = part;
    part->m_shown = 1;
    // Only a bar at the top or the left takes room where the other windows begin. A top bar 30
    // high moves them down by 30, and HideToolbar moves them by -30 again.
    if (side == DockTop)
        MoveOtherWindows(0, part->HorizontalThickness());
    else if (side == DockLeft)
        MoveOtherWindows(part->VerticalThickness(), 0);
    part->m_window->Show(true);
    BringWindowToTopOf(part->m_window);
    bool special = side == ToolbarSideDrag || side == ToolbarSideTip;
    // The drag and tip parts are not docked, so for them the layout call returns at once and the
    // part is updated directly.
    PlaceDockedToolbars(side, special, true);
    if (special)
        part->UpdateWindow();
}

void ToolbarHost::HideToolbar(int16_t side) {
    ToolbarPart* part = ToolbarAt(side);
    // A part has to be both shown and listed, the state ShowToolbar leaves it in; otherwise the
    // windows would be moved back without having been pushed.
    if (!IsLivePart(part) || !part->IsShown() || !IsShownListed(part))
        return;
    part->m_shown = 0;
    if (side == DockTop)
        MoveOtherWindows(0, static_cast<int16_t>(-part->HorizontalThickness()));
    else if (side == DockLeft)
        MoveOtherWindows(static_cast<int16_t>(-part->VerticalThickness()), 0);
    part->m_window->Show(false);
    RemoveShown(part);
    PlaceDockedToolbars(0, false, true);
}

// Places the top and bottom bars over the full width first and then fits the left and right bars
// between them. The side in sideShown takes part even if its part does not report itself shown; 0
// names no side. With measureOnly nothing is moved.
void ToolbarHost::PlaceDockedToolbars(int16_t sideShown, bool measureOnly, bool repaint) {
    Rect r = m_mainRect;
    if (measureOnly)
        return;
    auto placed = [&](int16_t side) {
        ToolbarPart* part = ToolbarAt(side);
        return IsLivePart(part) && (part->IsShown() || side == sideShown);
    };
    // Example: with the main rectangle from -1 to 601 and bars 30 high, the top bar runs from -1
    // to 29 and the bottom bar from 571 to 601, so the side bars get 29 to 571. Without those two
    // bars they get the whole -1 to 601.
    int16_t topLimit = -1;
    int16_t bottomLimit = r.bottom;
    if (placed(DockTop)) {
        ToolbarPart* top = ToolbarAt(DockTop);
        Rect rect = Rect::Make(r.left, -1, r.right, top->HorizontalThickness() - 1);
        top->MoveWindow(rect, false);
        topLimit = rect.bottom;
    }
    if (placed(DockBottom)) {
        ToolbarPart* bottom = ToolbarAt(DockBottom);
        Rect rect = Rect::Make(r.left, r.bottom - bottom->HorizontalThickness(), r.right, r.bottom);
        bottom->MoveWindow(rect, false);
        bottomLimit = rect.top;
    }
    if (placed(DockLeft)) {
        ToolbarPart* left = ToolbarAt(DockLeft);
        left->MoveWindow(Rect::Make(r.left, topLimit, r.left + left->VerticalThickness(), bottomLimit),
                         false);
    }
    if (placed(DockRight)) {
        ToolbarPart* right = ToolbarAt(DockRight);
        right->MoveWindow(Rect::Make(r.right - right->VerticalThickness(), topLimit, r.right, bottomLimit),
                          false);
    }
    for (int32_t n = 0; n < m_floatingCount; ++n) {
        ToolbarPart* floating = m_floating[n];
        if (!IsLivePart(floating))
            continue;
        // The cast relies on a floating frame having its panel as first child.
        auto* panel = static_cast<ToolbarPanel*>(floating->FirstChild());
        if (panel == nullptr)
            continue;
        Rect bounds;
        floating->m_window->GetWindowBounds(bounds);
        Rect extent = panel->Items().GetToolbarExtent(ToolbarSideFloating);
        // A frame keeps its top left corner and takes the size its items need now, with the
        // caption's height added below.
        bounds.right = static_cast<int16_t>(bounds.left + extent.Width());
        bounds.bottom = static_cast<int16_t>(bounds.top + extent.Height() + SmallCaptionHeight());
        floating->m_window->MoveTo(bounds, repaint);
    }
    // The docked parts were moved without painting; they are brought up to date together here,
    // after the last of them has its place.
    if (!repaint)
        return;
    UpdateListedWindows();
}

int16_t ToolbarHost::LeftToolbarWidth() const {
    ToolbarPart* left = ToolbarAt(DockLeft);
    return IsLivePart(left) && left->IsShown() ? left->VerticalThickness() : 0;
}

int16_t ToolbarHost::TopToolbarHeight() const {
    ToolbarPart* top = ToolbarAt(DockTop);
    return IsLivePart(top) && top->IsShown() ? top->HorizontalThickness() : 0;
}

void ToolbarHost::ExcludeToolbars(Rect& rect) const {
    int16_t a = LeftToolbarWidth();
    int16_t b = TopToolbarHeight();
    // Each axis is shifted only when the rectangle starts within the bar. With a left bar 40 wide
    // and a top bar 30 high, a rectangle at left 10, top 50 goes to left 50 and keeps its top; the
    // size does not change.
    if (rect.left >= a)
        a = 0;
    if (rect.top >= b)
        b = 0;
    rect.Offset(a, b);
}

void ToolbarHost::ShrinkByDocks(Rect& rect) const {
    auto shown = [&](int16_t side) {
        ToolbarPart* part = ToolbarAt(side);
        return IsLivePart(part) && part->IsShown();
    };
    // A top bar 30 high takes 29 pixels here, since its first row lies above the client area.
    if (shown(DockTop))
        rect.top = static_cast<int16_t>(rect.top + ToolbarAt(DockTop)->HorizontalThickness() - 1);
    if (shown(DockBottom))
        rect.bottom = static_cast<int16_t>(rect.bottom - (ToolbarAt(DockBottom)->HorizontalThickness() - 1));
    if (shown(DockLeft))
        rect.left = static_cast<int16_t>(rect.left + ToolbarAt(DockLeft)->VerticalThickness() - 1);
    if (shown(DockRight))
        rect.right = static_cast<int16_t>(rect.right - (ToolbarAt(DockRight)->VerticalThickness() + 1));
}

void ToolbarHost::UpdateListedWindows() {
    for (int32_t n = 0; n < m_shownCount; ++n)
        if (IsLivePart(m_shown[n]))
            m_shown[n]->UpdateWindow();
    for (int32_t n = 0; n < m_floatingCount; ++n)
        if (IsLivePart(m_floating[n]))
            m_floating[n]->UpdateWindow();
}

// Nothing is taken off the lists here, no other window is shifted and no layout runs, unlike in
// HideToolbar; ShowAll can then walk the same parts and restore them.
void ToolbarHost::HideAll() {
    for (int32_t n = 0; n < m_shownCount; ++n)
        if (IsLivePart(m_shown[n]))
            m_shown[n]->HideRemembering();
    for (int32_t n = 0; n < m_floatingCount; ++n)
        if (IsLivePart(m_floating[n]))
            m_floating[n]->HideRemembering();
}

void ToolbarHost::ShowAll() {
    for (int32_t n = 0; n < m_shownCount; ++n)
        if (IsLivePart(m_shown[n]))
            m_shown[n]->RestoreVisibility();
    for (int32_t n = 0; n < m_floatingCount; ++n)
        if (IsLivePart(m_floating[n]))
            m_floating[n]->RestoreVisibility();
}

bool ToolbarHost::AddFloating(ToolbarPart* part) {
    // On false the part is not listed, and getting rid of it stays with the caller, as
    // AddFloatingWindow does. The list is not searched for the part, so a caller must not add it
    // twice.
    if (part == nullptr || m_floatingCount >= MaxFloatingToolbars)
        return false;
    m_floating[m_floatingCount++] = part;
    if (IsLivePart(part)) {
        if (!part->m_window->IsVisible())
            part->m_window->Show(true);
        ShowAndRaise(part->m_window);
    }
    return true;
}

bool ToolbarHost::RemoveFloating(ToolbarPart* part) {
    auto end = m_floating.begin() + m_floatingCount;
    // The search compares pointers alone, so a dead part can be taken off too; its window is
    // touched only if the part is live.
    auto it = std::find(m_floating.begin(), end, part);
    if (it == end)
        return false;
    std::move(it + 1, end, it);
    m_floating[--m_floatingCount] = nullptr;
    if (IsLivePart(part))
        part->m_window->Show(false);
    return true;
}

void ToolbarHost::DeleteFloatingPart(ToolbarPart* part) {
    if (part == nullptr)
        return;
    bool live = IsLivePart(part);
    // The part leaves the list before its window is destroyed, so that no walk over the list meets
    // it in between.
    RemoveFloating(part);
    if (!live)
        return;
    // The tip must let go of a control in this window first, or m_tipControl would point at a
    // destroyed object.
    if (m_tipControl != nullptr && m_tipControl->m_nativeWindow == part->m_window)
        HideTip();
    DestroyAndRelease(part->m_window);
}

// The index given back counts from 1, ready for ShownAt, and is 0 on a miss. With visibleOnly a
// listed part that is not shown is passed over.
ToolbarPart* ToolbarHost::FindShownByWindow(HWND window, int32_t& index, bool visibleOnly) const {
    for (int32_t n = 0; n < m_shownCount; ++n) {
        ToolbarPart* part = m_shown[n];
        if (IsLivePart(part) && part->m_window->m_window == window && (!visibleOnly || part->IsShown())) {
            index = n + 1;
            return part;
        }
    }
    index = 0;
    return nullptr;
}

// Works as FindShownByWindow does, over the floating list; the index suits FloatingAt.
ToolbarPart* ToolbarHost::FindFloatingByWindow(HWND window, int32_t& index, bool visibleOnly) const {
    for (int32_t n = 0; n < m_floatingCount; ++n) {
        ToolbarPart* part = m_floating[n];
        if (IsLivePart(part) && part->m_window->m_window == window && (!visibleOnly || part->IsShown())) {
            index = n + 1;
            return part;
        }
    }
    index = 0;
    return nullptr;
}

bool ToolbarHost::IsShownToolbarWindow(HWND window) const {
    int32_t index = 0;
    return FindShownByWindow(window, index, false) != nullptr;
}

bool ToolbarHost::IsFloatingToolbarWindow(HWND window) const {
    int32_t index = 0;
    return FindFloatingByWindow(window, index, false) != nullptr;
}

NativeWindow* ToolbarHost::FirstShownWindow() const {
    return m_shownCount > 0 && IsLivePart(m_shown[0]) ? m_shown[0]->m_window : nullptr;
}

NativeWindow* ToolbarHost::FirstFloatingWindow() const {
    return m_floatingCount > 0 && IsLivePart(m_floating[0]) ? m_floating[0]->m_window : nullptr;
}

void ToolbarHost::MoveShownToEnd(HWND window) {
    int32_t index = 0;
    // The index counts from 1, so the rotation starts at the part itself: with A, B and C listed,
    // the window of B gives A, C, B. An unknown window changes nothing.
    if (FindShownByWindow(window, index, false) != nullptr)
        std::rotate(m_shown.begin() + (index - 1), m_shown.begin() + index, m_shown.begin() + m_shownCount);
}

void ToolbarHost::MoveFloatingToEnd(HWND window) {
    int32_t index = 0;
    if (FindFloatingByWindow(window, index, false) != nullptr)
        std::rotate(m_floating.begin() + (index - 1), m_floating.begin() + index,
                    m_floating.begin() + m_floatingCount);
}

ToolbarPart* ToolbarHost::FindDockPartAt(Point point) const {
    // The order decides where bars overlap: top and bottom are asked before left and right.
    for (int16_t side : {DockTop, DockBottom, DockLeft, DockRight}) {
        ToolbarPart* part = ToolbarAt(side);
        if (IsLivePart(part) && part->ContainsPoint(point))
            return part;
    }
    return nullptr;
}

bool ToolbarHost::FindPanelByKey(int32_t key, ToolbarPart*& part, ToolbarPanel*& panel) const {
    auto look = [&](ToolbarPart* candidate) {
        if (candidate == nullptr)
            return false;
        if (ToolbarPanel* found = candidate->FindPanel(key)) {
            part = candidate;
            panel = found;
            return true;
        }
        return false;
    };
    // The top dock is searched even when hidden; the other parts are found here only through the
    // shown and floating lists.
    if (look(ToolbarAt(DockTop)))
        return true;
    for (int32_t n = 0; n < m_shownCount; ++n)
        if (IsLivePart(m_shown[n]) && look(m_shown[n]))
            return true;
    for (int32_t n = 0; n < m_floatingCount; ++n)
        if (IsLivePart(m_floating[n]) && m_floating[n]->m_panelKey == key && look(m_floating[n]))
            return true;
    // On a miss both results are cleared, so nothing from an earlier search is left in the
    // caller's variables.
    part = nullptr;
    panel = nullptr;
    return false;
}

bool ToolbarHost::FindPanelByName(const CountedString& name, ToolbarPart*& part, ToolbarPanel*& panel) const {
    auto look = [&](ToolbarPart* candidate) {
        if (candidate == nullptr)
            return false;
        if (ToolbarPanel* found = candidate->FindPanelByName(name)) {
            part = candidate;
            panel = found;
            return true;
        }
        return false;
    };
    // The four docks are searched whether shown or not. RemoveToolbarClass depends on this: a
    // panel on a hidden bar would otherwise survive beside its replacement.
    for (int16_t side : {DockTop, DockLeft, DockRight, DockBottom})
        if (look(ToolbarAt(side)))
            return true;
    for (int32_t n = 0; n < m_shownCount; ++n)
        if (IsLivePart(m_shown[n]) && look(m_shown[n]))
            return true;
    for (int32_t n = 0; n < m_floatingCount; ++n)
        if (IsLivePart(m_floating[n]) && look(m_floating[n]))
            return true;
    part = nullptr;
    panel = nullptr;
    return false;
}

ToolbarPanel* ToolbarHost::ShowToolbarClass(const ToolbarClassHead& head,
                                            std::unique_ptr<ToolbarItemList> items, Library* library,
                                            int16_t side) {
    // A panel of the same name goes first, so that the class does not end up with two. This
    // happens before the side is checked: when there is no live part for the side, the old panel
    // is gone and the result is null.
    RemoveToolbarClass(head.name);
    if (side == 0)
        side = head.number;
    ToolbarPart* part = ToolbarAt(side);
    if (part == nullptr)
        return nullptr;
    if (!items)
        items = std::make_unique<ToolbarItemList>(part->LargeButtons());
    // The button size follows the part and has to be set before the extent is measured, so that
    // the panel's rectangle fits the buttons it will show.
    items->SetLargeButtons(part->LargeButtons());
    Rect extent = items->GetToolbarExtent(side);
    Rect partRect;
    part->GetRect(partRect);
    int16_t along = 0;
    // The new panel goes behind the farthest one if it still fits, else to the start. Example: the
    // part ends at 801 and the last panel at 700; a panel 90 wide would end at 790 and is put at
    // 700, one 120 wide would end at 820 and starts at 0.
    if (ToolbarPanel* farthest = part->FarthestPanel()) {
        Rect last;
        farthest->GetRect(last);
        if (part->IsVerticalPart()) {
            if (int32_t(last.bottom) + extent.Height() <= partRect.bottom)
                along = last.bottom;
        } else if (int32_t(last.right) + extent.Width() <= partRect.right) {
            along = last.right;
        }
    }
    Rect rect = extent;
    if (part->IsVerticalPart())
        rect.Offset(0, along);
    else
        rect.Offset(along, 0);
    // The panel takes the item list over; items is empty from here on.
    auto* panel = new ToolbarPanel(std::move(items), 1, part, rect, false, library, nullptr);
    panel->SetName(head.name);
    panel->m_canFloat = head.canFloat != 0 ? 1 : 0;
    panel->m_tips = head.tips != 0 ? 1 : 0;
    if (panel->m_tips != 0)
        StartHoverTimer();
    panel->MoveTo(part, nullptr, rect, false);
    return panel;
}

void ToolbarHost::RemoveToolbarClass(const CountedString& name) {
    ToolbarPart* part = nullptr;
    ToolbarPanel* panel = nullptr;
    // The search starts afresh after each removal, because the parts and lists it walks have just
    // changed. It ends when no panel of that name is found.
    while (FindPanelByName(name, part, panel)) {
        if (part->IsFloatingPart()) {
            // A floating frame holds just this panel and goes with it; a dock stays and loses the
            // panel alone.
            DeleteFloatingPart(part);
            continue;
        }
        // Invalidated while it still has its place, so that the area it covered is painted again.
        panel->Invalidate(true, true);
        delete panel;
    }
}

void ToolbarHost::RefreshToolbarControls(const CountedString& name, bool fieldsOnly) {
    ToolbarPart* part = nullptr;
    ToolbarPanel* panel = nullptr;
    // Only the first panel found is refreshed; an unknown name is ignored.
    if (FindPanelByName(name, part, panel))
        part->RefreshControls(*panel, fieldsOnly);
}

// Gives the name in text to the docked and floating panels that were made from this class item of
// the library, and returns how many there were. The text is the new name and is not searched for.
int32_t ToolbarHost::FindToolbarControl(Library* library, int32_t classItem, const CountedString& text) {
    int32_t renamed = 0;
    auto rename = [&](ToolbarPart* part) {
        if (part == nullptr)
            return;
        for (VisualObject* child = part->FirstChild(); child != nullptr; child = child->m_nextSibling) {
            if (child->m_kindCode != ToolbarPanelKind)
                continue;
            auto* panel = static_cast<ToolbarPanel*>(child);
            // A panel with class item 0 is never renamed, not even when the caller passes 0.
            if (panel->m_classItem == 0 || panel->m_classItem != classItem ||
                !panel->BelongsToLibrary(library))
                continue;
            panel->SetName(text);
            // A floating frame carries the name in its caption, so the title has to change along
            // with the panel.
            if (part->IsFloatingPart() && part->m_window != nullptr)
                part->m_window->SetTitle(text);
            ++renamed;
        }
    };
    for (int16_t side = 1; side <= DockPartCount; ++side)
        rename(ToolbarAt(side));
    for (int32_t n = 0; n < m_floatingCount; ++n)
        if (IsLivePart(m_floating[n]))
            rename(m_floating[n]);
    return renamed;
}

void ToolbarHost::RemoveLibraryToolbars(Library* library) {
    if (library == nullptr)
        return;
    // The dragged panel may be one of those about to be deleted, so the drag lets go of it first.
    EndDrag();
    for (int16_t side = 1; side <= DockPartCount; ++side) {
        ToolbarPart* part = ToolbarAt(side);
        if (part == nullptr)
            continue;
        VisualObject* child = part->FirstChild();
        while (child != nullptr) {
            // Read before the delete, after which child can no longer be asked for its sibling.
            VisualObject* next = child->m_nextSibling;
            if (child->m_kindCode == ToolbarPanelKind && child->BelongsToLibrary(library)) {
                child->Invalidate(true, true);
                delete child;
            }
            child = next;
        }
    }
    // Counted down because a removal moves the later entries one place to the left: taking out the
    // third leaves the first and second, still to be visited, where they are.
    for (int32_t n = m_floatingCount - 1; n >= 0; --n) {
        ToolbarPart* floating = m_floating[n];
        if (!IsLivePart(floating)) {
            RemoveFloating(floating);
            continue;
        }
        VisualObject* panel = floating->FirstChild();
        if (panel != nullptr && panel->BelongsToLibrary(library))
            DeleteFloatingPart(floating);
    }
}

void ToolbarHost::EndDrag() {
    // The pointers are forgotten and nothing is moved, so a panel being dragged stays where it was
    // last put.
    m_draggedObject = nullptr;
    m_dragHome = nullptr;
}

// One tick of the hover check: it finds the tip control under the pointer, counts ticks while
// there is one, and shows its tip when the count reaches TipDelayTicks. The count goes on when the
// pointer passes straight from one control to another, so after the first tip the next one comes
// without the full wait.
void ToolbarHost::TipTick() {
    POINT cursor{};
    GetCursorPos(&cursor);
    HWND under = WindowFromPoint(cursor);
    NativeWindow* native = under != nullptr ? NativeWindowFromHandle(under, false) : nullptr;
    VisualObject* owner = native != nullptr && NativeWindow::Exists(native) ? native->m_ownerObject : nullptr;
    // The tip sources: a toolbar part's own window, the toolbar class
    // editor (its part of the edited panel), or a window whose container
    // has a toolbar part (that part is searched).
    ToolbarPart* part = nullptr;
    if (owner != nullptr && owner->m_kindCode == ObjectKindToolbar)
        part = static_cast<ToolbarPart*>(owner);
    else if (ContainerObject* editor = AsContainer(owner);
             editor != nullptr && editor->m_kindCode == ToolbarClassEditorKind)
        part = dynamic_cast<ToolbarPart*>(editor->FindChild(EditorToolbarPartIdent, false));
    else if (ContainerObject* container = AsContainer(owner);
             container != nullptr && container->m_toolbarPart != nullptr)
        part = static_cast<ToolbarPart*>(container->m_toolbarPart);
    VisualObject* candidate = nullptr;
    if (part != nullptr) {
        POINT local = cursor;
        // The part is searched in the client coordinates of the window under the pointer, while
        // GetCursorPos gives screen coordinates.
        ScreenToClient(under, &local);
        Point point;
        point.Set(static_cast<int16_t>(local.x), static_cast<int16_t>(local.y));
        VisualObject* target = part->FindTargetByUse(point, 13);
        if (target != nullptr &&
            (target->m_kindCode == ToolbarButtonKind || target->m_kindCode == ToolbarListFieldKind) &&
            target->m_parent != nullptr && target->m_parent->m_kindCode == ToolbarPanelKind &&
            static_cast<ToolbarPanel*>(target->m_parent)->ShowsTips())
            candidate = target;
    }
    if (candidate == nullptr) {
        // Leaving the controls takes the tip down and starts the count again, even if no tip had
        // come up yet.
        if (m_tipText.Length() != 0 || m_tipControl != nullptr)
            HideTip();
        m_idleTicks = 0;
        return;
    }
    ++m_idleTicks;
    // The control whose tip is already up is passed over, or the tip would be hidden and shown
    // again at every tick.
    if (m_idleTicks < TipDelayTicks || candidate == m_tipControl)
        return;
    CountedText<80> tip;
    ToolbarControlTip(*candidate, tip);
    m_tipText.Copy(tip);
    m_tipControl = candidate;
    Rect control;
    candidate->GetRect(control);
    // The tip is placed in the main window, so the control's rectangle has to leave the
    // coordinates of its own port.
    candidate->m_port.RectToMainWindow(control);
    ToolbarPart* tipPart = ToolbarAt(ToolbarSideTip);
    int16_t textWidth = tipPart != nullptr ? tipPart->m_port.TextWidth(m_tipText.Text(), m_tipText.Length(),
                                                                       tipPart->m_port.m_font, 0)
                                           : 0;
    int16_t lineHeight = tipPart != nullptr ? tipPart->m_port.LineHeight(tipPart->m_port.m_font) : 0;
    Point at;
    switch (part->Side()) {
    case DockBottom:
        at.Set(control.left, static_cast<int16_t>(control.top - lineHeight - TipLinePadding));
        break;
    case DockLeft:
        at.Set(static_cast<int16_t>(control.right + TipGap), control.top);
        break;
    case DockRight:
        at.Set(static_cast<int16_t>(control.left - textWidth - TipPadding), control.top);
        break;
    default:
        at.Set(control.left, static_cast<int16_t>(control.bottom + TipGap));
        break;
    }
    ShowTip(at);
}

void ToolbarHost::ShowTip(Point point) {
    ToolbarPart* tipPart = ToolbarAt(ToolbarSideTip);
    if (!IsLivePart(tipPart))
        return;
    // An earlier tip is hidden and taken off the list first, so that the return below leaves none
    // on the screen.
    tipPart->m_window->Show(false);
    RemoveShown(tipPart);
    // Windows can report no foreground window, for instance while activation passes from one
    // window to another; no tip is put up then.
    if (m_tipText.Length() == 0 || GetForegroundWindow() == nullptr)
        return;
    int16_t width = static_cast<int16_t>(
        tipPart->m_port.TextWidth(m_tipText.Text(), m_tipText.Length(), tipPart->m_port.m_font, 0) +
        TipPadding);
    int16_t height =
        static_cast<int16_t>(tipPart->m_port.LineHeight(tipPart->m_port.m_font) + TipLinePadding);
    Rect rect = Rect::Make(point.x, point.y, point.x + width, point.y + height);
    Rect client = MainClientRect();
    // The tip is pushed back by as much as it sticks out: a right edge of 820 in a client area 800
    // wide moves it 20 to the left. A tip that fits gives 0 and stays.
    int16_t dx = std::max<int16_t>(0, static_cast<int16_t>(rect.right - client.right));
    int16_t dy = std::max<int16_t>(0, static_cast<int16_t>(rect.bottom - client.bottom));
    rect.Offset(static_cast<int16_t>(-dx), static_cast<int16_t>(-dy));
    tipPart->MoveWindow(rect, false);
    ShowToolbar(ToolbarSideTip);
}

void ToolbarHost::HideTip() {
    // The state is cleared even if the tip part is not showing, in which case HideToolbar does
    // nothing. With the count at 0 the next tip waits its full delay.
    m_tipText.SetLength(0);
    m_tipControl = nullptr;
    m_idleTicks = 0;
    HideToolbar(ToolbarSideTip);
}

// --- What the shell's services ask ---

void ToolbarHost::DragOutlineRect(VisualObject* toolbar, Rect& out, Point point, Rect start, int16_t dx,
                                  int16_t dy, int16_t& thickness) {
    // For an object that is not a panel, out and thickness stay as the caller set them.
    if (toolbar == nullptr || toolbar->m_kindCode != ToolbarPanelKind)
        return;
    auto* panel = static_cast<ToolbarPanel*>(toolbar);
    ToolbarPart* under = FindDockPartAt(point);
    out = panel->DockFeedbackRect(point, start, dx, dy, under);
    bool docked = under != nullptr && under->AcceptsPanels();
    // The outline is thin where a release would dock the panel and thick where it would float.
    thickness = docked ? 1 : 3;
}

ToolbarDock* ToolbarHost::DockAreaAt(Point point) {
    return FindDockPartAt(point);
}

void ToolbarHost::DockToolbar(ToolbarDock* dock, VisualObject* toolbar, Rect rect) {
    if (dock == nullptr || toolbar == nullptr || toolbar->m_kindCode != ToolbarPanelKind)
        return;
    // The cast holds because the docks the host hands out, in DockAreaAt, PlaceOf and
    // MakeFloatingFrame, are all ToolbarPart objects.
    auto* part = static_cast<ToolbarPart*>(dock);
    auto* panel = static_cast<ToolbarPanel*>(toolbar);
    panel->MoveTo(part, panel->CurrentPart(), rect, !part->IsFloatingPart());
}

void ToolbarHost::AddFloatingWindow(ToolbarDock* frame) {
    auto* part = static_cast<ToolbarPart*>(frame);
    if (AddFloating(part))
        return;
    // The list is full: the panel goes back home and its frame goes.
    if (auto* panel = static_cast<ToolbarPanel*>(part->FirstChild()); panel != nullptr && panel->HomePart())
        panel->MoveTo(panel->HomePart(), part, panel->m_dockedRect, false);
    // The panel has to be back home before this, or it would be destroyed together with the
    // frame's window.
    if (IsLivePart(part))
        DestroyAndRelease(part->m_window);
}

void ToolbarHost::RemoveFloatingWindow(ToolbarDock* frame) {
    RemoveFloating(static_cast<ToolbarPart*>(frame));
}

ToolbarDock* ToolbarHost::PlaceOf(VisualObject* toolbar) {
    if (toolbar == nullptr || toolbar->m_kindCode != ToolbarPanelKind)
        return nullptr;
    return static_cast<ToolbarPanel*>(toolbar)->CurrentPart();
}

ToolbarDock* ToolbarHost::MakeFloatingFrame(VisualObject* toolbar, Rect rect) {
    if (toolbar == nullptr || toolbar->m_kindCode != ToolbarPanelKind)
        return nullptr;
    auto* panel = static_cast<ToolbarPanel*>(toolbar);
    // Checked before the panel is touched, so a refusal leaves its floating rectangle as it was.
    if (m_floatingCount >= MaxFloatingToolbars)
        return nullptr; // refused: the toolbar stays docked
    panel->m_floatingRect = rect;
    // The new frame is not on the floating list yet; AddFloatingWindow has to enter it.
    return new ToolbarPart(*panel);
}

void ToolbarHost::SetFloatingRect(VisualObject* toolbar, Rect rect) {
    if (toolbar != nullptr && toolbar->m_kindCode == ToolbarPanelKind)
        static_cast<ToolbarPanel*>(toolbar)->m_floatingRect = rect;
}

bool ToolbarHost::AnyDockedWindowShown() const {
    // This goes by the lists alone, so a tip on the screen or a floating frame counts as well.
    return m_shownCount > 0 || m_floatingCount > 0;
}

bool ToolbarHost::IsDockedWindow(HWND window) const {
    if (window == nullptr)
        return false;
    // Parts that are hidden at the moment count too, since the slots are searched here and not the
    // shown list.
    for (int16_t side = 1; side <= DockPartCount; ++side)
        if (ToolbarPart* part = ToolbarAt(side); part != nullptr && part->m_window->m_window == window)
            return true;
    int32_t index = 0;
    return FindFloatingByWindow(window, index, false) != nullptr;
}

void ToolbarHost::PlaceDocks() {
    // The layout reads m_mainRect, so the rectangle has to be brought up to date before the docks
    // are placed.
    ResetMainRect();
    PlaceDockedToolbars(0, false, true);
}

void ToolbarHost::MainWindowSized(bool minimised) {
    if (minimised) {
        // HideAll runs once for each minimising, so that a repeated message does not ask the
        // hidden parts to remember their visibility again.
        if (!m_mainMinimised)
            HideAll();
        m_mainMinimised = true;
        // A minimised window has no useful client area, so the docks keep their last layout until
        // it is restored.
        return;
    }
    if (m_mainMinimised) {
        m_mainMinimised = false;
        // The parts come back before PlaceDocks runs, because the layout places only docks that
        // are shown.
        ShowAll();
    }
    PlaceDocks();
}
