/*
 * Lays out, paints and edits a row of panes whose flags and widths sit in a cell list, while
 * texts, colours, icons, alignments and progress live in arrays indexed by pane number minus one.
 * Painting and mouse handling both take the pane edges from GetPaneRect, so what is drawn and what
 * is hit agree. In design mode outlines and handles replace the contents, and drags and menu
 * choices are written back to the list before the strip is painted again. The list has to be set
 * first, since most setters refuse a pane number without a line in it.
 */
#include "windows/button_strip_part.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "core/host/main_loop_values.h"
#include "core/host/screen_values.h"
#include "core/rows/list_object.h"
#include "core/text/key_code.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/manage/colours.h"
#include "library/manage/open_libraries.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/menus.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/drawing/drawing_values.h"
#include "shell/drawing/icon_store.h"
#include "shell/drawing/three_d.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/native_window.h"
#include "windows/container_object.h"
#include "windows/part_editors.h"

namespace {

// Measures of the layout.
constexpr int16_t SizeGripRoom = 13;
constexpr int16_t PaneInsetX = 6;
constexpr int16_t PaneInsetY = 3;
constexpr int16_t PaneGap = 5;
// The first colour code of the library's colour map and its last; the
// standard colours.
constexpr int32_t FirstMapColour = 1;
constexpr int32_t LastMapColour = 272;
// System colours of the 3-D look: shadow, highlight, button text, frame.
constexpr int SystemShadow = 16;
constexpr int SystemHighlight = 20;
constexpr int SystemButtonText = 18;
constexpr int SystemFrame = 21;
constexpr int SystemButtonFace = 15;
// The pane text of a progress pane: the percent, or the value.
constexpr uint8_t PercentText = '%';
constexpr uint8_t ValueText = '$';
// The style a progress text is drawn in.
constexpr uint8_t ProgressTextStyle = 1;

// The plain raster operation.
constexpr int16_t RasterCopy = 0;

// In the 3-D look the result is a system colour index tagged with SystemColourBase, not an RGB
// value; otherwise it is the flat colour given.
ColourValue System(int index, ColourValue flat) {
    return ThreeDLook() ? (SystemColourBase | static_cast<ColourValue>(index)) : flat;
}

// The help bar's text, which the help pane shows.
void HelpBarText(CountedString& out) {
    HelpBar* bar = TheHelpBar();
    out.AssignCText(bar != nullptr ? bar->ShownText().c_str() : "");
}

// The mark for "no room". Callers test left and right for -1 before they use or inset the Rect.
Rect NoRect() {
    return Rect{-1, -1, -1, -1};
}

// The room the frame takes on each side: 0 unframed, 1 for style 0, 2 for the other styles.
// GetPaneDrawRect and PaintStripInto both use it, so the two agree on where the contents begin.
int16_t FrameInset(int32_t flags) {
    if ((flags & PaneFramed) == 0)
        return 0;
    return (flags & PaneStyleMask) == 0 ? 1 : 2;
}

} // namespace

// The clamp has to come before the cast: 250 + 11 = 261 gives 255, where the cast alone would wrap
// to 5.
uint8_t ButtonStripHeight(int32_t textHeight) {
    int32_t height = textHeight + StripHeightOverText;
    return static_cast<uint8_t>(std::clamp(height, 0, 255));
}

// Doubles keep the differences of extreme 32-bit values from overflowing. With the range 50 to 250
// the value 100 gives 50 / 200, so 25. A reversed range works too: from 100 down to 0 the value 25
// gives -75 / -100, so 75. Values outside the range end at 0 or 100.
int32_t ProgressPercent(int32_t minimum, int32_t maximum, int32_t value) {
    if (maximum == minimum)
        return 0;
    double share = (static_cast<double>(value) - minimum) / (static_cast<double>(maximum) - minimum) * 100.0;
    return std::clamp(NumberToInteger(share), 0, 100);
}

// Just a text of exactly one character is replaced: "%" at percent 25 becomes "25%", while a text
// such as "50%" is copied as it stands.
void ProgressText(const CountedString& text, int32_t percent, int32_t value, CountedString& out) {
    if (text.Length() == 1 && text.Text()[0] == PercentText) {
        out.AssignCText((std::to_string(percent) + "%").c_str());
        return;
    }
    if (text.Length() == 1 && text.Text()[0] == ValueText) {
        out.AssignCText(std::to_string(value).c_str());
        return;
    }
    out.Copy(text);
}

ButtonStripPart::ButtonStripPart(int32_t ident, VisualObject* container, Rect rect)
    : VisualObject(ButtonStripPartKind, ident, container, rect) {
    // All 20 slots are reset, not just those of a list, because no list is set yet. The zeros the
    // arrays start with would not do: colour code 0 stands for map entry 1, and icon number 0
    // counts as an icon.
    for (int32_t n = 1; n <= MaxStripPanes; ++n)
        ResetPane(n);
    m_progressMask = 0;
    // This colour fills the strip and also serves as the text colour on a filled pane, see
    // DrawPane.
    m_port.m_backColour = ThreeDLook() ? SystemButtonFaceColour : LightGrey;
}

// Setting no list deletes the list held when it is owned and leaves a lent one alone.
ButtonStripPart::~ButtonStripPart() {
    SetPaneList(nullptr, false);
}

// Giving the same list again does not delete it but can change who owns it. Texts, colours and
// progress belong to pane numbers, not to list lines, so they stay when the list is exchanged,
// until ResetPane clears them.
void ButtonStripPart::SetPaneList(ListObject* list, bool owned) {
    if (m_ownsPanes && m_panes != nullptr && m_panes != list)
        delete m_panes;
    m_panes = list;
    m_ownsPanes = owned && list != nullptr;
}

// Lines past the twentieth are ignored, because the arrays have 20 slots. Valid rests on this
// count, which keeps n - 1 inside the arrays for the setters and getters.
int32_t ButtonStripPart::PaneCount() const {
    return m_panes == nullptr ? 0 : std::min(m_panes->LineCount(), MaxStripPanes);
}

// The -1 for a wrong number has every bit set and would read as framed, so callers settle that the
// pane exists before they test bits.
int32_t ButtonStripPart::PaneFlags(int32_t n) const {
    if (!Valid(n))
        return -1;
    FullValueCell value;
    m_panes->GetCellValue(n, 1, TypeAsStored, 0, value, false);
    return value.GetInteger();
}

int32_t ButtonStripPart::PaneWidth(int32_t n) const {
    if (!Valid(n))
        return 0;
    FullValueCell value;
    m_panes->GetCellValue(n, 2, TypeAsStored, 0, value, false);
    return value.GetInteger();
}

// The number is checked against the 20 slots and not against the list, so a pane can be reset
// before it has a line. Nothing is repainted here. Pane n owns bit n - 1 of the mask: pane 3
// clears the value 4.
void ButtonStripPart::ResetPane(int32_t n) {
    if (n < 1 || n > MaxStripPanes)
        return;
    size_t i = static_cast<size_t>(n - 1);
    m_colours[i] = PaneNoColour;
    m_progressMin[i] = m_progressMax[i] = m_progressValue[i] = 0;
    m_icons[i] = -1;
    m_alignments[i] = PaneAlignLeft;
    m_progressMask &= ~(1u << i);
    m_texts[i].reset();
}

// Any number is stored, and one without a pane means that no help pane shows. The pane's progress
// is cleared, as the meter would otherwise be drawn in place of the plain help text. The pane's
// own text is kept and shows again when another pane becomes the help pane.
void ButtonStripPart::SetHelpPane(int32_t n, bool redraw) {
    m_helpPane = n;
    if (n >= 1 && n <= MaxStripPanes) {
        size_t i = static_cast<size_t>(n - 1);
        m_progressMin[i] = m_progressMax[i] = m_progressValue[i] = 0;
        m_progressMask &= ~(1u << i);
    }
    // Design mode draws no pane contents, so there is nothing to repaint then.
    if (redraw && m_design == 0)
        RepaintNow();
}

// The help pane is refused, as its text comes from the help bar. Storage for a text is allocated
// at the first one set and reused later.
bool ButtonStripPart::SetPaneText(int32_t n, const CountedString& text) {
    if (!Valid(n) || n == m_helpPane)
        return false;
    auto& slot = m_texts[static_cast<size_t>(n - 1)];
    if (!slot)
        slot = std::make_unique<String255>();
    slot->Copy(text);
    if (m_design == 0)
        RepaintPane(n);
    return true;
}

// The result is emptied first, so a refused pane leaves it empty. A valid pane that was never
// given a text answers true with an empty text.
bool ButtonStripPart::GetPaneText(int32_t n, CountedString& out) const {
    out.SetLength(0);
    if (!Valid(n) || n == m_helpPane)
        return false;
    if (const auto& slot = m_texts[static_cast<size_t>(n - 1)])
        out.Copy(*slot);
    return true;
}

// The code is stored unchecked; ColourOfCode decides at paint time whether it names a colour.
bool ButtonStripPart::SetPaneColour(int32_t n, int16_t code, bool redraw) {
    if (!Valid(n))
        return false;
    m_colours[static_cast<size_t>(n - 1)] = code;
    if (redraw)
        RepaintPane(n);
    return true;
}

int16_t ButtonStripPart::GetPaneColour(int32_t n) const {
    return Valid(n) ? m_colours[static_cast<size_t>(n - 1)] : -1;
}

// The icon shows only while the pane is in progress mode, where it tiles the done part of the bar.
// A negative number means no icon.
bool ButtonStripPart::SetPaneIcon(int32_t n, int32_t id, bool redraw) {
    if (!Valid(n))
        return false;
    m_icons[static_cast<size_t>(n - 1)] = id;
    if (redraw)
        RepaintPane(n);
    return true;
}

int32_t ButtonStripPart::GetPaneIcon(int32_t n) const {
    return Valid(n) ? m_icons[static_cast<size_t>(n - 1)] : 0;
}

// An unknown alignment is stored as well and drawn as left.
bool ButtonStripPart::SetPaneAlignment(int32_t n, int32_t alignment, bool redraw) {
    if (!Valid(n))
        return false;
    m_alignments[static_cast<size_t>(n - 1)] = alignment;
    if (redraw)
        RepaintPane(n);
    return true;
}

int32_t ButtonStripPart::GetPaneAlignment(int32_t n) const {
    return Valid(n) ? m_alignments[static_cast<size_t>(n - 1)] : 0;
}

bool ButtonStripPart::SetProgressMode(int32_t n, bool on, bool redraw) {
    if (!Valid(n))
        return false;
    // Switching on a pane that is already on leaves its range alone. Only a real change from off
    // to on sets it to 0 to 100, so a range of one's own has to be set after this call. The value
    // is kept either way.
    if (IsProgressPane(n) == on)
        return true;
    size_t i = static_cast<size_t>(n - 1);
    if (on) {
        m_progressMask |= 1u << i;
        m_progressMin[i] = 0;
        m_progressMax[i] = 100;
    } else {
        m_progressMask &= ~(1u << i);
    }
    if (redraw)
        RepaintPane(n);
    return true;
}

bool ButtonStripPart::IsProgressPane(int32_t n) const {
    return Valid(n) && (m_progressMask & (1u << (n - 1))) != 0;
}

// The value is stored as given and clamped only as a percent: 150 in a range of 0 to 100 fills the
// bar, while a "$" text still shows 150.
bool ButtonStripPart::SetProgressValue(int32_t n, int32_t value) {
    if (!Valid(n))
        return false;
    m_progressValue[static_cast<size_t>(n - 1)] = value;
    RepaintPane(n);
    return true;
}

// A change of the range is not repainted here or in SetProgressMax. Setting the range first and
// the value last shows all three at once.
bool ButtonStripPart::SetProgressMin(int32_t n, int32_t value) {
    if (!Valid(n))
        return false;
    m_progressMin[static_cast<size_t>(n - 1)] = value;
    return true;
}

bool ButtonStripPart::SetProgressMax(int32_t n, int32_t value) {
    if (!Valid(n))
        return false;
    m_progressMax[static_cast<size_t>(n - 1)] = value;
    return true;
}

int32_t ButtonStripPart::GetProgressValue(int32_t n) const {
    return Valid(n) ? m_progressValue[static_cast<size_t>(n - 1)] : 0;
}

int32_t ButtonStripPart::GetProgressMin(int32_t n) const {
    return Valid(n) ? m_progressMin[static_cast<size_t>(n - 1)] : 0;
}

int32_t ButtonStripPart::GetProgressMax(int32_t n) const {
    return Valid(n) ? m_progressMax[static_cast<size_t>(n - 1)] : 0;
}

// --- Layout ---

Rect ButtonStripPart::GetPaneRect(int32_t wanted, Rect strip) const {
    // An example with the strip from 0 to 400 and no grip: the room runs from 6 to 394. Pane 1
    // (fixed, 60) takes 6 to 66, pane 2 (stretch, 100) 71 to 171, pane 3 (from the right, 80) 314
    // to 394. Left then stands at 176 and right at 314, so 138 are over and pane 2 ends at 309, a
    // gap of 5 before pane 3.
    const int32_t count = PaneCount();
    if (wanted < 1 || wanted > count)
        return NoRect();
    Rect r = strip;
    // The same condition decides in PaintStripInto whether the grip is drawn, so panes give up the
    // room just when the grip needs it.
    if (ThreeDLook() && m_sizeGrip)
        r.right = static_cast<int16_t>(r.right - SizeGripRoom);
    r.Inset(PaneInsetX, PaneInsetY);
    r.top = static_cast<int16_t>(r.top + 1);
    // A stored width is any 32-bit value: the room is counted in 64 bits
    // and the Rect's edges clamped to 16. A negative width (a damaged list)
    // counts as none, so that no pane turns inside out or moves the room
    // back over the panes before it.
    int64_t left = r.left, right = r.right;
    int64_t foundLeft = 0, foundRight = 0;
    int32_t stretch = 0, stretchBeforeLeft = 0, stretchBeforeRight = 0;
    bool placedFromRight = false;
    bool reached = false, fits = false, wantedRight = false, wantedStretch = false;
    // The loop runs on past the wanted pane, since the share of a stretch pane depends on the
    // widths of all the panes placed. It ends when the two edges meet, and a pane not reached by
    // then has no Rect.
    for (int32_t i = 1; i <= count && left < right; ++i) {
        const int32_t flags = PaneFlags(i);
        const int64_t width = std::max(PaneWidth(i), 0);
        const int64_t gap = i == count ? 0 : PaneGap;
        const bool isStretch = ((flags >> PaneSizingShift) & 7) == PaneSizingStretch;
        const bool isRight = ((flags >> PaneSideShift) & 7) == PaneSideRight;
        // Stretch panes before the wanted one are counted by side, because each of them later
        // pushes its followers on the same side along by one share.
        if (isStretch) {
            ++stretch;
            if (i < wanted) {
                if (isRight)
                    ++stretchBeforeRight;
                else
                    ++stretchBeforeLeft;
            }
        }
        if (i == wanted) {
            reached = true;
            wantedRight = isRight;
            wantedStretch = isStretch;
            // The gap counts towards the fit: a 60 wide pane with another after it needs 65, as
            // the last pane just 60.
            fits = right - left >= width + gap;
            foundLeft = isRight ? right - width : left;
            foundRight = isRight ? right : left + width;
        }
        // A pane from the right has its gap on its left, so the first such pane in the list ends
        // up rightmost.
        if (isRight) {
            right -= width + gap;
            placedFromRight = true;
        } else {
            left += width + gap;
        }
    }
    if (!reached)
        return NoRect();
    // Without stretching in design mode a pane has its stored width on screen, which is what lets
    // DragPaneEdgeTo store the distance between its edges as the new width.
    if (left < right && stretch > 0 && m_design == 0) {
        // The division drops the remainder: 100 shared by 3 gives 33 each and 1 stays free.
        const int64_t share = (right - left) / stretch;
        // Panes from the right mirror those from the left. With a share of 50 and two stretch
        // panes from the right, the first grows 50 to the left, and the second moves left by 50
        // and then grows by 50 more.
        if (wantedRight) {
            if (wantedStretch)
                foundLeft -= share;
            foundLeft -= share * stretchBeforeRight;
            foundRight -= share * stretchBeforeRight;
        } else {
            if (wantedStretch)
                foundRight += share;
            foundLeft += share * stretchBeforeLeft;
            foundRight += share * stretchBeforeLeft;
        }
    }
    // A pane that did not fit would lie over panes placed from the other side. Where none came
    // from the right, it keeps its Rect and is cut off at the strip's edge.
    if (!fits && placedFromRight && foundLeft >= strip.left && foundRight <= strip.right)
        return NoRect();
    auto edge = [](int64_t x) { return static_cast<int16_t>(std::clamp<int64_t>(x, -32768, 32767)); };
    Rect found = r;
    found.left = edge(foundLeft);
    found.right = edge(foundRight);
    return found;
}

Rect ButtonStripPart::GetPaneDrawRect(int32_t n, Rect strip) const {
    Rect r = GetPaneRect(n, strip);
    // This test has to come before the inset, which would change the -1 mark and hide it from the
    // caller.
    if (r.left == -1 && r.right == -1)
        return r;
    int16_t inset = FrameInset(PaneFlags(n));
    r.Inset(inset, inset);
    return r;
}

// --- Painting ---

bool ButtonStripPart::ColourOfCode(int16_t code, ColourValue& out) const {
    // Counted in 32 bits, so that adding 1 to the largest stored code does not overflow. Code 0 is
    // map entry 1 and code 1999 is standard colour 2000, while 2016 becomes 2017 and names no
    // colour.
    const int32_t c = code + 1;
    if (c >= FirstMapColour && c <= LastMapColour) {
        uint32_t rgb = PaletteColour(LibraryState().Current(), c);
        if (rgb == NoColour)
            return false;
        out = rgb;
        return true;
    }
    if (c >= FirstStandardColour && c <= LastStandardColour) {
        out = StandardColourRGB(c);
        return out != NoColour;
    }
    return false;
}

// Expects a pane number already checked and the Rect inside the frame, as PaintStripInto passes
// them. The text is passed in, so this method need not know whether it comes from the pane or the
// help bar.
void ButtonStripPart::DrawPane(int32_t n, Rect r, const CountedString& text) {
    const size_t i = static_cast<size_t>(n - 1);
    const int32_t flags = PaneFlags(n);
    const ColourValue back = m_port.m_backColour;
    const ColourValue buttonText = System(SystemButtonText, Black);
    ColourValue fill = 0;
    const bool coloured = ColourOfCode(m_colours[i], fill);
    const bool progress = IsProgressPane(n);
    ColourValue textColour = buttonText;
    // A progress pane is not filled here, because its colour is the colour of the bar.
    if (!progress && coloured) {
        m_port.FillRect(r, fill, fill, PatternSolidFore, RasterCopy);
        textColour = back;
    }
    Rect area = r;
    area.Inset(2, 0);
    const bool framed = (flags & PaneFramed) != 0;
    // Together with the frame inset the text starts 2 below the pane's top in each case: 0 + 2
    // unframed, 1 + 1 for style 0, 2 + 0 for the others.
    area.top = static_cast<int16_t>(area.top + (!framed ? 2 : ((flags & PaneStyleMask) == 0 ? 1 : 0)));
    const FontSpec& font = m_port.m_font;
    // Gives the x where a text starts, measured in the style it will be drawn in. In an area from
    // 100 to 180 a text 30 wide starts at 150 when right aligned and at 125 when centred. A text
    // wider than the area starts left of it, and the clip cuts the part outside.
    auto place = [&](const CountedString& shown, uint8_t style) -> int16_t {
        int16_t width = m_port.TextWidth(shown.Text(), static_cast<int16_t>(shown.Length()), font, style);
        int16_t room = area.Width();
        switch (m_alignments[i]) {
        case PaneAlignRight:
            return static_cast<int16_t>(area.right - width);
        case PaneAlignCentre: {
            int16_t spare = static_cast<int16_t>(room - width);
            return static_cast<int16_t>(area.left + (spare != 0 ? spare / 2 : 0));
        }
        default:
            return area.left;
        }
    };
    // Each IntersectClip below is matched by a RestoreClip. A new path through this method has to
    // keep the pairs, or later panes are drawn under a leftover clip.
    m_port.IntersectClip(area, false);
    if (progress) {
        const int32_t percent = ProgressPercent(m_progressMin[i], m_progressMax[i], m_progressValue[i]);
        String255 shown;
        ProgressText(text, percent, m_progressValue[i], shown);
        const ColourValue bar = coloured ? fill : buttonText;
        Rect done = r;
        // At 25 percent of a Rect 80 wide the done part is 20 wide; at 0 percent it is empty and
        // the bar is skipped.
        done.right = static_cast<int16_t>(r.left + NumberToInteger(percent / 100.0 * r.Width()));
        const int16_t x = place(shown, ProgressTextStyle);
        auto length = static_cast<int16_t>(shown.Length());
        // An icon from the store tiles the done part; a failed load counts
        // as no icon.
        IconStore* store = TheIconStore();
        const int32_t iconNumber = m_icons[i];
        OffscreenBitmap* icon =
            iconNumber >= 0 && store != nullptr ? store->AcquireIcon(m_port.m_window, iconNumber) : nullptr;
        // An icon that was acquired has to be given back even when its bitmap failed to load.
        // Setting it to null keeps the release at the end from happening twice.
        if (icon != nullptr && icon->IsReleased()) {
            store->ReleaseIcon(iconNumber);
            icon = nullptr;
        }
        // The text is drawn twice. This first pass covers the whole area in the bar's colour, the
        // bar then covers its done part, and the second pass redraws just that part in the inner
        // colour. The letters so change colour exactly at the bar's edge, which needs this order.
        m_port.DrawText(x, area.top, shown.Text(), length, font, ProgressTextStyle, bar);
        if (done.right > done.left) {
            ColourValue inner = back;
            if (icon == nullptr) {
                m_port.FillRect(done, bar, bar, PatternSolidFore, RasterCopy);
            } else {
                const int32_t c = m_colours[i] + 1;
                if (c > 0 && c != PaneNoColour)
                    m_port.FillRect(done, bar, bar, PatternSolidFore, RasterCopy);
                const int16_t width = icon->m_bounds.Width(), height = icon->m_bounds.Height();
                // The tiles may use the full done part, including the margin that the text clip
                // leaves out.
                m_port.RestoreClip();
                m_port.IntersectClip(done, false);
                // A taller icon is centred as well: 32 high in a done part 16 high starts 8 above
                // it, and the clip cuts both ends.
                const auto top = static_cast<int16_t>(done.top + (done.Height() - height) / 2);
                // Tiles start at the left edge and the clip cuts the last one: an icon 16 wide in
                // a done part of 40 gives tiles at 0, 16 and 32. The test of the width keeps an
                // empty icon from looping for ever.
                for (int32_t left = done.left; width > 0 && left < done.right; left += width) {
                    const auto at = static_cast<int16_t>(left);
                    m_port.DrawOffscreen(icon, Rect::Make(at, top, at + width, top + height), false, false,
                                         false);
                }
                inner = System(SystemButtonFace, LightGrey);
            }
            m_port.RestoreClip();
            Rect inside = done;
            // The second pass keeps to the text area too, or it would show letters in the margins
            // that the first pass had cut off.
            inside.Intersect(area);
            m_port.IntersectClip(inside, false);
            m_port.DrawText(x, area.top, shown.Text(), length, font, ProgressTextStyle, inner);
        }
        // Released after the last tile is drawn, since the bitmap is in use until then.
        if (icon != nullptr)
            store->ReleaseIcon(iconNumber);
    } else if (text.Length() != 0) {
        m_port.DrawText(place(text, m_port.m_style), area.top, text.Text(),
                        static_cast<int16_t>(text.Length()), font, m_port.m_style, textColour);
    }
    m_port.RestoreClip();
}

void ButtonStripPart::PaintStrip(Rect rect) {
    // Drawn off-screen and copied into the window in one step, so that the
    // panes never flicker; straight into a context the port already has.
    const platform::HWND window = m_port.m_window;
    const int16_t width = rect.Width(), height = rect.Height();
    if (width <= 0 || height <= 0)
        return;
    if (window == nullptr || m_port.ContextDc() != nullptr) {
        PaintStripInto(rect);
        return;
    }
    OffscreenBitmap image(width, height);
    if (image.IsReleased()) {
        PaintStripInto(rect);
        return;
    }
    // The strip is laid out from 0, 0 in the image, and the copy below moves it to its place. Pane
    // positions depend on the strip's edges alone, so the result matches painting in place.
    m_port.BeginOffscreen(&image, false);
    PaintStripInto(Rect::Make(0, 0, width, height));
    m_port.EndOffscreen(&image);
    platform::HDC target = platform::GetDC(window);
    // The image is selected just for the copy, and the window's context is given back afterwards:
    // GetDC needs a matching ReleaseDC.
    platform::HDC source = image.SelectInto(false);
    platform::BitBlt(target, rect.left, rect.top, width, height, source, 0, 0, platform::SRCCOPY);
    image.DeselectFrom();
    platform::ReleaseDC(window, target);
}

// Works from back to front: background, the two lines along the top, the panes, then the grip.
// Colours and Rects come from the same sources for the window and the off-screen image.
void ButtonStripPart::PaintStripInto(Rect rect) {
    const ColourValue back = m_port.m_backColour;
    m_port.FillRect(rect, back, back, PatternSolidFore, RasterCopy);
    PenSpec pen{};
    pen.SetSolid(1);
    m_port.DrawLine(rect.left, rect.top, rect.right, rect.top, System(SystemShadow, Black), pen, RasterCopy);
    m_port.DrawLine(rect.left, static_cast<int16_t>(rect.top + 1), rect.right,
                    static_cast<int16_t>(rect.top + 1), System(SystemHighlight, White), pen, RasterCopy);
    const ColourValue frame = System(SystemFrame, Black);
    for (int32_t n = 1; n <= PaneCount(); ++n) {
        Rect pane = GetPaneRect(n, rect);
        if (pane.left == -1 && pane.right == -1)
            continue;
        const int32_t flags = PaneFlags(n);
        if ((flags & PaneFramed) == 0) {
            // An unframed pane would have no visible outline in design mode, where its contents
            // are not drawn either.
            if (m_design != 0) {
                PenSpec dotted{};
                dotted.Set(1, 1, PenDotted);
                m_port.FrameRect(pane, Black, dotted, RasterCopy);
            }
        } else if ((flags & PaneStyleMask) == 1 || (flags & PaneStyleMask) == 2) {
            Draw3dFrame(m_port, pane, static_cast<int16_t>(flags & PaneStyleMask), frame, true);
        } else {
            m_port.FrameRect(pane, frame, pen, RasterCopy);
        }
        Rect inner = pane;
        int16_t inset = FrameInset(flags);
        inner.Inset(inset, inset);
        // Outside design mode the pane shows its contents. In design mode only the selected pane
        // gets more than its outline: a red frame and the edge handles.
        if (m_design == 0) {
            String255 text;
            // The help pane takes the help bar's text even when a text of its own is stored.
            if (n == m_helpPane)
                HelpBarText(text);
            else if (const auto& own = m_texts[static_cast<size_t>(n - 1)])
                text.Copy(*own);
            DrawPane(n, inner, text);
        } else if (n == m_selectedPane) {
            // Colour values hold red in the lowest byte, so 0x0000FF is red and the 0x000080 of
            // the handles a dark red.
            constexpr ColourValue Red = 0x0000FF;
            m_port.FrameRect(pane, Red, pen, RasterCopy);
            auto handle = [&](int16_t x) {
                int16_t middle = static_cast<int16_t>((pane.top + pane.bottom) / 2);
                Rect box = Rect::Make(x - 2, middle - 2, x + 2, middle + 2);
                m_port.FillRect(box, 0x000080, 0x000080, PatternSolidFore, RasterCopy);
            };
            // Pane 1 has no left handle, because dragging a left edge changes the width of the
            // pane before it. EdgeHandleAt makes the same exception.
            if (n != 1)
                handle(pane.left);
            handle(pane.right);
        }
    }
    if (ThreeDLook() && m_sizeGrip)
        DrawSizeGrip(rect);
}

void ButtonStripPart::DrawSizeGrip(Rect rect) {
    // Three pairs of diagonal shadow lines, each with a highlight line above
    // it, into the bottom right corner.
    PenSpec pen{};
    pen.SetSolid(1);
    const int16_t right = static_cast<int16_t>(rect.right - 1);
    const int16_t bottom = static_cast<int16_t>(rect.bottom - 1);
    // The distances from the corner are 3, 2, 1, then 7, 6, 5, then 11, 10, 9. The last of each
    // three is the highlight, and 4 and 8 stay background between the groups. The longest line,
    // 11, stays inside the 13 kept free by GetPaneRect.
    for (int16_t d = 3; d <= 11; d = static_cast<int16_t>(d + 4)) {
        for (int16_t k = 0; k < 3; ++k) {
            const int16_t at = static_cast<int16_t>(d - k);
            const ColourValue colour = k == 2 ? System(SystemHighlight, White) : System(SystemShadow, Black);
            m_port.DrawLine(static_cast<int16_t>(right - at), bottom, right,
                            static_cast<int16_t>(bottom - at), colour, pen, RasterCopy);
        }
    }
}

// The strip is drawn by its window, not as a child of it: an invalidated
// part would never be painted again, so the strip is painted at once.
void ButtonStripPart::RepaintNow() {
    Rect rect;
    GetRect(rect);
    PaintStrip(rect);
}

// One pane's change repaints the whole strip. When several settings change together, passing
// redraw as false for all but the last saves the repaints between.
void ButtonStripPart::RepaintPane(int32_t n) {
    if (Valid(n))
        RepaintNow();
}

void ButtonStripPart::RepaintHelpPane() {
    if (m_helpPane >= 1)
        RepaintPane(m_helpPane);
}

// --- Design surface ---

namespace {

// The half width of an edge handle, and the narrowest pane.
constexpr int16_t HandleHalf = 2;
constexpr int32_t NarrowestPane = 10;
constexpr int16_t RightRoom = 6;
// The pane menu's commands.
constexpr int32_t PaneMenuNumber = 4001;
constexpr int32_t PaneMenuSettings = 4002;
constexpr int32_t PaneMenuFramed = 4004;
// The numbers within each group follow one another, as ApplyPaneMenuChoice takes the difference
// from the first as the value to store: 4013 - 4011 is style 2, 4022 - 4021 is stretch.
constexpr int32_t PaneMenuStyle0 = 4011;
constexpr int32_t PaneMenuStyle2 = 4013;
constexpr int32_t PaneMenuFixed = 4021;
constexpr int32_t PaneMenuStretch = 4022;
constexpr int32_t PaneMenuLeft = 4031;
constexpr int32_t PaneMenuRight = 4032;

// The pane menu's texts: its lines are text 24700 + command - 4000, each
// submenu titled by text 24700 + 10 * its number.
constexpr int32_t PaneMenuTexts = 24700;
constexpr int32_t PaneMenuCommandBase = 4000;

std::string PaneMenuText(int32_t offset) {
    return ResourceTextString(PaneMenuTexts + offset);
}

// The box reaches one further to the right and down than the square PaintStripInto draws, so both
// have to be changed together.
Rect HandleBox(const Rect& pane, int16_t x) {
    int16_t middle = static_cast<int16_t>((pane.top + pane.bottom) / 2);
    return Rect::Make(x - HandleHalf, middle - HandleHalf, x + HandleHalf + 1, middle + HandleHalf + 1);
}

} // namespace

// Writes straight into the list held, so a lent list changes for its owner too. A number without a
// line is ignored.
void ButtonStripPart::StorePaneCell(int32_t n, int16_t column, int32_t value) {
    if (!Valid(n))
        return;
    FullValueCell cell;
    cell.SetInteger(value);
    m_panes->SetCellValue(n, column, cell, false);
}

bool ButtonStripPart::EdgeHandleAt(Point point, Rect strip, bool& leftEdge) const {
    if (m_design == 0 || !Valid(m_selectedPane))
        return false;
    Rect pane = GetPaneRect(m_selectedPane, strip);
    if (pane.left == -1 && pane.right == -1)
        return false;
    // The right handle is tested first and wins where a narrow pane's two boxes overlap. The edge
    // is reported only when the answer is true.
    if (HandleBox(pane, pane.right).ContainsPoint(point)) {
        leftEdge = false;
        return true;
    }
    if (m_selectedPane != 1 && HandleBox(pane, pane.left).ContainsPoint(point)) {
        leftEdge = true;
        return true;
    }
    return false;
}

// Handles stick out over the pane's edges, so with handles a point in a gap or on a neighbour can
// still count as the selected pane. Otherwise the lowest numbered pane under the point is taken,
// and a gap gives 0.
int32_t ButtonStripPart::HitTestPane(Point point, Rect strip, bool withHandles) const {
    if (m_design == 0)
        return 0;
    bool leftEdge = false;
    if (withHandles && EdgeHandleAt(point, strip, leftEdge))
        return m_selectedPane;
    for (int32_t n = 1; n <= PaneCount(); ++n) {
        Rect pane = GetPaneRect(n, strip);
        if (!(pane.left == -1 && pane.right == -1) && pane.ContainsPoint(point))
            return n;
    }
    return 0;
}

void ButtonStripPart::DragPaneEdgeTo(int32_t pane, bool leftEdge, int16_t x, Rect strip) {
    if (m_design == 0 || !Valid(pane))
        return;
    Rect r = GetPaneRect(pane, strip);
    if (r.left == -1 && r.right == -1)
        return;
    if (!leftEdge) {
        // With the pane's left edge at 71 in a strip ending at 400, x is held between 81 and 394.
        // The inner maximum keeps the upper bound from falling below the lower one near the
        // strip's end, which std::clamp does not allow.
        int32_t right = std::clamp<int32_t>(
            x, r.left + NarrowestPane, std::max<int32_t>(strip.right - RightRoom, r.left + NarrowestPane));
        StorePaneCell(pane, 2, right - r.left);
    } else if (pane > 1) {
        // The pane before changes by the move, 10 at least; the dragged pane
        // keeps its right edge where the pane before allows it, else its
        // right edge follows by what is left over.
        // A stored width is any 32-bit value: the sum is taken in 64 bits.
        const int64_t before = static_cast<int64_t>(PaneWidth(pane - 1)) + (x - r.left);
        StorePaneCell(pane - 1, 2,
                      static_cast<int32_t>(std::clamp<int64_t>(before, NarrowestPane, INT32_MAX)));
        StorePaneCell(pane, 2, std::max(r.right - x, NarrowestPane));
    }
    RepaintNow();
}

// Each field is cleared before its new value goes in, so the other bits stay. Flags 0x40000001
// with command 4022 become 0x40000011. A command that matches no branch, or names the present
// choice, leaves the flags equal: nothing is stored or painted and the answer is false.
bool ButtonStripPart::ApplyPaneMenuChoice(int32_t pane, int32_t command) {
    if (!Valid(pane))
        return false;
    const int32_t flags = PaneFlags(pane);
    int32_t changed = flags;
    if (command == PaneMenuFramed)
        changed ^= PaneFramed;
    else if (command >= PaneMenuStyle0 && command <= PaneMenuStyle2)
        changed = (changed & ~PaneStyleMask) | (command - PaneMenuStyle0);
    else if (command == PaneMenuFixed || command == PaneMenuStretch)
        changed = (changed & ~(7 << PaneSizingShift)) | ((command - PaneMenuFixed) << PaneSizingShift);
    else if (command == PaneMenuLeft || command == PaneMenuRight)
        changed = (changed & ~(7 << PaneSideShift)) | ((command - PaneMenuLeft) << PaneSideShift);
    if (changed == flags)
        return false;
    StorePaneCell(pane, 1, changed);
    RepaintNow();
    return true;
}

int32_t ButtonStripPart::ShowPaneMenu() {
    using namespace platform;
    if (m_design == 0 || !Valid(m_selectedPane) || m_nativeWindow == nullptr)
        return 0;
    // The number is taken once, so that the choice goes to the pane the menu was opened for,
    // whatever is selected when the menu closes.
    const int32_t pane = m_selectedPane;
    const int32_t flags = PaneFlags(pane);
    auto line = [](HMENU menu, int32_t command, bool checked) {
        std::string text = PaneMenuText(command - PaneMenuCommandBase);
        AppendMenu(menu, MF_STRING | (checked ? MF_CHECKED : 0u), static_cast<uintptr_t>(command),
                   text.c_str());
    };
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr)
        return 0;
    const std::string number =
        PaneMenuText(PaneMenuNumber - PaneMenuCommandBase) + " " + std::to_string(pane);
    AppendMenu(menu, MF_STRING, PaneMenuNumber, number.c_str());
    line(menu, PaneMenuSettings, false);
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    line(menu, PaneMenuFramed, (flags & PaneFramed) != 0);
    // A group of commands and the one to check. Current is the first command plus the stored
    // value; a stored value beyond the group checks no line.
    struct Submenu {
        int32_t first, last, current;
    };
    const Submenu submenus[] = {
        {PaneMenuStyle0, PaneMenuStyle2, PaneMenuStyle0 + (flags & PaneStyleMask)},
        {PaneMenuFixed, PaneMenuStretch, PaneMenuFixed + ((flags >> PaneSizingShift) & 7)},
        {PaneMenuLeft, PaneMenuRight, PaneMenuLeft + ((flags >> PaneSideShift) & 7)},
    };
    for (const Submenu& sub : submenus) {
        HMENU popup = CreatePopupMenu();
        for (int32_t command = sub.first; command <= sub.last; ++command)
            line(popup, command, command == sub.current);
        // The submenu's title: 24710 for the lines 4011 on, and so on.
        std::string title = PaneMenuText((sub.first - PaneMenuCommandBase) / 10 * 10);
        AppendMenu(menu, MF_POPUP, reinterpret_cast<uintptr_t>(popup), title.c_str());
    }
    POINT at{};
    GetCursorPos(&at);
    // TPM_RETURNCMD makes the call return the chosen command instead of sending it to the window
    // as a message; 0 means the menu was dismissed.
    const auto chosen = static_cast<int32_t>(TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y,
                                                            0, m_nativeWindow->m_window, nullptr));
    // Destroys the attached submenus too, so they need no call of their own.
    DestroyMenu(menu);
    if (chosen == PaneMenuSettings)
        RequestSettingsEditor();
    else if (chosen != 0)
        ApplyPaneMenuChoice(pane, chosen);
    return chosen;
}

void ButtonStripPart::RequestSettingsEditor() {
    // The request is counted even when the parent is not a ContainerObject and no editor is
    // opened.
    ++m_editorRequests;
    if (auto* window = dynamic_cast<ContainerObject*>(m_parent))
        PartEditors().openStripSettingsEditor(*window);
}

void ButtonStripPart::TrackMouse(int16_t, Point point, int32_t, int32_t, uint32_t keys, bool doubleClick,
                                 ActionResult&) {
    if (m_design == 0)
        return;
    if (doubleClick) {
        RequestSettingsEditor();
        return;
    }
    // The strip's Rect is copied once, so each step of a drag measures against the same strip.
    Rect strip = m_rect;
    bool leftEdge = false;
    if (EdgeHandleAt(point, strip, leftEdge)) {
        const int32_t pane = m_selectedPane;
        Point at = point;
        // Stays here until the button is released. Each step stores the new widths and repaints.
        // As x is a position and not a distance, the steps do not add up errors.
        while (MainLoopValues().isMouseButtonStillDown(at, true)) {
            platform::POINT p{at.x, at.y};
            platform::HWND main = MainLoopValues().window();
            // The point counts in the main loop's window and is mapped into this part's window
            // where the two differ, since the strip's Rect is in the latter's coordinates.
            if (m_nativeWindow != nullptr && main != nullptr && main != m_nativeWindow->m_window)
                platform::MapWindowPoints(main, m_nativeWindow->m_window, &p, 1);
            DragPaneEdgeTo(pane, leftEdge, static_cast<int16_t>(p.x), strip);
        }
        return;
    }
    // Handles were ruled out above, so plain pane areas decide here. A press beside all panes
    // selects 0, which clears the selection.
    m_selectedPane = static_cast<int16_t>(HitTestPane(point, strip, false));
    // Painted before the menu opens, so that the new selection is visible while the menu waits for
    // a choice.
    RepaintNow();
    KeyCode modifiers{keys};
    if (m_selectedPane != 0 && (modifiers.HasControl() || modifiers.HasAlt()))
        ShowPaneMenu();
}
