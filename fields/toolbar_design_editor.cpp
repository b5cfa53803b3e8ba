/*
 * Lets a toolbar be edited by dragging items from a palette onto a design panel. The palette notes
 * the line under a press; the first move on that line starts DragLine, which follows the pointer
 * with a band and then asks the toolbar panel under it to insert the line's item. The editor's
 * constructor builds the part, its panel and the palette, and the item list moves into the panel,
 * where undo swaps it with its copy. Apply and discard each count the request and close the window
 * if there is one.
 */
#include "fields/toolbar_design_editor.h"

#include "core/host/action_result.h"
#include "core/host/main_loop_values.h"
#include "core/memory/counted_string.h"
#include "core/text/cursor_shape.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/drawing/icon_store.h"
#include "shell/native_windows/drag_state.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/toolbar_drag.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"

namespace {

// The palette's horizontal scroll range, the left of a line's button face
// and of its text with and without one.
constexpr int32_t PaletteScrollWidth = 5400;
constexpr int16_t FaceLeft = 5;
constexpr int16_t TextLeftWithFace = 35;
constexpr int16_t TextLeftPlain = 5;
// The band of a dragged line: above and below the pointer.
constexpr int16_t LineBandAbove = 10;
constexpr int16_t LineBandBelow = 12;
constexpr ColourValue FaceGrey = 0xC0C0C0;
constexpr ColourValue FaceShadow = 0x808080;

} // namespace

// ---- ItemPalette ----

ItemPalette::ItemPalette(int16_t ident, VisualObject* owner, Rect rect) : ListFieldBase(ident, owner, rect) {
    m_lineHeight = PaletteLineHeight;
}

ItemPalette::~ItemPalette() {
    m_face.reset();
}

// The bitmap is created once, but each call paints it again, so a later Realise picks up a changed
// foreground colour. DrawLine copies the result behind each icon.
void ItemPalette::MakeButtonFace() {
    if (!m_face) {
        m_face = std::make_unique<OffscreenBitmap>(PaletteFaceWidth, PaletteFaceHeight);
        m_face->Resize(PaletteFaceWidth, PaletteFaceHeight, false);
    }
    DrawingPort port(m_face->SelectInto(false));
    PenSpec pen{};
    pen.SetSolid(1);
    Rect box = Rect::Make(0, 0, PaletteFaceWidth, PaletteFaceHeight);
    port.FillRect(box, White, White, 0, 0);
    ColourValue fore = m_port.m_foreColour == DefaultColour ? Black : m_port.m_foreColour;
    port.FrameRect(box, fore, pen, 0);
    // With more than two colours the inside turns grey and gets a raised edge one pixel in from
    // the frame. On the 24 by 22 face, white runs along y 1 and x 1, the shadow along y 20 and x
    // 22. With two colours only the framed white box remains.
    if (DisplayColourCount() > 2) {
        port.FillRect(Rect::Make(1, 1, PaletteFaceWidth - 1, PaletteFaceHeight - 1), FaceGrey, FaceGrey, 0,
                      0);
        port.DrawLine(1, 1, PaletteFaceWidth - 2, 1, White, pen, 0);
        port.DrawLine(1, 1, 1, PaletteFaceHeight - 2, White, pen, 0);
        port.DrawLine(1, PaletteFaceHeight - 2, PaletteFaceWidth - 2, PaletteFaceHeight - 2, FaceShadow, pen,
                      0);
        port.DrawLine(PaletteFaceWidth - 2, 1, PaletteFaceWidth - 2, PaletteFaceHeight - 2, FaceShadow, pen,
                      0);
    }
    m_face->DeselectFrom();
}

void ItemPalette::Realise() {
    ListFieldBase::Realise();
    m_lineHeight = PaletteLineHeight;
    SetScrollSteps(0, PaletteLineHeight, 0, 0);
    int32_t count = LineCount();
    // The vertical range ends one below the line count but never under 1: 12 lines give 1 to 11,
    // an empty list 1 to 1.
    SetScrollRange(0, 1, PaletteScrollWidth, count > 1 ? count - 1 : 1);
    MakeButtonFace();
}

// The heading, a line below 1 and a line past the end all give false. number is set in every case,
// but type is left untouched on false, so callers must test the result before using it.
bool ItemPalette::LineItem(int32_t line, int16_t& type, int16_t& number) {
    number = 0;
    if (line == PaletteSeparatorLine)
        type = ToolbarSeparator;
    else if (line == PaletteListFieldLine)
        type = ToolbarListField;
    else if (line > PaletteHeadingLine && line <= LineCount()) {
        type = ToolbarPushButton;
        number = static_cast<int16_t>(GetLineValue(line));
    } else
        return false;
    return true;
}

void ItemPalette::DrawLine(int32_t line, int32_t, Rect row, bool) {
    bool selected = line == CurrentLine();
    ColourValue back = m_port.m_backColour, text = m_port.m_textColour;
    if (selected) {
        back = ThreeDLook() ? SystemHighlightColour : Black;
        text = ThreeDLook() ? SystemHighlightTextColour : White;
    }
    m_port.FillRect(row, back, back, 0, 0);
    uint32_t value = GetLineValue(line);
    // Values 0 and 0xFFFFFFFF mark a line without an icon. Its text starts at 5 instead of 35, the
    // offset that clears a face ending at 5 + 24 = 29.
    bool withFace = value != 0 && value != 0xFFFFFFFF;
    if (withFace && m_face) {
        // The face is centred with integer division: in a 27 pixel row it starts (27 - 22) / 2 = 2
        // pixels down.
        Rect face = Rect::Make(row.left + FaceLeft, row.top + (row.Height() - PaletteFaceHeight) / 2,
                               row.left + FaceLeft + PaletteFaceWidth,
                               row.top + (row.Height() - PaletteFaceHeight) / 2 + PaletteFaceHeight);
        m_port.DrawOffscreen(m_face.get(), face, true, false, false);
        if (IconStore* store = TheIconStore()) {
            if (OffscreenBitmap* icon =
                    store->AcquireIcon(m_nativeWindow != nullptr ? m_nativeWindow->m_window : nullptr,
                                       static_cast<int32_t>(value))) {
                int16_t w = icon->m_bounds.Width(), h = icon->m_bounds.Height();
                Rect at = Rect::Make(
                    face.left + (PaletteFaceWidth - w) / 2, face.top + (PaletteFaceHeight - h) / 2,
                    face.left + (PaletteFaceWidth - w) / 2 + w, face.top + (PaletteFaceHeight - h) / 2 + h);
                m_port.DrawOffscreen(icon, at, true, false, false);
                // Pairs with the AcquireIcon above and must follow the last use of icon.
                store->ReleaseIcon(static_cast<int32_t>(value));
            }
        }
    }
    String255 lineText;
    GetLineText(line, lineText);
    FontSpec font = m_port.m_font;
    int16_t height = m_port.LineHeight(font);
    m_port.DrawText(static_cast<int16_t>(row.left + (withFace ? TextLeftWithFace : TextLeftPlain)),
                    static_cast<int16_t>(row.top + (row.Height() - height) / 2), lineText.Text(),
                    lineText.Length(), font, m_port.m_style, text);
    if (selected && m_focused && !ThreeDLook())
        m_port.DrawFocusRect(row, back);
}

void ItemPalette::TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys,
                             bool doubleClick, ActionResult& result) {
    bool moving = phase == TrackMovedInside || phase == TrackMovedOutside;
    if (m_dragsLines && moving && m_pressedLine >= 1 && m_pressedLine == CurrentLine() &&
        m_pressedLine != PaletteHeadingLine) {
        // Cleared before the drag, so that later moves of the same press go to the list's own
        // tracking and start no second drag. The next press sets it again.
        m_pressedLine = 0;
        DragLine();
        result.SetHandled();
        return;
    }
    ListFieldBase::TrackMouse(phase, point, column, row, keys, doubleClick, result);
    // A drag starts only from the line the press was on.
    if (phase == TrackPressed || phase == TrackPressedExtending)
        m_pressedLine = row;
}

// Climbs the parent chain from the object under the mouse. A panel met on the way is the answer; a
// toolbar part met first stands for the panel that is its first child, so a drop on the part
// outside its panel still counts.
ToolbarPanel* ItemPalette::FindDropTarget(Point) {
    VisualObject* under = nullptr;
    Point at{};
    DragState::FindTargetUnderMouse(under, at, false, false, true);
    for (VisualObject* each = under; each != nullptr; each = each->m_parent) {
        if (each->m_kindCode == ToolbarPanelKind)
            return dynamic_cast<ToolbarPanel*>(each);
        if (each->m_kindCode == ToolbarWindowPartKind) {
            auto* part = dynamic_cast<ToolbarPart*>(each);
            return part != nullptr ? dynamic_cast<ToolbarPanel*>(part->FirstChild()) : nullptr;
        }
    }
    return nullptr;
}

void ItemPalette::DragLine() {
    int32_t line = CurrentLine();
    int16_t type = 0, number = 0;
    if (!LineItem(line, type, number))
        return;
    int16_t width = line == PaletteSeparatorLine   ? ToolbarSeparatorWidth
                    : line == PaletteListFieldLine ? NewToolbarFieldWidth
                                                   : ToolbarButtonWidth;
    // Taking off half the width and then adding all of it keeps an odd width whole: 25 wide at x
    // 100 runs from 88 to 113. At y 50 the band runs from 40 to 62.
    auto bandAt = [&](Point at) {
        return Rect::Make(at.x - width / 2, at.y - LineBandAbove, at.x - width / 2 + width,
                          at.y + LineBandBelow);
    };
    Point point{};
    MainLoopValues().mousePoint(point);
    FollowDesignBand(point, bandAt, [](Point at) {
        return FindDropTarget(at) != nullptr ? CursorOverPanel : CursorNoPanel;
    });
    ToolbarPanel* panel = FindDropTarget(point);
    if (panel == nullptr)
        return;
    Point inPanel = point;
    // InsertItem is given the panel's own coordinates, so a copy of the main-window point is
    // converted.
    panel->m_port.PointFromMainWindow(inPanel);
    panel->InsertItem(inPanel, type, number);
}

// ---- ToolbarClassEditor ----

ToolbarPart* MakeDesignToolbarPart(ContainerObject& parent, std::unique_ptr<ToolbarItemList> items,
                                   Library* library, VisualObject& owner, Rect rect) {
    // The thickness here and the extent below are read while items still owns the list; after the
    // move into the panel it must not be used.
    int16_t thickness = ToolbarHorizontalThickness(items->LargeButtons());
    auto* part = new ToolbarPart(EditorToolbarPartIdent, &parent,
                                 Rect::Make(rect.left, rect.top, rect.right, rect.top + thickness));
    part->m_largeButtons = items->LargeButtons() ? 1 : 0;
    // The part is an ordinary child of the editor, shown from the start.
    part->m_windowPart = 0;
    part->m_hidden = false;
    Rect extent = items->GetToolbarExtent(ToolbarSideTop);
    auto* panel = new ToolbarPanel(std::move(items), EditorPanelIdent, part, extent, true, library, &owner);
    part->LinkChild(panel, nullptr);
    panel->SetParent(part);
    return part;
}

ToolbarClassEditor::ToolbarClassEditor(std::unique_ptr<ToolbarItemList> items, Library* library, Rect rect)
    : ContainerObject(ToolbarClassEditorKind) {
    // Read before the next call takes the list away, since the palette's top depends on it too.
    int16_t thickness = ToolbarHorizontalThickness(items->LargeButtons());
    m_part = MakeDesignToolbarPart(*this, std::move(items), library, *this, rect);
    m_palette =
        new ItemPalette(ItemPaletteIdent, this,
                        Rect::Make(rect.left + 10, rect.top + thickness + 10, rect.left + 210, rect.bottom));
}

ToolbarPanel* ToolbarClassEditor::Panel() const {
    return dynamic_cast<ToolbarPanel*>(m_part->FirstChild());
}

void ToolbarClassEditor::SwapWithUndo() {
    ToolbarPanel* panel = Panel();
    if (panel == nullptr)
        return;
    panel->Items().SwapWithUndo();
    // The list swapped in may be shorter: with row 6 selected and 4 rows after the swap, the
    // selection drops to 0 before the rebuild. A row still in range stays selected by number, even
    // if another item now holds it.
    if (panel->m_selectedItem > panel->Items().RowCount())
        panel->m_selectedItem = 0;
    panel->Rebuild(panel->m_rect.left);
}

// The request is counted even without a window, and before Close, so the count is already up to
// date for whatever runs during closing.
void ToolbarClassEditor::ApplyDesign() {
    ++m_applies;
    if (m_nativeWindow != nullptr && NativeWindow::Exists(m_nativeWindow))
        m_nativeWindow->Close(false);
}

// Leaves the edited item list as it stands; only the counter tells a discard from an apply.
void ToolbarClassEditor::DiscardDesign() {
    ++m_discards;
    if (m_nativeWindow != nullptr && NativeWindow::Exists(m_nativeWindow))
        m_nativeWindow->Close(false);
}
