// The combo control: an entry part showing the chosen text, a drop button
// and a list part that drops down below the entry (or above it when only
// that fits), all three children of the combo.
//
// The kind code says what the entry part is: 1030 a display-only part that
// shows the chosen line (ComboEditPart), 1034 an entry the user types into
// (ComboEntryFieldPart). Dropping grows the combo by the list's height and
// keeps the parts' closed rectangles until it closes again. The parts'
// field events come to PartEvent: the drop button (and the 1030 entry
// part) toggle the list, the list's moves copy the current line's text
// into the entry part, its choices close the list. Without immediate
// selection (library setting 16) a move only copies the text and the
// choice is taken when the list closes; with it every move is reported at
// once as the combo's click. The combo is the base of the combo box fields,
// which fill GetChoiceText.
//
// In pop-up mode the combo keeps its size: its list drops into the
// program's drop-down area, below (or above) the combo's shown piece in the
// main window. The combo still owns the list there, its events still come
// to PartEvent, and a combo that goes takes its list back first.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "fields/text_button_control.h"
#include "windows/container_object.h"

class ComboListPart;
class EventObject;
class ListHandle;
class TextEditControl;

// Kind codes: a combo whose entry part only shows the chosen line, and
// one whose entry part is typed into.
constexpr int16_t ObjectKindComboBox = 1030;
constexpr int16_t ObjectKindComboEntry = 1034;
// The entry kinds of the constructor: 0 shows the chosen line, 99 the same
// in pop-up mode (the list drops into the program's drop-down area, a
// window of its own inside the main window, and the combo keeps its size),
// any other a typed entry.
constexpr int16_t ComboEntryShowsChoice = 0;
constexpr int16_t ComboEntryPopUp = 99;
// Field idents of the parts.
constexpr int16_t ComboEntryPartIdent = 339;
constexpr int16_t ComboDropButtonIdent = 340;
constexpr int16_t ComboDropButtonIdent3d = 380;
constexpr int16_t ComboListPartIdent = 341;
// The library setting that reports each move in the list at once.
constexpr int LibrarySettingImmediateSelection = 16;
// The list's field event of a move by the arrow keys.
constexpr int32_t FieldEventListMoved = 84;
// The field event a closed 1030 combo toggles its list on.
constexpr int32_t FieldEventToggleList = 89;
// The lines a dropped list shows.
constexpr int16_t ComboDroppedLines = 5;

class ComboControl;

// The drop button: a text button of the drop style that knows the combo's
// list part. Keys but Space go to the list; a press toggles the list and
// follows the pointer into it (in place or in the drop-down area), so that
// pressing, dragging into the list and releasing chooses a line.
class ComboDropButton : public TextButtonControl {
public:
    ComboDropButton(int16_t identifier, ComboControl* combo, Rect rect);

    void HandleEvent(PendingAction& action, ActionResult& result) override;
    void TrackMouse(int16_t phase, Point point, int32_t horizontal, int32_t vertical, uint32_t keys,
                    bool doubleClick, ActionResult& result) override;

private:
    ComboControl* Combo() const;
    // The pointer in the coordinates of the window the list shows in (the
    // drop-down area's in pop-up mode); false when it has none.
    bool PointerInListWindow(const VisualObject& list, Point& point) const;
};

class ComboControl : public ContainerObject {
public:
    ZERVA_ALLOCATED_CLASS

    // Keep height leaves a rectangle lower than the closed height as it is.
    ComboControl(int16_t identifier, VisualObject* parent, Rect rect, bool keepHeight, int16_t entryKind);
    ~ComboControl() override;

    // --- Its own operations ---
    // Drops the list or closes it; nothing when the state does not change.
    virtual void SetDropped(bool dropped);
    virtual void RefreshList(bool keepDrawing);
    virtual ListHandle& GetLineList();
    // The text the entry part shows for a list line; empty here, the field
    // classes fill it.
    virtual void GetChoiceText(int32_t line, CountedString& out);
    // Run after dropping, before painting.
    virtual void AfterDrop() {}
    // Before events and painting: a band Rect the combo was given (a row
    // band of a repeating-row parent) goes to the entry part and the drop
    // button, and neither the combo nor its list keeps one; the combo and
    // the list are clipped to their requested Rects.
    void LayOutParts();

    // --- Overrides ---
    // The parts lie in the combo's coordinates and move with it.
    void SetRect(Rect rect) override;
    void SetForeColour(ColourValue colour, int16_t companion) override;
    void SetBackColour(ColourValue colour, int16_t fillPattern) override;
    void SetFrameColour(ColourValue colour) override;
    void SetTextColour(ColourValue colour, bool redraw) override;
    void SetFont(const FontSpec& font, uint8_t style) override;
    void AdjustRequestedRect(Rect, Rect, bool&) override {}
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
    void OnFocusGained(bool quiet) override;
    void OnFocusLost(bool quiet) override;
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    void HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) override;
    // Remembers the part under the point; the combo itself is the target.
    VisualObject* FindTargetByUse(Point point, int16_t use) override;
    VisualObject* FindFocusTarget(bool allow, bool backwards) override;
    void UpdateCursor(Point point) override;
    void TrackMouse(int16_t phase, Point point, int32_t horizontal, int32_t vertical, uint32_t keys,
                    bool doubleClick, ActionResult& result) override;
    void UpdateScrollFlags() override;
    // The entry part's text (1034) or the list part's (1030).
    void GetText(CountedString& out) const override;
    void SetText(const CountedString& text, bool redraw) override;

    // --- Parts and events ---
    // Moves the focus inside the combo to the part.
    void FocusPart(VisualObject* part, bool quiet);
    void SetEventPart(VisualObject* part) { m_eventPart = part; }
    // A field event of a part: toggles, copies the chosen text, reports.
    // False for events it does not answer.
    bool PartEvent(VisualObject* part, EventObject& event, ActionResult& result);
    // The list's current line's text into the entry part (always for 1034,
    // for 1030 when the line is not the one copied last).
    void CopyChoice(bool force);
    // Drop tracking (3-D look): the pointer followed into the open list.
    void StartDropTracking();
    void EndDropTracking();
    // Whether the open list is followed through the mouse tracking: the
    // 3-D look, unless the application turned it off.
    bool FollowsDropTracking() const;

    // Whether a part shows at a point of its window (in any of the places
    // the views show it).
    static bool PartShowsAt(const VisualObject& part, Point point);

    bool IsDropped() const { return m_dropped != 0; }
    bool IsEntryCombo() const { return m_kindCode == ObjectKindComboEntry; }
    bool IsPopUpMode() const { return m_popUpMode != 0; }
    ComboListPart* ListPart() const { return m_listPart; }
    TextEditControl* EntryPart() const { return m_entryPart; }
    ComboDropButton* DropButton() const { return m_dropButton; }
    VisualObject* EventPart() const { return m_eventPart; }
    VisualObject* FocusedPart() const { return m_focusedPart; }
    int32_t LastCopiedLine() const { return m_lastCopiedLine; }
    int16_t ClosedHeight() const { return m_closedHeight; }
    // The combo's Rect as it is closed (while dropped, the one it had).
    Rect ClosedRect() const { return m_dropped ? m_closedRect : m_requestedRect; }
    int16_t DroppedHeight() const { return m_droppedHeight; }
    bool DroppedUpwards() const { return m_droppedUp != 0; }
    // Setting 16 of the window's library, taken at construction.
    bool HasImmediateSelection() const { return m_immediateSelection != 0; }
    void SetImmediateSelection(bool on) { m_immediateSelection = on ? 1 : 0; }
    // The application's choice to follow an open list without the mouse
    // tracking.
    void SetPlainDropTracking(bool on) { m_plainDropTracking = on ? 1 : 0; }
    // The 1030 entry part shows the open state while the list is dropped.
    bool EntryShowsOpen() const { return m_entryShowsOpen != 0; }

private:
    // The part under a point (window coordinates); a hidden list is none.
    VisualObject* PartAt(Point point) const;
    // The window's record of the list dropped open in it (the one list
    // dropped at a time), set on dropping in place, cleared when it names
    // this combo's list.
    void RecordDroppedList(bool dropped);
    // The part that takes the focus back after the list: the entry (1034)
    // or the drop button (1030).
    VisualObject* HomePart() const;
    void ReturnToHomePart();
    void ToggleFromPart(ActionResult& result);
    // The list's choice, queued for the list part to raise.
    void QueueListChoice(uint32_t key);
    void SetEntryShowsOpen(bool on);
    void DropInPlace();
    void CloseInPlace();
    void DropIntoArea();
    void CloseArea();
    // The focus and the events leave the closing list.
    void TakeFocusFromList();
    // The combo's piece that shows, in main-window coordinates.
    Rect ShownRectInMainWindow();
    // Whether the part is one of the combo's three (the list also while it
    // is in the drop-down area).
    bool IsOwnPart(const VisualObject* part) const;
    void SetPartShown(VisualObject* part, bool shown);

    uint8_t m_dropped = 0;
    ComboDropButton* m_dropButton = nullptr;
    TextEditControl* m_entryPart = nullptr;
    ComboListPart* m_listPart = nullptr;
    int16_t m_droppedLines = ComboDroppedLines;
    uint8_t m_runAfterDrop = 1;
    int32_t m_lastCopiedLine = 0;
    int16_t m_closedHeight = 0;
    int16_t m_droppedHeight = 0;
    VisualObject* m_eventPart = nullptr;
    VisualObject* m_focusedPart = nullptr;
    VisualObject* m_partUnderMouse = nullptr;
    uint8_t m_immediateSelection = 0;
    uint8_t m_popUpMode = 0;
    uint8_t m_plainDropTracking = 0;
    uint8_t m_entryShowsOpen = 0;
    uint8_t m_droppedUp = 0;
    // Set while dropping or closing places the parts itself.
    uint8_t m_placingParts = 0;
    int16_t m_indent = 0;
    // The closed rectangles of the combo, the entry part, the drop button
    // and the list part, kept while dropped.
    Rect m_closedRect{0, 0, 0, 0};
    Rect m_savedPartRects[3] = {};
};
