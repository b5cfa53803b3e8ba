/*
 * Implements the design surface of a window or report class: painting, selecting, grouping and
 * locking its objects, and making and deleting them. Nearly all of it works through one shared
 * iterator, m_class, whose position is the current object; most methods move it, so an object must
 * be sought again after a call that walks the class. Mark changes run through SetObjectSelected,
 * which updates the object and hands the drawing to DrawMarks. Loops that change many marks first
 * collect the indexes, then change them under a MassSelection that limits the drawing. The calls
 * to Note record what the companion windows would be told.
 */
#include "design/layout_editor_window.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "fields/class_object_painting.h"
#include "fields/field_design_pictures.h"
#include "fields/object_order.h"
#include "library/manage/colours.h"
#include "library/store/drawing_specs.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"
#include "windows/object_descriptor.h"
#include "windows/port_on_paint_context.h"

namespace {

// Appearance codes of the colours (the style kinds of the same numbers).
constexpr int16_t CodeFore = StyleForeColour;
constexpr int16_t CodeBack = StyleBackColour;
constexpr int16_t CodePattern = StyleShort;
constexpr int16_t CodeFrame = StyleColour12;
constexpr int16_t CodeText = StyleColour13;
// The colour constants a converted object takes: the default fore colour
// and the paper.
constexpr int32_t ColourConstantFore = 2000;
constexpr int32_t ColourConstantPaper = 2015;
// A back colour index that the plain look draws as the window's.
constexpr int32_t PlainWindowBack = 15;
// Options a new repeating-row field is given; option 26 of fields made by
// the field tools; the bits of column 13 a new repeating-row field sets and
// clears.
constexpr int32_t RowFieldOptions[] = {46, 47, 50};
constexpr int32_t OptionToolField = 26;
constexpr int32_t RowFieldSetBits = (1 << 0) | (1 << 1);
constexpr int32_t RowFieldClearBits = (1 << 2) | (1 << 5);

// The grey of the marks of an object locked in place.
constexpr ColourValue LockedMark = 0xC0C0C0;

// The kind is compared because the value may come back as another kind; 0 therefore means either
// that the object gave no such style or that its index is 0.
int32_t StyleIndex(ClassObjectIterator& it, int16_t code) {
    StyleValue value;
    it.GetAppearance(code, value);
    return value.kind == code ? value.a : 0;
}

void SetStyleIndex(ClassObjectIterator& it, int16_t code, int32_t index) {
    StyleValue value;
    value.kind = code;
    value.a = index;
    it.SetAppearance(value);
}

// Relies on the numbering of the types: whatever is numbered from 20 up to the rectangle counts as
// a shape, so a new type placed in that range becomes one too.
bool IsShape(int16_t type) {
    return type >= 20 && type <= ObjectTypeRectangle;
}

// Where the class's pixel 0, 0 lies in a visible piece of the window.
Point PieceOrigin(const VisualObject& owner, int32_t horizontal, int32_t vertical, Rect piece) {
    // The scroll position times the step is taken off the piece's corner: at position 40 with step
    // 1, a piece starting at 10 gives the origin -30, so class pixel 40 shows at 10. A step of 0
    // counts as 1.
    if (owner.FirstScrollView() != nullptr)
        return Point{
            static_cast<int16_t>(piece.left - std::max<int16_t>(1, owner.m_horizontalStep) * horizontal),
            static_cast<int16_t>(piece.top - std::max<int16_t>(1, owner.m_verticalStep) * vertical)};
    return Point{static_cast<int16_t>(piece.left - owner.m_rect.left),
                 static_cast<int16_t>(piece.top - owner.m_rect.top)};
}

} // namespace

// The count lives in the window: -1 means no limit, a positive number is how many objects may
// still be drawn, 0 means the limit is used up. Two of these must not overlap on one window, since
// the end of the inner one lifts the limit of the outer.
MassSelection::MassSelection(LayoutEditorWindow& window) : m_window(window) {
    m_window.m_marksLeft = MarkDrawLimit;
    m_window.m_repaintWanted = false;
}

// Repaints only when a mark was really held back: 200 changed objects are drawn singly and cause
// no repaint, the 201st sets the flag. The limit is lifted first, so later single changes draw
// normally.
MassSelection::~MassSelection() {
    m_window.m_marksLeft = -1;
    if (m_window.m_repaintWanted) {
        m_window.m_repaintWanted = false;
        ++m_window.m_wholeRepaints;
        m_window.Invalidate(true, false);
    }
}

LayoutEditorWindow::LayoutEditorWindow(Library* library, int32_t classItem, bool report)
    : ClassEditorWindow(report ? EditorKindReportDesign : EditorKindWindowDesign,
                        report ? TextReportDesignTitle : TextWindowDesignTitle, library, classItem),
      m_reportDesign(report) {
    m_enterable = 1;
    m_class = std::make_unique<ClassObjectIterator>(library, classItem, report);
    m_class->SetOwnerObject(this, &m_display);
    for (int16_t code = 1; code <= 14; ++code)
        if (code != StyleFontSizeStyle)
            m_styles[code].SetDefault(code, library, report);
}

LayoutEditorWindow::~LayoutEditorWindow() = default;

// Calls the VisualObject search directly, which passes over the container's own search through its
// children.
VisualObject* LayoutEditorWindow::FindTargetByUse(Point point, int16_t use) {
    return VisualObject::FindTargetByUse(point, use);
}

int32_t LayoutEditorWindow::GetCurrentObject() {
    ClassObjectIterator& it = *m_class;
    // The search for a single selected object moves the shared iterator, so its position is kept
    // here and put back before returning.
    int16_t current = it.CurrentIndex();
    int32_t single = GetSingleSelectedObject(it) ? it.CurrentIndex() : -1;
    it.SeekIndex(current);
    return single;
}

// Clears the old selection first, so an index of 0 or less, or one the class does not have, leaves
// nothing selected.
void LayoutEditorWindow::ShowPosition(int32_t index) {
    SelectAllObjects(false, true);
    if (index > 0 && m_class->SeekIndex(index))
        SetObjectSelected(static_cast<int16_t>(index), true, true);
}

void LayoutEditorWindow::SaveClass(bool write) {
    m_class->Save(write);
}

void LayoutEditorWindow::OnOwnWindowClosed(NativeWindow* window) {
    // Must come before the save, so that the edited object has taken its text when the class is
    // written. Without checking, a text that does not compile cannot stop the window from closing.
    SwitchInPlaceTextEdit(0, false, false);
    SaveClass(false);
    ClassEditorWindow::OnOwnWindowClosed(window);
}

void LayoutEditorWindow::SnapshotClass() {
    // Changes may still stand only in the iterator; saving first brings them into the snapshot.
    m_class->Save(false);
    ClassEditorWindow::SnapshotClass();
}

void LayoutEditorWindow::RevertToSnapshot() {
    if (!HasSnapshot())
        return;
    // The lists of the class are read again from the content put back.
    m_class.reset();
    // m_class is null during this call, so nothing reached from it may use the class through this
    // window.
    ClassEditorWindow::RevertToSnapshot();
    // This is a new iterator: it needs its owner set again, and a reference obtained from Class()
    // before the revert is no longer valid.
    m_class = std::make_unique<ClassObjectIterator>(m_library, m_item, m_reportDesign);
    m_class->SetOwnerObject(this, &m_display);
}

void LayoutEditorWindow::GetScrollSteps(int16_t& horizontalStep, int16_t& verticalStep,
                                        int16_t& horizontalUnit, int16_t& verticalUnit) const {
    horizontalStep = verticalStep = 1;
    horizontalUnit = verticalUnit = 8;
}

void LayoutEditorWindow::GetScrollRange(bool, int32_t& minimum, int32_t& maximum) const {
    minimum = 0;
    maximum = 1000;
}

// Leaves the iterator on the object asked for; an index that is not found gives a rectangle of
// zeros.
Rect LayoutEditorWindow::RectangleOf(int16_t index) {
    Rect rect{};
    if (m_class->SeekIndex(index))
        m_class->GetRectangle(rect);
    return rect;
}

void LayoutEditorWindow::PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical,
                                       Rect piece, Rect clip) {
    ClassObjectIterator& it = *m_class;
    Point origin = FirstScrollView() != nullptr ? PieceOrigin(*this, horizontal, vertical, piece)
                                                : Point{static_cast<int16_t>(piece.left - m_innerRect.left),
                                                        static_cast<int16_t>(piece.top - m_innerRect.top)};
    {
        // The braces end this object's life before the children are painted below, which come last
        // and so lie over the objects and marks.
        PortOnPaintContext onPaint(*this, clip);
        // Painting walks the shared iterator, so the position is put back afterwards for whoever
        // was working with it.
        int16_t current = it.CurrentIndex();
        it.PaintAllObjects(&m_port, origin, clip);
        if (!m_hideMarks) {
            PenSpec pen{};
            pen.SetSolid(1);
            it.SeekIndex(0);
            while (it.Next(true)) {
                // Objects of type 32 get no corner marks; DrawMarks repaints their area instead
                // when their selection changes.
                if (it.IsType32())
                    continue;
                Rect handles[4];
                it.GetSelectionHandles(handles);
                ColourValue colour = it.IsPositionLocked() ? LockedMark : Black;
                for (int n = 0; n < 4; ++n) {
                    // Handles that coincide are drawn once. The marks are drawn by inversion, so a
                    // second drawing in the same place would take the first away.
                    bool repeated = false;
                    for (int earlier = 0; earlier < n; ++earlier)
                        repeated = repeated || handles[earlier].Equals(handles[n]);
                    if (handles[n].IsEmpty() || repeated)
                        continue;
                    Rect mark = handles[n];
                    mark.Offset(origin.x, origin.y);
                    // Uses the same box, colour and raster mode as DrawMarks, so that a mark
                    // painted here can later be removed by drawing it again there.
                    DrawFieldBox(m_port, mark, colour, pen, PatternSolidFore, RasterNotXor);
                }
            }
        }
        it.SeekIndex(current);
        // The held frame stays on screen over what was painted.
        Rect held{};
        if (GetHeldFrame(held)) {
            held.Offset(origin.x, origin.y);
            InvertFrame(held, clip);
        }
    }
    ContainerObject::PaintChildren(cursor, clip);
}

// ---- Selection ----

void LayoutEditorWindow::SetObjectSelected(int16_t index, bool selected, bool draw) {
    ClassObjectIterator& it = *m_class;
    // Leaving when the mark already has the wanted state is essential, not just quicker: drawing
    // the marks a second time would erase them while the object stays selected.
    if (!it.SeekIndex(index) || it.IsMarked() == selected)
        return;
    it.SetMarked(selected);
    if (it.IsColumn13Bit4Clear())
        ConvertToExtendedLook(index);
    // The conversion works on the same iterator, and DrawMarks below acts on whatever object is
    // current.
    it.SeekIndex(index);
    if (!draw || m_hideMarks)
        return;
    // Tests for exactly 0: outside a mass selection the count is -1, which passes both tests and
    // draws without limit.
    if (m_marksLeft == 0) {
        m_repaintWanted = true;
        return;
    }
    if (m_marksLeft > 0)
        --m_marksLeft;
    DrawMarks(selected);
}

// Works on the current object, which the caller must have sought. Each visible piece of the window
// has its own origin, so the handles, given in class pixels, are placed anew for each piece. The
// counter goes up once an object, not once a handle.
void LayoutEditorWindow::DrawMarks(bool selecting) {
    ClassObjectIterator& it = *m_class;
    ++m_marksDrawn;
    if (it.IsType32()) {
        it.InvalidateObjectArea();
        return;
    }
    Rect handles[4];
    it.GetSelectionHandles(handles);
    bool locked = it.IsPositionLocked();
    PenSpec pen{};
    pen.SetSolid(1);
    ViewCursor cursor;
    int32_t horizontal = 0, vertical = 0;
    Rect piece;
    while (NextVisiblePiece(cursor, horizontal, vertical, piece)) {
        Point origin = PieceOrigin(*this, horizontal, vertical, piece);
        for (int n = 0; n < 4; ++n) {
            if (handles[n].IsEmpty())
                continue;
            bool repeated = false;
            for (int earlier = 0; earlier < n; ++earlier)
                repeated = repeated || handles[earlier].Equals(handles[n]);
            if (repeated)
                continue;
            Rect mark = handles[n];
            mark.Offset(origin.x, origin.y);
            if (!mark.Intersect(piece))
                continue;
            // A report design and the grey marks of an object let go are
            // repainted; the others are drawn so that drawing them again
            // takes them away.
            if (m_reportDesign || (locked && !selecting) || m_port.ContextDc() == nullptr)
                m_port.InvalidateRect(mark);
            else
                DrawFieldBox(m_port, mark, locked ? LockedMark : Black, pen, PatternSolidFore, RasterNotXor);
        }
    }
}

// Moves the colours to the codes the extended look reads: the old fore colour becomes text and
// frame, the old back colour becomes fore. Type 1 with fore 5 and back 3 ends with text 5, frame
// 5, fore 3, back 3. It does not check whether the object was converted already; a second run
// would take 3 for the text colour and lose the 5, so callers test first.
void LayoutEditorWindow::ConvertToExtendedLook(int16_t index) {
    ClassObjectIterator& it = *m_class;
    if (!it.SeekIndex(index))
        return;
    int16_t type = it.ObjectType();
    int32_t foreIndex = StyleIndex(it, CodeFore);
    int32_t fore = foreIndex != 0 ? foreIndex : PaletteIndexOfColour(nullptr, ColourConstantFore);
    int32_t back = StyleIndex(it, CodeBack);
    if (IsShape(type) && (back == 0 || back == PlainWindowBack)) {
        // A shape without a back colour of its own gets one from its filling: a line counts as
        // filled when its back index is 0, another shape when its pattern is not 0. Filled gives
        // the default fore colour, unfilled the paper.
        bool filled = type == ObjectTypeLine ? back == 0 : StyleIndex(it, CodePattern) != 0;
        back = PaletteIndexOfColour(nullptr, filled ? ColourConstantFore : ColourConstantPaper);
    } else if (type == ObjectTypePushButton && back == PlainWindowBack) {
        back = 0;
    }
    SetStyleIndex(it, CodeText, fore);
    bool framed = type == 1 || type == 2 || type == ObjectTypeRepeatingRow || IsShape(type);
    SetStyleIndex(it, CodeFrame, framed ? fore : 0);
    // Overwrites the code from which fore was read above, so all reading of the old colours must
    // stay before these writes.
    SetStyleIndex(it, CodeFore, back);
    SetStyleIndex(it, CodeBack, IsShape(type) ? PaletteIndexOfColour(nullptr, ColourConstantPaper) : back);
    it.SetExtendedLook();
}

void LayoutEditorWindow::SelectAllObjects(bool select, bool keepToolWindow) {
    ClassObjectIterator& it = *m_class;
    MassSelection mass(*this);
    // The indexes are gathered before any mark changes, because SetObjectSelected seeks in the
    // same iterator and would upset the walk.
    std::vector<int16_t> indexes;
    it.SeekIndex(0);
    while (it.Next())
        indexes.push_back(it.CurrentIndex());
    if (select) {
        // Objects inside containers lose their marks first, then the top-level ones gain theirs,
        // so a container and its contents are not selected together. Both passes share one drawing
        // limit.
        for (int16_t index : indexes)
            if (it.SeekIndex(index) && it.GetContainerNumber() > 0 && it.IsMarked())
                SetObjectSelected(index, false, true);
        Note("design item: none");
        for (int16_t index : indexes)
            if (it.SeekIndex(index) && it.GetContainerNumber() == 0)
                SetObjectSelected(index, true, true);
    } else {
        for (int16_t index : indexes)
            SetObjectSelected(index, false, true);
    }
    if (!keepToolWindow)
        Note("property window: hidden");
}

void LayoutEditorWindow::SelectContainerSiblings(bool select, int16_t index, int32_t container) {
    ClassObjectIterator& it = *m_class;
    // A container of 0 is replaced by the object's own; for a top-level object that is again 0,
    // and its siblings are the other top-level objects. The mark of the object itself is left as
    // it was.
    if (container == 0 && it.SeekIndex(index))
        container = it.GetContainerNumber();
    MassSelection mass(*this);
    std::vector<int16_t> indexes;
    it.SeekIndex(0);
    while (it.Next())
        if (it.CurrentIndex() != index && it.GetContainerNumber() == container)
            indexes.push_back(it.CurrentIndex());
    for (int16_t each : indexes)
        SetObjectSelected(each, select, true);
}

// Only adds to the selection; marks outside the band stay. In line mode of a report the container
// is not looked at, while the rectangle test takes top-level objects alone.
void LayoutEditorWindow::SelectInRectangle(Rect band, bool lineMode) {
    ClassObjectIterator& it = *m_class;
    band.Normalize();
    MassSelection mass(*this);
    std::vector<int16_t> chosen;
    it.SeekIndex(0);
    while (it.Next()) {
        Rect rect{};
        it.GetRectangle(rect);
        if (lineMode && m_reportDesign) {
            int32_t line = it.ReportLineOffset(false);
            // The band is drawn in by 2 pixels at both ends, so a bottom edge lying exactly on the
            // top of the next line does not take that line in.
            if (line >= LineOfPixel(band.top + 2) && line <= LineOfPixel(band.bottom - 2))
                chosen.push_back(it.CurrentIndex());
            continue;
        }
        if (it.GetContainerNumber() != 0)
            continue;
        bool inside = false;
        // Type 22 is tested by its two end points as they are stored, since its right or bottom
        // may be smaller than its left or top.
        if (it.IsType22()) {
            inside = band.ContainsPoint(Point{rect.left, rect.top}) &&
                     band.ContainsPoint(Point{rect.right, rect.bottom});
        } else {
            rect.Normalize();
            // A rectangle without width or height counts as one pixel: left and right both 10
            // become 10 and 11, so the band must reach 11 to take it.
            if (rect.right == rect.left)
                ++rect.right;
            if (rect.bottom == rect.top)
                ++rect.bottom;
            inside = rect.left >= band.left && rect.right <= band.right && rect.top >= band.top &&
                     rect.bottom <= band.bottom;
        }
        if (inside)
            chosen.push_back(it.CurrentIndex());
    }
    for (int16_t index : chosen) {
        it.SeekIndex(index);
        int32_t group = it.GetColumn(ObjectColumnGroup);
        // A group is selected whole, including members outside the band. Group 0 means ungrouped
        // and must not reach SelectGroup, which would then match all ungrouped objects.
        if (group != 0)
            SelectGroup(group, true, index);
        else
            SetObjectSelected(index, true, true);
    }
}

void LayoutEditorWindow::SelectGroup(int32_t group, bool select, int16_t index) {
    ClassObjectIterator& it = *m_class;
    std::vector<int16_t> members;
    it.SeekIndex(0);
    while (it.Next())
        if (it.GetColumn(ObjectColumnGroup) == group)
            members.push_back(it.CurrentIndex());
    for (int16_t member : members)
        SetObjectSelected(member, select, true);
    if (it.SeekIndex(index))
        Note("focus: " + std::to_string(index));
}

// Leaves the iterator at the end of its walk, so callers must seek before they use the current
// object.
int32_t LayoutEditorWindow::CountSelected() {
    ClassObjectIterator& it = *m_class;
    int32_t count = 0;
    it.SeekIndex(0);
    while (it.Next(true))
        ++count;
    return count;
}

bool LayoutEditorWindow::GetSingleSelectedObject(ClassObjectIterator& it) {
    it.SeekIndex(0);
    if (!it.Next(true))
        return false;
    int16_t first = it.CurrentIndex();
    // Looking for a second marked object settles the question without counting the rest.
    if (it.Next(true)) {
        it.SeekIndex(0);
        return false;
    }
    it.SeekIndex(first);
    return true;
}

void LayoutEditorWindow::GroupSelection() {
    ClassObjectIterator& it = *m_class;
    if (CountSelected() < 2)
        return;
    it.SeekIndex(0);
    it.Next(true);
    // The number comes from the serial of the first selected object: serial 3 gives FieldIdentBase
    // + 3. Selected objects that were in another group are taken out of it; its unselected members
    // keep the old number.
    int32_t group = it.GetColumn(ObjectColumnSerial) + FieldIdentBase;
    it.SeekIndex(0);
    while (it.Next(true))
        it.SetColumn(ObjectColumnGroup, group);
    Note("menus: updated");
}

void LayoutEditorWindow::UngroupSelection() {
    ClassObjectIterator& it = *m_class;
    if (CountSelected() < 2)
        return;
    it.SeekIndex(0);
    while (it.Next(true))
        if (it.GetColumn(ObjectColumnGroup) != 0)
            it.SetColumn(ObjectColumnGroup, 0);
    Note("menus: updated");
}

void LayoutEditorWindow::LockSelection(bool lock) {
    ClassObjectIterator& it = *m_class;
    it.SeekIndex(0);
    while (it.Next(true)) {
        if (it.IsType32())
            continue;
        int32_t flags = 0, options = 0;
        it.GetColumns12And13(flags, options);
        // Changes the one option bit and writes the others back as read. The area is then
        // repainted because the marks of a locked object are grey instead of black.
        options = lock ? options | ObjectOptionLocked : options & ~ObjectOptionLocked;
        it.SetColumns12And13(flags, options);
        it.InvalidateObjectArea();
    }
    Note("menus: updated");
}

// ---- Objects ----

int16_t LayoutEditorWindow::CreateObjectWithTool(int16_t tool, Point start, Point end) {
    ClassObjectIterator& it = *m_class;
    // -1 stands for no object, because 0 is a valid field kind.
    int16_t type = -1;
    switch (tool) {
    case ToolRoundRect:
        type = ObjectTypeRoundRect;
        break;
    case ToolOval:
        type = ObjectTypeOval;
        break;
    case ToolText:
        type = ObjectTypeText;
        break;
    case ToolLine:
        type = ObjectTypeLine;
        break;
    case ToolRectangle:
        type = ObjectTypeRectangle;
        break;
    case ToolField:
    case ToolFieldAgain:
        type = m_toolFieldKind;
        break;
    case ToolSection:
        type = m_reportDesign ? ObjectTypeSection : -1;
        break;
    default:
        break;
    }
    if (type < 0)
        return 0;
    Rect drag = Rect::Make(start.x, start.y, end.x, end.y);
    // Both axes must be short for a click: from 50, 60 to 51, 61 makes the rectangle 50, 60, 70,
    // 80, while a drag 2 wide and 40 high keeps its size.
    if (std::abs(end.x - start.x) < ToolClickReach && std::abs(end.y - start.y) < ToolClickReach)
        drag = Rect::Make(start.x, start.y, start.x + ToolClickSize, start.y + ToolClickSize);
    // A line keeps the order of its ends, which gives its slope; normalizing would turn a rising
    // line into a falling one.
    if (type != ObjectTypeLine)
        drag.Normalize();
    int16_t error = 0;
    if (m_reportDesign)
        error = it.InsertObject(type, true, 0, 0, 0, 0, true);
    else
        error = it.InsertObject(type, true, drag.top - 1, drag.left - 1, drag.bottom - drag.top,
                                drag.right - drag.left, true);
    if (error != 0) {
        // A refused type is passed over silently and other errors are reported; both return 0,
        // which is therefore never the index of a made object.
        if (error != ErrorObjectTypeRefused)
            Note("message: " + std::to_string(error));
        return 0;
    }
    int16_t index = it.CurrentIndex();
    if (!m_reportDesign) {
        // The stored place of the drag: a line keeps its two ends.
        it.SetRectangle(drag);
        it.SeekIndex(index);
    }
    if (type == ObjectTypeRepeatingRow) {
        ObjectDescriptor descriptor;
        it.GetObjectDescriptor(descriptor, true);
        for (int32_t option : RowFieldOptions)
            descriptor.on.Add(option);
        bool redraw = false, reload = false, changed = false;
        it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
        int32_t flags = 0, options = 0;
        // Read after the descriptor was stored, so that what the store put into these columns is
        // kept. Bits 0 and 1 are set, 2 and 5 cleared: options of 36 become 3.
        it.GetColumns12And13(flags, options);
        it.SetColumns12And13(flags, (options | RowFieldSetBits) & ~RowFieldClearBits);
        Note("design item: made " + std::to_string(index));
    } else if (!m_reportDesign && (tool == ToolField || tool == ToolFieldAgain)) {
        // The listed kinds have option 26 switched on and kind 6 has it switched off; other kinds
        // keep what the insertion gave them.
        bool on = type == 0 || type == 4 || type == 5 || type == 8 || type == 9 || type == 11 || type == 12;
        if (on || type == 6) {
            ObjectDescriptor descriptor;
            it.GetObjectDescriptor(descriptor, true);
            if (on)
                descriptor.on.Add(OptionToolField);
            else
                descriptor.on.Remove(OptionToolField);
            bool redraw = false, reload = false, changed = false;
            it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
        }
    }
    // The window's current style values, every code.
    ApplyCurrentStyles(index, 0);
    it.SeekIndex(index);
    if (type == ObjectTypeSection)
        it.NextSectionKind();
    it.InvalidateObjectArea();
    Note("object list: refreshed");
    Note("method editor: told");
    return index;
}

void LayoutEditorWindow::DeleteObject(int16_t index, bool redraw) {
    ClassObjectIterator& it = *m_class;
    // The editor goes before its object does, without its text being taken; the index kept in
    // m_editedField could name a different object after the deletion.
    if (index == m_editedField) {
        DropInPlaceEditor();
        m_editedField = 0;
    }
    if (!it.SeekIndex(index))
        return;
    // Has to precede the deletion, while the object can still tell where it lies. It happens
    // whatever redraw says, which governs only the two notes below.
    it.InvalidateObjectArea();
    it.DeleteCurrentObject();
    if (redraw) {
        Note("object list: refreshed");
        Note("method editor: told");
    }
}

void LayoutEditorWindow::DeleteSelectedObjects() {
    ClassObjectIterator& it = *m_class;
    // Ending the edit can itself delete an object whose text is empty, so it is done before any
    // index is collected.
    SwitchInPlaceTextEdit(0, false, false);
    // Backward passes until one deletes nothing: a deletion renumbers what
    // follows it.
    for (bool deleted = true; deleted;) {
        deleted = false;
        std::vector<int16_t> doomed;
        it.SeekIndex(0);
        while (it.Previous(true))
            if (!it.IsPositionLocked())
                doomed.push_back(it.CurrentIndex());
        for (int16_t index : doomed) {
            // Each pass deletes at most one object and then collects anew, since the remaining
            // indexes may be out of date. With 2, 5 and 7 selected and 5 locked, the first pass
            // deletes 7, the second 2, and the third finds nothing and ends the loop.
            if (!it.SeekIndex(index) || !it.IsMarked() || it.IsPositionLocked())
                continue;
            // Passes false so that the companions are told once at the end and not for each
            // object.
            DeleteObject(index, false);
            deleted = true;
            break;
        }
    }
    Note("object list: refreshed");
    Note("method editor: told");
}
