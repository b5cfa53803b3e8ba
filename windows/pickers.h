// Colour, pattern and line pickers.
//
// A cell grid shows choices as a grid of cells: a palette of colours, the
// sixteen fill patterns or sixteen pens. Cells are numbered by column and
// row from 1 and passed packed (row in the high 16 bits, column in the low
// 16); the cell number n counts them row by row from 1. The grid follows the
// arrow keys and the mouse, and colours can be dragged from one grid to
// another (the colour-palette window maps colours from a source grid,
// ident 8000, to a target grid, ident 8001).
//
// A selector is a small button that shows its current choice; pressing it
// drops a grid down in a pop-up window (a native window of kind 2), and
// dragging the pop-up away tears it off into a floating tool window (kind
// 260), whose grid keeps following the selector's choice.
//
// The grids tell their owner what happens with Notify: code 32 a cell was
// chosen (the packed cell in value2), code 34 a cell was dropped on the grid
// (value points to a CellDrop). Their owner tells a grid code 33 to select a
// cell and code 4 to draw itself again.
#pragma once

#include <cstdint>

#include "shell/native_windows/visual_object.h"
#include "windows/container_object.h"

class Library;

// Kind codes of the picker objects.
constexpr int32_t ObjectKindPickerSelector = 1039;
constexpr int32_t ObjectKindCellGrid = 1040;
constexpr int32_t ObjectKindPopupPicker = 67890;
constexpr int32_t ObjectKindFloatingPicker = 67891;
// The kind words of the pop-up's and the floating window's native windows.
constexpr uint16_t PopupPickerKindWord = 2;
constexpr uint16_t FloatingPickerKindWord = 260;
// How much taller than its grid a floating window is.
constexpr int16_t FloatingPickerExtraHeight = 10;
// The grid idents: the grid of a selector and the source of a palette
// window are 8000, the palette window's target 8001.
constexpr int32_t SourceGridIdent = 8000;
constexpr int32_t TargetGridIdent = 8001;

// What the grids and their owners tell each other.
constexpr int16_t NotifyPickerRedraw = 4;
constexpr int16_t NotifyCellChosen = 32;
constexpr int16_t NotifySelectCell = 33;
constexpr int16_t NotifyCellDropped = 34;

// The texts the line grid shows in its two cells without a pen.
constexpr int32_t TextNoLine = 4035;
constexpr int32_t TextHairline = 4036;

// The cell number of the "no colour" cell of a colour grid, and of the "no
// pattern" cell of a pattern grid; the line grid's two text cells.
constexpr int32_t NoColourCell = 1;
constexpr int32_t NoPatternCell = 16;
constexpr int32_t HairlineCell = 8;
constexpr int32_t NoLineCell = 16;
// The highest cell a colour map gives a colour.
constexpr int32_t ColourMapCells = 272;

inline uint32_t PackCell(int32_t column, int32_t row) {
    return static_cast<uint16_t>(column) | (static_cast<uint32_t>(static_cast<uint16_t>(row)) << 16);
}
inline int16_t CellColumn(uint32_t cell) {
    return static_cast<int16_t>(cell & 0xFFFF);
}
inline int16_t CellRow(uint32_t cell) {
    return static_cast<int16_t>(cell >> 16);
}

// The colour count of the display the pickers draw for: 2 is a display
// without colours. It is measured from the screen once, unless set (0 goes
// back to measuring).
int32_t PickerDisplayColours();
void SetPickerDisplayColours(int32_t count);
bool PickerDisplayHasColours();

class CellGrid;

// What a drop on a grid carries to the grid's owner.
struct CellDrop {
    CellGrid* source;
    uint32_t cell;  // the cell the drop landed on
    uint32_t value; // the dragged value: the source grid's cell
};

class CellGrid : public VisualObject {
public:
    // Linked at the end of the parent's children when the parent is a
    // container; the current cell is (1, 1), cells are framed.
    CellGrid(Library* library, int32_t ident, VisualObject* parent, Rect rect);

    // Stores the layout and sets the Rect from it: columns times the cell
    // width less one, plus 3 (the rows alike), from the present left, top.
    void SetLayout(int16_t columns, int16_t rows, int16_t cellWidth, int16_t cellHeight);
    int16_t Columns() const { return m_columns; }
    int16_t Rows() const { return m_rows; }
    int32_t CellNumber(uint32_t cell) const;
    // The cell's Rect in the window (neighbours share their border line).
    Rect CellRect(uint32_t cell) const;
    // The first cell whose Rect holds the point, else the current cell.
    uint32_t CellAt(Point point) const;
    bool HasCellAt(Point point) const;
    uint32_t CurrentCell() const { return m_current; }
    // Without redraw only stores the cell; with it, selects the cell
    // (SelectCell) or only reports it.
    void SetCurrentCell(bool redraw, uint32_t cell, bool select);
    void SetOwner(VisualObject* owner, bool notify);
    VisualObject* Owner() const { return m_owner; }
    void SetDragFlags(bool source, bool target);
    bool AcceptsDrops() const { return m_dropTarget != 0; }
    void SetFramedCells(bool framed) { m_framedCells = framed ? 1 : 0; }
    // The cell showing a drop mark, 0 for none.
    uint32_t DropMarkCell() const { return m_dropMark; }
    bool IsDragging() const { return m_dragging != 0; }

    // --- The grid's own operations ---
    virtual void DrawCell(uint32_t cell);
    virtual void DrawCellFrame(bool selected, uint32_t cell);
    // The old cell unselected, the new one current, selected and reported;
    // nothing when it is the current cell already.
    virtual void SelectCell(uint32_t cell);
    // Tells the owner the cell (code 32) when the grid notifies it.
    virtual void ReportCell(uint32_t cell);
    virtual void DrawDropMark(uint32_t cell, bool on);
    // A cell dragged from the source grid dropped on the cell; the base
    // takes no drops.
    virtual void DropCell(CellGrid* source, uint32_t cell, uint32_t value);

    // --- Visual object ---
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;
    void Notify(int16_t code, intptr_t value, int32_t value2) override;

protected:
    // Redraws one cell with its frame as it stands (current or not, marked
    // or not) in every visible piece.
    void RedrawCell(uint32_t cell);
    bool ValidCell(uint32_t cell) const;

    Library* m_library;
    int16_t m_columns = 1;
    int16_t m_rows = 1;
    uint32_t m_current = PackCell(1, 1);
    int16_t m_cellWidth = 16;
    int16_t m_cellHeight = 16;
    uint8_t m_notifyOwner = 0;
    VisualObject* m_owner = nullptr;
    uint8_t m_framedCells = 1;
    uint8_t m_dragSource = 0;
    uint8_t m_dropTarget = 0;
    // The drag in progress: its value, whether it runs, the grid and cell
    // last marked as its target.
    uint32_t m_dragValue = 0;
    uint8_t m_dragging = 0;
    CellGrid* m_lastTarget = nullptr;
    uint32_t m_lastTargetCell = 0;
    // The cell this grid shows marked as a drop target.
    uint32_t m_dropMark = 0;

private:
    void FollowDrag(bool release);
    void DrawingInPieces(uint32_t cell, bool frameSelected, bool withCell);
};

// The library's palette: cell 1 is no colour; cell n the palette colour n -
// 1 (or colour-map entry n - 1 when the grid has a map).
class ColourGrid : public CellGrid {
public:
    ColourGrid(Library* library, int32_t ident, VisualObject* parent, Rect rect);
    void SetColourMap(const uint16_t* map) { m_colourMap = map; }
    // The colour a cell shows; false for the no-colour cell and cells past
    // the map.
    bool CellColour(int32_t n, uint32_t& rgb) const;

    void DrawCell(uint32_t cell) override;
    void DrawCellFrame(bool selected, uint32_t cell) override;
    void DrawDropMark(uint32_t cell, bool on) override;
    void DropCell(CellGrid* source, uint32_t cell, uint32_t value) override;

private:
    const uint16_t* m_colourMap = nullptr;
};

// The fill patterns; cell 16 is no pattern.
class PatternGrid : public CellGrid {
public:
    PatternGrid(Library* library, int32_t ident, VisualObject* parent, Rect rect);
    void DrawCell(uint32_t cell) override;
    void DrawCellFrame(bool selected, uint32_t cell) override;
};

// The pens; cells 8 and 16 show texts.
class LineGrid : public CellGrid {
public:
    LineGrid(Library* library, int32_t ident, VisualObject* parent, Rect rect);
    void SetLineColour(ColourValue colour) { m_lineColour = colour; }
    void DrawCell(uint32_t cell) override;
    void DrawCellFrame(bool selected, uint32_t cell) override;

private:
    ColourValue m_lineColour = Black;
};

// The colour of colour cell n: palette colour n - 1 of the library, or
// colour-map entry n - 1; false for the no-colour cell and past the map.
bool ColourOfChoice(int32_t n, Library* library, const uint16_t* colourMap, uint32_t& rgb);
// What the grids draw in a cell's Rect, shared with the selectors that show
// the same choice.
void DrawColourChoice(DrawingPort& port, Rect rect, int32_t n, Library* library, const uint16_t* colourMap);
void DrawPatternChoice(DrawingPort& port, Rect rect, int32_t n, ColourValue fore, ColourValue back);
void DrawLineChoice(DrawingPort& port, Rect rect, int32_t n, ColourValue colour);

class PopupPicker;
class FloatingPicker;

class PickerSelector : public VisualObject {
public:
    ~PickerSelector() override;

    // The grid of the selector's kind made in the pop-up (floating false)
    // or the floating window, linked there and the window fitted to it.
    CellGrid* CreateGrid(bool floating);
    // The value of the current choice.
    virtual int32_t GetValue() const = 0;

    uint32_t CurrentCell() const { return m_current; }
    int32_t CurrentNumber() const;
    void SetCanTearOff(bool on) { m_canTearOff = on ? 1 : 0; }
    PopupPicker* Popup() const { return m_popup; }
    FloatingPicker* Floating() const { return m_floating; }
    int16_t GridColumns() const { return m_columns; }
    int16_t GridRows() const { return m_rows; }
    int16_t GridWidth() const { return m_gridWidth; }
    int16_t GridHeight() const { return m_gridHeight; }
    // Where the pop-up of a press would open (main-window coordinates).
    Rect PopupRect() const;

    // --- Visual object ---
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;
    void Notify(int16_t code, intptr_t value, int32_t value2) override;
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;

    // The windows tell the selector they are gone.
    void PopupGone(PopupPicker* popup);
    void FloatingGone(FloatingPicker* floating);

protected:
    PickerSelector(Library* library, int32_t ident, VisualObject* parent, Rect rect);
    void SetGeometry(int16_t cellWidth, int16_t cellHeight, int16_t columns, int16_t rows);
    // The grid of the selector's kind, not yet laid out.
    virtual CellGrid* MakeGrid(VisualObject* parent, Rect rect) = 0;
    // Draws the current choice into the box.
    virtual void DrawValue(Rect box) = 0;
    // The grid's layout: the selector's geometry, which a kind may change
    // first (the colour grid on a display without colours).
    virtual void ChooseGeometry() {}

    Library* m_library;
    uint8_t m_showsValue = 1;
    uint8_t m_canTearOff = 0;
    int16_t m_cellWidth = 0;
    int16_t m_cellHeight = 0;
    int16_t m_columns = 0;
    int16_t m_rows = 0;
    int16_t m_gridWidth = 0;
    int16_t m_gridHeight = 0;
    uint32_t m_current = PackCell(1, 1);

private:
    void OpenPopup();
    void ClosePopup();
    void TearOffTo(Point mainPoint);
    void FinishTearOff();

    PopupPicker* m_popup = nullptr;
    FloatingPicker* m_floating = nullptr;
    // The tear-off: where the drag began (main-window coordinates), the
    // pop-up's Rect now, whether it moved; the grid's cell at the press.
    Point m_tearStart{0, 0};
    Rect m_tearRect{0, 0, 0, 0};
    uint8_t m_tearMoved = 0;
    uint32_t m_remembered = 0;
};

class ColourSelector : public PickerSelector {
public:
    ColourSelector(Library* library, int32_t ident, VisualObject* parent, Rect rect);
    // The palette index of the chosen cell; 0 for no colour.
    int32_t GetValue() const override;

protected:
    CellGrid* MakeGrid(VisualObject* parent, Rect rect) override;
    void DrawValue(Rect box) override;
    void ChooseGeometry() override;
};

class PatternSelector : public PickerSelector {
public:
    PatternSelector(Library* library, int32_t ident, VisualObject* parent, Rect rect);
    // The pattern index; 15 for no pattern.
    int32_t GetValue() const override;

protected:
    CellGrid* MakeGrid(VisualObject* parent, Rect rect) override;
    void DrawValue(Rect box) override;
};

class LineSelector : public PickerSelector {
public:
    LineSelector(Library* library, int32_t ident, VisualObject* parent, Rect rect);
    // The pen style value; 7 and 15 are the two text cells.
    int32_t GetValue() const override;

protected:
    CellGrid* MakeGrid(VisualObject* parent, Rect rect) override;
    void DrawValue(Rect box) override;
};

// A window of a selector's grid: it holds the grid in a native window of
// its own (the window owns it) and knows whether its selector still lives.
class PickerWindow : public ContainerObject {
public:
    PickerSelector* Selector() const { return m_selector; }
    CellGrid* Grid() const;

protected:
    PickerWindow(int32_t kindCode, uint16_t kindWord, PickerSelector* selector, Rect mainRect);
    bool SelectorLives() const;

    PickerSelector* m_selector;
    uint32_t m_selectorSerial;
};

// The drop-down of a selector, in a pop-up window.
class PopupPicker : public PickerWindow {
public:
    PopupPicker(PickerSelector* selector, Rect mainRect);
    ~PopupPicker() override;
};

// A torn-off grid of a selector in a floating tool window.
class FloatingPicker : public PickerWindow {
public:
    FloatingPicker(PickerSelector* selector, Rect mainRect);
    ~FloatingPicker() override;
};
