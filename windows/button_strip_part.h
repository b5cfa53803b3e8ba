// ButtonStripPart: the window part along the bottom edge of a top-level
// window, a row of up to 20 panes laid out from the class's pane list. A
// pane shows its text, a progress meter or an icon strip in a frame of one
// of three styles, with its own fill colour and alignment; the help pane
// shows the help-bar text instead of its own.
//
// The pane list has one line a pane (at most 20 count), in two columns:
//
//   COLUMN  VALUE    MEANING
//   1       integer  flags: bits 0-3 frame style 0, 1 or 2 (with bit 30);
//                    bits 4-6 sizing, 0 fixed, 1 stretch; bits 7-9 side,
//                    0 from the left, 1 from the right; bit 30 framed
//   2       integer  width in pixels
//
// Pane numbers run from 1 to the list's line count (never more than 20);
// a setter given another number answers false, a getter the empty value
// (0, empty, -1 for the colour and the flags). Colour codes are stored
// minus one: c = code + 1 from 1 to 272 is that entry of the current
// library's colour map, 2000 to 2015 a standard colour, anything else (the
// default code 2016) none.
//
// Layout of the panes in the strip's Rect S: the free room is S less 13 at
// the right for a size grip (3-D look, sizable window), inset by 6 and 3,
// one more at the top. Panes are placed in list order, each width plus a
// gap of 5 (none after the last), from the left or from the right, while
// room is left; what is left is shared among the stretch panes outside
// design mode. A pane after the room ran out gets no Rect; one that did not
// fit gets none when a pane was placed from the right, unless it reaches
// past the strip's edge.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/memory/counted_string.h"
#include "shell/native_windows/visual_object.h"

class ListObject;

constexpr int32_t ButtonStripPartKind = 31995;
constexpr int32_t MaxStripPanes = 20;
// Pane flags.
constexpr int32_t PaneFramed = 0x40000000;
constexpr int32_t PaneStyleMask = 0xF;
constexpr int32_t PaneSizingShift = 4;
constexpr int32_t PaneSideShift = 7;
constexpr int32_t PaneSizingStretch = 1;
constexpr int32_t PaneSideRight = 1;
// A new pane line: framed, style 1, 60 wide.
constexpr int32_t NewPaneFlags = 0x40000001;
constexpr int32_t NewPaneWidth = 60;
// The colour code of no fill (stored), and pane alignments.
constexpr int16_t PaneNoColour = 2016;
constexpr int32_t PaneAlignLeft = 0;
constexpr int32_t PaneAlignRight = 1;
constexpr int32_t PaneAlignCentre = 2;
// The strip's height over its font's text height.
constexpr int16_t StripHeightOverText = 11;

// The strip height of a strip font of the text height: 11 more, clamped to
// the setting's byte (a font taller than 244 pixels makes the highest
// strip, not one a few pixels high).
uint8_t ButtonStripHeight(int32_t textHeight);

// The percent a progress pane shows (0 to 100; 0 when the range is empty)
// and the pane text it shows: "%" gives the percent and "%", "$" the value.
int32_t ProgressPercent(int32_t minimum, int32_t maximum, int32_t value);
void ProgressText(const CountedString& text, int32_t percent, int32_t value, CountedString& out);

class ButtonStripPart : public VisualObject {
public:
    ButtonStripPart(int32_t ident, VisualObject* container, Rect rect);
    ~ButtonStripPart() override;

    // The pane list (null: no panes); owned unless the class lends it in
    // design mode.
    void SetPaneList(ListObject* list, bool owned);
    ListObject* PaneList() const { return m_panes; }
    int32_t PaneCount() const;
    int32_t PaneFlags(int32_t n) const;
    int32_t PaneWidth(int32_t n) const;

    void SetHelpPane(int32_t n, bool redraw);
    int32_t HelpPane() const { return m_helpPane; }
    void ResetPane(int32_t n);
    bool SetPaneText(int32_t n, const CountedString& text);
    bool GetPaneText(int32_t n, CountedString& out) const;
    bool SetPaneColour(int32_t n, int16_t code, bool redraw);
    int16_t GetPaneColour(int32_t n) const;
    bool SetPaneIcon(int32_t n, int32_t id, bool redraw);
    int32_t GetPaneIcon(int32_t n) const;
    bool SetPaneAlignment(int32_t n, int32_t alignment, bool redraw);
    int32_t GetPaneAlignment(int32_t n) const;
    bool SetProgressMode(int32_t n, bool on, bool redraw);
    bool IsProgressPane(int32_t n) const;
    bool SetProgressValue(int32_t n, int32_t value);
    bool SetProgressMin(int32_t n, int32_t value);
    bool SetProgressMax(int32_t n, int32_t value);
    int32_t GetProgressValue(int32_t n) const;
    int32_t GetProgressMin(int32_t n) const;
    int32_t GetProgressMax(int32_t n) const;

    // The Rect of pane n in the strip Rect; (-1, -1, -1, -1) when it gets
    // no room. The draw Rect is that inset by the frame (1 for style 0, 2
    // for styles 1 and 2, none unframed).
    Rect GetPaneRect(int32_t n, Rect strip) const;
    Rect GetPaneDrawRect(int32_t n, Rect strip) const;

    // Paints the whole strip into its Rect (window coordinates of the dc's
    // piece), off-screen first and copied in one step.
    void PaintStrip(Rect rect);
    void RepaintPane(int32_t n);
    // The help pane shows the help bar's text.
    void RepaintHelpPane();

    // --- Design surface (nothing outside design mode) ---
    // The pane under the point, 0 for none; with handles a point on an edge
    // handle of the selected pane counts as that pane too.
    int32_t HitTestPane(Point point, Rect strip, bool withHandles) const;
    // Whether the point lies on an edge handle of the selected pane, and
    // which edge (the left handle of pane 1 does not count).
    bool EdgeHandleAt(Point point, Rect strip, bool& leftEdge) const;
    // Moves an edge of the pane to x: the right edge stays 10 right of the
    // left one and 6 inside the strip; the left edge of a pane after the
    // first changes the pane before it by the move (10 at least, the
    // dragged pane's right edge following what is left). The widths are
    // stored in column 2 and the strip repainted.
    void DragPaneEdgeTo(int32_t pane, bool leftEdge, int16_t x, Rect strip);
    // A choice of the pane menu: 4004 toggles the frame, 4011 to 4013 set
    // the frame style, 4021 and 4022 the sizing, 4031 and 4032 the side;
    // column 1 is stored when the flags changed (true then).
    bool ApplyPaneMenuChoice(int32_t pane, int32_t command);
    // Design mode: the pane menu of the selected pane at the pointer, its
    // current choices checked; the chosen line is applied (4002 asks for
    // the settings editor). The chosen command, 0 for none.
    int32_t ShowPaneMenu();
    // Design mode: a double click asks for the strip settings editor (not
    // part of the program yet: the requests are counted), a press on a
    // handle drags that edge, another press selects the pane under it and,
    // with Control or Alt, shows the pane menu.
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;
    // Design mode: how often the settings editor was asked for.
    int32_t EditorRequests() const { return m_editorRequests; }
    // Opens the strip settings editor of the strip's window.
    void RequestSettingsEditor();

    uint8_t m_design = 0;
    int16_t m_selectedPane = 0;
    // The window has a sizable frame: a size grip takes room in the 3-D look.
    bool m_sizeGrip = false;

private:
    bool Valid(int32_t n) const { return n >= 1 && n <= PaneCount(); }
    void StorePaneCell(int32_t n, int16_t column, int32_t value);
    int32_t m_editorRequests = 0;
    bool ColourOfCode(int16_t code, ColourValue& out) const;
    void DrawPane(int32_t n, Rect r, const CountedString& text);
    void RepaintNow();
    void DrawSizeGrip(Rect rect);
    void PaintStripInto(Rect rect);

    ListObject* m_panes = nullptr;
    bool m_ownsPanes = false;
    int32_t m_helpPane = 0;
    std::array<std::unique_ptr<String255>, MaxStripPanes> m_texts{};
    uint32_t m_progressMask = 0;
    std::array<int16_t, MaxStripPanes> m_colours{};
    std::array<int32_t, MaxStripPanes> m_progressMin{};
    std::array<int32_t, MaxStripPanes> m_progressMax{};
    std::array<int32_t, MaxStripPanes> m_progressValue{};
    std::array<int32_t, MaxStripPanes> m_icons{};
    std::array<int32_t, MaxStripPanes> m_alignments{};
};
