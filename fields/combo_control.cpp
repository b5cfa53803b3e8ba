/*
 * Builds a combo from three child parts, a list, an entry and a drop button, and steers focus,
 * keys, mouse and drawing settings between them. A press on the button or the display entry
 * arrives in PartEvent, which toggles the list through SetDropped; the list then opens either in
 * place, by growing the combo, or in the drop-down area. A choice returns as a field event of the
 * list, is reported as the combo's own event and is copied into the entry. m_focusedPart holds the
 * part with the focus and m_eventPart the one that receives keys, so the two must be moved
 * together. Closing first takes both away from the list, and ReturnToHomePart then settles them on
 * the entry or the button.
 */
#include "fields/combo_control.h"

#include <memory>

#include "core/host/action_result.h"
#include "core/lists/list_handle.h"
#include "core/memory/scoped_value.h"
#include "core/text/key_code.h"
#include "fields/combo_edit_part.h"
#include "fields/combo_parts.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/three_d.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/painting.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "windows/navigation.h"

namespace {

// The kind test stands in for a dynamic cast, so an action of another kind gives null and callers
// must test for it.
EventObject* AsEventObject(PendingAction& action) {
    return action.Kind() == PendingActionEvent ? static_cast<EventObject*>(&action) : nullptr;
}

// Special keys are turned away first, and only the low byte is compared, so higher bits of the
// code do not stop a space from matching.
bool IsSpaceKey(KeyCode key) {
    return key.IsCharacter() && (key.code & 0xFF) == ' ';
}

int16_t DropButtonWidth() {
    return static_cast<int16_t>(platform::GetSystemMetrics(platform::SM_CXVSCROLL) + (ThreeDLook() ? 1 : 0));
}

// A scroll bar 17 high gives a closed combo of 18. The constructor uses this as the least height
// unless the caller asked to keep its own.
int16_t ClosedComboHeight() {
    return static_cast<int16_t>(platform::GetSystemMetrics(platform::SM_CYHSCROLL) + 1);
}

} // namespace

// --- The drop button ---

ComboDropButton::ComboDropButton(int16_t identifier, ComboControl* combo, Rect rect)
    : TextButtonControl(TextButtonDrop, identifier, combo, rect) {}

// The constructor passes the combo as parent and the cast is unchecked, so a button must not be
// given a parent of another class.
ComboControl* ComboDropButton::Combo() const {
    return static_cast<ComboControl*>(m_parent);
}

void ComboDropButton::HandleEvent(PendingAction& action, ActionResult& result) {
    // Type-ahead and the arrows reach the list; Space presses the button.
    uint32_t key = 0;
    bool isKey = false;
    // A key can come as an event object or as a window message, each with its own accessor for the
    // code; both are brought to one value for the test below.
    if (EventObject* event = AsEventObject(action); event != nullptr && event->Type() == EventKey) {
        key = event->Value2();
        isKey = true;
    } else if (auto* message = dynamic_cast<WindowMessageAction*>(&action);
               message != nullptr && message->Code() == WindowEventKey) {
        key = message->KeyCodeValue();
        isKey = true;
    }
    // The list gets these keys even while it is closed. The original action is forwarded, not the
    // extracted code, so the list sees the form that arrived.
    if (isKey && !IsSpaceKey(KeyCode{key})) {
        Combo()->ListPart()->HandleEvent(action, result);
        return;
    }
    TextButtonControl::HandleEvent(action, result);
}

// Reads the real pointer position in client coordinates of the window that holds the list. On
// failure it returns false and leaves the point untouched.
bool ComboDropButton::PointerInListWindow(const VisualObject& list, Point& point) const {
    platform::POINT at{};
    if (list.m_nativeWindow == nullptr || list.m_nativeWindow->m_window == nullptr ||
        !platform::GetCursorPos(&at) || !platform::ScreenToClient(list.m_nativeWindow->m_window, &at))
        return false;
    point.Set(static_cast<int16_t>(at.x), static_cast<int16_t>(at.y));
    return true;
}

void ComboDropButton::TrackMouse(int16_t phase, Point point, int32_t horizontal, int32_t vertical,
                                 uint32_t keys, bool doubleClick, ActionResult& result) {
    ComboControl* combo = Combo();
    ComboListPart* list = combo->ListPart();
    switch (phase) {
    case TrackPressed:
        if (m_disabled)
            return;
        SetPressed(true);
        {
            // PartEvent is called directly, not through the queue, so the list has already opened
            // or closed when IsDropped is tested below. The event lives only for this call.
            std::unique_ptr<EventObject> click = NewFieldEvent22(this, FieldEventClick);
            combo->PartEvent(this, *click, result);
        }
        // Pressing, dragging into the list and releasing chooses a line (a
        // list in the drop-down area is another window's, which takes its
        // own presses).
        if (combo->FollowsDropTracking() && combo->IsDropped() && !combo->IsPopUpMode() &&
            !TrackingInProgress()) {
            // Set before the loop starts, because the test above relies on it to keep a second
            // loop from being entered; closing the list clears it.
            SetTrackingInProgress(true);
            list->ModalTrackingLoop(TrackingModePress, point, keys, result);
        }
        return;
    case TrackReleasedInside:
        SetPressed(false);
        // Something is still being tracked, so the release is left without a result here.
        if (combo->FollowsDropTracking() && TrackedObject() != nullptr)
            return;
        if (!result.IsSet())
            result.SetHandled();
        return;
    case TrackMovedOutside: {
        // The pointer dragged into the open list: the list follows it from
        // there. The tracking holds the point to the button, so the pointer
        // is read where it is, in the window the list shows in (the
        // drop-down area's in pop-up mode).
        Point inList = point;
        // The order of the tests matters: PointerInListWindow fills inList, which PartShowsAt then
        // reads. If one fails, the base class handles the move with the original point.
        if (combo->IsDropped() && list->IsVisible() && PointerInListWindow(*list, inList) &&
            ComboControl::PartShowsAt(*list, inList)) {
            // Keys must already go to the list while its tracking loop runs.
            combo->SetEventPart(list);
            list->ModalTrackingLoop(TrackingModePress, inList, keys, result);
            return;
        }
        break;
    }
    default:
        break;
    }
    TextButtonControl::TrackMouse(phase, point, horizontal, vertical, keys, doubleClick, result);
}

// --- Construction ---

ComboControl::ComboControl(int16_t identifier, VisualObject* parent, Rect rect, bool keepHeight,
                           int16_t entryKind)
    : ContainerObject(entryKind == ComboEntryShowsChoice || entryKind == ComboEntryPopUp
                          ? ObjectKindComboBox
                          : ObjectKindComboEntry,
                      identifier, parent, rect) {
    m_popUpMode = entryKind == ComboEntryPopUp ? 1 : 0;
    // The parts share the combo's coordinates: whatever view shows the
    // combo (a band of a repeating-row field, a scrolled pane) shows them.
    m_viewsPassThrough = 1;
    bool threeD = ThreeDLook();
    int16_t buttonWidth = DropButtonWidth();
    m_closedHeight = ClosedComboHeight();
    // Only the bottom moves: a rectangle from 10 to 20 with a closed height of 18 ends at 28. The
    // part rectangles below are derived from the corrected rect, so this has to come first.
    if (!keepHeight && rect.Height() < m_closedHeight) {
        rect.bottom = static_cast<int16_t>(rect.top + m_closedHeight);
        SetRect(rect);
    }
    // A typed entry in the classic look indents its list and ends its entry
    // before the button by five eighths of a bar width.
    m_indent = IsEntryCombo() && !threeD ? static_cast<int16_t>(buttonWidth * 5 / 8) : 0;
    // Decides how choices travel. When set, each move in the list is reported at once as a click;
    // when clear, Up and Down on a closed combo do not reach the list, and a choice is queued and
    // reported when the list closes.
    m_immediateSelection = LibrarySettingOn(*this, LibrarySettingImmediateSelection) ? 1 : 0;

    // 1. The list, hidden below the combo until it drops.
    m_listPart = new ComboListPart(ComboListPartIdent, this,
                                   Rect::Make(rect.left + m_indent, rect.bottom, rect.right, rect.bottom));
    // Set directly, since nothing has been shown yet that would need invalidating. The list's
    // rectangle has no height until a drop gives it one.
    m_listPart->m_visible = 0;
    m_listPart->SetUpdateMode(true, true, false);
    m_listPart->m_paneRowMask = m_paneRowMask;
    m_listPart->m_noBarMinimum = 1;

    // 2. The entry part, left of the button.
    int16_t entryRight = static_cast<int16_t>(rect.right - buttonWidth - m_indent);
    // With a right edge of 200 and a classic button 17 wide, a typed entry has an indent of 17 * 5
    // / 8 = 10 and ends at 173. A choice combo has no indent and ends at 184, one past the
    // button's left edge at 183, so the two overlap by one.
    if (!IsEntryCombo() || threeD)
        ++entryRight;
    Rect entryRect = Rect::Make(rect.left, rect.top, entryRight, rect.bottom);
    // The display part is handed the list, which is why the list has to be created first.
    if (IsEntryCombo())
        m_entryPart = new ComboEntryFieldPart(ComboEntryPartIdent, this, entryRect);
    else
        m_entryPart = new ComboEditPart(ComboEntryPartIdent, this, m_listPart, entryRect);
    m_entryPart->m_growsWidth = 1;
    m_entryPart->m_growsHeight = 1;
    m_entryPart->SetBorder(true);
    m_entryPart->m_paneRowMask = m_paneRowMask;
    m_entryPart->UpdateScrollFlags();

    // 3. The drop button at the right end.
    Rect buttonRect = Rect::Make(rect.right - buttonWidth, rect.top, rect.right, rect.bottom);
    if (threeD)
        buttonRect.Inset(1, 1);
    m_dropButton =
        new ComboDropButton(threeD ? ComboDropButtonIdent3d : ComboDropButtonIdent, this, buttonRect);
    m_dropButton->m_followsRight = 1;
    m_dropButton->m_growsHeight = 1;
    // What the parts leave free shows the parent's background.
    if (parent != nullptr)
        m_port.m_backColour = parent->m_port.m_backColour;
}

// The body deletes no part itself, so m_listPart still names the list when RecordDroppedList
// compares it with the window's entry.
ComboControl::~ComboControl() {
    // A list still in the drop-down area comes home, so that it goes with
    // the combo's other parts and the area names nothing that is gone; the
    // window forgets a list dropped open in it.
    if (m_listPart != nullptr)
        m_listPart->TakeBackFromDropDown();
    RecordDroppedList(false);
}

// The window is checked for existence before it is touched, as the pointer may outlast it. The
// record is cleared only while it still names this list, so closing one combo cannot erase the
// entry of another.
void ComboControl::RecordDroppedList(bool dropped) {
    NativeWindow* window = m_nativeWindow;
    if (window == nullptr || !NativeWindow::Exists(window))
        return;
    if (dropped)
        window->m_droppedList = m_listPart;
    else if (window->m_droppedList == m_listPart)
        window->m_droppedList = nullptr;
}

// --- Its own operations ---

void ComboControl::SetDropped(bool dropped) {
    // Asking for the present state does nothing, which lets callers close without testing first.
    // m_dropped itself is written by the four functions called below, not here.
    if ((m_dropped != 0) == dropped)
        return;
    m_listPart->ResetTypeAhead();
    if (m_popUpMode)
        dropped ? DropIntoArea() : CloseArea();
    else
        dropped ? DropInPlace() : CloseInPlace();
}

// A change of the top left corner carries the parts along; a mere change of size does not. Moving
// left from 10 to 30 gives dx = 20, which is added to the parts and to the rectangles saved for
// closing.
void ComboControl::SetRect(Rect rect) {
    const Rect before = m_rect;
    ContainerObject::SetRect(rect);
    const auto dx = static_cast<int16_t>(m_rect.left - before.left);
    const auto dy = static_cast<int16_t>(m_rect.top - before.top);
    // While m_placingParts is set the combo is growing or shrinking around its parts, which must
    // stay where they are. The null test covers calls made before the parts exist.
    if ((dx == 0 && dy == 0) || m_placingParts || m_listPart == nullptr)
        return;
    // A part that has another parent at the moment, as a list lent to the drop-down area may, does
    // not share the combo's coordinates and is left alone.
    for (VisualObject* part :
         {static_cast<VisualObject*>(m_entryPart), static_cast<VisualObject*>(m_dropButton),
          static_cast<VisualObject*>(m_listPart)})
        if (part != nullptr && part->m_parent == this)
            part->MoveBy(dx, dy);
    // Without this, a combo moved while open would jump back to its old place when CloseInPlace
    // restores these rectangles.
    m_closedRect.Offset(dx, dy);
    for (Rect& saved : m_savedPartRects)
        saved.Offset(dx, dy);
}

// Walks through the pieces in which the part is painted and tests the clip of each, so a portion
// cut off by a band or a scrolled pane does not count as hit.
bool ComboControl::PartShowsAt(const VisualObject& part, Point point) {
    ViewCursor cursor;
    Rect piece, clip;
    while (part.NextPaintClip(cursor, piece, clip))
        if (clip.ContainsPoint(point))
            return true;
    return false;
}

void ComboControl::LayOutParts() {
    // A band request is used once: it is handed to the entry and the button and then emptied, so a
    // later call without a new band leaves theirs unchanged.
    if (!m_bandRect.IsEmpty()) {
        // The parts share the combo's coordinates: the band is theirs as it
        // stands.
        m_entryPart->m_bandRect = m_bandRect;
        m_dropButton->m_bandRect = m_bandRect;
        m_listPart->m_bandRect.SetEmpty();
        m_bandRect.SetEmpty();
    }
    m_listPart->m_clipFlags |= ClipToRequestedRect;
    m_clipFlags |= ClipToRequestedRect;
}

Rect ComboControl::ShownRectInMainWindow() {
    Rect shown = m_rect;
    ViewCursor cursor;
    ResetPieceCursor(cursor);
    Rect piece;
    Rect clip;
    // Only the first painted piece counts. With no piece, or an empty clip, the combo's own
    // rectangle is used.
    if (NextPaintClip(cursor, piece, clip) && !clip.IsEmpty())
        shown = clip;
    platform::POINT corners[2] = {{shown.left, shown.top}, {shown.right, shown.bottom}};
    platform::HWND main = ProgramMainWindow();
    // Both corners are converted only if the combo sits in another window; in the main window the
    // coordinates are already right.
    if (m_nativeWindow != nullptr && m_nativeWindow->m_window != nullptr && main != nullptr &&
        m_nativeWindow->m_window != main)
        platform::MapWindowPoints(m_nativeWindow->m_window, main, corners, 2);
    return Rect::Make(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
}

void ComboControl::DropIntoArea() {
    // Below the combo's piece that shows, or above it when the list would
    // pass the bottom of the main window's client area.
    Rect shown = ShownRectInMainWindow();
    // Eight lines of 16 give a height of 8 * 16 + 4 = 132.
    int16_t height = static_cast<int16_t>(m_droppedLines * m_listPart->MeasuredLineHeight() + 4);
    Rect drop = Rect::Make(shown.left, shown.bottom, shown.right, shown.bottom + height);
    platform::RECT client{};
    if (platform::HWND main = ProgramMainWindow();
        main != nullptr && platform::GetClientRect(main, &client) && drop.bottom > client.bottom) {
        // For a combo shown from 380 to 398 in a client area ending at 500, a list 132 high would
        // reach 530, so it is placed from 248 to 380 instead.
        drop = Rect::Make(shown.left, shown.top - height, shown.right, shown.top);
        m_droppedUp = 1;
    }
    // Set before the list takes the focus, because OnFocusGained leaves the parts alone while the
    // combo is dropped and so does not pull the focus back to the home part.
    m_dropped = 1;
    m_entryPart->ShowSelection(false);
    if (!IsEntryCombo())
        SetEntryShowsOpen(true);
    m_listPart->m_visible = 1;
    m_listPart->ShowDropDown(true, drop);
    m_listPart->UpdateScrollRange();
    FocusPart(m_listPart, false);
    if (m_runAfterDrop)
        AfterDrop();
    // Refreshed after AfterDrop, so that changes it makes to the lines are taken in before
    // scrolling to the current one.
    m_listPart->RefreshAll(true);
    if (m_listPart->CurrentLine() > 0)
        m_listPart->ScrollToLine(m_listPart->CurrentLine(), true, true);
    m_listPart->Invalidate(true, true);
}

void ComboControl::CloseArea() {
    m_dropped = 0;
    // Done before the list is hidden, so that no key is sent to a part that no longer shows.
    TakeFocusFromList();
    m_listPart->ShowDropDown(false, Rect{});
    m_listPart->m_visible = 0;
    // The focus object is separate from m_focusedPart and may still name the list, so it is
    // cleared on its own.
    if (FocusObject() == m_listPart)
        SetFocusObject(nullptr);
    if (!IsEntryCombo())
        SetEntryShowsOpen(false);
    m_droppedUp = 0;
    SetTrackingInProgress(false);
    SetTrackedObject(nullptr);
    MouseTracking().insideAtRelease = true;
}

// Takes the focus from the list without giving it to another part. Keys are redirected to the home
// part, but that part gets its focus flag only from a later FocusPart or ReturnToHomePart.
void ComboControl::TakeFocusFromList() {
    if (m_focusedPart == m_listPart) {
        m_focusedPart = nullptr;
        m_listPart->OnFocusLost(true);
        m_listPart->m_focused = 0;
    }
    if (m_eventPart == m_listPart)
        m_eventPart = HomePart();
}

// The three parts are also recognised by identity, because the list may have another parent while
// it shows in the drop-down area. The combo itself is excluded, so its own field events are not
// taken for a part's.
bool ComboControl::IsOwnPart(const VisualObject* part) const {
    return part != nullptr && part != this &&
           (part->m_parent == this || part == m_listPart || part == m_entryPart || part == m_dropButton);
}

void ComboControl::DropInPlace() {
    // Saved before anything changes, as CloseInPlace restores exactly these. The array order is
    // entry, button, list, and both functions must agree on it.
    m_closedRect = m_rect;
    m_savedPartRects[0] = m_entryPart->m_rect;
    m_savedPartRects[1] = m_dropButton->m_rect;
    m_savedPartRects[2] = m_listPart->m_rect;
    m_closedHeight = m_rect.Height();
    int16_t lineHeight = m_listPart->MeasuredLineHeight();
    // Eight lines of 16 below a closed height of 18 give 8 * 16 + 18 + 4 = 150 for the whole open
    // combo.
    m_droppedHeight = static_cast<int16_t>(m_droppedLines * lineHeight + m_closedHeight + 4);
    m_entryPart->ShowSelection(false);
    if (!IsEntryCombo())
        SetEntryShowsOpen(true);

    // Downwards unless only upwards fits inside the parent's inner area,
    // both where they show (a band of a repeating-row field places the
    // combo on its line's row, scrolled).
    Rect area = m_parent != nullptr ? m_parent->m_innerRect : m_rect;
    Rect shown = m_rect;
    {
        ViewCursor cursor;
        Rect clip;
        // The parent's area is shifted by as much as its painted piece differs from its rectangle.
        // A parent at top 100 that is painted at 60 moves the area up by 40, which puts it in the
        // same terms as shown.
        if (NextPaintClip(cursor, shown, clip) && m_parent != nullptr) {
            ViewCursor parentCursor;
            Rect parentPiece;
            if (m_parent->NextPaintClip(parentCursor, parentPiece, clip))
                area.Offset(static_cast<int16_t>(parentPiece.left - m_parent->m_rect.left),
                            static_cast<int16_t>(parentPiece.top - m_parent->m_rect.top));
        }
    }
    // A combo shown from 300 to 318 with a dropped height of 150 would reach 450. In an area from
    // 0 to 400 that fails below, while 318 - 150 = 168 fits above, so it opens upwards. If neither
    // side fits, it opens downwards.
    bool fitsBelow = shown.top + m_droppedHeight <= area.bottom;
    bool fitsAbove = shown.bottom - m_droppedHeight >= area.top;
    m_droppedUp = !fitsBelow && fitsAbove ? 1 : 0;
    Rect grown = m_rect;
    Rect listRect{};
    if (m_droppedUp) {
        // With those numbers, and m_rect equal to the shown rectangle, the combo covers 168 to 318
        // and the list 168 to 300, leaving the closed height at the bottom for the entry and the
        // button.
        grown.top = static_cast<int16_t>(m_rect.bottom - m_droppedHeight);
        listRect =
            Rect::Make(m_rect.left + m_indent, grown.top, m_rect.right, m_rect.bottom - m_closedHeight);
    } else {
        // Downwards the combo covers 300 to 450 and the list 318 to 450, which is the same list
        // height of 132.
        grown.bottom = static_cast<int16_t>(m_rect.top + m_droppedHeight);
        listRect =
            Rect::Make(m_rect.left + m_indent, m_rect.top + m_closedHeight, m_rect.right, grown.bottom);
    }
    m_dropped = 1;
    {
        // Opening upwards changes the top from 300 to 168. Without the guard SetRect would take
        // this for a move by -132 and drag the entry, the button and the saved rectangles along.
        ScopedValue<uint8_t> placing(m_placingParts, uint8_t{1});
        SetRect(grown);
    }
    m_listPart->SetRect(listRect);
    m_listPart->UpdateScrollRange();
    SetPartShown(m_listPart, true);
    FocusPart(m_listPart, false);
    if (m_runAfterDrop)
        AfterDrop();
    m_listPart->RefreshAll(true);
    if (m_listPart->CurrentLine() > 0)
        m_listPart->ScrollToLine(m_listPart->CurrentLine(), true, true);
    Invalidate(true, true);
    // Only a list dropped in place is entered in the window's record; closing it or destroying the
    // combo takes it out again.
    RecordDroppedList(true);
}

void ComboControl::CloseInPlace() {
    m_dropped = 0;
    TakeFocusFromList();
    RecordDroppedList(false);
    // Hidden while it still has its open rectangle, so the area invalidated is the one the list
    // really covered.
    SetPartShown(m_listPart, false);
    m_listPart->SetRect(m_savedPartRects[2]);
    m_entryPart->SetRect(m_savedPartRects[0]);
    m_dropButton->SetRect(m_savedPartRects[1]);
    if (!IsEntryCombo())
        SetEntryShowsOpen(false);
    {
        // The parts are already back at their saved places, so the return of the top edge after an
        // upward drop must not move them again.
        ScopedValue<uint8_t> placing(m_placingParts, uint8_t{1});
        SetRect(m_closedRect);
    }
    m_droppedUp = 0;
    Invalidate(true, true);
    // The tracking that followed the open list is over.
    SetTrackingInProgress(false);
    SetTrackedObject(nullptr);
    MouseTracking().insideAtRelease = true;
}

// In both directions Invalidate runs while m_visible is set: after showing and before hiding.
// Swapping the steps when hiding would invalidate a part already marked as hidden.
void ComboControl::SetPartShown(VisualObject* part, bool shown) {
    if ((part->m_visible != 0) == shown)
        return;
    if (shown) {
        part->m_visible = 1;
        if (part->m_realised)
            part->ApplyVisibility(true);
        part->Invalidate(true, true);
    } else {
        part->Invalidate(true, true);
        part->m_visible = 0;
    }
}

void ComboControl::RefreshList(bool keepDrawing) {
    m_listPart->RefreshAll(keepDrawing);
}

ListHandle& ComboControl::GetLineList() {
    return m_listPart->GetLineList();
}

// Gives an empty text for every line. CopyChoice asks here for the text to put in the entry, so
// with this version a choice empties the entry.
void ComboControl::GetChoiceText(int32_t, CountedString& out) {
    out.SetLength(0);
}

// --- Drawing state ---

void ComboControl::SetForeColour(ColourValue colour, int16_t companion) {
    // The colour goes to the list and the entry as well, since each draws with its own settings;
    // the drop button is left as it is.
    ContainerObject::SetForeColour(colour, companion);
    m_listPart->SetForeColour(colour, companion);
    m_entryPart->SetForeColour(colour, companion);
}

void ComboControl::SetBackColour(ColourValue colour, int16_t fillPattern) {
    ContainerObject::SetBackColour(colour, fillPattern);
    m_listPart->SetBackColour(colour, fillPattern);
    m_entryPart->SetBackColour(colour, fillPattern);
}

void ComboControl::SetFrameColour(ColourValue colour) {
    ContainerObject::SetFrameColour(colour);
    m_listPart->SetFrameColour(colour);
    m_entryPart->SetFrameColour(colour);
}

void ComboControl::SetTextColour(ColourValue colour, bool redraw) {
    ContainerObject::SetTextColour(colour, redraw);
    m_listPart->SetTextColour(colour, redraw);
    m_entryPart->SetTextColour(colour, redraw);
}

void ComboControl::SetFont(const FontSpec& font, uint8_t style) {
    ContainerObject::SetFont(font, style);
    // The parts take the style the base call left in the port, not the argument, so the base call
    // has to come first.
    m_listPart->SetFont(font, m_port.m_style);
    m_entryPart->SetFont(font, m_port.m_style);
}

// --- Painting ---

void ComboControl::PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                                 Rect clip) {
    // Runs at each paint of an open combo for as long as m_runAfterDrop stays set, not just once
    // after the drop.
    if (m_dropped && m_runAfterDrop)
        AfterDrop();
    // The parts draw no focus marks of their own inside the combo.
    ScopedValue<uint8_t> listFocus(m_listPart->m_focused, uint8_t{0});
    // The flags are cleared for the duration of the painting only. They must come back afterwards,
    // because key delivery and FocusPart depend on them.
    ScopedValue<uint8_t> entryFocus(m_entryPart->m_focused, uint8_t{0});
    ScopedValue<uint8_t> buttonFocus(m_dropButton->m_focused, uint8_t{0});
    ContainerObject::PaintContents(cursor, horizontal, vertical, piece, clip);
}

void ComboControl::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    ContainerObject::PaintSelf(cursor, piece, frameOnly);
    // A frame is added for the frame values 1 and 2 only, and a typed entry in the classic look
    // gets none.
    if ((m_threeDFrame != 1 && m_threeDFrame != 2) || (IsEntryCombo() && !ThreeDLook()))
        return;
    // On the paint's own context, inside the clip it was given (a cell of a
    // repeating-row field cuts a combo wider than its column): the combo's
    // port would draw on a fresh context of the window.
    platform::HDC dc = PaintContext(*this);
    // Outside a paint there is no context to share, so the combo's own port is used.
    if (dc == nullptr) {
        Draw3dFrame(m_port, piece, m_threeDFrame, 0, false);
        return;
    }
    DrawingPort port(dc);
    Draw3dFrame(port, piece, m_threeDFrame, 0, false);
}

// --- Focus ---

void ComboControl::FocusPart(VisualObject* part, bool quiet) {
    // m_focusedPart is emptied before the old part is told, so a call that comes back in from
    // OnFocusLost does not find it still recorded. A new part with m_noFocus set leaves the combo
    // with no focused part.
    if (part != m_focusedPart) {
        VisualObject* old = m_focusedPart;
        m_focusedPart = nullptr;
        if (old != nullptr) {
            old->OnFocusLost(quiet);
            old->m_focused = 0;
        }
        if (part != nullptr && part->m_noFocus == 0) {
            m_focusedPart = part;
            part->OnFocusGained(quiet);
            part->m_focused = 1;
        }
    } else if (part != nullptr && part->m_focused == 0 && part->m_disabled == 0) {
        // The part is already recorded but has lost its flag, so it is told again; otherwise it
        // would receive no keys.
        part->OnFocusGained(quiet);
        part->m_focused = 1;
    }
}

// A typed entry is home if it can take the focus; in all other cases the button is, since the
// display entry of a choice combo is not meant to hold it.
VisualObject* ComboControl::HomePart() const {
    if (IsEntryCombo() && m_entryPart->m_noFocus == 0)
        return m_entryPart;
    return m_dropButton;
}

// Both pointers are set because HandleEvent delivers keys only to an event part that also carries
// the focus flag.
void ComboControl::ReturnToHomePart() {
    VisualObject* home = HomePart();
    FocusPart(home, false);
    m_eventPart = home;
}

void ComboControl::SetEntryShowsOpen(bool on) {
    if ((m_entryShowsOpen != 0) == on)
        return;
    m_entryShowsOpen = on ? 1 : 0;
    // Closing repaints the entry in either look, opening only in the 3D look.
    if (!on || ThreeDLook())
        m_entryPart->Invalidate(true, true);
}

void ComboControl::OnFocusGained(bool quiet) {
    m_focused = 1;
    // While the list is open it holds the focus, and moving to the home part here would take that
    // away.
    if (quiet || m_dropped)
        return;
    if (!IsEntryCombo()) {
        SetEntryShowsOpen(false);
        m_entryPart->Invalidate(true, true);
    }
    m_eventPart = HomePart();
    FocusPart(m_eventPart, quiet);
}

void ComboControl::OnFocusLost(bool quiet) {
    m_focused = 0;
    if (quiet)
        return;
    // A quiet loss has already returned, so the list stays open through it; a real loss closes the
    // list before the parts give up the focus.
    if (m_dropped) {
        EndDropTracking();
        SetDropped(false);
    }
    if (!IsEntryCombo()) {
        SetEntryShowsOpen(false);
        m_entryPart->Invalidate(true, true);
    }
    m_listPart->ResetTypeAhead();
    FocusPart(nullptr, quiet);
    m_eventPart = nullptr;
}

// --- Drop tracking ---

bool ComboControl::FollowsDropTracking() const {
    // Press, drag and release as one gesture belongs to the 3D look and can be switched off for a
    // single combo by m_plainDropTracking.
    return ThreeDLook() && m_plainDropTracking == 0;
}

void ComboControl::StartDropTracking() {
    if (!FollowsDropTracking())
        return;
    SetTrackingInProgress(true);
    MouseTracking().insideAtRelease = true;
}

// When SetDropped(false) follows and the list was open, the closing code sets insideAtRelease back
// to true, so the value set here lasts only until then.
void ComboControl::EndDropTracking() {
    if (!FollowsDropTracking())
        return;
    SetTrackingInProgress(false);
    MouseTracking().insideAtRelease = false;
}

// --- Events ---

void ComboControl::HandleEvent(PendingAction& action, ActionResult& result) {
    // Window messages go to the event part without the focus test that toEventPart applies to
    // events.
    if (action.Kind() == PendingActionWindowMessage) {
        if (m_eventPart != nullptr)
            m_eventPart->HandleEvent(action, result);
        else
            ContainerObject::HandleEvent(action, result);
        return;
    }
    EventObject* event = AsEventObject(action);
    if (event == nullptr) {
        ContainerObject::HandleEvent(action, result);
        return;
    }
    int32_t type = event->Type();
    // Does nothing if the event part lacks the focus. The result then stays unset and the event
    // goes on to the container.
    auto toEventPart = [&] {
        if (m_eventPart != nullptr && m_eventPart->m_focused)
            m_eventPart->HandleEvent(action, result);
    };
    switch (type) {
    case EventKey: {
        KeyCode key{event->Value2()};
        // Characters give 0, so none of the key comparisons below can match them.
        uint8_t number = key.IsSpecial() ? key.KeyNumber() : 0;
        // Without immediate selection the arrows must not change the choice of a closed combo:
        // Down opens the list, Up is swallowed.
        if (!m_immediateSelection && !m_dropped && (number == KeyDown || number == KeyUp)) {
            if (number == KeyDown) {
                SetDropped(true);
                StartDropTracking();
                m_eventPart = m_listPart;
            }
            result.SetHandled();
            return;
        }
        // Return and Enter end the tracking before the key reaches the list, so the choice they
        // make is not handled in the middle of a drag.
        if (ThreeDLook()) {
            MouseTracking().insideAtRelease = true;
            if (number == KeyReturn || number == KeyEnter)
                EndDropTracking();
        }
        toEventPart();
        if (result.IsSet())
            return;
        break;
    }
    case EventCommandFirst:
    case EventCommandFirst + 1:
    case EventCommandFirst + 2:
    case EventCommandFirst + 3:
    case EventCommandFirst + 4:
    case EventCommandFirst + 5:
    case 46:
        toEventPart();
        if (result.IsSet())
            return;
        break;
    case EventGoDelivered:
        // Goes to the entry whichever part has the focus, and does not continue to the container.
        m_entryPart->HandleEvent(action, result);
        return;
    case EventRelabelledMessage: {
        // The subtype holds the type the event had earlier. Tab in an open list queues the current
        // line as the choice, closes the list and goes on; Escape closes it and queues nothing.
        // With immediate selection Tab is not treated here, as the moves were already reported.
        int32_t earlier = event->SubType();
        bool closes = earlier == EventDefaultButton || earlier == EventCancelButton;
        bool moves = !m_immediateSelection && (earlier == EventNextField || earlier == EventPreviousField);
        if (m_dropped && (closes || moves)) {
            if (moves)
                QueueListChoice(event->Value2());
            ReturnToHomePart();
            EndDropTracking();
            SetDropped(false);
            // Return and Escape only close the list; Tab goes on to the
            // next field.
            if (closes) {
                result.SetHandled();
                return;
            }
        }
        break;
    }
    case EventFocusMoved:
        OnDataChanged(true);
        break;
    case EventField:
        // If PartEvent declines, the event goes on to the container like one from elsewhere.
        if (VisualObject* part = event->Target(); IsOwnPart(part)) {
            if (PartEvent(part, *event, result))
                return;
        }
        break;
    case EventFieldDisabled:
        if (m_dropped) {
            FocusPart(m_entryPart, false);
            m_eventPart = m_entryPart;
            SetDropped(false);
        }
        break;
    default:
        // Pressing beside all the parts closes an open list. The event is not used up by this and
        // still reaches the container below.
        if ((IsPressOrActivation(type) || type == EventClickNotEnterable) && m_dropped &&
            PartAt(event->GetPoint()) == nullptr) {
            FocusPart(m_entryPart, false);
            m_eventPart = m_entryPart;
            EndDropTracking();
            SetDropped(false);
        }
        break;
    }
    ContainerObject::HandleEvent(action, result);
}

void ComboControl::HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) {
    EventObject* event = AsEventObject(action);
    // Field events that a part passes upwards take the same route as those HandleEvent receives,
    // so PartEvent is the one place where they are interpreted.
    if (event != nullptr && event->Type() == EventField && IsOwnPart(source) &&
        PartEvent(source, *event, result))
        return;
    // Whatever a part passes on goes on as the combo's.
    if (m_parent != nullptr)
        m_parent->HandleNavigation(this, action, result);
    else
        PassToWindowOwner(*this, action, result);
}

// The choice is posted as a double click of the list, so it is carried out after the current event
// is finished. It comes back through HandleEvent to PartEvent, which reports it, copies the text
// and closes the list if still open.
void ComboControl::QueueListChoice(uint32_t key) {
    std::unique_ptr<EventObject> choice = NewFieldEvent22WithValue(m_listPart, FieldEventDoubleClick, key);
    if (ActionQueue* main = QueueEntry(QueueEntryMain)) {
        main->Append(std::move(choice));
        return;
    }
    // Without the program's queue the choice is taken at once.
    ActionResult taken;
    // The result is dropped here, so in this case the caller does not get the combo's event.
    PartEvent(m_listPart, *choice, taken);
}

void ComboControl::ToggleFromPart(ActionResult& result) {
    // Read before SetDropped changes it, as both tests further down need the earlier state.
    bool wasOpen = m_dropped != 0;
    // A combo of a window that is not the active one makes it active first.
    if (!m_focused && !wasOpen)
        SyncFocusWithActiveWindow(true, false);
    SetDropped(!wasOpen);
    if (!wasOpen) {
        m_eventPart = m_listPart;
    } else {
        ReturnToHomePart();
        if (!IsEntryCombo())
            m_entryPart->Invalidate(true, true);
        // Closing by the button counts as choosing the current line, with 0 as the key. The list
        // is already closed when the queued event arrives, so its SetDropped call does nothing.
        if (!m_immediateSelection)
            QueueListChoice(0);
    }
    result.SetHandled();
}

void ComboControl::CopyChoice(bool force) {
    int32_t line = m_listPart->CurrentLine();
    // Repeated reports of the same line are skipped. Typed entries pass force, since the user may
    // have changed the text after the last copy and choosing the same line must restore it.
    if (!force && line == m_lastCopiedLine)
        return;
    String255 text;
    // With no current line the text stays empty and the entry is cleared.
    if (line > 0)
        GetChoiceText(line, text);
    m_entryPart->SetText(text, true);
    if (m_entryPart->HasInputMask())
        m_entryPart->ApplyInputMask(true);
    m_lastCopiedLine = line;
}

// True means the event has been dealt with and must not go further; false lets the caller pass it
// on.
bool ComboControl::PartEvent(VisualObject* part, EventObject& event, ActionResult& result) {
    int32_t subType = event.SubType();
    // The subtype is not looked at: each field event from the button or from a display entry
    // toggles the list.
    if (part == m_dropButton || (part == m_entryPart && !IsEntryCombo())) {
        ToggleFromPart(result);
        return true;
    }
    if (part == m_listPart) {
        if (subType == FieldEventDoubleClick) {
            // The choice: reported as the combo's, its text shown, the list
            // closed and the focus back home.
            result.Replace(NewFieldEvent22WithValue(
                this, m_immediateSelection ? FieldEventDoubleClick : FieldEventClick, event.Value2()));
            CopyChoice(IsEntryCombo());
            EndDropTracking();
            SetDropped(false);
            ReturnToHomePart();
            return true;
        }
        if (subType == FieldEventClick || subType == FieldEventListMoved) {
            if (m_listPart->CurrentLine() != m_lastCopiedLine)
                CopyChoice(IsEntryCombo());
            // With immediate selection a move by the arrows is reported as a click too, but leaves
            // the list open. Otherwise a move only updates the entry, and a click queues the
            // choice that will be reported.
            if (m_immediateSelection) {
                result.Replace(NewFieldEvent22WithValue(this, FieldEventClick, event.Value2()));
                // A click or Return in the open list also closes it.
                if (subType == FieldEventClick && m_dropped) {
                    EndDropTracking();
                    SetDropped(false);
                    ReturnToHomePart();
                }
            } else if (subType == FieldEventClick) {
                QueueListChoice(event.Value2());
                result.SetHandled();
            } else {
                result.SetHandled();
            }
            return true;
        }
        return false;
    }
    if (subType == FieldEventToggleList && !IsEntryCombo() && !m_dropped) {
        ToggleFromPart(result);
        return true;
    }
    return false;
}

// --- The mouse ---

VisualObject* ComboControl::PartAt(Point point) const {
    // A list in the drop-down area is in that window, not under the combo.
    if (!m_popUpMode && m_listPart->IsVisible() && PartShowsAt(*m_listPart, point))
        return m_listPart;
    // Tested before the entry, because in the classic look the display entry reaches one unit into
    // the button and that strip must count as the button.
    if (m_dropButton->IsVisible() && PartShowsAt(*m_dropButton, point))
        return m_dropButton;
    if (m_entryPart->IsVisible() && PartShowsAt(*m_entryPart, point))
        return m_entryPart;
    return nullptr;
}

// The part is only noted here. The container's version is bypassed, so the search works on the
// combo as one object and does not descend to the parts.
VisualObject* ComboControl::FindTargetByUse(Point point, int16_t use) {
    m_partUnderMouse = PartAt(point);
    return VisualObject::FindTargetByUse(point, use);
}

VisualObject* ComboControl::FindFocusTarget(bool allow, bool backwards) {
    return VisualObject::FindFocusTarget(allow, backwards);
}

void ComboControl::UpdateCursor(Point point) {
    if (VisualObject* part = PartAt(point))
        part->UpdateCursor(point);
    else
        VisualObject::UpdateCursor(point);
}

void ComboControl::TrackMouse(int16_t phase, Point point, int32_t, int32_t, uint32_t keys, bool doubleClick,
                              ActionResult& result) {
    if (phase != TrackPressed && phase != TrackPressedExtending)
        return;
    // The second press goes to the part the first one chose, without a new hit test, because the
    // first press may have opened the list and changed what lies under the pointer.
    if (doubleClick && m_eventPart != nullptr) {
        m_eventPart->ModalTrackingLoop(TrackingModeDoublePress, point, keys, result);
        return;
    }
    VisualObject* part = PartAt(point);
    if (part == nullptr)
        return;
    m_eventPart = part;
    FocusPart(part, false);
    // A list that is not dropped gets no tracking loop, although it has been made the event part.
    if (part == m_listPart && !m_dropped)
        return;
    part->ModalTrackingLoop(doubleClick ? TrackingModeDoublePress : TrackingModePress, point, keys, result);
    // The press that opened the list must not act on it as well.
    if (FollowsDropTracking() && TrackedObject() != nullptr) {
        platform::MSG pending;
        // The null window takes in all windows of this thread, and the message range covers left
        // button down, up and double click.
        while (platform::PeekMessage(&pending, nullptr, platform::WM_LBUTTONDOWN, platform::WM_LBUTTONDBLCLK,
                                     platform::PM_REMOVE)) {
        }
    }
}

void ComboControl::UpdateScrollFlags() {
    VisualObject::UpdateScrollFlags();
    // The list does the scrolling, so the combo itself must not offer any, whatever the base call
    // worked out.
    m_horizontalScrollable = m_verticalScrollable = 0;
    if (m_enterable && !m_disabled)
        m_noFocus = m_noClick = m_noKeys = 0;
    for (VisualObject* part :
         {static_cast<VisualObject*>(m_entryPart), static_cast<VisualObject*>(m_dropButton)}) {
        // The state is copied before each part's own update, so that the update works with the
        // combo's present flags. The list is left out.
        part->m_disabled = m_disabled;
        part->m_enterable = m_enterable;
        part->UpdateScrollFlags();
    }
}

// --- Text ---

void ComboControl::GetText(CountedString& out) const {
    if (IsEntryCombo())
        m_entryPart->GetText(out);
    else
        m_listPart->GetText(out);
}

// A typed entry holds its own text, with the input mask applied after the text is in place. For a
// choice combo the text goes to the list, which is also where GetText reads it.
void ComboControl::SetText(const CountedString& text, bool redraw) {
    if (IsEntryCombo()) {
        m_entryPart->SetText(text, redraw);
        if (m_entryPart->HasInputMask())
            m_entryPart->ApplyInputMask(redraw);
    } else {
        m_listPart->SetText(text, redraw);
    }
}
