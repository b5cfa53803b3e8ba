// The toolbar class editor's window as far as toolbar design editing needs
// it, and its item palette.
//
// The editor (window kind 5000) holds the toolbar it edits as a design
// panel in a toolbar part of ident 57 along its top, and the item palette
// below it. It keeps the row the panel last selected and counts what its
// default or close (apply) and its cancel (discard) asked for; undo and redo
// exchange the item list with its undo copy. The rest of the editor (its
// other controls, saving the class) is the editor's own.
//
// The item palette is a list of what can be put on a toolbar: line 1 a
// separator, line 2 a list field, line 3 a heading, every further line a
// push button whose icon id is the line's value. Dragging a line onto a
// toolbar panel inserts that item there.
#pragma once

#include <cstdint>
#include <memory>

#include "fields/list_field_base.h"
#include "windows/container_object.h"
#include "windows/toolbar_design.h"

class Library;
class OffscreenBitmap;
class ToolbarItemList;
class ToolbarPanel;
class ToolbarPart;

constexpr int32_t EditorPanelIdent = 1;
constexpr int32_t ItemPaletteIdent = 2;

// The palette's lines and their height.
constexpr int32_t PaletteSeparatorLine = 1;
constexpr int32_t PaletteListFieldLine = 2;
constexpr int32_t PaletteHeadingLine = 3;
constexpr int16_t PaletteLineHeight = 27;
// The button face drawn beside a line's text.
constexpr int16_t PaletteFaceWidth = 24;
constexpr int16_t PaletteFaceHeight = 22;

class ItemPalette : public ListFieldBase {
public:
    ItemPalette(int16_t ident, VisualObject* owner, Rect rect);
    ~ItemPalette() override;

    // The scroll ranges, the current line in view, the button face made.
    void Realise() override;
    void DrawLine(int32_t line, int32_t horizontal, Rect row, bool erase) override;
    // Moving with the button down on a current line other than the heading
    // drags it; the rest is the list's own tracking.
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;
    // Follows the dragged line until the button is let go; over a toolbar
    // panel the panel inserts the line's item.
    void DragLine();
    // The toolbar panel under the pointer (main-window coordinates), or
    // null.
    static ToolbarPanel* FindDropTarget(Point point);
    // The item a line stands for: its type and number; false for the
    // heading.
    bool LineItem(int32_t line, int16_t& type, int16_t& number);

    bool m_dragsLines = true;

private:
    void MakeButtonFace();
    std::unique_ptr<OffscreenBitmap> m_face;
    // The line under the press being tracked.
    int32_t m_pressedLine = 0;
};

// A toolbar part of ident 57 in the parent at the Rect (its height the
// button thickness of the items), shown from the start, holding the items
// as a design panel that tells the owner of its selection and its default,
// close and cancel requests.
ToolbarPart* MakeDesignToolbarPart(ContainerObject& parent, std::unique_ptr<ToolbarItemList> items,
                                   Library* library, VisualObject& owner, Rect rect);

class ToolbarClassEditor : public ContainerObject, public ToolbarDesignOwner {
public:
    // The panel shows the items in design mode along the top of the Rect,
    // the palette below it.
    ToolbarClassEditor(std::unique_ptr<ToolbarItemList> items, Library* library, Rect rect);

    ToolbarPart* Part() const { return m_part; }
    ToolbarPanel* Panel() const;
    ItemPalette* Palette() const { return m_palette; }
    // Undo and redo: the item list exchanged with its undo copy, the panel
    // rebuilt.
    void SwapWithUndo();

    void DesignRowSelected(int32_t row) override { m_selectedRow = row; }
    void ApplyDesign() override;
    void DiscardDesign() override;

    int32_t m_selectedRow = 0;
    int32_t m_applies = 0;
    int32_t m_discards = 0;

private:
    ToolbarPart* m_part = nullptr;
    ItemPalette* m_palette = nullptr;
};
