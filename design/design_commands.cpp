// The object commands of the layout design window (LayoutEditorWindow,
// design/layout_editor_window.h) beyond selecting and moving: the current
// style values given to objects, copies of the selection, the report move
// of an object with those below it, repeating-row fields taking the
// objects dropped into them, the anchors followed when the designed window
// is resized, the report and class areas, the states of the group and lock
// menus and the field-number menu.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/host/clipboard_transfers.h"
#include "core/host/system_sources.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "design/layout_editor_window.h"
#include "fields/class_object_painting.h"
#include "method/method_code.h"

namespace {

// The codes whose change refits an object to its text.
bool IsFontCode(int16_t code) {
    return code == StyleFont || code == StyleFontSize || code == StyleFontStyle || code == StyleFontSizeStyle;
}

// How many old groups the copies of one duplication keep apart.
constexpr size_t GroupPairLimit = 16;
// The lines of a report layout and the last one an object moves to.
constexpr int32_t LastMovableLine = 238;
// The width of a report design: 30 inches in thousandths.
constexpr int32_t ReportWidthThousandths = 30000;
// The sizing grip of a window class's area.
constexpr int16_t ClassGripSize = 4;

// The question asked before fields are copied with their methods.
constexpr int32_t TextCopyFieldMethods = 8221;

// The texts of the field-number menu: the ident, the order number, the
// name, and the name of a field without one.
constexpr int32_t TextFieldIdentLine = 20641;
constexpr int32_t TextFieldNumberLine = 20642;
constexpr int32_t TextFieldNameLine = 20643;
constexpr int32_t TextNoFieldName = 20027;

std::string Text(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

} // namespace

// Code 0 applies the codes 1 to 14 except StyleFontSizeStyle, which goes only when asked for by
// its own code. False means that the object was not found or had nothing to change, and then
// nothing is redrawn.
bool LayoutEditorWindow::ApplyCurrentStyles(int16_t index, int16_t code) {
    ClassObjectIterator& it = *m_class;
    if (!it.SeekIndex(index))
        return false;
    bool changed = false;
    bool refit = false;
    for (int16_t each = 1; each <= 14; ++each) {
        if ((code != 0 && each != code) || (code == 0 && each == StyleFontSizeStyle))
            continue;
        if (!it.HasCapability(each))
            continue;
        StyleValue own;
        it.GetAppearance(each, own);
        own.kind = each;
        const StyleValue& wanted = m_styles[each];
        // A slot of m_styles whose kind is not its own code gives no value to apply and is passed
        // over.
        if (wanted.kind != each || !wanted.Differs(own))
            continue;
        // The old area is invalidated before the first change and the new one after the refit,
        // since a new font can change the object's size and what it uncovers must be painted too.
        if (!changed)
            it.InvalidateObjectArea();
        it.SetAppearance(wanted);
        changed = true;
        refit = refit || IsFontCode(each);
    }
    if (!changed)
        return false;
    if (it.GetContainerNumber() > 0)
        Note("design item: restyled " + std::to_string(index));
    if (refit)
        it.SizeToFit(true, false);
    it.SeekIndex(index);
    it.InvalidateObjectArea();
    if (m_reportDesign)
        Note("report lines: redrawn");
    return true;
}

// The first copy out of an old group lends its ident as the new group's number, and later copies
// out of that group get the same one. If the first copy from group 7 has ident 1012, the next copy
// from group 7 gets 1012 as well.
int32_t LayoutEditorWindow::MapGroupNumber(int32_t oldGroup, int32_t copyIdent) {
    if (oldGroup == 0)
        return 0;
    for (const auto& pair : m_groupPairs)
        if (pair.first == oldGroup)
            return pair.second;
    // Once 16 old groups are kept, the copies from a further one get 0 and come out ungrouped.
    if (m_groupPairs.size() >= GroupPairLimit)
        return 0;
    m_groupPairs.emplace_back(oldGroup, copyIdent);
    return copyIdent;
}

// Copies the object the source iterator stands on and returns the copy's index, or 0 when copying
// fails. m_groupPairs must be cleared before each new set of copies, or their groups would join
// those of the set before.
int16_t LayoutEditorWindow::PasteObject(ClassObjectIterator& source, Point vector, bool snap) {
    ClassObjectIterator& it = *m_class;
    int16_t error = it.CopyObjectFrom(source, true, nullptr, true);
    if (error != 0) {
        if (error != ErrorObjectTypeRefused)
            Note("message: " + std::to_string(error));
        return 0;
    }
    int16_t index = it.CurrentIndex();
    it.SetColumn(ObjectColumnGroup, MapGroupNumber(it.GetColumn(ObjectColumnGroup),
                                                   it.GetColumn(ObjectColumnSerial) + FieldIdentBase));
    Rect rect{};
    it.GetRectangle(rect);
    if (it.IsType32())
        vector.x = 0;
    rect.Offset(vector.x, vector.y);
    if (snap)
        SnapToGrid(rect, it.IsType22(), CornerWhole);
    it.SetRectangle(rect);
    it.SeekIndex(index);
    // A field already in a container, or a repeating row itself, is not dropped into a row. The
    // search moves the shared iterator, so the copy is sought again after it.
    if (it.IsField() && !it.IsRepeatingRowField() && it.GetContainerNumber() == 0)
        DropIntoRepeatingRow(index);
    it.SeekIndex(index);
    it.InvalidateObjectArea();
    return index;
}

// The field's index is also its method's number, so it must lie below the method count too. An
// index out of range, or a method whose line offsets cannot be built, gives 0.
int16_t LayoutEditorWindow::MethodLineCount(int16_t field) {
    ClassObjectIterator& it = *m_class;
    if (field < 1 || field > it.FieldCount() || field >= it.GetMethodCount())
        return 0;
    int16_t selected = it.SelectedMethod();
    it.SelectMethod(field);
    MethodCode code;
    it.LoadMethod(code, false);
    it.SelectMethod(selected);
    return code.BuildLineOffsets() == 0 ? code.GetLastLineNumber() : 0;
}

void LayoutEditorWindow::CopyFieldMethod(int16_t field, int16_t copy) {
    ClassObjectIterator& it = *m_class;
    int16_t count = it.GetMethodCount();
    // Indexes outside the fields are turned away quietly, so DuplicateSelection can call this for
    // each copy, field or not.
    if (field < 1 || field > it.FieldCount() || field >= count || copy < 1 || copy > it.FieldCount() ||
        copy >= count)
        return;
    int16_t selected = it.SelectedMethod();
    MethodCode code;
    it.SelectMethod(field);
    it.LoadMethod(code, true);
    it.SelectMethod(copy);
    if (int16_t error = it.StoreMethod(code, true))
        Note("message: " + std::to_string(error));
    it.SelectMethod(selected);
}

void LayoutEditorWindow::DuplicateSelection(Point from, Point to, bool snap) {
    ClassObjectIterator& it = *m_class;
    // The repeating-row fields first, so that their children's copies find
    // the copies of their fields; then the other objects in list order.
    std::vector<int16_t> rows, others;
    it.SeekIndex(0);
    while (it.Next(true))
        (it.IsRepeatingRowField() ? rows : others).push_back(it.CurrentIndex());
    // A selected row takes its children along even when they are not selected. Marked children are
    // skipped because the loop above has listed them already; a second entry would copy them
    // twice.
    for (int16_t row : rows) {
        it.SeekIndex(0);
        while (it.Next())
            if (it.GetContainerNumber() == row && !it.IsMarked())
                others.push_back(it.CurrentIndex());
    }
    if (rows.empty() && others.empty())
        return;
    // A field whose method has lines of its own is copied with it, when the
    // developer agrees to that once.
    bool withLines = false;
    for (const auto* list : {&rows, &others})
        for (int16_t original : *list)
            withLines = withLines || MethodLineCount(original) >= 2;
    // The answer no leaves the class as it was, since nothing has been deselected or copied yet.
    if (withLines && !AskYesNo(TextCopyFieldMethods, nullptr))
        return;
    SelectAllObjects(false, true);
    m_groupPairs.clear();
    Point vector{static_cast<int16_t>(to.x - from.x), static_cast<int16_t>(to.y - from.y)};
    // A second iterator over the same lists stands on each original in
    // turn; copies are appended, so the originals keep their indexes.
    ClassObjectIterator source;
    source.CopyFrom(it);
    std::map<int32_t, int32_t> rowCopies;
    std::vector<int16_t> copies;
    // A copy the class refuses ends the duplication (the error was told).
    auto copyAll = [&](const std::vector<int16_t>& list) {
        for (int16_t original : list) {
            if (!source.SeekIndex(original))
                continue;
            bool row = source.IsRepeatingRowField();
            int16_t copy = PasteObject(source, vector, snap);
            if (copy == 0)
                return false;
            CopyFieldMethod(original, copy);
            it.SeekIndex(copy);
            if (row)
                rowCopies[original] = copy;
            // A container number that names a copied row is changed to the row's copy: with row 3
            // copied as 9, a child in container 3 goes to container 9. A number without an entry
            // stays.
            auto container = rowCopies.find(it.GetContainerNumber());
            if (container != rowCopies.end())
                it.SetContainerNumber(container->second);
            copies.push_back(copy);
        }
        return true;
    };
    // The other objects are tried only when the rows all went in. Copies made before a refusal
    // stay in the class and are selected below.
    if (copyAll(rows))
        copyAll(others);
    m_groupPairs.clear();
    {
        MassSelection mass(*this);
        for (int16_t copy : copies)
            SetObjectSelected(copy, true, true);
    }
    if (!copies.empty())
        Note("focus: " + std::to_string(copies.front()));
    if (m_reportDesign)
        Note("report lines: redrawn");
    Note("object list: refreshed");
    Note("method editor: told");
}

void LayoutEditorWindow::MoveObjectAndFollowing(Point from, Point to, int16_t index) {
    ClassObjectIterator& it = *m_class;
    if (!it.SeekIndex(index))
        return;
    Rect before = RectangleOf(index);
    int32_t oldLine = it.ReportLineOffset(false);
    bool moved = false;
    MoveObjectBy(index, Point{0, static_cast<int16_t>(to.y - from.y)}, true, false, moved);
    it.SeekIndex(index);
    // The shift is counted from the line where the object ended up, not from the pointer's
    // distance, so the others move by as many lines as it did.
    int32_t lines = it.ReportLineOffset(false) - oldLine;
    if (lines != 0) {
        std::vector<int16_t> later;
        for (int16_t each = it.StepIndex(index, 1); each != 0; each = it.StepIndex(each, 1))
            later.push_back(each);
        for (int16_t each : later) {
            if (!it.SeekIndex(each))
                continue;
            Rect rect{};
            it.GetRectangle(rect);
            // Compared with the object's top before its move: a later object that was level with
            // it or higher stays where it is.
            if (rect.top <= before.top)
                continue;
            int32_t line = it.ReportLineOffset(false);
            int32_t target = std::clamp(line + lines, 0, LastMovableLine);
            rect.Offset(0, static_cast<int16_t>(PixelOfLine(target) - PixelOfLine(line)));
            MoveObjectTo(each, rect, true);
        }
    }
    Note("report lines: redrawn");
    Note("object list: refreshed");
}

// Takes the first repeating row outside any container whose rectangle holds the whole object;
// touching edges count as inside. The iterator ends on the object when a row is found and
// elsewhere when none is, so callers seek again.
bool LayoutEditorWindow::DropIntoRepeatingRow(int16_t index) {
    ClassObjectIterator& it = *m_class;
    Rect object = RectangleOf(index);
    object.Normalize();
    it.SeekIndex(0);
    while (it.Next()) {
        if (!it.IsRepeatingRowField() || it.CurrentIndex() == index || it.GetContainerNumber() != 0)
            continue;
        Rect area{};
        it.GetRectangle(area);
        area.Normalize();
        if (object.left < area.left || object.top < area.top || object.right > area.right ||
            object.bottom > area.bottom)
            continue;
        int16_t row = it.CurrentIndex();
        it.SeekIndex(index);
        it.SetContainerNumber(row);
        Note("design item: rebuilt " + std::to_string(row));
        return true;
    }
    return false;
}

void LayoutEditorWindow::ResizeAnchoredObjects(int16_t dx, int16_t dy) {
    if (dx == 0 && dy == 0)
        return;
    ClassObjectIterator& it = *m_class;
    std::vector<std::pair<int16_t, Rect>> changes;
    it.SeekIndex(0);
    while (it.Next()) {
        if (it.GetContainerNumber() != 0 || !it.HasCapability(StyleByte10))
            continue;
        StyleValue anchors;
        it.GetAppearance(StyleByte10, anchors);
        if (anchors.GetByteKind10() == 0)
            continue;
        Rect rect{};
        it.GetRectangle(rect);
        Rect followed = rect;
        it.ApplyFloatingEdges(followed, dx, dy);
        if (followed.Differs(rect))
            changes.emplace_back(it.CurrentIndex(), followed);
    }
    // The new rectangles were all worked out before this first move, so the walk over the list and
    // the anchored edges do not depend on objects already moved.
    for (const auto& [index, rect] : changes)
        MoveObjectTo(index, rect, false);
}

void LayoutEditorWindow::GetReportAreaRectangle(Rect& rect) const {
    SnapToGrid(rect, false, CornerTopLeft);
    SnapToGrid(rect, false, CornerBottomRight);
    const int32_t dpi = ScreenValuesOfObjects().horizontalDpi;
    rect.left = -1;
    // Left and right are fixed whatever was passed in; only top and bottom come from the caller.
    // At 96 dots per inch the width is (96 * 30000 + 500) / 1000 = 2880 pixels, so right is 2879.
    rect.right = static_cast<int16_t>(rect.left + (dpi * ReportWidthThousandths + 500) / 1000);
    rect.bottom = static_cast<int16_t>(rect.bottom - 1);
}

// Only the size of the class rectangle counts, as the design starts at pixel 0, 0. A class of 200
// by 100 gets the area -1, -1, 201, 101 and the grip 200, 100, 204, 104.
void LayoutEditorWindow::GetClassAreaRects(Rect classRect, Rect& area, Rect& grip) {
    auto width = static_cast<int16_t>(classRect.right - classRect.left);
    auto height = static_cast<int16_t>(classRect.bottom - classRect.top);
    area = Rect::Make(-1, -1, width + 1, height + 1);
    grip = Rect::Make(width, height, width + ClassGripSize, height + ClassGripSize);
}

LayoutEditorWindow::GroupMenuStates LayoutEditorWindow::UpdateGroupMenuItems(bool allOff) {
    GroupMenuStates states;
    if (allOff)
        return states;
    ClassObjectIterator& it = *m_class;
    int32_t selected = 0, grouped = 0, ungrouped = 0, locked = 0, unlocked = 0;
    bool section = false;
    int16_t current = it.CurrentIndex();
    it.SeekIndex(0);
    while (it.Next(true)) {
        ++selected;
        if (it.IsType32()) {
            section = true;
            continue;
        }
        (it.GetColumn(ObjectColumnGroup) != 0 ? grouped : ungrouped) += 1;
        (it.IsPositionLocked() ? locked : unlocked) += 1;
    }
    it.SeekIndex(current);
    // Section markers count as selected but neither as grouped nor as locked. One plain object
    // with a marker therefore gives no group line, two plain objects give the line and the group
    // command, and a single grouped object gives the line and ungroup.
    states.groupLine = grouped > 0 || (selected >= 2 && !section);
    states.group = ungrouped >= 2;
    states.ungroup = grouped > 0;
    states.lock = unlocked > 0;
    states.unlock = locked > 0;
    states.lockLine = states.lock || states.unlock;
    return states;
}

void LayoutEditorWindow::FieldNumberMenuLines(int16_t index, std::vector<std::string>& lines) {
    lines.clear();
    ClassObjectIterator& it = *m_class;
    if (!it.SeekIndex(index) || !it.IsField())
        return;
    String255 text;
    LoadResourceText(TextFieldIdentLine, text);
    lines.push_back(Text(text) + std::to_string(it.CurrentFieldIdent()));
    if (m_reportDesign)
        return;
    LoadResourceText(TextFieldNumberLine, text);
    lines.push_back(Text(text) + std::to_string(index));
    String255 name;
    it.GetFieldName(name);
    if (name.Length() == 0)
        LoadResourceText(TextNoFieldName, name);
    LoadResourceText(TextFieldNameLine, text);
    lines.push_back(Text(text) + Text(name));
}

bool LayoutEditorWindow::CopyFieldNumber(int16_t index, int16_t line) {
    ClassObjectIterator& it = *m_class;
    std::string value;
    if (it.SeekIndex(index) && it.IsField()) {
        if (line == 0) {
            value = std::to_string(it.CurrentFieldIdent());
        } else if (line == 1 && !m_reportDesign) {
            value = std::to_string(index);
        } else if (line == 2 && !m_reportDesign) {
            String255 name;
            it.GetFieldName(name);
            value = Text(name);
        }
    }
    // A field without a name leaves the value empty, as do a line or an object that does not fit;
    // these beep like a failed transfer, and the clipboard is not called for them.
    if (value.empty() ||
        ClipboardTransfers().putText(ClipboardKindText, reinterpret_cast<const uint8_t*>(value.data()),
                                     static_cast<int32_t>(value.size())) != 0) {
        SystemSources().time.beep();
        return false;
    }
    return true;
}
