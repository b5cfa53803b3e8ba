/*
 * Builds, lays out, scrolls and paints a list field whose lines share one set of child fields,
 * split into title, heading and row bands. The class constructor reads the stored layout, sorts
 * children and background objects into bands with band-relative rectangles, and Realise makes a
 * scroll view for each shown band. Rule lines cut the bands into cells, so rule indexes must be
 * assigned before cell rectangles, and cell rectangles before extents and scroll ranges. Painting
 * walks the visible lines, pointing the shared children at each line through m_rowOffset and a
 * list line scope, then puts the current line's state back. Redraw requests gather in one pending
 * region that a queued event flushes. A field built without a class hands most of this work to
 * ListFieldBase.
 */
#include "fields/repeating_row_field.h"

#include <algorithm>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/lists/list_handle.h"
#include "core/lists/list_walker.h"
#include "core/memory/scoped_value.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/combo_control.h"
#include "fields/entry_field.h"
#include "fields/field_factory.h"
#include "fields/font_scaling.h"
#include "fields/row_layout_text.h"
#include "fields/row_properties.h"
#include "library/manage/style_value.h"
#include "library/store/library.h"
#include "platform/draw/device_context.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/painting.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"
#include "windows/object_descriptor.h"
#include "windows/port_on_paint_context.h"

namespace {

// The state of the paint's device context (its clip above all), saved and
// put back.
class PaintContextState {
public:
    // With no native window or no device state m_dc stays null, and both the save here and the
    // restore in the destructor are skipped.
    explicit PaintContextState(const VisualObject& object) {
        NativeWindow* window = object.m_nativeWindow;
        if (window != nullptr && window->m_deviceState != nullptr)
            m_dc = window->m_deviceState->m_dc;
        if (m_dc != nullptr)
            m_level = platform::SaveDC(m_dc);
    }
    ~PaintContextState() {
        // Restoring to the level returned by SaveDC also drops any states saved on the context
        // after it, so nested saves need not be balanced first.
        if (m_dc != nullptr)
            platform::RestoreDC(m_dc, m_level);
    }
    // A copy would restore the same saved level a second time, so copying is ruled out.
    PaintContextState(const PaintContextState&) = delete;
    PaintContextState& operator=(const PaintContextState&) = delete;

private:
    platform::HDC m_dc = nullptr;
    int m_level = 0;
};

// Turns a stored pen word into a pen. The pen starts as 1 by 1, so whatever GetPenSpec leaves
// unset keeps that plain line.
PenSpec PenOfWord(uint32_t word) {
    StyleValue value;
    value.kind = StyleLine;
    value.a = static_cast<int32_t>(word);
    PenSpec pen{1, 1, 0, 0};
    value.GetPenSpec(pen);
    return pen;
}

// Scales the layout's positions from the library's design desktop to the
// present one when the library scales its classes (as the class's object
// rectangles are).
class LayoutScale {
public:
    explicit LayoutScale(Library* library) {
        // Without a library, or with the scaling setting at 0, m_on stays false and Apply hands
        // positions back as stored.
        if (library == nullptr || library->CachedSettingByte(LibrarySettingScaleToDesktop) == 0)
            return;
        m_on = true;
        m_designWidth = Setting(library, LibrarySettingDesignDesktopWidth);
        m_designHeight = Setting(library, LibrarySettingDesignDesktopHeight);
    }
    int16_t Apply(int32_t value, bool horizontal) const {
        // The unscaled path just narrows to 16 bits, while the scaled path clamps, because scaling
        // up to a larger desktop can push a position out of the 16-bit range.
        if (!m_on)
            return static_cast<int16_t>(value);
        return static_cast<int16_t>(std::clamp<int32_t>(
            ScaleCoordinateToDesktop(value, horizontal, platform::GetSystemMetrics(platform::SM_CXSCREEN),
                                     platform::GetSystemMetrics(platform::SM_CYSCREEN), m_designWidth,
                                     m_designHeight),
            -32768, 32767));
    }

private:
    static int32_t Setting(Library* library, int16_t n) {
        FullValueCell cell;
        library->GetSetting(n, cell);
        // A setting that holds neither an integer nor a number counts as 0.
        return cell.Type() == TypeInteger || cell.Type() == TypeNumber ? cell.GetInteger() : 0;
    }
    bool m_on = false;
    int32_t m_designWidth = 0;
    int32_t m_designHeight = 0;
};

// Converts one stored rule into the form used for painting. The number is the rule's place in the
// stored order, counted from 1; it stays with the rule when the vectors are sorted, so
// RulePosition can still find it.
RuleLine ReadRule(const StoredRuleLine& stored, int32_t number, Library* library, const LayoutScale& scale) {
    RuleLine rule;
    rule.number = number;
    rule.pen = PenOfWord(stored.penWord);
    StyleValue colour;
    colour.kind = StyleForeColour;
    colour.a = static_cast<int32_t>(stored.colourWord);
    rule.colour = colour.GetForeColour(library);
    rule.style = stored.EffectiveStyle();
    // Style 2 positions scale with the desktop's width, others with its
    // height.
    rule.position = scale.Apply(stored.position, rule.style == RuleStyleHorizontal);
    return rule;
}

void SortRuleLines(std::vector<RuleLine>& rules) {
    // The sort is stable, so rules at the same position keep their stored order.
    std::stable_sort(rules.begin(), rules.end(),
                     [](const RuleLine& a, const RuleLine& b) { return a.position < b.position; });
}

// Narrows to 16 bits by clamping instead of wrapping: 40000 becomes 32767, not a negative
// coordinate that would throw a line or cell to the other side of the field.
int16_t Small(int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, -32768, 32767));
}

int16_t ScrollBarWidth() {
    return static_cast<int16_t>(platform::GetSystemMetrics(platform::SM_CXVSCROLL));
}

int16_t ScrollBarHeight() {
    return static_cast<int16_t>(platform::GetSystemMetrics(platform::SM_CYHSCROLL));
}

// Draws one background object of the field's class (the iterator stands on
// it), clipped to its cell: the class's painter of background objects does
// it, showing the values of texts as a run-time window does.
void PaintBackgroundObject(ClassObjectIterator& iterator, DrawingPort& port, Rect rect, Rect cell) {
    iterator.PaintObject(&port, rect, cell, true, true);
}

} // namespace

// The form without a class: it reads no layout and makes no children here. Methods that test
// m_fromClass pass such a field on to the list base class.
RepeatingRowField::RepeatingRowField(int16_t identifier, VisualObject* parent, Rect rect)
    : ListFieldBase(identifier, parent, rect, ObjectKindRepeatingRows) {}

// Builds the field from its class object, on which the iterator must stand at entry. The flags
// come first because the layout and the children are placed by them, and the iterator is put back
// on the same object at the end, since BuildChildren moves it over the whole class.
RepeatingRowField::RepeatingRowField(int16_t identifier, ClassObjectIterator& iterator,
                                     const ItemAddress& classAddress, VisualObject* parent, Rect rect)
    : ListFieldBase(identifier, parent, rect, ObjectKindRepeatingRows) {
    m_fromClass = 1;
    // The address is kept because PaintBackgroundObjects opens a new iterator on the class each
    // time it paints; background objects have no child field of their own.
    m_classAddress.Copy(classAddress);
    int32_t flags = 0, options = 0;
    iterator.GetColumns12And13(flags, options);
    m_pane = (options & RowOptionPane) != 0;
    // A pane counts as cell entry whatever its flag says, and the append-line flag is ignored for
    // it below.
    m_cellEntry = (flags & RowFlagCellEntry) != 0 || m_pane;
    m_frozenFirstColumn = (flags & RowFlagFrozenFirstColumn) != 0;
    m_appendLine = (flags & RowFlagAppendLine) != 0 && !m_pane;
    m_titleShown = (options & RowOptionTitleBand) != 0;
    m_headingShown = (options & RowOptionHeadingBand) != 0;

    uint8_t kind = 0;
    String255 title;
    if (iterator.GetTextObjectTitle(kind, title) && kind == 1 && !title.IsEmpty()) {
        m_rowKey.Copy(title);
        m_keyGiven = 1;
    }
    // BuildChildren picks the field's objects by comparing their container number with this one,
    // so it has to be set before that call.
    m_ownObjectNumber = iterator.CurrentIndex();

    RowLayout layout;
    // If the object text can't be parsed no rules are taken, and the children are still built
    // against the band ends as they stand.
    if (ParseObjectText(iterator, layout))
        TakeLayout(layout, classAddress.m_library);
    BuildChildren(iterator, classAddress);

    // The band ends mark the last pixel of each band.
    --m_titleEnd;
    // TakeLayout and PlaceInBand worked with the ends as stored; from here on they are one less.
    // With stored ends 20, 40 and 60 the field keeps 19, 39 and 59. Code that calls PlaceInBand
    // later has to add the 1 back first, as ReplaceChild does.
    --m_headingEnd;
    --m_rowEnd;
    iterator.SeekIndex(m_ownObjectNumber);
}

RepeatingRowField::~RepeatingRowField() = default;

// Fills the pens, band ends and both rule vectors from the parsed layout. The band ends must be
// scaled before the row rules are read, since each row rule is assigned to a band by comparing its
// scaled position with them.
void RepeatingRowField::TakeLayout(const RowLayout& layout, Library* library) {
    m_titlePen = PenOfWord(layout.header.titlePen);
    m_headingPen = PenOfWord(layout.header.headingPen);
    m_rowPen = PenOfWord(layout.header.rowPen);
    const LayoutScale scale(library);
    m_titleEnd = scale.Apply(layout.header.titleEnd, false);
    m_headingEnd = scale.Apply(layout.header.headingEnd, false);
    m_rowEnd = scale.Apply(layout.header.rowEnd, false);

    int32_t number = 0;
    for (const StoredRuleLine& stored : layout.columnRules) {
        RuleLine rule = ReadRule(stored, ++number, library, scale);
        // A column rule runs through the rows in every case, and through the heading as well if
        // its style says so. It is never in the title band.
        rule.bandMask = RowBandRows | (rule.style == RuleStyleInHeading ? RowBandHeading : 0);
        m_columnRules.push_back(rule);
    }
    SortRuleLines(m_columnRules);
    // After the sort the front rule is the leftmost one, and it is the right edge of the frozen
    // column. The sort must therefore come first.
    if (m_frozenFirstColumn && !m_columnRules.empty())
        m_columnRules.front().bandMask |= RowBandFrozen;

    number = 0;
    for (const StoredRuleLine& stored : layout.rowRules) {
        RuleLine rule = ReadRule(stored, ++number, library, scale);
        // Stored with absolute y; kept relative to the band's origin.
        if (rule.position > m_headingEnd) {
            rule.bandMask = RowBandRows;
            // With band ends 20 and 40, a rule stored at y 50 belongs to the rows and is kept as
            // 50 - 40 - 1 = 9.
            rule.position = Small(rule.position - m_headingEnd - 1);
        } else if (rule.position <= m_titleEnd) {
            rule.bandMask = RowBandTitle;
            // A title rule loses just 1, the same shift PlaceInBand gives the title's objects, so
            // rules and objects share one origin.
            rule.position = Small(rule.position - 1);
        } else {
            rule.bandMask = RowBandHeading;
            // With the title ending at 20, a heading rule stored at y 30 is kept as 30 - 20 - 1 =
            // 9.
            rule.position = Small(rule.position - m_titleEnd - 1);
        }
        m_rowRules.push_back(rule);
    }
    // Sorted by band, then by position inside it.
    std::stable_sort(m_rowRules.begin(), m_rowRules.end(), [](const RuleLine& a, const RuleLine& b) {
        // Grouping by band mask first keeps the rules of one band next to each other, so the
        // neighbours i - 1 and i that CellRect looks at are the rule above and the rule below
        // within a band.
        return a.bandMask != b.bandMask ? a.bandMask < b.bandMask : a.position < b.position;
    });
}

// Finds the band for an object by its top edge and how far to move it up to make it relative to
// that band. It expects the band ends before they are made one less. A false result means that the
// object has no place, which happens to fields only: a background object gets a band in every
// case.
bool RepeatingRowField::PlaceInBand(int16_t top, bool background, int32_t& band, int16_t& up) const {
    if (top >= m_rowEnd) {
        // A pane has no end to its row area, so objects below the row end still belong to the
        // rows.
        if (m_pane) {
            band = RowBandRows;
            up = static_cast<int16_t>(m_headingEnd + 1);
            return true;
        }
        if (!background)
            return false;
        // A background object below the row is kept under a band of its own, while a field there
        // is refused and deleted by BuildChildren.
        band = RowBandBelow;
        up = static_cast<int16_t>(m_rowEnd + 1);
        return true;
    }
    if (top >= m_headingEnd) {
        band = RowBandRows;
        // With the heading ending at 40, an object whose top is 45 moves up by 41 and gets a top
        // of 4 within the row.
        up = static_cast<int16_t>(m_headingEnd + 1);
        return true;
    }
    if (top >= m_titleEnd) {
        band = RowBandHeading;
        up = static_cast<int16_t>(m_titleEnd + 1);
        // A field in a band that isn't shown is refused; a background object keeps its band, which
        // has no view to paint it.
        return background || m_headingShown;
    }
    band = RowBandTitle;
    up = 1;
    return background || m_titleShown;
}

namespace {

// The last two live states belong to the rows: a child starts without.
void ResetLiveState(VisualObject& child) {
    // Only states from FirstCellLiveStateReset upwards are cleared; lower ones are left as they
    // are.
    if (child.m_stateByte >= FirstCellLiveStateReset)
        child.m_stateByte = 0;
}

} // namespace

// Creates the children from the class objects contained in this field, links them title first,
// then heading, then rows, and afterwards collects the background objects. All rectangles end up
// relative to the origin of their band.
void RepeatingRowField::BuildChildren(ClassObjectIterator& iterator, const ItemAddress& classAddress) {
    void* savedOwner = iterator.OwnerObject();
    // The owner travels as a void pointer, so this is converted to the base type first: a void
    // pointer may only be cast back to the type it was made from. The former owner is put back
    // after the loop.
    iterator.SetOwnerObject(static_cast<VisualObject*>(this));
    std::vector<VisualObject*> bands[3];
    Rect bounds{0, 0, 0, 0};
    bool first = true;
    for (int32_t index = 1, count = iterator.FieldCount(); index <= count; ++index) {
        // Objects of other containers are skipped, and so are repeating-row fields, so this field
        // is not built inside itself.
        if (!iterator.SeekIndex(index) || iterator.GetContainerNumber() != m_ownObjectNumber ||
            iterator.IsRepeatingRowField())
            continue;
        VisualObject* child = nullptr;
        if (!TheFieldFactory().CreateField(iterator, classAddress, child, first, 0, 0, nullptr))
            continue;
        first = false;
        Rect rect = child->m_requestedRect;
        int32_t band = 0;
        int16_t up = 0;
        if (!PlaceInBand(rect.top, false, band, up)) {
            // The child isn't linked yet and nothing else here holds it, so it has to be freed at
            // this point.
            delete child;
            continue;
        }
        rect.Offset(0, static_cast<int16_t>(-up));
        // The union is taken after the shift, so the extents below are measured in band
        // coordinates, which is what the scroll range needs.
        bounds.Union(rect);
        child->SetRect(rect);
        child->m_rowFlags = band;
        // A list or combo cell keeps its list's line while other rows paint.
        if (band == RowBandRows && !m_pane)
            child->m_storedKeepsLine = 1;
        // Children are held in three groups so that the child order follows the bands even if the
        // class stores its objects in another order.
        bands[band == RowBandTitle ? 0 : band == RowBandHeading ? 1 : 2].push_back(child);
    }
    iterator.SetOwnerObject(savedOwner);
    for (auto& group : bands)
        for (VisualObject* child : group) {
            LinkChild(child, nullptr);
            // Each child gets a record with rule indexes of -1, meaning no rule, until
            // AssignRuleIndexes fills them.
            m_childRules.push_back({child, -1, -1});
        }
    for (auto& group : bands)
        for (VisualObject* child : group) {
            // A separate pass, so that each child is linked and has its band flags before any of
            // them shows data. The live state is reset last because it has to hold after that
            // call.
            child->OnDataChanged(true);
            ResetLiveState(*child);
        }

    // Background objects of the field: those of the background list, and
    // texts kept among the fields.
    std::vector<int32_t> indexes;
    for (int32_t n = 1, count = iterator.BackgroundCount(); n <= count; ++n)
        indexes.push_back(BackgroundIndexBase + n);
    for (int32_t n = 1, count = iterator.FieldCount(); n <= count; ++n)
        indexes.push_back(n);
    for (int32_t index : indexes) {
        if (!iterator.SeekIndex(index) || !iterator.IsBackgroundObject() ||
            iterator.GetContainerNumber() != m_ownObjectNumber)
            continue;
        BackgroundEntry entry;
        entry.objectIndex = static_cast<int16_t>(index);
        iterator.GetRectangle(entry.rect);
        int16_t up = 0;
        // The result can be ignored: with the background argument true, PlaceInBand returns true
        // on each path.
        PlaceInBand(entry.rect.top, true, entry.bandMask, up);
        entry.rect.Offset(0, static_cast<int16_t>(-up));
        entry.type22 = iterator.IsType22();
        m_background.push_back(entry);
    }

    m_horizontalExtent = bounds.IsEmpty() ? 0 : bounds.right;
    // An empty pane still gets a height of 1, so its vertical scroll range isn't empty.
    if (m_pane)
        m_verticalExtent = bounds.IsEmpty() ? 1 : bounds.bottom;
}

int16_t RepeatingRowField::RowHeight() const {
    // Both ends carry the same shift of 1, so the difference is right before and after the
    // constructor lowers them: 60 - 40 and 59 - 39 both give 20.
    int32_t height = m_rowEnd - m_headingEnd;
    // The result is never 0 or less as long as the default is positive; several callers divide by
    // it to count the lines in view.
    return height > 0 ? Small(height) : DefaultRowHeight;
}

// Reloads the field's data. Row children of a list are left out of the loop, since what they show
// depends on the line; RefreshAll brings them up to date after the list has been looked up again.
void RepeatingRowField::OnDataChanged(bool full) {
    // A pane's children, and the title and heading children of a list,
    // show their data as ordinary fields do.
    for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child))
        if (m_pane || (child->m_rowFlags & RowBandRows) == 0)
            child->OnDataChanged(full);
    if (m_pane)
        return;
    ListHandle list;
    if (m_binding.IsBound())
        list.FromReference(&m_binding.DataName());
    // An unbound field, or one whose reference gives no list, is set to have no lines instead of
    // keeping the former list.
    if (list.List() != nullptr)
        SetLineList(&list, false);
    else
        SetLineList(nullptr, true);
    RefreshAll(false);
}

// Gives the scroll code its units. A pane's vertical range is its extent, starting at 0; a list's
// vertical range is counted in lines, starting at 1, with one row height for each step.
void RepeatingRowField::SetRangeForMode() {
    if (m_pane) {
        SetScrollSteps(1, 1, 8, 8);
        SetScrollRange(0, 0, m_horizontalExtent, m_verticalExtent);
        return;
    }
    m_lineHeight = RowHeight();
    m_horizontalRange = Small(m_horizontalExtent);
    SetScrollSteps(1, m_lineHeight, 8, 1);
    // An empty list still has a range of one line, so the end of the range doesn't fall below its
    // start of 1.
    SetScrollRange(0, 1, m_horizontalExtent, std::max(1, LineCount()));
}

// Makes the scroll views and computes the first full layout. The steps depend on each other: views
// exist before PlaceViews gives them rectangles, and rule indexes are assigned before
// UpdateExtents computes the cells.
void RepeatingRowField::Realise() {
    if (!m_fromClass) {
        ListFieldBase::Realise();
        return;
    }
    // Without a column rule nothing marks where a frozen column would end, so the option is
    // switched off before painting or scrolling uses it.
    if (m_columnRules.empty())
        m_frozenFirstColumn = 0;
    if (!m_pane)
        Resync();
    SetRangeForMode();
    // The starting width against which AdjustRequestedRect measures later changes.
    m_laidOutWidth = m_rect.Width();
    // The row view is made before the bars so that they scroll it.
    if (FirstScrollView() == nullptr)
        new ScrollView(this, 0, m_pane ? 0 : m_firstLine, m_innerRect);
    ContainerObject::Realise();
    // The row mask on a view tells ScrollContents and PaintContents which band they are working
    // on, as all the views belong to the same field.
    FirstScrollView()->m_rowMask = RowBandRows;
    if (m_headingShown) {
        // The heading scrolls horizontally with the rows (the field's bar),
        // never vertically.
        m_headingView = new ScrollView(this, 0, 0, m_headingRect);
        m_headingView->m_rowMask = RowBandHeading;
        // The heading takes over the pane of the row view for the horizontal direction, so one bar
        // moves both and the columns stay under their headings.
        if (m_horizontalScrollBar)
            m_headingView->SetPane(false, FirstScrollView()->Pane(false));
    }
    if (m_titleShown) {
        m_titleView = new ScrollView(this, 0, 0, m_titleRect);
        m_titleView->m_rowMask = RowBandTitle;
    }
    ComputeBandRects();
    PlaceViews();
    AssignRuleIndexes();
    UpdateExtents();
}

// Splits the outer rectangle into the band areas. With top 100, a frame of 1, a title end of 19
// and a title pen of 1, the title runs from 100 to 121 and its separator is drawn at 120; if no
// heading is shown the rows start at 121 + 1 - 2 = 120.
void RepeatingRowField::ComputeBands(Rect outer, Rect& title, Rect& heading, Rect& rows) const {
    const int16_t insetX = m_port.m_pen.width;
    const int16_t insetY = m_port.m_pen.height;
    const int left = outer.left + insetX;
    const int right = outer.right - insetX;
    const int top = outer.top;

    title = Rect::Make(left, top + insetY - 1, right, top + insetY + m_titleEnd + 1 - m_titlePen.height / 2);

    int headingRight = right;
    // The heading stops short of a vertical scroll bar by its width less 1, which leaves one pixel
    // of overlap.
    if (m_verticalScrollBar)
        headingRight -= ScrollBarWidth() - 1;
    int headingBottom = top + insetY + m_headingEnd + 1 - m_headingPen.height / 2;
    int headingTop = 0;
    if (m_titleShown) {
        headingTop = top + insetY + m_titleEnd + (m_titlePen.height - 1) / 2;
    } else {
        headingTop = top + insetY - 1;
        // With the title hidden the heading moves up to the frame, so the title's share is taken
        // out of its bottom edge too.
        headingBottom -= m_titleEnd;
    }
    heading = Rect::Make(left, headingTop, headingRight, headingBottom);

    // The header ends one separator pen height less 1 below the lower band
    // shown; the rows begin a pixel above that.
    rows = outer;
    rows.left = Small(left);
    rows.right = Small(right);
    if (m_headingShown)
        rows.top = Small(heading.bottom + m_headingPen.height - 1 - 1);
    else if (m_titleShown)
        rows.top = Small(title.bottom + m_titlePen.height - 1 - 1);
    else
        rows.top = Small(top + insetY - 1);
    rows.bottom = Small(outer.bottom - insetY + 1);
    // The 3D look takes one more pixel between the rows and each bar shown.
    int16_t extra = ThreeDLook() ? 1 : 0;
    if (m_horizontalScrollBar)
        rows.bottom = static_cast<int16_t>(rows.bottom - (ScrollBarHeight() - 1) - extra);
    if (m_verticalScrollBar)
        rows.right = static_cast<int16_t>(rows.right - (ScrollBarWidth() - 1) - extra);
}

void RepeatingRowField::ComputeBandRects() {
    ComputeBands(m_rect, m_titleRect, m_headingRect, m_rowsRect);
}

void RepeatingRowField::AdjustInnerRect(Rect& rect) {
    if (!m_fromClass) {
        // A field without a class is a plain list.
        ListFieldBase::AdjustInnerRect(rect);
        return;
    }
    Rect title, heading;
    // The same rectangle goes in and comes out as the rows area. This works because ComputeBands
    // takes its outer rectangle by value, so writing the rows doesn't disturb the input.
    ComputeBands(rect, title, heading, rect);
}

void RepeatingRowField::GetMinimumSize(int16_t& width, int16_t& height) {
    if (!m_fromClass) {
        ListFieldBase::GetMinimumSize(width, height);
        return;
    }
    if (m_compactMinimumSize) {
        width = height = 4;
        return;
    }
    // The header height is read from the last computed band rectangles and not allowed below 0.
    // With a header of 40 the field needs at least 20 + 40 = 60 pixels, plus the horizontal bar's
    // height and 1 if that bar is shown.
    int header = 0;
    if (m_headingShown || m_titleShown)
        header = std::max(0, m_rowsRect.top - m_rect.top);
    width = 20;
    height = static_cast<int16_t>(20 + header);
    if (m_verticalScrollBar)
        width = static_cast<int16_t>(width + ScrollBarWidth() + 1);
    if (m_horizontalScrollBar)
        height = static_cast<int16_t>(height + ScrollBarHeight() + 1);
}

void RepeatingRowField::AdjustRequestedRect(Rect rect, Rect, bool&) {
    if (!m_realised || !m_fromClass)
        return;
    ComputeBandRects();
    PlaceViews();
    // The title band spans the field: its objects anchored to the right
    // edge follow a change of width, those anchored to both edges stretch.
    const int16_t width = rect.Width();
    // A former width of 0 means that nothing has been laid out yet, so it isn't taken as a change;
    // otherwise the whole width would be added to the anchored objects.
    const auto change = static_cast<int16_t>(m_laidOutWidth != 0 ? width - m_laidOutWidth : 0);
    m_laidOutWidth = width;
    if (change != 0) {
        for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child)) {
            if ((child->m_rowFlags & RowBandTitle) == 0 || (!child->m_followsRight && !child->m_growsWidth))
                continue;
            // A child takes the change into its rectangle at once: if the field grows from 200 to
            // 230, a child following the right edge moves 30 to the right.
            Rect moved = child->m_requestedRect;
            if (child->m_followsRight)
                moved.Offset(change, 0);
            if (child->m_growsWidth)
                moved.right = Small(moved.right + change);
            child->SetRect(moved);
        }
        for (BackgroundEntry& entry : m_background)
            if ((entry.bandMask & RowBandTitle) != 0)
                entry.widthChange = Small(entry.widthChange + change);
    }
    // Cells, extents and scroll range all follow from the rectangles changed above, so they are
    // computed last.
    UpdateExtents();
}

void RepeatingRowField::PlaceViews() {
    // The band Rects are the views' areas as they stand (the field keeps
    // no view margins).
    if (ScrollView* rows = FirstScrollView())
        rows->m_rect = m_rowsRect;
    if (m_headingView != nullptr)
        m_headingView->m_rect = m_headingRect;
    if (m_titleView != nullptr)
        m_titleView->m_rect = m_titleRect;
}

void RepeatingRowField::GetScrollBarRect(Rect& rect, bool vertical, bool otherBar) {
    VisualObject::GetScrollBarRect(rect, vertical, otherBar);
    if (!m_fromClass || !vertical || (!m_titleShown && !m_headingShown))
        return;
    // The vertical bar runs beside the rows only, below the separator of
    // the band above them (drawn as PaintSelf draws it).
    const int16_t insetY = m_port.m_pen.height;
    int32_t below = 0;
    if (m_headingShown)
        below = m_rect.top + insetY + m_headingEnd - (m_titleShown ? 0 : m_titleEnd) + m_headingPen.height;
    else
        below = m_rect.top + insetY + m_titleEnd + m_titlePen.height;
    // The maximum can push the bar's top down but never lifts it above where the base class put
    // it.
    rect.top = std::max<int16_t>(rect.top, Small(below));
}

// Finds the rules that bound a point: each index names the first rule of the band beyond the
// point, and -1 means none applies. With column rules at 50 and 100, x 70 gives column 1 and x 120
// gives 2, the count of rules, for the space after the last one.
void RepeatingRowField::RuleIndexesAt(int32_t bandMask, int16_t x, int16_t y, int16_t& row,
                                      int16_t& column) const {
    const int32_t band = bandMask & RowBandMaskBits;
    column = -1;
    // Column rules are not used in the title, so its objects keep column -1 and are bounded by
    // their own left and right edges.
    if (band != RowBandTitle) {
        bool bandHasRule = false;
        for (size_t i = 0; i < m_columnRules.size(); ++i) {
            // The index counts through the whole vector, including rules of other bands, so
            // CellRect has to check the band again when it searches backwards.
            if ((m_columnRules[i].bandMask & band) == 0)
                continue;
            bandHasRule = true;
            if (m_columnRules[i].position > x) {
                column = static_cast<int16_t>(i);
                break;
            }
        }
        if (column < 0 && bandHasRule)
            column = static_cast<int16_t>(m_columnRules.size());
    }
    row = -1;
    for (size_t i = 0; i < m_rowRules.size(); ++i) {
        if ((m_rowRules[i].bandMask & band) != 0 && m_rowRules[i].position > y) {
            row = static_cast<int16_t>(i);
            return;
        }
    }
    if (!m_rowRules.empty() && (m_rowRules.back().bandMask & band) != 0)
        row = static_cast<int16_t>(m_rowRules.size());
}

// Computes the cell an object may paint in, in band coordinates. It starts from the object's own
// rectangle and replaces each side that has a rule with the edge of that rule; a left or right
// side without one is widened by a pixel. The result depends on the scroll position when the first
// column is frozen.
Rect RepeatingRowField::CellRect(int32_t bandMask, int16_t row, int16_t column, Rect rect,
                                 bool normalise) const {
    const int32_t band = bandMask & RowBandMaskBits;
    // Normalising also gives a flat rectangle at least one pixel each way, so that an object drawn
    // as a line isn't lost as empty.
    if (normalise) {
        rect.Normalize();
        if (rect.right <= rect.left)
            rect.right = static_cast<int16_t>(rect.left + 1);
        if (rect.bottom <= rect.top)
            rect.bottom = static_cast<int16_t>(rect.top + 1);
    }
    // The last pixel of a row holds the separator PaintRow draws, so with a row height of 20 the
    // cell ends at 19.
    if (band == RowBandRows && !m_pane)
        rect.bottom = static_cast<int16_t>(RowHeight() - 1);
    auto rowOfBand = [&](int32_t i) {
        return i >= 0 && i < static_cast<int32_t>(m_rowRules.size()) && (m_rowRules[i].bandMask & band) != 0;
    };
    if (rowOfBand(row - 1)) {
        const RuleLine& above = m_rowRules[row - 1];
        // The rounding of this line and the one for the rule below fit together for thick pens: a
        // pen of 3 at position 10 covers 9 to 11, so the cell above it ends at 9 and the cell
        // below it starts at 12.
        rect.top = Small(above.position + 1 + (above.pen.height - 1) / 2);
    }
    if (rowOfBand(row)) {
        const RuleLine& below = m_rowRules[row];
        rect.bottom = Small(below.position - below.pen.height / 2);
    }
    const int32_t columns = static_cast<int32_t>(m_columnRules.size());
    int32_t before = -1;
    // Goes back past rules that are not in this band; in the heading, for example, the nearest
    // rule on the left may be one that is drawn in the rows only.
    for (int32_t i = std::min<int32_t>(column - 1, columns - 1); i >= 0; --i)
        if ((m_columnRules[i].bandMask & band) != 0) {
            before = i;
            break;
        }
    if (before >= 0) {
        const RuleLine& rule = m_columnRules[before];
        int32_t left = rule.position + 1;
        if (m_frozenFirstColumn)
            left = std::max<int32_t>(left, m_columnRules.front().position + m_horizontalPosition + 1);
        rect.left = Small(left + (rule.pen.width - 1) / 2);
    } else {
        rect.left = static_cast<int16_t>(rect.left - 1);
    }
    if (column >= 0 && column < columns) {
        const RuleLine& rule = m_columnRules[column];
        rect.right = Small(rule.position - rule.pen.width / 2);
    } else {
        rect.right = static_cast<int16_t>(rect.right + 1);
    }
    if (rect.left >= rect.right) {
        // A cell scrolled wholly behind the frozen column would turn inside out. It gets the fixed
        // rectangle for empty cells instead.
        rect.left = EmptyCellLeft;
        rect.right = EmptyCellRight;
    }
    return rect;
}

RepeatingRowField::ChildRules* RepeatingRowField::RulesOf(const VisualObject* child) {
    for (ChildRules& rules : m_childRules)
        if (rules.child == child)
            return &rules;
    // Null means that the child has no record, and the callers skip such a child.
    return nullptr;
}

void RepeatingRowField::ChildRuleIndexes(const VisualObject* child, int16_t& row, int16_t& column) const {
    row = column = -1;
    for (const ChildRules& rules : m_childRules)
        if (rules.child == child) {
            row = rules.row;
            column = rules.column;
        }
}

// Must run once the child rectangles are band-relative and the rules are sorted, because the
// indexes are positions in the sorted vectors.
void RepeatingRowField::AssignRuleIndexes() {
    for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child)) {
        ChildRules* rules = RulesOf(child);
        if (rules == nullptr)
            continue;
        RuleIndexesAt(child->m_rowFlags, child->m_requestedRect.left, child->m_requestedRect.top, rules->row,
                      rules->column);
    }
    for (BackgroundEntry& entry : m_background)
        RuleIndexesAt(entry.bandMask, entry.rect.left, entry.rect.top, entry.rowRule, entry.columnRule);
}

// Widens the scrollable area to take in the last rules, the cells and the background objects.
// Values only grow here, so a narrower layout does not shrink the range. The vertical extent
// matters for a pane alone; a list scrolls by its line count.
void RepeatingRowField::UpdateExtents() {
    if (!m_columnRules.empty())
        m_horizontalExtent =
            std::max<int32_t>(m_horizontalExtent, m_columnRules.back().position + RuleExtentMargin);
    if (m_pane && !m_rowRules.empty()) {
        int32_t last = 0;
        for (const RuleLine& rule : m_rowRules)
            last = std::max<int32_t>(last, rule.position);
        m_verticalExtent = std::max<int32_t>(m_verticalExtent, last + RuleExtentMargin);
    }
    UpdateCellRects();
    for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child)) {
        if (RulesOf(child) == nullptr)
            continue;
        const Rect cell = RulesOf(child)->cell;
        m_horizontalExtent = std::max<int32_t>(m_horizontalExtent, cell.right + 1);
        if (m_pane)
            m_verticalExtent = std::max<int32_t>(m_verticalExtent, cell.bottom + 1);
    }
    for (const BackgroundEntry& entry : m_background) {
        m_horizontalExtent = std::max<int32_t>(m_horizontalExtent, entry.cellRect.right);
        if (m_pane)
            m_verticalExtent = std::max<int32_t>(m_verticalExtent, entry.cellRect.bottom + 1);
    }
    SetRangeForMode();
}

// Recomputes each child's and background object's cell. It has to run after a horizontal scroll
// too, because with a frozen column the left edge of the other cells depends on
// m_horizontalPosition.
void RepeatingRowField::UpdateCellRects() {
    for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child)) {
        ChildRules* rules = RulesOf(child);
        if (rules == nullptr)
            continue;
        // Column 0 is the space left of the first rule. The flag makes painting and redrawing
        // ignore the horizontal scroll for that child.
        if (m_frozenFirstColumn && rules->column == 0)
            child->m_rowFlags |= RowBandFrozen;
        GiveCell(*child, *rules);
    }
    for (BackgroundEntry& entry : m_background) {
        if (m_frozenFirstColumn && entry.columnRule == 0)
            entry.bandMask |= RowBandFrozen;
        Rect rect = entry.rect;
        rect.right = static_cast<int16_t>(rect.right + entry.widthChange);
        rect.bottom = static_cast<int16_t>(rect.bottom + entry.heightChange);
        entry.cellRect = CellRect(entry.bandMask, entry.rowRule, entry.columnRule, rect, entry.type22);
    }
}

// Moves the pixels already on the screen after a scroll and marks what has to be drawn again. The
// new positions are taken from the view first, since the cells and the row offset are worked out
// from them.
void RepeatingRowField::ScrollContents(const ViewCursor& cursor, Rect piece, int32_t horizontalSteps,
                                       int32_t verticalSteps) {
    if (!m_fromClass) {
        ListFieldBase::ScrollContents(cursor, piece, horizontalSteps, verticalSteps);
        return;
    }
    const int32_t kind = cursor.own != nullptr ? cursor.own->m_rowMask : RowBandRows;
    // The row and heading views share the horizontal position, so either may set it; the title
    // view must not, as it does not scroll.
    if (cursor.own != nullptr && (kind == RowBandRows || kind == RowBandHeading))
        m_horizontalPosition = cursor.own->Offset(false);
    if (cursor.own != nullptr && kind == RowBandRows && !m_pane)
        m_firstLine = std::max(1, cursor.own->Offset(true));
    SyncTopLine();
    UpdateCellRects();
    int32_t h = 0, v = 0;
    Rect shown, clip;
    if (!ScrollView::ComputePieceRect(cursor, h, v, shown, clip) || clip.IsEmpty())
        return;
    // The rows begin under the separator of the band above them (or the
    // frame) and end on the frame, which the field draws over their first
    // and last pixels: these move with the rows, so they are drawn again
    // where they were and the rows where they came to.
    Rect above = clip, below = clip;
    above.bottom = above.top;
    below.top = below.bottom;
    // A sideways scroll leaves them in place, but what lies over them (a
    // scroll bar beside the rows redrawn at its new position) is painted
    // again below them as a whole repaint would.
    if ((verticalSteps != 0 || horizontalSteps != 0) && kind == RowBandRows) {
        const int16_t frame = std::max<int16_t>(1, m_port.m_pen.height);
        const int16_t band = m_headingShown ? m_headingPen.height : m_titleShown ? m_titlePen.height : frame;
        above.bottom = Small(std::min<int32_t>(clip.bottom, clip.top + std::max<int16_t>(1, band)));
        below.top = Small(std::max<int32_t>(clip.top, clip.bottom - frame));
    }
    // The pixels move against the scroll: two steps down with a row height of 20 give -40.
    const auto moved = static_cast<int16_t>(
        std::clamp<int32_t>(-verticalSteps * std::max<int16_t>(1, m_verticalStep), -32768, 32767));
    // Invalidates each edge strip twice, at its old place and at the place its pixels were moved
    // to, the latter cut to the visible part.
    auto drawEdgesAgain = [&] {
        for (Rect edge : {above, below}) {
            if (edge.IsEmpty())
                continue;
            m_port.InvalidateRect(edge);
            edge.Offset(0, moved);
            if (edge.Intersect(clip))
                m_port.InvalidateRect(edge);
        }
    };
    // The first column stays only in a view whose band its rule is drawn
    // in (its cells elsewhere belong to the next rule of their band).
    if (!m_frozenFirstColumn || m_columnRules.empty() || horizontalSteps == 0 ||
        (m_columnRules.front().bandMask & kind) == 0) {
        // With no frozen column in play the whole piece moves together, which the base class can
        // do in one go.
        VisualObject::ScrollContents(cursor, piece, horizontalSteps, verticalSteps);
        drawEdgesAgain();
        return;
    }
    auto pixels = [](int32_t steps, int16_t step) {
        return static_cast<int16_t>(std::clamp<int32_t>(-steps * std::max<int16_t>(1, step), -32768, 32767));
    };
    // The rows move up or down whole; only the part right of the frozen
    // column's rule moves sideways.
    if (verticalSteps != 0)
        m_port.ScrollRect(0, pixels(verticalSteps, m_verticalStep), clip, clip);
    const RuleLine& first = m_columnRules.front();
    Rect moving = clip;
    // The moving part starts just right of the frozen rule. With the view's left at 10, the rule
    // at 50 and a pen of 1, that is 10 + 50 + 1 = 61.
    moving.left =
        std::max<int16_t>(clip.left, Small(shown.left + first.position + (first.pen.width + 1) / 2));
    if (!moving.IsEmpty())
        m_port.ScrollRect(pixels(horizontalSteps, m_horizontalStep), 0, moving, moving);
    drawEdgesAgain();
}

ColourValue RepeatingRowField::SeparatorColour() const {
    return m_plainStyle ? m_port.m_foreColour : m_port.m_frameColour;
}

void RepeatingRowField::SyncTopLine() {
    if (ScrollView* rows = FirstScrollView(); rows != nullptr && !m_pane)
        m_firstLine = std::max(1, rows->Offset(true));
    m_rowOffset = m_firstLine - CurrentLine();
}

// Row children are placed as if scrolled by m_rowOffset lines. PaintRow changes that value for
// each line, and this is how one set of children appears on all the rows; the other bands stay at
// 0.
void RepeatingRowField::AdjustPieceVerticalPosition(int32_t bandMask, int16_t& vertical) {
    if (!m_fromClass || m_pane)
        return;
    vertical = (bandMask & RowBandRows) != 0 ? Small(m_rowOffset) : 0;
}

void RepeatingRowField::AdjustPieceHorizontalPosition(int32_t bandMask, int16_t& horizontal) {
    if (m_fromClass && (bandMask & RowBandFrozen) != 0)
        horizontal = 0;
}

void RepeatingRowField::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    ListFieldBase::PaintSelf(cursor, piece, frameOnly);
    if (!m_fromClass || (!m_titleShown && !m_headingShown))
        return;
    PortOnPaintContext onPaint(*this, piece);
    const ColourValue colour = SeparatorColour();
    const bool threeD = m_threeDFrame != 0;
    // In the 3D look the separators stop inside the frame, so they don't cut through its edges.
    const int16_t left = threeD ? static_cast<int16_t>(m_rect.left + m_port.m_pen.width) : m_rect.left;
    const int16_t right = threeD ? static_cast<int16_t>(m_rect.right - m_port.m_pen.width) : m_rect.right;
    const int16_t insetY = m_port.m_pen.height;
    if (m_titleShown) {
        auto y = static_cast<int16_t>(m_rect.top + insetY + m_titleEnd);
        m_port.DrawLine(left, y, right, y, colour, m_titlePen, 0);
    }
    if (m_headingShown) {
        // With the title hidden its height is taken off, which matches how ComputeBands moves the
        // heading up.
        auto y = static_cast<int16_t>(m_rect.top + insetY + m_headingEnd - (m_titleShown ? 0 : m_titleEnd));
        m_port.DrawLine(left, y, right, y, colour, m_headingPen, 0);
    }
}

void RepeatingRowField::PaintColumnRules(int32_t band, Point origin, int16_t top, int16_t bottom) {
    if (band != RowBandRows && band != RowBandHeading)
        return;
    const bool frozen = m_frozenFirstColumn && !m_columnRules.empty();
    int16_t frozenX = 0;
    for (size_t i = 0; i < m_columnRules.size(); ++i) {
        const RuleLine& rule = m_columnRules[i];
        if ((rule.bandMask & band) == 0)
            continue;
        int32_t x = origin.x + rule.position - (frozen && i == 0 ? 0 : m_horizontalPosition);
        if (frozen && i == 0)
            frozenX = Small(x);
        else if (frozen && x <= frozenX)
            continue;
        m_port.DrawLine(Small(x), top, Small(x), bottom, rule.colour, rule.pen, 0);
    }
}

void RepeatingRowField::PaintRowRules(int32_t band, Point origin, int32_t offset, int16_t left,
                                      int16_t right) {
    for (const RuleLine& rule : m_rowRules) {
        if ((rule.bandMask & band) == 0)
            continue;
        int16_t y = Small(origin.y + rule.position + offset);
        m_port.DrawLine(left, y, right, y, rule.colour, rule.pen, 0);
    }
}

// Paints the class's background objects of one band. A line above 0 brings in that line's
// overrides; for bands without lines the class values are used as they stand.
void RepeatingRowField::PaintBackgroundObjects(int32_t band, Point origin, int32_t offset, Rect update,
                                               int32_t line) {
    if (m_background.empty() || m_classAddress.m_library == nullptr)
        return;
    int16_t error = 0;
    // A new iterator is opened for each call, so the seeks here do not disturb any other user of
    // the class; if the class can't be opened the background is left out.
    ClassObjectIterator iterator(m_classAddress, false, &error);
    if (error != 0)
        return;
    for (const BackgroundEntry& entry : m_background) {
        if ((entry.bandMask & band) == 0 || !iterator.SeekIndex(entry.objectIndex))
            continue;
        Rect rect = entry.rect;
        iterator.ApplyFloatingEdges(rect, entry.widthChange, entry.heightChange);
        const int32_t dx = origin.x - ((entry.bandMask & RowBandFrozen) != 0 ? 0 : m_horizontalPosition);
        const auto dy = static_cast<int16_t>(origin.y + offset);
        rect.Offset(Small(dx), dy);
        Rect cell = entry.cellRect;
        cell.Offset(Small(dx), dy);
        // Objects outside the area are dropped before the overrides are looked up, which saves
        // that work for each object and line not in view.
        if (!rect.Intersects(update))
            continue;
        cell.Intersect(update);
        // The line's overrides go to the class object while it paints.
        RowPropertyCells cells;
        if (line > 0)
            RowPropertiesOfLine(line, cells);
        PropertyApplier applier(m_classAddress.m_library, &iterator, entry.objectIndex);
        if (!cells.records.empty())
            applier.Apply(cells, true, false);
        // Sought again so that the painter starts on this object wherever the applier left the
        // iterator.
        iterator.SeekIndex(entry.objectIndex);
        PaintBackgroundObject(iterator, m_port, rect, cell);
        if (applier.HasApplied())
            applier.Undo();
    }
}

// Paints the visible children of one band, cut to their cells. With rowValues set, the children
// first take the values of the line that PaintRow has put in scope.
void RepeatingRowField::PaintBandChildren(const ViewCursor& cursor, int32_t band, Rect update,
                                          bool rowValues) {
    for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child)) {
        if ((child->m_rowFlags & band) == 0 || !child->IsVisible())
            continue;
        // The current cell on the current line is painted live afterwards.
        if (rowValues && m_paintingCurrentRow && child == m_cellChild)
            continue;
        child->AttachNativeWindow(m_nativeWindow, false);
        ViewCursor childCursor;
        StartPieceCursor(*child, cursor, childCursor);
        int32_t h = 0, v = 0;
        Rect piece, clip;
        if (!ScrollView::ComputePieceRect(childCursor, h, v, piece, clip) || !clip.Intersect(update) ||
            !ClipToCell(*child, piece, clip))
            continue;
        if (rowValues && child->m_kindCode == ObjectKindTextEdit) {
            if (auto* entry = dynamic_cast<EntryField*>(child)) {
                // A text entry paints the line's value without taking it over, so its own text
                // survives the pass over the rows.
                entry->PaintRowValue(childCursor, piece, clip);
                continue;
            }
        }
        // Other children really take on the line's data before painting, which is why
        // PaintContents loads the current line back into them at the end.
        if (rowValues)
            child->OnDataChanged(false);
        child->PaintClipped(childCursor, piece, clip, false, false);
    }
}

// Expects the field's port to hold the highlight colours already, so PaintRow calls it between
// BeginHighlight and EndHighlight.
void RepeatingRowField::PaintHighlightedChildren(const ViewCursor& cursor, Rect update) {
    // The children take the field's highlight colours while they paint.
    struct Saved {
        VisualObject* child;
        ColourValue back, text;
        int16_t pattern;
    };
    std::vector<Saved> saved;
    for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child)) {
        if ((child->m_rowFlags & RowBandRows) == 0)
            continue;
        saved.push_back(
            {child, child->m_port.m_backColour, child->m_port.m_textColour, child->m_port.m_fillPattern});
        child->m_port.m_backColour = m_port.m_backColour;
        child->m_port.m_textColour = m_port.m_textColour;
        child->m_port.m_fillPattern = m_port.m_fillPattern;
    }
    PaintBandChildren(cursor, RowBandRows, update, true);
    // The colours are put back from the saved list, since the same children paint the next line,
    // which may not be highlighted.
    for (const Saved& s : saved) {
        s.child->m_port.m_backColour = s.back;
        s.child->m_port.m_textColour = s.text;
        s.child->m_port.m_fillPattern = s.pattern;
    }
}

// Paints one view of the field. Title, heading and panes are painted in a single pass; a list's
// row view goes line by line and then repairs the state the shared children were left in.
void RepeatingRowField::PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical,
                                      Rect piece, Rect clip) {
    if (!m_fromClass) {
        ListFieldBase::PaintContents(cursor, horizontal, vertical, piece, clip);
        return;
    }
    const int32_t kind = cursor.own != nullptr ? cursor.own->m_rowMask : RowBandRows;
    if (kind == RowBandRows || kind == RowBandHeading)
        m_horizontalPosition = horizontal;
    if (kind == RowBandRows && !m_pane)
        m_firstLine = std::max(1, vertical);
    const Point origin{piece.left, piece.top};
    if (m_pane || kind != RowBandRows) {
        const int32_t band = kind;
        // A pane's row rules and background objects scroll vertically by pixels, hence the
        // negative shift; the title and heading bands don't move.
        const int32_t offset = m_pane && kind == RowBandRows ? -vertical : 0;
        {
            PortOnPaintContext onPaint(*this, clip);
            PaintRowRules(band, origin, offset, piece.left, piece.right);
            PaintColumnRules(band, origin, piece.top, piece.bottom);
            PaintBackgroundObjects(band, origin, offset, clip);
        }
        if (m_pane) {
            ContainerObject::PaintChildren(cursor, clip);
            return;
        }
        PaintBandChildren(cursor, band, clip, false);
        return;
    }

    // The row view: every line whose row meets the clip, each with its own
    // values in the shared children.
    Resync();
    SyncTopLine();
    const int32_t topLine = m_firstLine;
    const int16_t rowHeight = RowHeight();
    int32_t last = topLine + m_rowsRect.Height() / rowHeight;
    if (!m_cellEntry)
        ++last;
    // PaintRow overwrites m_rowOffset for each line. The saved value has to be back before the
    // current cell is painted, or that cell would land on the last row.
    const int32_t savedOffset = m_rowOffset;
    const int32_t current = CurrentLine();
    // The current row child shows each line's own values while the lines
    // paint; it takes the current line's overrides again afterwards.
    const bool reapply = m_applier != nullptr;
    // Undone before the loop, as PaintRow applies each line's own overrides to the same children
    // and the current line's would otherwise show on every row.
    UndoCurrentOverrides();
    {
        // A row's port selects its row as the clip of the paint's context:
        // the context is put back after the rows, or the current cell's
        // live paint would be clipped to the last row.
        PaintContextState context(*this);
        ListLineScope scope;
        for (int32_t line = topLine; line <= last; ++line)
            PaintRow(cursor, scope, line, topLine, current, origin, piece, clip);
    }
    m_rowOffset = savedOffset;
    if (reapply)
        ApplyCurrentOverrides(true);
    // The current child is painted live on the current line, last, as it
    // stands: with the text being edited in it.
    if (InCurrentRow(current, topLine, last)) {
        ListLineScope scope;
        // The loop's own scope has ended with its block, so the current line is put in scope again
        // for the live cell.
        scope.Set(m_lines.List(), current, 0);
        PaintBandChild(cursor, m_cellChild, clip);
    }
    // The children show the current line's data again (a text field keeps
    // its own: it may be edited).
    for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child))
        if ((child->m_rowFlags & RowBandRows) != 0 && child->m_kindCode != ObjectKindTextEdit)
            LoadCellData(child, current);
}

// Paints one line in layers: highlight, rules and separator, background objects, children, and
// last the focus mark or inversion. The order matters, because each layer covers the one before
// it.
void RepeatingRowField::PaintRow(const ViewCursor& cursor, ListLineScope& scope, int32_t line,
                                 int32_t topLine, int32_t currentLine, Point origin, Rect piece,
                                 Rect update) {
    const int16_t rowHeight = RowHeight();
    const int32_t top = origin.y + (line - topLine) * rowHeight;
    Rect row = Rect::Make(piece.left, top, piece.right, top + rowHeight);
    Rect clip = row;
    if (!clip.Intersect(update))
        return;
    // Below the last line the column rules alone go on, so the grid reaches the bottom of the
    // field.
    if (line > LineCount()) {
        PortOnPaintContext onPaint(*this, clip);
        PaintColumnRules(RowBandRows, origin, row.top, row.bottom);
        return;
    }
    // The children read this line's values.
    scope.Set(m_lines.List(), line, 0);
    ScopedValue<uint8_t> paintingCurrent(m_paintingCurrentRow, line == currentLine ? 1 : 0);
    m_rowOffset = topLine - line;
    const int32_t offset = (line - topLine) * rowHeight;
    const bool current = line == currentLine;
    const bool highlighted = m_multipleSelection ? IsLineSelected(line) || current : current;
    const bool focusMark = m_focused && line == std::max(1, currentLine);
    const bool threeD = ThreeDLook();
    ColourValue fore = 0, back = 0, text = 0;
    int16_t pattern = 0;
    // Highlight colours are used in the 3D look; otherwise a highlighted row is painted plainly
    // and inverted at the end. In cell entry no row is highlighted.
    const bool highlightColours = !m_cellEntry && highlighted && threeD;
    {
        PortOnPaintContext onPaint(*this, clip);
        if (!m_cellEntry) {
            if (focusMark)
                m_focusLine = line;
            RecordDrawnSelection(line, highlighted);
            if (highlightColours) {
                m_port.BeginHighlight(fore, back, text, pattern);
                m_port.EraseRect(row);
            }
        }
        PaintRowRules(RowBandRows, origin, offset, row.left, row.right);
        PaintColumnRules(RowBandRows, origin, row.top, row.bottom);
        const auto separator = static_cast<int16_t>(row.bottom - 1);
        m_port.DrawLine(row.left, separator, row.right, separator, SeparatorColour(), m_rowPen, 0);
        PaintBackgroundObjects(RowBandRows, origin, offset, clip, line);
    }
    // The line's overrides are applied to the shared children while they
    // paint, and undone afterwards.
    RowPropertyCells cells;
    RowPropertiesOfLine(line, cells);
    // One applier for each row child, kept until the children have painted. They are undone before
    // the next line, since the overrides change the shared children themselves.
    std::vector<std::unique_ptr<PropertyApplier>> appliers;
    if (!cells.records.empty())
        for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child))
            if ((child->m_rowFlags & RowBandRows) != 0) {
                appliers.push_back(std::make_unique<PropertyApplier>(m_classAddress.m_library, child));
                appliers.back()->Apply(cells, true, true);
            }
    if (highlightColours)
        PaintHighlightedChildren(cursor, clip);
    else
        PaintBandChildren(cursor, RowBandRows, clip, true);
    for (auto& applier : appliers)
        applier->Undo();
    PortOnPaintContext onPaint(*this, clip);
    if (!m_cellEntry) {
        if (highlightColours) {
            if (focusMark)
                m_port.DrawFocusRect(row, back);
            m_port.EndHighlight(back, fore, text, pattern);
        } else if (highlighted) {
            m_port.InvertRect(row);
        }
        if (!threeD && focusMark) {
            PenSpec pen{};
            pen.Set(1, 1, 16);
            m_port.FrameRect(row, m_port.m_foreColour, pen, 0);
        }
    }
}

// Adds an area to the pending region and queues a single event for it. Later calls before the
// event runs only enlarge the region, so many small changes end in one invalidation.
void RepeatingRowField::InvalidateRows(Rect rect) {
    if (rect.IsEmpty())
        return;
    if (m_pendingRows == nullptr)
        m_pendingRows = std::make_unique<Region>();
    // The flag is tested as well as the region, so no second event is queued while one is waiting.
    const bool first = m_pendingRows->IsEmpty() && !m_rowsPending;
    m_pendingRows->Union(Region::FromRect(rect));
    if (!first)
        return;
    ActionQueue* methods = QueueEntry(QueueEntryMethods);
    if (methods == nullptr) {
        // Nothing would run the event: the rows are invalidated now.
        m_rowsPending = 1;
        FlushPendingRows();
        return;
    }
    m_rowsPending = 1;
    methods->Append(std::make_unique<EventObject>(EventRowsInvalidated, 0, 0, this, m_nativeWindow));
}

Rect RepeatingRowField::PendingRowsBounds() const {
    Rect bounds{0, 0, 0, 0};
    if (m_pendingRows != nullptr && !m_pendingRows->IsEmpty())
        m_pendingRows->GetBounds(bounds);
    return bounds;
}

void RepeatingRowField::FlushPendingRows() {
    // Without a window the collected area is simply dropped. The last argument asks Windows not to
    // erase the background.
    if (m_pendingRows != nullptr && !m_pendingRows->IsEmpty() && m_nativeWindow != nullptr &&
        m_nativeWindow->m_window != nullptr)
        platform::InvalidateRgn(m_nativeWindow->m_window, m_pendingRows->Handle(), false);
    // Region and flag are cleared in both cases; a flag left set would keep InvalidateRows from
    // ever queuing another event.
    if (m_pendingRows != nullptr)
        m_pendingRows->SetEmpty();
    m_rowsPending = 0;
}

// A line of 0 or less stands for the whole rows area. A line scrolled out of view is skipped, and
// one that is partly in view is cut at the bottom of the rows.
void RepeatingRowField::InvalidateLine(int32_t line) {
    if (!m_realised || !IsVisible())
        return;
    Rect area = m_rowsRect;
    if (line > 0) {
        const int32_t top = m_rowsRect.top + (line - m_firstLine) * RowHeight();
        if (top >= m_rowsRect.bottom || top + RowHeight() <= m_rowsRect.top)
            return;
        area.top = Small(top);
        area.bottom = Small(std::min<int32_t>(top + RowHeight(), m_rowsRect.bottom));
    }
    InvalidateRows(area);
}

// Gives a rule's position back in the layout's coordinates, found by its stored number. It
// reverses TakeLayout: a row rule kept as 9 with a lowered heading end of 39 gives 9 + 39 + 2 =
// 50. The 2 makes up for both the 1 taken there and the 1 taken off the band end.
bool RepeatingRowField::RulePosition(bool column, int32_t number, int16_t& out) const {
    const std::vector<RuleLine>& rules = column ? m_columnRules : m_rowRules;
    for (const RuleLine& rule : rules) {
        if (rule.number != number)
            continue;
        if (column)
            out = rule.position;
        else if ((rule.bandMask & RowBandTitle) != 0)
            out = Small(rule.position + 1);
        else if ((rule.bandMask & RowBandHeading) != 0)
            out = Small(rule.position + m_titleEnd + 2);
        else
            out = Small(rule.position + m_headingEnd + 2);
        return true;
    }
    return false;
}

// The rectangle is relative to the object's band and includes the changes gathered from resizing
// the field.
bool RepeatingRowField::BackgroundObjectRect(int16_t objectIndex, Rect& out) const {
    for (const BackgroundEntry& entry : m_background)
        if (entry.objectIndex == objectIndex) {
            out = entry.rect;
            out.right = Small(out.right + entry.widthChange);
            out.bottom = Small(out.bottom + entry.heightChange);
            return true;
        }
    return false;
}

// The rectangle is expected in band coordinates. The object keeps its band and rule indexes, so
// the sides bounded by rules stay where they were and just the unbounded ones follow the new
// rectangle.
bool RepeatingRowField::MoveBackgroundObject(int16_t objectIndex, Rect rect) {
    for (BackgroundEntry& entry : m_background) {
        if (entry.objectIndex != objectIndex)
            continue;
        entry.rect = rect;
        // The new rectangle is taken as final, so earlier size changes must not be added to it
        // again.
        entry.widthChange = entry.heightChange = 0;
        entry.cellRect = CellRect(entry.bandMask, entry.rowRule, entry.columnRule, rect, entry.type22);
        m_horizontalExtent = std::max<int32_t>(m_horizontalExtent, entry.cellRect.right);
        if (m_pane)
            m_verticalExtent = std::max<int32_t>(m_verticalExtent, entry.cellRect.bottom + 1);
        if (m_realised)
            SetRangeForMode();
        return true;
    }
    return false;
}

// Puts a new child in the place of an old one, with its band, cell record, focus and role as
// current cell. The references held by this field are moved over one by one, so a new member that
// points to a child has to be handled here as well.
void RepeatingRowField::ReplaceChild(VisualObject* newChild, VisualObject* oldChild) {
    if (!m_fromClass || newChild == nullptr || oldChild == nullptr || newChild == oldChild ||
        oldChild->m_parent != this) {
        ContainerObject::ReplaceChild(newChild, oldChild);
        return;
    }
    // The new child is placed in its band as the class's children are.
    // The class's children were placed before the band ends were made
    // one less.
    Rect rect = newChild->m_requestedRect;
    {
        ScopedValue<int16_t> title(m_titleEnd, Small(m_titleEnd + 1));
        ScopedValue<int16_t> heading(m_headingEnd, Small(m_headingEnd + 1));
        ScopedValue<int16_t> rows(m_rowEnd, Small(m_rowEnd + 1));
        int32_t band = 0;
        int16_t up = 0;
        if (PlaceInBand(rect.top, false, band, up))
            rect.Offset(0, static_cast<int16_t>(-up));
    }
    newChild->SetRect(rect);
    // The band is copied from the old child and not taken from the new one's position, and the
    // frozen flag comes along with it.
    newChild->m_rowFlags = oldChild->m_rowFlags;
    if ((newChild->m_rowFlags & RowBandRows) != 0 && !m_pane)
        newChild->m_storedKeepsLine = 1;
    newChild->AttachNativeWindow(m_nativeWindow, false);
    // The old child's area is invalidated while it is still linked to the field and can work out
    // where it stands.
    if (m_realised)
        oldChild->Invalidate(true, true);
    const bool current = m_cellChild == oldChild;
    const bool focused = m_focusedChild == oldChild;
    if (current)
        UndoCurrentOverrides();
    if (focused)
        MoveFocusToChild(nullptr, true);
    ContainerObject::ReplaceChild(newChild, oldChild);
    if (ChildRules* rules = RulesOf(oldChild))
        rules->child = newChild;
    else
        m_childRules.push_back({newChild, -1, -1});
    if (m_targetChild == oldChild)
        m_targetChild = newChild;
    if (m_savedChild == oldChild)
        m_savedChild = newChild;
    GrowExtentsForChild(newChild);
    LoadCellData(newChild, CurrentLine());
    ResetLiveState(*newChild);
    if (current) {
        m_cellChild = newChild;
        SetCurrentChild(newChild);
        ApplyCurrentOverrides(true);
    }
    if (focused)
        MoveFocusToChild(newChild, true);
}

// Works out the new child's cell and extends the scroll range if it reaches further, leaving a
// margin. It never makes the range smaller.
void RepeatingRowField::GrowExtentsForChild(VisualObject* child) {
    ChildRules* rules = RulesOf(child);
    if (rules == nullptr)
        return;
    GiveCell(*child, *rules);
    const Rect cell = rules->cell;
    bool grew = false;
    if (cell.right + RuleExtentMargin > m_horizontalExtent) {
        m_horizontalExtent = cell.right + RuleExtentMargin;
        grew = true;
    }
    if (m_pane && cell.bottom + RuleExtentMargin > m_verticalExtent) {
        m_verticalExtent = cell.bottom + RuleExtentMargin;
        grew = true;
    }
    if (grew && m_realised)
        SetRangeForMode();
}

void RepeatingRowField::RedrawBackgroundObjectByIndex(int16_t objectIndex) {
    if (!m_realised || !IsVisible())
        return;
    for (const BackgroundEntry& entry : m_background) {
        if (entry.objectIndex != objectIndex)
            continue;
        const int32_t band = entry.bandMask & RowBandMaskBits;
        if (band == RowBandRows && !m_pane) {
            // Only lines that are both in the list and in view are redrawn. Each adds its area to
            // the pending region, so the loop still leads to one event.
            const int32_t last = std::min<int32_t>(ListFieldBase::LineCount(),
                                                   m_firstLine + m_rowsRect.Height() / RowHeight());
            for (int32_t line = m_firstLine; line <= last; ++line)
                RedrawCell(objectIndex, 0, line);
            continue;
        }
        const Rect area = band == RowBandTitle     ? m_titleRect
                          : band == RowBandHeading ? m_headingRect
                                                   : m_rowsRect;
        if (area.IsEmpty())
            continue;
        Rect cell = area;
        if (!m_pane) {
            cell = entry.cellRect;
            // One pixel is added all round, so the edges next to the rules are redrawn as well.
            cell.Inset(-1, -1);
            const bool frozen = (entry.bandMask & RowBandFrozen) != 0;
            cell.Offset(Small(area.left - (frozen ? 0 : m_horizontalPosition)), area.top);
            cell.Intersect(area);
        }
        if (!cell.IsEmpty())
            InvalidateRows(cell);
    }
}

// Moves a child's region into the field's coordinates and passes it up to the parent, which does
// the same for the field. For a row child with an offset of -2 and a row height of 20, the region
// moves 40 pixels down to the current line.
void RepeatingRowField::BuildChildClipRegion(Region& region, const VisualObject& child) {
    if (!m_fromClass || m_pane || child.m_parent != this) {
        ListFieldBase::BuildChildClipRegion(region, child);
        return;
    }
    const int32_t band = child.m_rowFlags & RowBandMaskBits;
    const Rect origin = band == RowBandTitle     ? m_titleRect
                        : band == RowBandHeading ? m_headingRect
                                                 : m_rowsRect;
    const bool fixed = band == RowBandTitle || (child.m_rowFlags & RowBandFrozen) != 0;
    int32_t dx = origin.left - (fixed ? 0 : m_horizontalPosition);
    int32_t dy = origin.top;
    if (band == RowBandRows)
        dy -= m_rowOffset * RowHeight();
    region.Offset(Small(dx), Small(dy));
    if (m_parent != nullptr)
        m_parent->BuildChildClipRegion(region, *this);
}

// Returns true for any row child of a list, even if there was nothing to redraw because no line is
// current or the child is hidden on it. False means the child isn't one whose place depends on the
// line.
bool RepeatingRowField::RedrawChildOnCurrentLine(VisualObject& child, bool /*erase*/) {
    if (!m_fromClass || m_pane || child.m_parent != this || (child.m_rowFlags & RowBandRows) == 0)
        return false;
    const int32_t line = CurrentLine();
    if (line > 0 && IsChildVisibleOnLine(line, &child))
        RedrawCell(0, child.m_fieldId, line);
    return true;
}

// Redraws one cell on one line, found either by background object index or by field identifier. A
// caller that means a field passes 0 as the object index.
void RepeatingRowField::RedrawCell(int16_t objectIndex, int32_t fieldIdent, int32_t line) {
    if (!m_realised || !IsVisible() || line < m_firstLine ||
        line > m_firstLine + m_rowsRect.Height() / RowHeight())
        return;
    Rect cell{0, 0, 0, 0};
    bool frozen = false;
    // A background object: one of the background list or a text kept among
    // the fields, whose index is that of a field.
    bool background = false;
    for (const BackgroundEntry& entry : m_background)
        if (entry.objectIndex == objectIndex) {
            // Set even if the object is outside the rows, so that the search doesn't go on to a
            // field by identifier; the cell then stays empty and nothing is redrawn.
            background = true;
            if ((entry.bandMask & RowBandRows) == 0)
                continue;
            cell = entry.cellRect;
            cell.Inset(-1, -1);
            frozen = (entry.bandMask & RowBandFrozen) != 0;
        }
    if (!background) {
        for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child))
            if (child->m_fieldId == fieldIdent && (child->m_rowFlags & RowBandRows) != 0 &&
                RulesOf(child) != nullptr) {
                cell = RulesOf(child)->cell;
                frozen = (child->m_rowFlags & RowBandFrozen) != 0;
            }
    }
    if (cell.IsEmpty())
        return;
    cell.Offset(Small(m_rowsRect.left - (frozen ? 0 : m_horizontalPosition)),
                Small(m_rowsRect.top + (line - m_firstLine) * RowHeight()));
    cell.Intersect(m_rowsRect);
    InvalidateRows(cell);
}

// Also makes sure that m_cellChild isn't null, which PaintBandChild relies on.
bool RepeatingRowField::InCurrentRow(int32_t current, int32_t topLine, int32_t last) const {
    return (m_cellChild != nullptr && (m_cellChild->m_rowFlags & RowBandRows) != 0 && current >= topLine &&
            current <= last && m_cellChild->IsVisible());
}

// Computes a child's cell and passes it on as the child's band rectangle. A combo is measured by
// its closed rectangle, so a dropped list doesn't enlarge the cell, and lays out its parts after
// the band rectangle is set.
void RepeatingRowField::GiveCell(VisualObject& child, ChildRules& rules) {
    auto* combo = dynamic_cast<ComboControl*>(&child);
    const Rect rect = combo != nullptr ? combo->ClosedRect() : child.m_requestedRect;
    rules.cell = CellRect(child.m_rowFlags, rules.row, rules.column, rect, false);
    child.m_bandRect = rules.cell;
    if (combo != nullptr)
        combo->LayOutParts();
}

bool RepeatingRowField::ClipToCell(const VisualObject& child, Rect piece, Rect& clip) const {
    const ChildRules* rules = RulesOf(&child);
    if (rules == nullptr || !child.m_bandRect.IsEmpty() || rules->cell.IsEmpty())
        return !clip.IsEmpty(); // the band Rect has cut the clip already
    Rect cell = rules->cell;
    // The cell is relative to the band, so it is moved by the distance between where the child is
    // painted and where its own rectangle says it is.
    cell.Offset(Small(piece.left - child.m_rect.left), Small(piece.top - child.m_rect.top));
    return clip.Intersect(cell);
}

// Paints the current cell as it stands, with no data loaded first, so text being typed stays. The
// caller must have set m_rowOffset for the current line, since the child's position comes from it.
void RepeatingRowField::PaintBandChild(const ViewCursor& cursor, VisualObject* child, Rect update) {
    child->AttachNativeWindow(m_nativeWindow, false);
    ViewCursor childCursor;
    StartPieceCursor(*child, cursor, childCursor);
    int32_t h = 0, v = 0;
    Rect piece, clip;
    const bool ok = ScrollView::ComputePieceRect(childCursor, h, v, piece, clip);
    if (!ok || !clip.Intersect(update))
        return;
    // A combo with its list dropped reaches past its cell.
    ComboControl* dropped = PopupCell();
    if ((dropped != child || !dropped->IsDropped()) && !ClipToCell(*child, piece, clip))
        return;
    child->PaintClipped(childCursor, piece, clip, false, false);
}
