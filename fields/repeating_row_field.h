// The repeating-row field: a list field of kind code 1035 whose lines are
// drawn by one set of child fields, laid out in three bands.
//
// In its window class the field is a rectangle whose own objects (those
// whose container number is the field's object number) lie in the title band
// (shown once at the top), the heading band (shown once below it, scrolling
// horizontally with the rows) and the row band (drawn once for every line of
// the list the field shows, each time with that line's values). Column
// rules (vertical lines) and row rules (horizontal lines) stored with the
// field divide the bands into cells; every child and background object is
// clipped to its cell. The layout comes from the field's object text
// (row_layout_text.h).
//
// The children are positioned relative to the origin of their band, and a
// child's row flags hold its band mask: the field shows them through three
// views whose row masks are 1 (title), 2 (heading) and 4 (rows). The row
// view's vertical position is a line number. With the pane option the field
// is a plain scrolling pane: its children show once at their class
// positions and every list operation answers that there are no lines.
//
// A field made without a class (the bare constructor) has no bands and no
// rules and shows the lines of its list variable as plain text lines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/memory/counted_string.h"
#include "data/context/variable_reference.h"
#include "fields/field_binding.h"
#include "fields/list_field_base.h"
#include "library/store/drawing_specs.h"

class ActionResult;
class MemoryBlock;
struct FieldType;
class ClassObjectIterator;
class CharacterTable;
class ComboControl;
class PropertyApplier;
class PendingAction;
class Region;
class RowPropertyList;
struct RowPropertyCells;
struct RowPropertyRecord;
struct RowLayout;

// Band masks: the low byte of a child's row flags and of a background
// entry's mask. Bit 28 marks an object of the frozen first column.
constexpr int32_t RowBandTitle = 1;
constexpr int32_t RowBandHeading = 2;
constexpr int32_t RowBandRows = 4;
constexpr int32_t RowBandBelow = 8; // a background object below the row band
constexpr int32_t RowBandMaskBits = 0xFF;
constexpr int32_t RowBandFrozen = 1 << 28;

// Bits of the field object's flag word (column 12) and option word
// (column 13).
constexpr int32_t RowFlagCellEntry = 1 << 29;
constexpr int32_t RowFlagFrozenFirstColumn = 1 << 30;
constexpr int32_t RowFlagAppendLine = static_cast<int32_t>(1u << 31);
constexpr int32_t RowOptionTitleBand = 1 << 0;
constexpr int32_t RowOptionHeadingBand = 1 << 1;
constexpr int32_t RowOptionPane = 1 << 5;

// The event through which the field's row invalidations are gathered.
constexpr int32_t EventRowsInvalidated = 85;
// The row height taken when the bands give none.
constexpr int16_t DefaultRowHeight = 8;
// How far the extents reach past the last rule.
constexpr int16_t RuleExtentMargin = 100;
// The horizontal edges of an empty cell: far outside, so nothing draws.
constexpr int16_t EmptyCellLeft = -32010;
constexpr int16_t EmptyCellRight = -32000;
// A rule style that adds the heading band to a column rule, and one whose
// position scales horizontally.
constexpr int32_t RuleStyleInHeading = 1;
constexpr int32_t RuleStyleHorizontal = 2;

// The kinds of a saved cell state (a length of saved text is 0 or more).
constexpr int32_t SavedCellNothingFocused = -4; // the current child is not focused
constexpr int32_t SavedCellReload = -3;         // reload the child's data first
constexpr int32_t SavedCellNotInRows = -2;      // the current child is no row child
constexpr int32_t SavedCellNothing = -1;        // its data is reloaded afterwards

// The first of the live states (property 508) that a row cell's rows keep
// to themselves.
constexpr uint8_t FirstCellLiveStateReset = 3;

// A column or row rule in memory.
struct RuleLine {
    int32_t number = 0; // 1-based index in its array
    PenSpec pen{1, 1, 0, 0};
    ColourValue colour = 0;
    // Column rules 4 (6 with style 1, bit 28 for the first rule of a frozen
    // first column); row rules the band that holds them.
    int32_t bandMask = 0;
    // Column rules: x in field coordinates; row rules: y from the origin of
    // their band.
    int16_t position = 0;
    int32_t style = 0;
};

// A background object of the field.
struct BackgroundEntry {
    int16_t objectIndex = 0;
    int32_t bandMask = 0;
    int16_t rowRule = -1;
    int16_t columnRule = -1;
    Rect rect{0, 0, 0, 0}; // band coordinates
    Rect cellRect{0, 0, 0, 0};
    // Size changes made by dragging rules.
    int16_t widthChange = 0;
    int16_t heightChange = 0;
    bool type22 = false;
};

class RepeatingRowField : public ListFieldBase {
public:
    ZERVA_ALLOCATED_CLASS

    // A field without a class: no bands, no rules, no children of its own.
    RepeatingRowField(int16_t identifier, VisualObject* parent, Rect rect);
    // The field of the object the iterator stands on, with its children
    // built by the field factory and placed in their bands; the iterator is
    // left on the field's object again.
    RepeatingRowField(int16_t identifier, ClassObjectIterator& iterator, const ItemAddress& classAddress,
                      VisualObject* parent, Rect rect);
    ~RepeatingRowField() override;

    FieldBinding& Binding() { return m_binding; }
    bool GetDataReference(VariableReference& out) const override {
        return m_binding.CopyDataName(out, false);
    }

    // --- Overrides of the window object ---
    void Realise() override;
    // The field keeps the fonts of its children.
    void SetFont(const FontSpec&, uint8_t) override {}
    void MoveBy(int16_t dx, int16_t dy) override { VisualObject::MoveBy(dx, dy); }
    void ResizeBy(int16_t dx, int16_t dy) override { VisualObject::ResizeBy(dx, dy); }
    void GetMinimumSize(int16_t& width, int16_t& height) override;
    void AdjustRequestedRect(Rect rect, Rect inner, bool& changed) override;
    void AdjustInnerRect(Rect& rect) override;
    void GetScrollBarRect(Rect& rect, bool vertical, bool otherBar) override;
    // Shows the list of the list variable (an empty list when the field is
    // unbound or the variable holds none).
    void OnDataChanged(bool full) override;
    // One piece of one band view: in the title and heading views (and in
    // pane mode) the rules, background objects and children once; in the
    // row view every line that meets the clip, the children painted with
    // that line's values.
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;
    // The frame and background, then the separators under the title and
    // heading bands.
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
    // Row-band children are placed on the row of the list's current line
    // (while a line paints, on that line's row); outside pane mode.
    void AdjustPieceVerticalPosition(int32_t bandMask, int16_t& vertical) override;
    // Objects of the frozen first column do not scroll horizontally.
    void AdjustPieceHorizontalPosition(int32_t bandMask, int16_t& horizontal) override;
    // A scroll of one band view: the positions are recorded and the cells
    // follow them; with a frozen first column only the part right of its
    // rule moves sideways.
    void ScrollContents(const ViewCursor& cursor, Rect piece, int32_t horizontalSteps,
                        int32_t verticalSteps) override;
    // A child rebuilt from its class object takes the old one's place: its
    // band and rules, its cell, and the roles of current, focused and
    // target cell; it shows the current line's data. The old child leaves
    // the list and belongs to the caller.
    void ReplaceChild(VisualObject* newChild, VisualObject* oldChild) override;
    // A child's region moves by its band's origin: the title, heading or
    // inner Rect's top-left corner, less the horizontal position (not for
    // the title band or the frozen column), a row child onto the current
    // line's row; then the field's parent moves it on.
    void BuildChildClipRegion(Region& region, const VisualObject& child) override;
    // A row child marked for a redraw is drawn on the current line's row
    // when the line shows it (nothing without a current line or where the
    // line hides it); other children and a pane's are not taken.
    bool RedrawChildOnCurrentLine(VisualObject& child, bool erase) override;
    // The object under a point for a use (repeating_row_interaction.cpp):
    // in the row view with cell entry on, the row-band child under the point
    // on the line under it; for presses the field answers in the child's
    // place and keeps it as the target child.
    VisualObject* FindTargetByUse(Point point, int16_t use) override;
    // A child's stored state changed (ChildStateChanged).
    void NoticeObject(VisualObject* child) override {
        ++m_childStateChanges;
        ChildStateChanged(child);
    }
    int32_t ChildStateChanges() const { return m_childStateChanges; }
    // In pane mode there are no lines.
    int32_t LineCount() override { return m_pane ? 0 : ListFieldBase::LineCount(); }
    // The window class the field and its objects come from.
    const ItemAddress& ClassAddress() const { return m_classAddress; }

    // --- Layout ---
    bool IsPane() const { return m_pane != 0; }
    bool HasCellEntry() const { return m_cellEntry != 0; }
    bool EntersCells() const override { return HasCellEntry(); }
    bool HasFrozenFirstColumn() const { return m_frozenFirstColumn != 0; }
    bool HasAppendLine() const { return m_appendLine != 0; }
    bool ShowsTitleBand() const { return m_titleShown != 0; }
    bool ShowsHeadingBand() const { return m_headingShown != 0; }
    int16_t OwnObjectNumber() const { return m_ownObjectNumber; }
    const CountedString& RowKeyCalculation() const { return m_rowKey; }
    bool RowKeyGiven() const { return m_keyGiven != 0; }
    // The band ends (field coordinates, one less than stored).
    int16_t TitleEnd() const { return m_titleEnd; }
    int16_t HeadingEnd() const { return m_headingEnd; }
    int16_t RowEnd() const { return m_rowEnd; }
    const PenSpec& TitlePen() const { return m_titlePen; }
    const PenSpec& HeadingPen() const { return m_headingPen; }
    const PenSpec& RowPen() const { return m_rowPen; }
    // The height of one line: row band end less heading band end, or 8.
    int16_t RowHeight() const;
    const std::vector<RuleLine>& ColumnRules() const { return m_columnRules; }
    const std::vector<RuleLine>& RowRules() const { return m_rowRules; }
    const std::vector<BackgroundEntry>& BackgroundEntries() const { return m_background; }
    int32_t HorizontalExtent() const { return m_horizontalExtent; }
    int32_t VerticalExtent() const { return m_verticalExtent; }
    // The band Rects (window coordinates) as last computed.
    Rect TitleRect() const { return m_titleRect; }
    Rect HeadingRect() const { return m_headingRect; }
    Rect RowsRect() const { return m_rowsRect; }
    // Recomputes the three band Rects from the current Rect.
    void ComputeBandRects();
    // The horizontal scroll position of the row view when last painted or
    // scrolled.
    int32_t HorizontalPosition() const { return m_horizontalPosition; }
    void SetHorizontalPosition(int32_t position) { m_horizontalPosition = position; }

    // The rules that bound an object of a band at (x, y): the column index
    // is the first column rule of the band right of x (the count when none
    // is and the band has a rule; -1 in the title band or without one), the
    // row index the first row rule of the band below y (the count when none
    // is and the last rule is the band's; else -1).
    void RuleIndexesAt(int32_t bandMask, int16_t x, int16_t y, int16_t& row, int16_t& column) const;
    // The cell an object of the band and rule indexes is clipped to (band
    // coordinates), from its Rect; normalise orders the corners and makes
    // it at least a pixel wide and high. An empty cell lies far outside.
    Rect CellRect(int32_t bandMask, int16_t row, int16_t column, Rect rect, bool normalise) const;
    // Rule indexes of every child and background entry from its Rect.
    void AssignRuleIndexes();
    // The extents reach past the last rules and every cell; every child and
    // background entry takes its cell; the scroll range follows.
    void UpdateExtents();
    // The first line the row view shows, and the top line less the
    // current line (the row the row-band children are placed on).
    int32_t FirstLine() const { return m_firstLine; }
    int32_t RowOffset() const { return m_rowOffset; }
    // Takes the top line from the row view and the row offset from it and
    // the current line.
    void SyncTopLine();
    // The colour of the separators: the foreground colour in the plain
    // look, else the frame colour.
    ColourValue SeparatorColour() const;
    // --- Row properties (row_properties.cpp) ---
    // Overrides one property of the object at the class index on one line:
    // false in pane mode, for a line outside the list, or for a value the
    // property refuses (the error given for a data name that does not
    // parse, or for a list that cannot be attached).
    bool SetRowProperty(int16_t objectIndex, int32_t line, int32_t property, ValueCell& value,
                        int16_t& error);
    // The override of the object on the line; false (an empty value for a
    // line outside the list) when there is none.
    bool GetRowProperty(int16_t objectIndex, int32_t line, int32_t property, ValueCell& out);
    // Object index 0 and line 0 drop every override; an object on line 0
    // loses its overrides on every line; index 0 on a line empties that
    // line.
    void ClearRowProperties(int16_t objectIndex, int32_t line);
    // The overrides of one line (empty without any).
    void RowPropertiesOfLine(int32_t line, RowPropertyCells& out) const;
    bool HasRowProperties() const;

    // --- Row property lists (row_property_transfer.cpp) ---
    // A copy of the overrides as a list value, its line 1 column 1 ending in
    // the list trailer; an empty list value without overrides.
    void GetRowPropertyList(ValueCell& out);
    // Takes a list given out by GetRowPropertyList (on this machine or one
    // of the other byte order): false, the overrides kept, for a value that
    // holds no list, no trailer, not two binary columns, a line whose
    // records or data do not fit, or a data name not of 6 bytes.
    bool SetRowPropertyList(ValueCell& value);
    // Swaps (when asked) the records of the lines into this machine's order
    // and translates the texts of their data through the table, every line;
    // false when a record's data runs past its line's data.
    static bool ConvertRowPropertyList(std::vector<RowPropertyCells>& lines, const CharacterTable& table,
                                       bool swap);

    // The field's own numbered properties: the data name (443), the row key
    // calculation (444), multiple selection (463), the list (500), the
    // first and last selected lines (501, 502) and the first and last lines
    // shown (503, 504). Not handled in pane mode.
    bool AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                        NotationCallRecord* call, ValueCell* result) override;
    // Takes a compiled calculation (at most 255 bytes) as the row key; the
    // field never rebuilds it then.
    void SetRowKeyCalculation(const uint8_t* bytes, int32_t length);
    // The lines shown from a line on (0 or 1: every line shown) are painted
    // again from the list: only the cells of a member when the class index
    // names a row-band object of the field, else the whole rows; a current
    // cell that is the member shows its data again.
    void RedisplayLines(int16_t memberIndex, int32_t firstLine);
    // The first and last lines the row view shows (-1 when not shown).
    int32_t FirstShownLine() const;
    int32_t LastShownLine();

    // --- Cell texts of the line list (repeating_row_cells.cpp) ---
    // The cell's value as character text and the column's type; in pane
    // mode an empty text of type 20, for a line or column below 1 an empty
    // text.
    void GetCellText(int32_t line, int16_t column, MemoryBlock& out, FieldType& type);
    // Always an empty text: the field shows no cell strings of its own.
    void GetCellString(int32_t line, int16_t column, CountedString& out);
    // Takes the text over (the pointer is cleared), converts it to the
    // column's type and stores it; false when it does not convert. True
    // without a change in pane mode or for a line or column below 1.
    bool SetCellText(int32_t line, int16_t column, MemoryBlock*& text);
    // The cells are neither read-only nor opened in a value window.
    bool IsCellReadOnly(int32_t, int16_t) const { return false; }
    bool OpenCell(int32_t, int16_t) { return false; }

    // --- Interaction (repeating_row_interaction.cpp) ---
    // The child found by the last hit test or key search (the field itself
    // when there is none), its line, and whether that line differs from the
    // current line.
    VisualObject* GetTargetChild() const { return m_targetChild != nullptr ? m_targetChild : m_self; }
    int32_t TargetLine() const { return m_targetLine; }
    bool LineMoved() const { return m_lineMoved != 0; }
    // The next stop after the child on the line (the previous one when
    // backward; from the start without a child): with cell entry every
    // row-band child of every line, otherwise the field itself for the
    // rows. With the append line option the line after the last is a stop,
    // and entering it adds an empty line (unless the line is kept). False
    // when there is none; the search wraps only when the field's parent has
    // no other stop.
    bool NextCell(VisualObject*& child, int32_t& line, bool backward, bool keepLine);
    // The member of a radio group that is the group's stop on a line: the
    // one that is on there, else the first (last when backward) that takes
    // the focus; none while a member is the current cell.
    VisualObject* RadioStopOnLine(VisualObject* member, int32_t line, bool backward);
    // Whether the child takes the focus on the line, with that line's
    // visibility overrides applied.
    bool IsFocusableOnLine(VisualObject* child, int32_t line, bool backward);
    // The child's visible flag on the line: its override, else its own.
    bool IsChildVisibleOnLine(int32_t line, VisualObject* child) const;
    // Applies the line's visibility and disabled overrides to the child
    // (answering the flags it had), and puts them back.
    void ApplyRowVisibility(int32_t line, VisualObject* child, uint8_t& visible, uint8_t& disabled);
    void RestoreVisibility(uint8_t visible, uint8_t disabled, VisualObject* child);
    // A state of the child on the line, with that line's visibility
    // overrides applied: its no-keys flag (ChildNoKeys), whether it is
    // visible and takes the focus (ChildTakesFocus), its no-click flag
    // (ChildNoClick).
    enum ChildState { ChildNoKeys = 1, ChildTakesFocus = 2, ChildNoClick = 3 };
    bool ChildStateOnLine(ChildState which, int32_t line, VisualObject* child);
    // The override of a row-band child's property on the line (the record
    // found); for the current cell, which shows the applied line's
    // overrides, a property the line leaves alone is found among the
    // applied overrides' undo records, whose value is the child's own.
    // False without one, or for a child outside the row band.
    bool FindRowPropertyForChild(int32_t line, VisualObject* child, int32_t property,
                                 RowPropertyRecord& out) const;
    // Type-ahead: the lines' texts are the row key calculation's value on
    // each line (given by the class or a property, else built from the row
    // text fields), else the row text fields' values joined in the order of
    // their left edges; above 200 lines the wait
    // cursor shows and every 20 lines the user may stop the search.
    bool FindByTyping(const CountedString* const* parts, int count, bool backward, bool fromCurrent,
                      ActionResult& result) override;
    // The text type-ahead matches on a line.
    void RowKeyText(int32_t line, CountedString& out);
    // Without a row key from the class or a property, and when marked for
    // rebuilding: the row key becomes a join of the visible row text
    // fields' values in the order of their left edges (a field's own
    // calculation in brackets, else its data name); empty without any.
    void BuildRowKeyCalculation();
    void SetCurrentLineRaw(int32_t line) override;
    // Makes a child the current child (none or the field itself: the field
    // is current): the overrides applied to the previous one are undone,
    // and a row child takes the current line's overrides, which it keeps
    // while it is current (a text override only with apply). A row child
    // stays current when the current line changes and takes the new line's
    // overrides.
    void SelectCellChild(VisualObject* child, bool apply);
    // The child that holds the cell focus, or the field itself.
    VisualObject* CellChild() { return m_cellChild != nullptr ? m_cellChild : this; }
    // A child shows its data for a line (0: as it stands, outside the
    // lines).
    void LoadCellData(VisualObject* child, int32_t line);
    // A child takes an event; a row child reads and stores the current
    // line's values, as it shows them.
    void PassToCell(VisualObject* child, PendingAction& action, ActionResult& result);
    void SetCurrentChild(VisualObject* child) override;
    int32_t AppliedLine() const { return m_appliedLine; }
    int32_t CurrentLine() const override { return m_pane ? 0 : ListFieldBase::CurrentLine(); }

    // --- Events and the focus inside the field (repeating_row_events.cpp) ---
    // The field's own events (70 to 78, 88), the keys and commands its
    // current child takes, Tab (as 74 and 75) and the go-to events of the
    // window (24, 25, 30, 31) for its cells; event 85 flushes the waiting
    // rows; the rest goes to the list field.
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    // Gaining the focus gives it to the current child (the field itself
    // when none), losing it takes it from there.
    void OnFocusGained(bool quiet) override;
    void OnFocusLost(bool quiet) override;
    // Moves the keyboard focus inside the field while the field has it:
    // none (null), the field itself or a child.
    void MoveFocusToChild(VisualObject* child, bool quiet);
    VisualObject* FocusedChild() const { return m_focusedChild; }
    // After the current line changed: a row child current on another line
    // is looked for on the current one (else the next stop on it); with
    // focus the focus follows the current child.
    void SyncCurrentChild(bool focus) override;
    // Around painting the other lines with the shared children: the current
    // child's editing state (a text field's text, selection and colour, any
    // other's text) is saved and its overrides undone, then put back.
    void SaveCellState();
    void RestoreCellState(bool free);
    // What the saved state is: the saved text's length, or one of the
    // kinds below.
    int32_t SavedCellKind() const { return m_savedKind; }
    // A child's stored state changed: a current child that can no longer
    // take the focus on the current line hands it on; a row text field
    // marks the row key calculation for rebuilding.
    void ChildStateChanged(VisualObject* child);
    // A list variable changed at a line: the line shows again (a hash
    // variable's list field 102 refreshes every line).
    void ListLineChanged(VariableReference& reference, int32_t line);
    // Whether the row key calculation is to be rebuilt.
    bool RowKeyMarkedForRebuild() const { return m_keyRebuild != 0; }

    // --- The mouse (repeating_row_mouse.cpp) ---
    // A column rule of the heading or row view within a pixel of the mouse
    // gives the sideways resize cursor, a row rule of the rows the upright
    // one; the rule is the one a press drags.
    void UpdateCursor(Point point) override;
    // A press on a rule drags it; with cell entry (or in a pane) a press on
    // a cell becomes the field's event for the cell and its line (70, or
    // 72 for the current cell to hear of first), one inside the focused
    // current cell is that cell's; any other goes to the list field.
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;
    // The rules a press would drag, by their place (1-based) in the
    // field's order of rules; 0 for none.
    int32_t DraggedColumnRule() const { return m_draggedColumnRule; }
    int32_t DraggedRowRule() const { return m_draggedRowRule; }
    void PressCell(Point point, uint32_t keys, bool doubleClick, ActionResult& result);
    // Drags the rule under the mouse with a splitter bar between its
    // neighbours, and moves it by the distance dragged.
    void DragRule(Rect piece);
    // Rules are given by their place in the field's order, as above.
    // Moves a column rule and the rules after it up to the next rule drawn
    // in the heading band by a distance: the objects between them move
    // along, the one ending at that heading rule narrows, the one ending at
    // the rule widens. A row rule moves the rules after it and the row band
    // end: the objects below it move, those ending at it grow. The field's
    // objects change, not the class.
    void MoveColumnRule(int32_t number, int16_t distance);
    void MoveRowRule(int32_t number, int16_t distance);

    // --- A combo cell and scrolling a cell into view (repeating_row_popup.cpp) ---
    // The point of the last press on the field, or of the last click the
    // field heard of (window coordinates).
    Point LastClickPoint() const { return m_lastClickPoint; }
    // A combo current cell (1030 or 1034) with its list dropped keeps it
    // while the point lies in the cell's area on the current line (the
    // list's included) and closes it once the point has left; true when it
    // closed.
    bool PopupChildAtPoint(Point point);
    // The window's children have painted: a combo current cell is painted
    // again in every piece of its band's view that meets the update
    // rectangle, so that its list lies over the rows.
    void PaintPopupChild(const ViewCursor& cursor, Rect update) override;
    // The drop marker of a child on the marker line (with use target line,
    // the line the last hit test found becomes it first): two inverted
    // outlines, 3 and 2 pixels outside the child where its band's view
    // shows it, a row child on that line's row; nothing where the line
    // hides the child. Other objects get the container's marker.
    void DrawChildMarker(VisualObject* child, bool show) override;
    void DrawCellMarker(VisualObject& child, bool useTargetLine);
    int32_t MarkerLine() const { return m_markerLine; }
    // Scrolls the row view so that a child's horizontal range (band
    // coordinates) shows and, vertically, the child (pane mode) or the
    // current line (a row child): title-band children, those below the rows
    // and those of the frozen first column never scroll (false); true when
    // the view moved.
    bool ScrollChildIntoView(VisualObject& child, int32_t left, int32_t right) override;

    // --- Row invalidation ---
    // Adds a rectangle (window coordinates) to the rows waiting to be
    // repainted; the first one posts one event 85 for the field to the
    // method queue, so that many row changes become one invalidation
    // (without a method queue the area is invalidated at once).
    void InvalidateRows(Rect rect);
    // Invalidates the row of a line in the row view when it shows, or the
    // whole row view for line 0.
    void InvalidateLine(int32_t line);
    // The waiting rows are invalidated in the window.
    void FlushPendingRows();
    bool HasPendingRows() const { return m_rowsPending != 0; }
    // The bounds of the rows waiting to be repainted (empty without any).
    Rect PendingRowsBounds() const;

    // --- What the notation and the design surface ask ---
    // A rule's position in field coordinates (rule number 1-based): a
    // column rule's own; a row rule's + 1 in the title band, + title end + 2
    // in the heading band, + heading end + 2 in the row band. False for a
    // number without a rule.
    bool RulePosition(bool column, int32_t number, int16_t& out) const;
    // The Rect of a background object of the field (its size changes
    // applied), and a new one for it (the cell follows, the size changes
    // are reset and the extents widen). False, nothing changed, for an
    // index without an entry.
    bool BackgroundObjectRect(int16_t objectIndex, Rect& out) const;
    bool MoveBackgroundObject(int16_t objectIndex, Rect rect);
    // After a child was moved or resized: its cell again, and the extents
    // at least 100 pixels past it.
    void GrowExtentsForChild(VisualObject* child);
    // Invalidates the cell of an object (a row-band background object by
    // its index, one of the background list or a text kept among the
    // fields; a child by its field ident) on a line the row view shows.
    void RedrawCell(int16_t objectIndex, int32_t fieldIdent, int32_t line);
    // A background object of the field painted again: its cell on every
    // line the row view shows for a row-band object, its area in its band
    // for a title or heading object (the whole band in pane mode).
    void RedrawBackgroundObjectByIndex(int16_t objectIndex);

    // Every child and background entry takes its cell again.
    void UpdateCellRects();
    // A child's rule indexes (-1 and -1 for an object that is not a child).
    void ChildRuleIndexes(const VisualObject* child, int16_t& row, int16_t& column) const;

private:
    // The current child when it is a combo.
    ComboControl* PopupCell() const;
    // Whether a point (window coordinates) lies in a child's area as its
    // band's view shows it (a row child on the current line).
    bool CellAreaHolds(VisualObject& child, Point point);
    // Asks the children of a band (the first one, then from the last child
    // back) whose piece in the view holds the point, each visible on the
    // line (0: no line) with that line's visibility applied; the first
    // answer that is not null is the result.
    VisualObject* AskChildAt(const ViewCursor& cursor, int32_t band, int32_t line, Point point,
                             VisualObject* first, const std::function<VisualObject*(VisualObject&)>& ask);
    // The cursor over a cell of a band view's piece: the child's under the
    // point on the line under it, else the arrow.
    void UpdateCellCursor(const ViewCursor& cursor, int32_t kind, int32_t vertical, Rect piece, Point point);
    struct ChildRules {
        const VisualObject* child;
        int16_t row;
        int16_t column;
        // The cell (band coordinates): the child's band Rect, also once a
        // combo has handed it on to its parts.
        Rect cell{0, 0, 0, 0};
    };
    ChildRules* RulesOf(const VisualObject* child);
    const ChildRules* RulesOf(const VisualObject* child) const {
        return const_cast<RepeatingRowField*>(this)->RulesOf(child);
    }
    // A child takes its cell from its rules and its Rect (a combo its
    // closed one) and clips to it; a combo hands it on to its entry part
    // and drop button, so that its list may drop past it.
    void GiveCell(VisualObject& child, ChildRules& rules);
    // Cuts a clip (window coordinates) to a child's cell where a piece
    // shows it; false when nothing is left.
    bool ClipToCell(const VisualObject& child, Rect piece, Rect& clip) const;
    // Reads the pens, band ends and rules of the layout.
    void TakeLayout(const RowLayout& layout, Library* library);
    // Builds the children and background entries of the class.
    void BuildChildren(ClassObjectIterator& iterator, const ItemAddress& classAddress);
    // The band an object whose top is at y falls in, and how far it moves
    // up into it; false for an object that is deleted (a band not shown, or
    // below the rows outside pane mode).
    bool PlaceInBand(int16_t top, bool background, int32_t& band, int16_t& up) const;
    // The band Rects of the field at an outer Rect.
    void ComputeBands(Rect outer, Rect& title, Rect& heading, Rect& rows) const;
    // The current line's overrides applied to the current row child, and
    // undone (the child keeps its own values meanwhile).
    void ApplyCurrentOverrides(bool text);
    void UndoCurrentOverrides();
    // Makes the row property list when there is none; 0 or the error.
    int16_t EnsureRowProperties();
    // The field ident of the object at a class index (0 when none).
    int32_t FieldIdentOfObject(int16_t objectIndex) const;
    // Sets the scroll steps and range of the field's mode.
    void SetRangeForMode();
    // Gives the views their band Rects.
    void PlaceViews();
    // One line of the row view, the current line being given (origin: the piece's top-left corner, the
    // row's top at origin y + (line - top line) x row height).
    void PaintRow(const ViewCursor& cursor, ListLineScope& scope, int32_t line, int32_t topLine,
                  int32_t currentLine, Point origin, Rect piece, Rect update);
    // The column rules of a band (kinds 4 and 2) across a vertical span,
    // and the row rules of a band with a vertical offset.
    void PaintColumnRules(int32_t band, Point origin, int16_t top, int16_t bottom);
    void PaintRowRules(int32_t band, Point origin, int32_t offset, int16_t left, int16_t right);
    // The background objects of a band, placed with a vertical offset.
    void PaintBackgroundObjects(int32_t band, Point origin, int32_t offset, Rect update, int32_t line = 0);
    // The children of a band as the current cursor shows them.
    void PaintBandChildren(const ViewCursor& cursor, int32_t band, Rect update, bool rowValues);
    // Whether the current child is a row child shown on the current line.
    bool InCurrentRow(int32_t current, int32_t topLine, int32_t last) const;
    // One child as the cursor shows it.
    void PaintBandChild(const ViewCursor& cursor, VisualObject* child, Rect update);
    // The row-band children in the field's highlight colours.
    void PaintHighlightedChildren(const ViewCursor& cursor, Rect update);

    FieldBinding m_binding;
    int32_t m_childStateChanges = 0;

    uint8_t m_fromClass = 0;
    uint8_t m_cellEntry = 0;
    uint8_t m_frozenFirstColumn = 0;
    uint8_t m_appendLine = 0;
    uint8_t m_titleShown = 0;
    uint8_t m_headingShown = 0;
    uint8_t m_pane = 0;
    int16_t m_ownObjectNumber = 0;
    int32_t m_horizontalPosition = 0;
    int32_t m_firstLine = 1;
    int32_t m_rowOffset = 0;
    String255 m_rowKey;
    uint8_t m_keyRebuild = 1;
    uint8_t m_keyGiven = 0;
    ItemAddress m_classAddress;
    PenSpec m_titlePen{1, 1, 0, 0};
    PenSpec m_headingPen{1, 1, 0, 0};
    PenSpec m_rowPen{1, 1, 0, 0};
    int16_t m_titleEnd = 0;
    int16_t m_headingEnd = 0;
    int16_t m_rowEnd = 0;
    std::vector<RuleLine> m_columnRules;
    std::vector<RuleLine> m_rowRules;
    std::vector<BackgroundEntry> m_background;
    std::vector<ChildRules> m_childRules;
    // The width the title band's objects were last laid out for (0 before
    // the first layout).
    int16_t m_laidOutWidth = 0;
    int32_t m_horizontalExtent = 0;
    int32_t m_verticalExtent = 0;
    Rect m_titleRect{0, 0, 0, 0};
    Rect m_headingRect{0, 0, 0, 0};
    Rect m_rowsRect{0, 0, 0, 0};
    ScrollView* m_titleView = nullptr;
    ScrollView* m_headingView = nullptr;
    std::unique_ptr<RowPropertyList> m_rowProperties;
    VisualObject* m_self = this;
    std::unique_ptr<Region> m_pendingRows;
    uint8_t m_rowsPending = 0;
    VisualObject* m_cellChild = nullptr;
    // Set while the current line's row paints: the current cell is left
    // for its live paint.
    uint8_t m_paintingCurrentRow = 0;
    int32_t m_appliedLine = 0;
    std::unique_ptr<PropertyApplier> m_applier;
    int32_t m_draggedColumnRule = 0;
    int32_t m_draggedRowRule = 0;
    VisualObject* m_focusedChild = nullptr;
    int32_t m_savedKind = SavedCellNothingFocused;
    std::vector<uint8_t> m_savedCell;
    VisualObject* m_savedChild = nullptr;
    // Set while the window keeps the line of a list or combo cell's list.
    uint8_t m_keptListLine = 0;
    VisualObject* m_targetChild = nullptr;
    int32_t m_targetLine = 0;
    uint8_t m_lineMoved = 0;
    Point m_lastClickPoint{0, 0};
    int32_t m_markerLine = 0;
};
