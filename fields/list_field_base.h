// The list field base: an object showing a list of text lines with a current
// line and a selection, the common base of the list box field, the window
// list controls, the lists of the tool windows and the lists inside combo
// controls. HeadedListField adds a heading strip above the lines.
//
// The lines live in a ListHandle (each a text of at most 255 characters and
// a 32-bit value; line flag 0 is the selection). Line numbers are 1-based, 0
// names no line. Beside the list's own selection the object records what is
// on the screen (the drawn current line, and the drawn selection: one line
// for single selection, a bitmap for multiple selection), so that a line is
// redrawn only where its drawn state differs from the list. The update mode
// decides whether line changes touch the list, draw at once or only
// invalidate their rows.
//
// Typing into a list searches it: one program-wide type-ahead text (at most
// 80 characters, kept by ListTypeAhead) belongs to the list typed into last.
#pragma once

#include <cstdint>
#include <vector>

#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "windows/container_object.h"

class ActionResult;
class DrawingPort;
struct KeyCode;
struct PenSpec;

// The program-wide type-ahead text and the serial of the list owning it.
class ListTypeAhead {
public:
    static constexpr int MaximumLength = 80;

    uint32_t Owner() const { return m_owner; }
    void SetOwner(uint32_t serial) { m_owner = serial; }
    CountedText<MaximumLength>& Text() { return m_text; }

private:
    uint32_t m_owner = 0;
    CountedText<MaximumLength> m_text;
};

// The one type-ahead text of the program.
ListTypeAhead& ProgramTypeAhead();

class ListFieldBase : public ContainerObject {
public:
    ZERVA_ALLOCATED_CLASS

    ListFieldBase(int16_t identifier, VisualObject* parent, Rect rect, int32_t kindCode = ObjectKindList);
    ~ListFieldBase() override;

    // --- Options ---
    void SetSorted(bool on) { m_sorted = on; }
    bool IsSorted() const { return m_sorted != 0; }
    void SetMultipleSelection(bool on) { m_multipleSelection = on; }
    bool HasMultipleSelection() const { return m_multipleSelection != 0; }
    void SetSelectionMarks(bool on) { m_selectionMarks = on; }
    void SetReturnRaisesEvent(bool on) { m_returnRaisesEvent = on; }
    void SetBackspaceClears(bool on) { m_backspaceClears = on; }

    // Deferred drawing: line changes invalidate their rows; no redraw: line
    // changes draw nothing; display only: line operations leave the list
    // unchanged and only redraw.
    void SetUpdateMode(bool deferred, bool noRedraw, bool displayOnly);

    // --- Overrides of the window object ---
    void CopyPropertiesFrom(const VisualObject& other) override;
    void Realise() override;
    // A changed font or style also changes the line height, the scroll
    // steps and the horizontal range.
    void SetFont(const FontSpec& font, uint8_t style) override;
    void GetMinimumSize(int16_t& width, int16_t& height) override;
    // The steps and pages the list set (a pixel and a line; 8 pixels and a
    // line) and its range (0 to the horizontal range, lines 1 to the line
    // count), from which its bars take their ranges.
    void GetScrollSteps(int16_t& horizontalStep, int16_t& verticalStep, int16_t& horizontalUnit,
                        int16_t& verticalUnit) const override;
    void GetScrollRange(bool vertical, int32_t& minimum, int32_t& maximum) const override;
    void OnFocusGained(bool quiet) override;
    void OnFocusLost(bool quiet) override;
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    int32_t CurrentLine() const override;
    // Selection with the mouse at a row of the piece under the point: the
    // line itself through a view, else counted from 0 at the top line.
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;
    // A press of the right button on one of the lines is offered first to
    // the parent, with the list as its source; what the parent leaves
    // unanswered the base answers.
    void ContextPressOnContents(VisualObject* source, const ViewCursor& cursor, Point point, int32_t column,
                                int32_t row, uint32_t keys, ActionResult& result) override;
    // A help click on the pop-up marker shows its menu's help. Otherwise,
    // with a help number, a click on a line whose value is not 0 (the
    // current line for the click the help mode is waiting for) reports the
    // number and the value on the help bar, at the middle of the line's row;
    // else the base reports the list.
    void ShowHelpAtPoint(VisualObject* target, Point point) override;
    // Draws every line whose row meets the clip (the update area is erased
    // already); the vertical position is the first line of the piece.
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;

    // --- The list protocol (derived classes keeping lines elsewhere) ---
    virtual void SetLineList(ListHandle* list, bool owns);
    virtual void GetLineText(int32_t line, CountedString& out);
    // Draws one line in its row (horizontal: the scroll position in
    // pixels), erasing the row first when asked.
    virtual void DrawLine(int32_t line, int32_t horizontal, Rect row, bool erase);
    // The rules of a line: along its top edge and along its bottom edge
    // less 1.
    virtual void DrawLineRules(DrawingPort& port, Rect line, ColourValue colour, const PenSpec& pen);
    // Searches from line 1 (or next to the current line) for the first line
    // whose trimmed, upper-cased text begins with the first part and holds
    // every further part.
    virtual bool FindByTyping(const CountedString* const* parts, int count, bool backward, bool fromCurrent,
                              ActionResult& result);
    virtual void ResyncContents() {}
    virtual void SetCurrentLineRaw(int32_t line);
    virtual int32_t LineCount();
    virtual bool IsLineSelected(int32_t line);
    virtual void SetLineSelectedFlag(int32_t line, bool selected);

    // --- Lines ---
    ListHandle& GetLineList();
    // The new line's number (a negative error for a bad list); position 0
    // appends, or in a sorted list inserts at the sorted place.
    int32_t InsertLine(int32_t position, const CountedString& text, uint32_t value);
    void DeleteLine(int32_t line);
    // Replaces text (none keeps it) and value; the line is redrawn when its
    // text changed.
    void SetLine(int32_t line, const CountedString* text, uint32_t value);
    void EmptyLine(int32_t line);
    uint32_t GetLineValue(int32_t line);
    int32_t FindLineByText(const CountedString& text);
    int32_t FindLineByValue(uint32_t value);

    // --- Current line and selection ---
    void SetCurrentLine(int32_t line, bool select);
    // Lines drawn as cells: a tab in a line's text moves to the next column.
    void SetTabColumns(bool on) { m_columns = on ? 1 : 0; }
    void SetLineSelected(int32_t line, bool selected);
    void SetLineSelectedRaw(int32_t line, bool selected, bool deferred);
    void SelectAll(bool selected, bool deferred);
    void SelectAllLines(bool selected);
    void ScrollToLine(int32_t line, bool deferred, bool scroll);
    int32_t DrawnCurrentLine() const { return m_drawnCurrentLine; }
    // The first line the list shows (through its view, when it has one).
    int32_t TopLine() const;
    // Makes the line the first one shown (kept so that the view stays full
    // where the list allows it); the rows still on the screen move and only
    // those the move uncovers are painted.
    void SetTopLine(int32_t line);
    int32_t RangeAnchor() const { return m_rangeAnchor; }

    // --- Refreshing ---
    void RefreshLines();
    void RefreshAll(bool keepDrawing);
    void ClearAndRefresh();
    void UpdateScrollRange();
    // Redraws a line where its drawn state differs (or when forced); with
    // deferred the row is invalidated.
    void RedrawLine(int32_t line, bool force, bool deferred);
    // Whether the line's drawn selection differs from its state in the list.
    bool DrawnSelectionDiffers(int32_t line);
    int16_t LineHeight() const { return m_lineHeight; }

    // --- Type-ahead ---
    void SetTypedTextField(VisualObject* field) { m_typedTextField = field; }
    void GetTypedText(CountedString& out);
    void ResetTypeAhead();
    void TypeAhead(uint8_t character, ActionResult& result);

    // --- Keys ---
    void HandleKey(const KeyCode& key, ActionResult& result);
    // Whether the list is the list of a combo control (its parent's kind
    // tells, unless the list knows its combo itself).
    virtual bool IsComboList() const;

    void SetTipSource(int16_t helpNumber) { m_helpNumber = helpNumber; }

protected:
    // The line height from the font, the horizontal range and the steps.
    void MeasureLines();
    // Event 46: the Edit menu offers Copy when the list shows data and
    // Select All in a multiple-selection list.
    void UpdateEditMenuForList();
    // A press the program simulated on a line (the key's modifiers, and its
    // character: 255 toggles a line of a multiple-selection list, 1 makes
    // the line of a single-selection list current).
    void SimulatedPress(int32_t line, const KeyCode& key);
    // The mark of a selected line in a list with selection marks.
    void DrawSelectionMark(DrawingPort& port, Rect row, int32_t horizontal, ColourValue colour);
    // Fills the drawn record for a line drawn now.
    void RecordDrawnSelection(int32_t line, bool selected);
    // The number of whole lines the view shows (at least 1).
    int32_t LinesInView() const;
    // Over every visible piece, the first line shown and the last line
    // that meets a row (first and last 0 when nothing shows).
    void VisibleLineRange(int32_t& first, int32_t& last) const;
    // Scrolls the view the least that shows the whole line.
    void ScrollLineIntoView(int32_t line);
    // The line under a row the mouse tracking reports.
    int32_t LineOfRow(int32_t row) const;
    // Whether a line's text matches the type-ahead parts: not empty once its
    // tab markers are blanked and it is trimmed, beginning with the first
    // part upper-cased and holding every further part. The text is read
    // only as far as the first part needs; it is changed to its blanked,
    // trimmed, upper-cased form only when further parts are looked for.
    static bool LineMatchesTyping(CountedString& text, const CountedString* const* parts, int count);
    // The first line shown by a piece at the vertical position the views
    // give (0 for the own rectangle of a list without views of its own).
    int32_t FirstLineOfPiece(int32_t vertical) const;
    void RedrawFrom(int32_t line);
    // The help bar told of the line under the point; false when there is
    // no bar, no line there or the line's value is 0.
    bool ReportLineHelp(Point point);
    void ShowTypedText();
    void RaiseLineEvent(int32_t detail, uint32_t key, ActionResult& result);
    void TypeAheadBackspace();
    void Resync() {
        if (m_stale)
            ResyncContents();
    }

    uint8_t m_sorted = 0;
    uint8_t m_multipleSelection = 0;
    uint8_t m_columns = 0;
    uint8_t m_columns2 = 0;
    uint8_t m_returnRaisesEvent = 1;
    uint8_t m_compactMinimumSize = 0;
    uint8_t m_selectionMarks = 0;
    uint8_t m_cellAlignment = 0;
    int16_t m_helpNumber = 0;
    uint8_t m_scrollToCurrentOnRefresh = 1;
    VisualObject* m_typedTextField = nullptr;
    uint8_t m_backspaceClears = 1;
    ListHandle m_lines;
    uint8_t m_ownsList = 1;
    uint8_t m_stale = 0;
    uint8_t m_deferredDrawing = 0;
    uint8_t m_displayOnly = 0;
    uint8_t m_noRedraw = 0;
    int16_t m_lineHeight = 0;
    int16_t m_horizontalRange = 0;
    int32_t m_drawnCurrentLine = 0;
    // The first line shown in the inner rectangle of a list without views
    // of its own; a list with a view keeps it equal to the view's position
    // where it sets the top line itself.
    int32_t m_topLine = 1;
    int32_t m_focusLine = 0;
    int32_t m_drawnSelection = 0;
    std::vector<uint32_t> m_drawnSelectionBits;
    int32_t m_rangeStart = 0;
    int32_t m_rangeAnchor = 0;
    // The press being followed: its line, the current line before it, the
    // selection its drag gives and the far end the drag reached.
    int32_t m_pressLine = 0;
    int32_t m_pressCurrent = 0;
    bool m_pressSelects = true;
    bool m_pressed = false;
    int32_t m_dragReach = 0;
};

// A list with a heading strip (line height + 5 pixels) above its lines.
class HeadedListField : public ListFieldBase {
public:
    HeadedListField(int16_t identifier, VisualObject* parent, Rect rect)
        : ListFieldBase(identifier, parent, rect) {}

    void GetMinimumSize(int16_t& width, int16_t& height) override;
    void AdjustInnerRect(Rect& rect) override;
    void GetInnerRect(Rect& out) const override;
    // The frame and background, a rule below the heading strip and the
    // heading in it (PaintHeading).
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
    // A horizontal scroll of the lines takes the heading along.
    void ScrollContents(const ViewCursor& cursor, Rect piece, int32_t horizontalSteps,
                        int32_t verticalSteps) override;

    // Stores the heading when it differs; a realised list invalidates its
    // frame area, where the heading lies.
    void SetHeading(const CountedString& heading);
    const CountedString& Heading() const { return m_heading; }
    void SetBoldHeading(bool on) { m_boldHeading = on; }
    int16_t HeadingHeight() const { return static_cast<int16_t>(m_lineHeight + 5); }

protected:
    // Draws the heading into the strip above the rule under it (while
    // painting).
    virtual void PaintHeading(Rect strip);

private:
    String255 m_heading;
    uint8_t m_boldHeading = 0;
};
