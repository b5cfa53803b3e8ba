// Multi-column list-box controls: a list that shows its lines in columns
// under a heading strip, keeps its leading columns fixed while the others
// scroll sideways, and edits one cell at a time in place with a text edit
// control.
//
// ListBoxControl holds the columns and the editing; what a cell holds comes
// from the cell protocol its subclasses answer:
//  - ListEditorControl shows and edits the lines of a list value: a row
//    header with the line number, then one column per list column, and a
//    line menu on the row header;
//  - CallbackListControl asks its owner for every cell through callbacks
//    (the dialog builder makes one for a template's list control of the
//    second kind); it answers nothing until its owner sets them.
//
// Column positions are 32-bit pixel offsets: 400 columns of 30 characters
// lie far past what a 16-bit coordinate holds; a column that starts beyond
// the last drawable coordinate is not drawn.
#pragma once

#include <array>
#include <cstdint>

#include "core/memory/counted_string.h"
#include "fields/list_field_base.h"

class MemoryBlock;
class TextEditControl;
struct FieldType;

// Column justifications.
constexpr int32_t ColumnLeft = 0, ColumnRight = 1, ColumnCentre = 2;

// The line menu of a list editor and its commands.
constexpr int32_t LineMenu = 20400;
constexpr int32_t LineMenuMakeCurrent = 3401;
constexpr int32_t LineMenuToggleSelected = 3402;
constexpr int32_t LineMenuInsertBefore = 3403;
constexpr int32_t LineMenuInsertAfter = 3404;
constexpr int32_t LineMenuDelete = 3405;
constexpr int32_t LineMenuEmpty = 3406;

class ListBoxControl : public HeadedListField {
public:
    static constexpr int16_t MaximumColumns = 400;
    // The room between a column's end and the next column's start.
    static constexpr int32_t ColumnGap = 6;

    struct Column {
        int16_t width = 0;         // in advances of the digit "0"
        int32_t justification = 0; // ColumnLeft, ColumnRight, ColumnCentre
        uint8_t readOnly = 0;
        uint8_t rule = 0; // a dotted line after the column
        int32_t start = 0;
        int32_t end = 0;
    };

    ListBoxControl(int16_t identifier, VisualObject* parent, Rect rect);
    ~ListBoxControl() override;

    // --- Columns ---
    void ClearColumns() { m_lastColumn = -1; }
    // Appends a column while fewer than 400 exist.
    void AddColumn(int16_t width, int32_t justification, bool readOnly, bool rule);
    // Start and end of every column: column 0 at 2, each further one 6
    // after the previous end, the first scrolling column at 0 of the
    // scrolling area; the fixed width is the last fixed column's end + 6.
    void LayOutColumns();
    int16_t ColumnCount() const { return static_cast<int16_t>(m_lastColumn + 1); }
    const Column& ColumnAt(int16_t column) const { return m_columns[static_cast<size_t>(column)]; }
    void SetFixedColumns(int16_t last) { m_fixedColumns = last; }
    int16_t FixedColumns() const { return m_fixedColumns; }
    int32_t FixedWidth() const { return m_fixedWidth; }
    // The column under an x offset from the inner rectangle's left (the
    // scrolling columns as they are scrolled); -1 for none.
    int16_t ColumnAtOffset(int32_t x) const;

    // --- The cell protocol ---
    virtual bool IsColumnReadOnly(int32_t line, int16_t column);
    // The cell as a NUL-terminated text and the column's field type.
    virtual void GetCellBlock(int32_t line, int16_t column, MemoryBlock& out, FieldType& type) = 0;
    virtual void GetCellText(int32_t line, int16_t column, CountedString& out) = 0;
    // Stores the edited text into the cell; false when it was refused.
    virtual bool SetCellValue(int32_t line, int16_t column, const MemoryBlock& text) = 0;
    virtual bool OpenCell(int32_t line, int16_t column);
    // Moves the editing to the cell (line 0 ends it): the edited text is
    // stored first; with validate a refusal beeps and keeps the editing
    // (false).
    virtual bool BeginCellEdit(int32_t line, int16_t column, bool validate);

    TextEditControl* CellEditor() const { return m_cellEditor; }
    int32_t EditingLine() const { return m_editingLine; }
    int16_t EditingColumn() const { return m_editingColumn; }

    // --- Overrides ---
    void Realise() override;
    void SetFont(const FontSpec& font, uint8_t style) override;
    void GetMinimumSize(int16_t& width, int16_t& height) override;
    void OnFocusGained(bool quiet) override;
    void OnFocusLost(bool quiet) override;
    void GetScrollableRect(Rect& out, Rect viewRect) override;
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    void Notify(int16_t code, intptr_t value, int32_t value2) override;
    void UpdateCursor(Point point) override;
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;
    void OnOwnWindowClosed(NativeWindow* window) override;
    void SetLineList(ListHandle* list, bool owns) override;
    void DrawLine(int32_t line, int32_t horizontal, Rect row, bool erase) override;
    bool FindByTyping(const CountedString* const* parts, int count, bool backward, bool fromCurrent,
                      ActionResult& result) override;
    void SetCurrentLineRaw(int32_t line) override;
    int32_t CurrentLine() const override;

protected:
    // The headings of the columns (the cells of line 0).
    void PaintHeading(Rect strip) override;
    // Draws the cell's text from x, y within the column's width.
    void DrawCell(int32_t line, int16_t column, int32_t x, int16_t y, ColourValue colour);
    // The cells of a line (line 0: the headings) in a row: the fixed
    // columns unscrolled, the others clipped right of the fixed width and
    // scrolled by horizontal pixels.
    void DrawCells(int32_t line, int32_t horizontal, Rect row, ColourValue colour);
    // The horizontal scroll in pixels.
    int32_t HorizontalScroll() const;
    // The next (or previous) column of the line that is not read only; -1
    // for none.
    int16_t NextEditableColumn(int32_t line, int16_t from, int step);
    // Ends editing without storing the text.
    void DropCellEditor();

    int16_t m_fixedColumns = 0;
    int16_t m_lastColumn = -1;
    std::array<Column, MaximumColumns> m_columns{};
    int32_t m_fixedWidth = 0;
    int32_t m_ownCurrentLine = 0;
    TextEditControl* m_cellEditor = nullptr;
    int32_t m_editingLine = 0;
    int16_t m_editingColumn = 0;
};

// The lines of a list value, one column per list column after a row
// header of line numbers.
class ListEditorControl : public ListBoxControl {
public:
    ListEditorControl(int16_t identifier, VisualObject* parent, Rect rect);

    // Shows the list, with its columns built from the list's columns.
    void SetLineList(ListHandle* list, bool owns) override;

    void GetCellBlock(int32_t line, int16_t column, MemoryBlock& out, FieldType& type) override;
    void GetCellText(int32_t line, int16_t column, CountedString& out) override;
    bool SetCellValue(int32_t line, int16_t column, const MemoryBlock& text) override;
    bool OpenCell(int32_t line, int16_t column) override;
    void ContextPressOnContents(VisualObject* source, const ViewCursor& cursor, Point point, int32_t column,
                                int32_t row, uint32_t keys, ActionResult& result) override;

    // Runs a command of the line menu on the clicked line.
    void RunLineCommand(int32_t command, int32_t line);
};

// A list whose cells its owner gives through callbacks; each is handed the
// owner's client value.
class CallbackListControl : public ListBoxControl {
public:
    using GetTextCallback = void (*)(intptr_t client, int32_t line, int16_t column, CountedString& out);
    using GetBlockCallback = void (*)(CallbackListControl& control, intptr_t client, int32_t line,
                                      int16_t column, MemoryBlock& out, FieldType& type);
    using SetValueCallback = bool (*)(intptr_t client, int32_t line, int16_t column, const MemoryBlock& text);
    using ContextClickCallback = bool (*)(intptr_t client, int32_t line, int16_t column);
    using MayEditCallback = bool (*)(intptr_t client, int16_t column);

    CallbackListControl(int16_t identifier, VisualObject* parent, Rect rect);

    void SetCallbacks(intptr_t client, GetTextCallback getText, GetBlockCallback getBlock,
                      SetValueCallback setValue, ContextClickCallback contextClick, MayEditCallback mayEdit);

    void GetCellBlock(int32_t line, int16_t column, MemoryBlock& out, FieldType& type) override;
    void GetCellText(int32_t line, int16_t column, CountedString& out) override;
    bool SetCellValue(int32_t line, int16_t column, const MemoryBlock& text) override;
    bool OpenCell(int32_t line, int16_t column) override;
    bool BeginCellEdit(int32_t line, int16_t column, bool validate) override;
    void ContextPressOnContents(VisualObject* source, const ViewCursor& cursor, Point point, int32_t column,
                                int32_t row, uint32_t keys, ActionResult& result) override;

private:
    intptr_t m_client = 0;
    GetTextCallback m_getText = nullptr;
    GetBlockCallback m_getBlock = nullptr;
    SetValueCallback m_setValue = nullptr;
    ContextClickCallback m_contextClick = nullptr;
    MayEditCallback m_mayEdit = nullptr;
};
