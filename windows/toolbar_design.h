// Editing a toolbar in design mode.
//
// The toolbar class editor shows the toolbar it edits as a real panel whose
// design flag is set: every item has a control (a separator a placeholder),
// and the mouse edits the toolbar instead of running it. A click selects an
// item, dragging moves it to another place or off the toolbar (which
// deletes it), dragging the right edge of a list field changes its width,
// and a line of the item palette dragged onto the toolbar inserts a new
// item. Every change goes through the panel's item list, which keeps an
// undo copy first, and the panel is rebuilt after it (the operations are
// members of ToolbarPanel, defined in toolbar_design.cpp).
#pragma once

#include <cstdint>
#include <functional>

#include "shell/drawing/geometry.h"

// Shown when the toolbar would no longer fit in its window.
constexpr int16_t ErrorToolbarNoLongerFits = 3289;

// Widths a resized list field keeps within, the part of an item's right
// edge that resizes it, and the width of a new list field.
constexpr int16_t NarrowestToolbarField = 40;
constexpr int16_t WidestToolbarField = 450;
constexpr int16_t ToolbarResizeEdge = 4;
constexpr int16_t NewToolbarFieldWidth = 70;
// The height of the band of a resized field (outside the 3-D look 18).
constexpr int16_t ResizeBandHeight = 22;
constexpr int16_t ResizeBandHeightClassic = 18;
// How far above the pointer a moved item's band starts.
constexpr int16_t MoveBandAbove = 10;
// Cursors of the design drags: over the panel, elsewhere, over the sizing
// bar of a list field.
constexpr int32_t CursorOverPanel = 14;
constexpr int32_t CursorOffPanel = 20;
constexpr int32_t CursorNoPanel = 13;
constexpr int32_t CursorSizing = 18;
// The colour of the selection mark and of a selected field's sizing bar.
constexpr uint32_t DesignMarkColour = 0x0000FF;
// The selection mark reaches this far below the panel's top.
constexpr int16_t SelectionMarkDepth = 32;

// Follows the mouse while its button stays down, from point (in main-window
// coordinates): the band bandAt gives for the pointer is drawn as a rubber
// band and the cursor cursorAt gives shown. At the release the band is
// taken away and the arrow shown again; point is where the button came up.
void FollowDesignBand(Point& point, const std::function<Rect(Point)>& bandAt,
                      const std::function<int32_t(Point)>& cursorAt);

// The toolbar class editor's window kind, and the ident of the toolbar
// part in it that holds the edited panel.
constexpr int32_t ToolbarClassEditorKind = 5000;
constexpr int32_t EditorToolbarPartIdent = 57;

// The editor window a design panel reports to: the row selected, and the
// default (code 6) or close (code 10) that applies the changes, or the
// cancel (code 7) that discards them.
class ToolbarDesignOwner {
public:
    virtual ~ToolbarDesignOwner() = default;
    virtual void DesignRowSelected(int32_t row) = 0;
    virtual void ApplyDesign() = 0;
    virtual void DiscardDesign() = 0;
};
