/*
 * Builds a row of controls from a list of toolbar items, keeps it laid out in a dock part or a
 * floating window, paints its edges and turns clicks into queued work. The item list is the
 * source: BuildControls makes the controls from it, and LayoutControls later pairs controls with
 * rows purely by order. MoveTo carries the panel between parts and sets m_currentPart, whose side
 * decides extents, edges and drag shapes. A click passes from HandleNavigation through the control
 * to RunItem, which queues a command or a method. Where the part defers runs, an event is queued
 * first, and for a method HandleEvent finishes the run.
 */
#include "windows/toolbar_panel.h"

#include <algorithm>

#include "core/host/action_result.h"
#include "core/host/command_state.h"
#include "core/host/program_state.h"
#include "core/host/toolbar_services.h"
#include "core/host/window_host.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/toolbar_drag.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_part.h"

namespace {

// The place a panel floats at when it is made.
constexpr int16_t FloatingStart = 100;
// The deferred run of a method: an event of this type and sub type, and
// the deferred built-in command's.
constexpr int32_t DeferredRunSubType = 86;
constexpr int32_t DeferredCommandSubType = 44;
// The event record of a toolbar run: event kind 3, code 4.
constexpr int32_t ToolbarEventKind = 3;
constexpr int32_t ToolbarEventCode = 4;
// The help line asked for a disabled control, and for a button that is
// down.
constexpr uint32_t HelpOptionDisabled = 1;
constexpr uint32_t HelpOptionDown = 2;
// Offsets of the band of a dragged panel from the pointer.
constexpr int16_t BandAbove = 10;
// Used when a panel leaves a vertical dock: the pointer then lies 5 inside the left or right end
// of the band.
constexpr int16_t BandSide = 5;
// The caption height is taken off this again, so with a caption of 17 the band starts 3 above the
// pointer.
constexpr int16_t BandFloatingAbove = 20;

constexpr ColourValue ShadowColour = SystemColourBase | 16;
constexpr ColourValue HighlightColour = SystemColourBase | 20;
constexpr ColourValue DarkShadowColour = SystemColourBase | 21;

// Takes int so that callers can write sums such as r - 2 without casts; the narrowing to 16 bits
// happens here alone.
void Line(DrawingPort& port, int x1, int y1, int x2, int y2, ColourValue colour) {
    PenSpec pen{};
    pen.SetSolid(1);
    port.DrawLine(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                  static_cast<int16_t>(y2), colour, pen, 0);
}

// An object and every object inside it draw in the window.
void AttachWindowTree(VisualObject* object, NativeWindow* window) {
    // The recursion matters when a panel changes parts: the controls inside it have to draw in the
    // new part's window as well, not just the panel.
    object->AttachNativeWindow(window, false);
    for (VisualObject* child = object->NextChild(nullptr); child != nullptr; child = object->NextChild(child))
        AttachWindowTree(child, window);
}

Rect Sized(int left, int top, int width, int height) {
    return Rect::Make(left, top, left + width, top + height);
}

} // namespace

ToolbarControl* AsToolbarControl(VisualObject* object) {
    return dynamic_cast<ToolbarControl*>(object);
}

void ToolbarControlTip(VisualObject& object, CountedString& out) {
    // Emptied first, so an object that is no toolbar control leaves no earlier text in out.
    out.SetLength(0);
    if (ToolbarControl* control = AsToolbarControl(&object))
        control->GetTip(out);
}

ToolbarPanel::ToolbarPanel(std::unique_ptr<ToolbarItemList> items, int32_t ident, ToolbarPart* part,
                           Rect rect, bool design, Library* library, VisualObject* owner)
    : ContainerObject(ToolbarPanelKind, ident, nullptr, rect), m_items(std::move(items)), m_library(library),
      m_owner(owner) {
    if (!m_items)
        m_items = std::make_unique<ToolbarItemList>(false);
    // The part and the design flag have to be set before BuildControls, which reads both. m_length
    // is in turn set by BuildControls and used for the floating Rect below.
    m_currentPart = part;
    m_design = design ? 1 : 0;
    BuildControls();
    if (part != nullptr) {
        int16_t thickness = part->HorizontalThickness();
        // With a length of 200, a thickness of 30 and a caption of 17 this gives 100, 100, 300,
        // 147.
        m_floatingRect = Rect::Make(FloatingStart, FloatingStart, m_length + FloatingStart,
                                    thickness + SmallCaptionHeight() + FloatingStart);
    }
}

// A drag that names this panel, as the dragged object or as the drag's home, is ended while the
// panel still exists, since the host holds plain pointers to it.
ToolbarPanel::~ToolbarPanel() {
    ToolbarHost* host = ProgramToolbarHost();
    if (host != nullptr && (host->m_draggedObject == this || host->m_dragHome == this))
        host->EndDrag();
}

void ToolbarPanel::BuildControls() {
    // The loop relies on a deleted child leaving the panel's child list. Pointers to controls kept
    // from before this call are invalid afterwards.
    while (VisualObject* child = FirstChild())
        delete child;
    // A panel without a part is measured as if it were docked at the top.
    int16_t side = m_currentPart != nullptr ? m_currentPart->Side() : ToolbarSideTop;
    ToolbarControlSetup setup;
    setup.design = m_design != 0;
    setup.largeButtons = m_items->LargeButtons();
    setup.side = side;
    setup.library = m_library;
    bool groupHasSelected = false;
    int16_t previousType = 0;
    int32_t number = 0;
    for (int32_t row = 1; row <= m_items->RowCount(); ++row) {
        ToolbarItem item;
        m_items->ReadItem(row, item);
        bool makes = setup.design || item.type != ToolbarSeparator;
        if (makes)
            ++number;
        // A radio group starts at the first radio button after another item;
        // its first flagged button is the selected one.
        bool radio = item.type == ToolbarRadioButton;
        // For radio, flagged radio, flagged radio, separator, flagged radio, groups start at rows
        // 1 and 5 and the selected buttons are rows 2 and 5. Row 3 is passed over because its
        // group already has a selected button.
        setup.groupStart = radio && previousType != ToolbarRadioButton;
        if (setup.groupStart)
            groupHasSelected = false;
        setup.selected = radio && item.selected != 0 && !groupHasSelected;
        if (setup.selected)
            groupHasSelected = true;
        // Recorded before separators are skipped, so a separator splits two radio groups even when
        // no control is made for it.
        previousType = item.type;
        if (!makes)
            continue;
        // For button, separator, button the idents are 1 and 2 in normal use, but 1, 2 and 3 in
        // design mode, where the ident is the row itself.
        setup.ident = setup.design ? row : number;
        ToolbarServices().makeControl(*this, item, setup, ItemRect(side, row));
    }
    m_length = m_items->GetToolbarLength(side);
}

// Gives the shift from part to window coordinates. A part at 10, 50 in a window at 10, 30 yields
// 0, 20; a part that is no window part, or has no parent, yields 0, 0.
Point ToolbarPanel::PartOrigin() const {
    if (m_currentPart == nullptr || !m_currentPart->IsWindowPart() || m_currentPart->m_parent == nullptr)
        return Point{0, 0};
    Rect part, window;
    m_currentPart->GetRect(part);
    m_currentPart->m_parent->GetRect(window);
    return Point{static_cast<int16_t>(part.left - window.left), static_cast<int16_t>(part.top - window.top)};
}

Rect ToolbarPanel::Extent(int16_t side) const {
    Rect extent = m_items->GetToolbarExtent(side);
    Point origin = PartOrigin();
    extent.Offset(origin.x, origin.y);
    return extent;
}

Rect ToolbarPanel::ItemRect(int16_t side, int32_t row) const {
    Rect rect = m_items->GetItemRect(side, row);
    Point origin = PartOrigin();
    rect.Offset(origin.x, origin.y);
    return rect;
}

// Moves the existing controls without making new ones, so the list must still have the items, in
// the same order, that BuildControls saw.
void ToolbarPanel::LayoutControls() {
    int16_t side = m_currentPart != nullptr ? m_currentPart->Side() : ToolbarSideTop;
    int32_t row = 0;
    for (VisualObject* control = FirstChild(); control != nullptr; control = control->m_nextSibling) {
        // Controls follow their items in order; separators have none
        // outside design mode.
        ++row;
        // For button, separator, separator, button the second control starts at row 2 and is moved
        // on to row 4. In design mode separators have controls, so nothing is skipped.
        while (m_design == 0 && row <= m_items->RowCount() && m_items->GetItemType(row) == ToolbarSeparator)
            ++row;
        control->SetRect(ItemRect(side, row));
        if (control->m_kindCode == ToolbarListFieldKind)
            control->SetVisible(!IsVerticalToolbarSide(side), true);
    }
    m_length = m_items->GetToolbarLength(side);
    // A floating part's window is fitted to the panel: its left and top stay, its right and bottom
    // follow the new length and height. A window at 100, 100 with length 200, height 30 and
    // caption 17 ends at 300, 147.
    if (m_currentPart != nullptr && m_currentPart->IsFloatingPart() && m_currentPart->m_window != nullptr) {
        Rect bounds;
        m_currentPart->m_window->GetWindowBounds(bounds);
        bounds.right = static_cast<int16_t>(bounds.left + m_length);
        bounds.bottom = static_cast<int16_t>(
            bounds.top + m_items->GetToolbarExtent(ToolbarSideFloating).Height() + SmallCaptionHeight());
        m_currentPart->m_window->MoveTo(bounds, true);
        m_currentPart->m_window->SendNcActivate(true);
    }
}

int16_t ToolbarPanel::Rebuild(int16_t position) {
    Rect area = m_rect;
    // The area is grown by one because PaintSelf can draw an edge line on m_rect.bottom, one row
    // outside the panel. It is invalidated now, before SetRect below replaces the old place.
    area.Inset(-1, -1);
    m_port.InvalidateRect(area);
    BuildControls();
    int16_t side = m_currentPart != nullptr ? m_currentPart->Side() : ToolbarSideTop;
    Rect extent = Extent(side);
    // A negative position, or a floating panel, gets its position back unchanged.
    int16_t next = position;
    // The position counts from the start of the part; Extent has already added the part's place in
    // its window. A panel 120 wide placed at 40 returns 160, which a caller can pass to the next
    // panel. The sum is capped at INT16_MAX so that it can't wrap to a negative position.
    if (position >= 0 && !IsFloating()) {
        if (IsVerticalToolbarSide(side)) {
            extent.Offset(0, position);
            next = static_cast<int16_t>(std::min<int32_t>(INT16_MAX, position + extent.Height()));
        } else {
            extent.Offset(position, 0);
            next = static_cast<int16_t>(std::min<int32_t>(INT16_MAX, position + extent.Width()));
        }
    }
    SetRect(extent);
    LayoutControls();
    Invalidate(true, true);
    return next;
}

void ToolbarPanel::MoveTo(ToolbarPart* part, ToolbarPart* oldPart, Rect rect, bool fromMainWindow) {
    if (part == nullptr)
        return;
    if (fromMainWindow)
        part->m_port.RectFromMainWindow(rect);
    // Kept because the ident is overwritten just below and the Rect further down, while a panel
    // that starts to float needs both to remember its docked place.
    int32_t oldIdent = m_fieldId;
    Rect oldRect = m_rect;
    VisualObject* last = part->LastChild();
    // Numbered one above the part's last child, so 3 is followed by 4; the first panel of an empty
    // part gets 1.
    m_fieldId = last != nullptr && last != this ? last->m_fieldId + 1 : 1;
    m_framed = ThreeDLook() && !part->IsFloatingPart() ? 1 : 0;
    // Across the part the place comes from the extent, along it from rect. On a horizontal part,
    // an extent of 0, 0, 120, 30 and a rect starting at 50 give 50, 0, 170, 30. The size still
    // follows the old button size here.
    Rect extent = m_items->GetToolbarExtent(part->Side());
    Rect placed;
    if (part->IsFloatingPart()) {
        placed = extent;
        part->m_panelKey = m_fieldId;
    } else if (part->IsVerticalPart()) {
        placed = Rect::Make(extent.left, rect.top, extent.right, rect.top + extent.Height());
    } else {
        placed = Rect::Make(rect.left, extent.top, rect.left + extent.Width(), extent.bottom);
    }
    // The place it leaves is painted again without it.
    if (m_parent != nullptr) {
        // Has to come before the unlinking, while the panel still belongs to the part that must be
        // repainted.
        Invalidate(true, true);
        m_parent->UnlinkChild(this);
    }
    part->LinkChild(this, nullptr);
    // Follows the linking because the controls have been drawing in the old part's window until
    // now.
    AttachWindowTree(this, part->m_nativeWindow);
    m_currentPart = part;
    if (part->IsFloatingPart()) {
        m_floating = 1;
        // The home is recorded only on the way from a dock part. A move from one floating part to
        // another keeps the home remembered earlier.
        if (oldPart != nullptr && !oldPart->IsFloatingPart()) {
            m_dockedRect = oldRect;
            m_homePart = oldPart;
            m_homeIdent = oldIdent;
        }
    } else {
        m_floating = 0;
        m_homePart = part;
    }
    // Controls get their button size when they are made, so changing the list's flag isn't enough.
    // The rebuild at the end makes them anew and replaces the placed Rect by the extent for the
    // new size.
    bool resize = m_items->LargeButtons() != part->LargeButtons();
    if (resize)
        m_items->SetLargeButtons(part->LargeButtons());
    LayoutControls();
    SetRect(placed);
    // A part that isn't realised yet leaves the panel unrealised too.
    if (part->m_realised && !m_realised)
        Realise();
    if (resize)
        Rebuild(-1);
    Invalidate(true, true);
}

// Works out the drag outline without moving anything. The part under the pointer picks the shape,
// and the side the panel comes from picks how the outline hangs on the pointer: a horizontal or
// floating panel keeps its dragged offset, while one from a vertical dock changes shape and is
// laid out around the pointer instead.
Rect ToolbarPanel::DockFeedbackRect(Point point, Rect start, int16_t dx, int16_t dy,
                                    ToolbarPart* under) const {
    ToolbarPart* current = m_currentPart;
    Rect moved = start;
    moved.Offset(dx, dy);
    int16_t currentSide = current != nullptr ? current->Side() : ToolbarSideFloating;
    int16_t thickness = current != nullptr ? current->HorizontalThickness()
                                           : ToolbarHorizontalThickness(m_items->LargeButtons());
    int16_t horizontalLength = m_items->GetToolbarLength(ToolbarSideTop);
    bool fromHorizontal = currentSide == DockTop || currentSide == DockBottom;
    // A part that refuses panels falls through to the floating shapes, unless it is the panel's
    // own part.
    if (under != nullptr && under->AcceptsPanels() && under != current) {
        if (!under->IsVerticalPart()) {
            if (IsFloating() || fromHorizontal)
                return Sized(moved.left, moved.top, horizontalLength, thickness);
            int top = point.y - BandAbove;
            // From the right dock the bar extends to the left of the pointer. For a pointer at
            // 300, 200, length 150 and thickness 30 that is 155, 190, 305, 220; from the left dock
            // it is 295, 190, 445, 220.
            if (currentSide == DockRight)
                return Rect::Make(point.x + BandSide - horizontalLength, top, point.x + BandSide,
                                  top + thickness);
            return Sized(point.x - BandSide, top, horizontalLength, thickness);
        }
        return Sized(point.x - BandAbove, point.y - BandAbove, SmallVerticalWidth,
                     m_items->GetToolbarLength(DockLeft));
    }
    if (under != nullptr && under == current)
        return moved;
    int16_t caption = SmallCaptionHeight();
    int height = thickness + caption;
    // The bottom edge stays and the top is set from the standard height, so the outline is one row
    // of buttons plus caption.
    if (IsFloating())
        return Rect::Make(moved.left, moved.bottom - height, moved.right, moved.bottom);
    // The caption is added above the bar, so the buttons stay where they were under the pointer:
    // 0, 50, 200, 80 with a caption of 17 becomes 0, 33, 200, 80.
    if (fromHorizontal)
        return Rect::Make(moved.left, moved.top - caption, moved.right, moved.bottom);
    int top = point.y + caption - BandFloatingAbove;
    if (currentSide == DockRight)
        return Rect::Make(point.x + BandSide - horizontalLength, top, point.x + BandSide, top + height);
    return Sized(point.x - BandSide, top, horizontalLength, height);
}

// Turns a row into the ident of its control: for button, separator, button, row 3 gives 2. Rows
// past the end of the list add nothing.
int32_t ToolbarPanel::ControlCount(int32_t rows) const {
    int32_t count = 0;
    for (int32_t row = 1; row <= std::min(rows, m_items->RowCount()); ++row)
        if (m_design != 0 || m_items->GetItemType(row) != ToolbarSeparator)
            ++count;
    return count;
}

// The new row is both stored and returned. For button, separator, button, '/' goes from 1 to 3 and
// then to 0, and a further '/' starts again at 1. An empty list gives 0 for each op, and '+' gives
// 0 when the last item is a separator, because the skipping runs forward.
int32_t ToolbarPanel::StepItem(int32_t& row, char op) const {
    const int32_t rows = m_items->RowCount();
    switch (op) {
    case '*':
        row = 1;
        break;
    case '+':
        row = rows;
        break;
    case '/':
        row = row < 0 ? 1 : row + 1;
        break;
    default:
        row = 0;
        return 0;
    }
    while (row >= 1 && row <= rows && m_items->GetItemType(row) == ToolbarSeparator)
        ++row;
    if (row < 1 || row > rows)
        row = 0;
    return row;
}

// The first match wins when names are repeated, and 0 means none, since rows count from 1.
int32_t ToolbarPanel::FindItemByName(const CountedString& name) const {
    String255 text;
    for (int32_t row = 1; row <= m_items->RowCount(); ++row) {
        m_items->GetItemText(row, ToolbarColumnName, text);
        if (text.Length() == name.Length() && text.Compare(name) == 0)
            return row;
    }
    return 0;
}

void ToolbarPanel::SetAllDisabled(bool disabled) {
    for (VisualObject* control = FirstChild(); control != nullptr; control = control->m_nextSibling)
        control->SetDisabled(disabled);
}

// Nothing runs inside this call: work is pushed onto a queue. Method numbers from
// FirstToolbarCommandMethod up stand for built-in commands, so that number plus 7 means command 7;
// lower ones are methods of a library.
void ToolbarPanel::RunItem(int32_t ident, const ToolbarMethodAddress& address) {
    if (address.method >= FirstToolbarCommandMethod) {
        int32_t command = address.method - FirstToolbarCommandMethod;
        if (GetCommandState(command) != CommandState::Enabled)
            return;
        ActionQueue* main = QueueEntry(QueueEntryMain);
        if (main == nullptr)
            return;
        if (m_currentPart != nullptr && m_currentPart->m_deferRuns != 0) {
            // Carries the command number itself, so the panel has nothing to store. HandleEvent
            // has no case for this sub type and hands it to the base class.
            auto event =
                std::make_unique<EventObject>(EventRelabelledMessage, command, 0, this, m_nativeWindow);
            event->SetSubType(DeferredCommandSubType);
            main->PushFront(std::move(event));
            return;
        }
        main->PushFront(std::make_unique<CommandAction>(command));
        return;
    }
    if (m_currentPart != nullptr && m_currentPart->m_deferRuns != 0) {
        ActionQueue* methods = QueueEntry(QueueEntryMethods);
        if (methods == nullptr)
            return;
        // The event carries just the ident, so the address is copied into the panel until
        // HandleEvent collects it. There is one slot: a second run before that replaces the first.
        // The queue is checked beforehand, so no pending run is stored without its event.
        m_pendingRun = std::make_unique<ToolbarMethodAddress>(address);
        m_pendingIdent = ident;
        auto event = std::make_unique<EventObject>(EventRelabelledMessage, ident, 0, this, m_nativeWindow);
        event->SetSubType(DeferredRunSubType);
        // The event is the panel's own: it goes to the panel, not to the
        // current field.
        event->SetDirect(true);
        methods->PushFront(std::move(event));
        return;
    }
    RunNow(ident, address);
}

// An address that isn't set, or a context that can't be made, queues nothing at all. If just the
// event record can't be made, the method still runs without it.
void ToolbarPanel::RunNow(int32_t ident, const ToolbarMethodAddress& address) {
    ActionQueue* methods = QueueEntry(QueueEntryMethods);
    if (methods == nullptr || !address.IsSet())
        return;
    std::unique_ptr<PendingAction> context;
    WindowHost().makeMethodContext(address.library, address.classItem, address.method, 0, context);
    if (!context)
        return;
    methods->PushFront(std::move(context));
    // Pushed last, the event record runs before the method.
    WindowEvent event;
    event.kind = ToolbarEventKind;
    event.code = ToolbarEventCode;
    event.fieldNumber = ident;
    event.window = this;
    std::unique_ptr<PendingAction> record;
    WindowHost().makeEventRecord(event, record);
    if (record)
        methods->PushFront(std::move(record));
}

void ToolbarPanel::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    // Set before the base class paints, so that its painting finds the current look's colour in
    // the port.
    m_port.m_backColour = ThreeDLook() ? SystemButtonFaceColour : LightGrey;
    VisualObject::PaintSelf(cursor, piece, frameOnly);
    if (frameOnly || !ThreeDLook() || IsFloating() || m_currentPart == nullptr)
        return;
    int l = m_rect.left, t = m_rect.top, r = m_rect.right, b = m_rect.bottom;
    int16_t side = m_currentPart->Side();
    bool deferRuns = m_currentPart->m_deferRuns != 0;
    if (side == DockTop || side == DockBottom) {
        if (deferRuns) {
            // Shifts the two bottom lines down by one at the top dock: with b at 30 they lie at 29
            // and 30, against 28 and 29 at the bottom dock.
            int lower = side == DockTop ? 1 : 0;
            Line(m_port, l, t, r, t, HighlightColour);
            Line(m_port, l, b - 2 + lower, r, b - 2 + lower, ShadowColour);
            Line(m_port, l, b - 1 + lower, r, b - 1 + lower, DarkShadowColour);
            return;
        }
        // Without deferred runs, each end gets a shadow line beside a highlight line, which looks
        // like a groove between neighbouring panels. At the bottom dock these start one lower.
        int y = side == DockBottom ? t + 1 : t;
        Line(m_port, l, y + 1, l, b, ShadowColour);
        Line(m_port, l + 1, y, l + 1, b, HighlightColour);
        Line(m_port, r - 2, y + 1, r - 2, b, ShadowColour);
        Line(m_port, r - 1, y, r - 1, b, HighlightColour);
        Line(m_port, l, t + 1, r, t + 1, HighlightColour);
        return;
    }
    // Vertical docks have the grooves at the top and bottom ends. With deferred runs, the long
    // edge facing away from the dock's side gets a line too: the right edge in the left dock, the
    // left edge in the right dock.
    if (side == DockLeft || side == DockRight) {
        Line(m_port, l, t, r, t, ShadowColour);
        Line(m_port, l, t + 1, r, t + 1, HighlightColour);
        Line(m_port, l, b - 2, r, b - 2, ShadowColour);
        Line(m_port, l, b - 1, r, b - 1, HighlightColour);
        if (deferRuns && side == DockLeft) {
            Line(m_port, r - 1, t, r - 1, b, ShadowColour);
        } else if (deferRuns) {
            Line(m_port, l, t, l, b, ShadowColour);
            Line(m_port, l + 1, t + 1, l + 1, b, HighlightColour);
        }
    }
}

void ToolbarPanel::HandleEvent(PendingAction& action, ActionResult& result) {
    // The cast below is valid only for event actions, so other kinds leave here.
    if (action.Kind() != PendingActionEvent) {
        ContainerObject::HandleEvent(action, result);
        return;
    }
    auto& event = static_cast<EventObject&>(action);
    ToolbarHost* host = ProgramToolbarHost();
    switch (event.Type()) {
    case EventClickOnObject:
        result.SetHandled();
        // A click during a drag ends it rather than starting a second one.
        if (host != nullptr && host->m_draggedObject != nullptr)
            host->EndDrag();
        else if (CanFloat())
            TrackRubberBand(this);
        return;
    case EventDoubleClickOnObject: {
        result.SetHandled();
        // The part and the floating state are read before the toggle, which can change both.
        // Afterwards they describe where the panel came from, so a floating part left without
        // panels can be deleted.
        ToolbarPart* part = m_currentPart;
        if (part == nullptr)
            return;
        bool wasFloating = IsFloating();
        part->ToggleFloating(*this);
        if (wasFloating && host != nullptr && !part->HasPanels() && part->IsFloatingPart())
            host->DeleteFloatingPart(part);
        return;
    }
    case EventRelabelledMessage:
        if (event.SubType() == DeferredRunSubType) {
            result.SetHandled();
            // Moving the address out empties the slot before the run. A later event whose run was
            // replaced finds nothing here and does nothing, but still counts as handled.
            if (std::unique_ptr<ToolbarMethodAddress> pending = std::move(m_pendingRun))
                RunNow(m_pendingIdent, *pending);
            return;
        }
        break;
    default:
        break;
    }
    ContainerObject::HandleEvent(action, result);
}

void ToolbarPanel::ShowHelpAtPoint(VisualObject* target, Point) {
    HelpBar* bar = ProgramState().application.helpBar();
    // Returns without clearing, so in design mode the bar keeps the text it has.
    if (bar == nullptr || m_design != 0 || (m_currentPart != nullptr && m_currentPart->m_editFlag != 0))
        return;
    ToolbarControl* control =
        target != nullptr && target->m_parent == this ? AsToolbarControl(target) : nullptr;
    if (control != nullptr && control->MethodAddress().IsSet() &&
        control->MethodAddress().method < FirstToolbarCommandMethod) {
        const ToolbarMethodAddress& address = control->MethodAddress();
        // The options are bits: a disabled button that is also down asks for 1 | 2 = 3.
        uint32_t options = target->IsDisabled() ? HelpOptionDisabled : 0;
        if (target->m_kindCode == ToolbarButtonKind && target->IsPressedOrChecked())
            options |= HelpOptionDown;
        String255 line;
        if (WindowHost().methodHelpLine(address.library, address.classItem, address.method, options, line)) {
            MethodHelpLine help{address.library, address.classItem, address.method, line.Text(),
                                line.Length()};
            bar->ShowObjectReference(HelpReferenceMethod, address.classItem, target->m_fieldId, 0, 0, 0,
                                     &help);
            return;
        }
    }
    // Reached for a built-in command, for a pointer over no control and for a method without a
    // help line, so text of the previous control doesn't stay.
    bar->Clear();
}

void ToolbarPanel::HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) {
    // Design mode gets the event first, and the block below is skipped there, so a click on a
    // control being edited doesn't run its item.
    if (m_design != 0 && DesignNavigation(source, action, result))
        return;
    // A click or double click of a button or list field runs its item.
    if (m_design == 0 && action.Kind() == PendingActionEvent && source != nullptr &&
        source->m_parent == this) {
        auto& event = static_cast<EventObject&>(action);
        ToolbarControl* control = AsToolbarControl(source);
        if (control != nullptr && event.Type() == EventField &&
            (event.SubType() == FieldEventClick || event.SubType() == FieldEventDoubleClick))
            control->Run();
    }
    // Also reached after Run, so the base class sees the click as well.
    ContainerObject::HandleNavigation(source, action, result);
}
