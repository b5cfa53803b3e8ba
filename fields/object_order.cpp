/*
 * Sorts, moves, checks and rewrites the objects of a class through an iterator with one current
 * index. Calls such as IsMarked and GetObjectText act on the object at that index, so the methods
 * move it with SeekIndex or Next and set it again before they finish: back to where it was after a
 * scan, or to the caller's followed object after a reordering. A field's methods sit in the method
 * row of the field's own number, so moving a field row must move its method row too. Renumbering
 * goes through the class settings or title, then the objects, and leaves the methods to
 * ClassMethodTable.
 */
#include "fields/object_order.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <utility>

#include "core/host/clipboard_transfers.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "fields/class_object_painting.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_content.h"
#include "library/store/class_store_services.h"
#include "library/store/integer_map.h"
#include "library/store/library.h"
#include "shell/drawing/picture_block.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/current_objects.h"
#include "windows/class_properties.h"

namespace {

// A field's band of rows (or columns) takes that of an earlier marked field
// this near.
constexpr int32_t RowBandReach = 8;
constexpr int32_t ColumnBandReach = 32;
// The keys of unmarked fields from the given count on: after every marked
// field.
constexpr int32_t LateFieldKey = 0x7D000000;
// What native windows are told when the drawing order of a class changed.
constexpr int16_t NotifyObjectOrderChanged = 31;

} // namespace

// Sorts keys[1] to keys[count] ascending, so keys needs count + 1 entries and entry 0 is not used.
// The exchange callback runs after each swap of two keys and must swap whatever else belongs to
// those rows. The sort is not stable: keys 5, 5, 3 swap rows 1 and 3, which leaves the two fives
// in reverse order.
void QuicksortRows(std::vector<int32_t>& keys, int32_t count,
                   const std::function<void(int32_t, int32_t)>& exchange) {
    if (count < 2)
        return;
    std::vector<std::pair<int32_t, int32_t>> stack;
    int32_t low = 1, high = count;
    for (;;) {
        while (low < high) {
            // Held by value, because the element it came from may be swapped away during the
            // partition.
            int32_t pivot = keys[(low + high) / 2];
            int32_t i = low, j = high;
            while (i <= j) {
                while (keys[i] < pivot)
                    ++i;
                while (keys[j] > pivot)
                    --j;
                if (i <= j) {
                    // Equal keys are passed over without an exchange, so the callback runs only
                    // when the key order really changes.
                    if (i != j && keys[i] != keys[j]) {
                        std::swap(keys[i], keys[j]);
                        exchange(i, j);
                    }
                    ++i;
                    --j;
                }
            }
            // The longer part goes on the stack and the shorter one is sorted next. The range in
            // hand thus at least halves with each entry pushed, which keeps the stack to about
            // log2(count) entries.
            if (j - low < high - i) {
                if (i < high)
                    stack.emplace_back(i, high);
                high = j;
            } else {
                if (low < j)
                    stack.emplace_back(low, j);
                low = i;
            }
        }
        if (stack.empty())
            break;
        low = stack.back().first;
        high = stack.back().second;
        stack.pop_back();
    }
}

// Returns 0 when the report has a record and an end section and no kind twice before the end. For
// a repeated kind the iterator is left on the second occurrence, so the caller can show it; the
// other results of the check leave it at index 0.
int16_t ClassObjectIterator::CheckReportSections() {
    if (!m_report || m_fields == nullptr)
        return 0;
    // One flag per kind; a kind outside 0 to 25 has none, so it is neither
    // met twice nor counts as a record or end section.
    std::array<bool, LastSectionKind + 1> seen{};
    int32_t count = m_fields->LineCount();
    for (int32_t row = 1; row <= count; ++row) {
        if (IntegerAt(*m_fields, row, ObjectColumnType) != ObjectTypeSection)
            continue;
        int32_t kind = IntegerAt(*m_fields, row, ObjectColumnSectionKind);
        // The range test must come before kind is used as an index into seen.
        if (kind == SectionKindIgnored || kind < 0 || kind > LastSectionKind)
            continue;
        if (seen[static_cast<size_t>(kind)]) {
            SeekIndex(row);
            return ErrorSectionTwice;
        }
        seen[static_cast<size_t>(kind)] = true;
        // Rows below the end section are not looked at, so a record section placed only after it
        // counts as absent.
        if (kind == SectionKindEnd)
            break;
    }
    SeekIndex(0);
    if (!seen[SectionKindRecord])
        return ErrorNoRecordSection;
    if (!seen[SectionKindEnd])
        return ErrorNoEndSection;
    return 0;
}

// Gives the current object the section kind that follows the nearest section above it. The scan
// stops at the first row whose top is not above the object's, which relies on the rows being in
// order of their tops.
void ClassObjectIterator::NextSectionKind() {
    if (!IsType32() || m_fields == nullptr)
        return;
    int32_t line = GetColumn(ObjectColumnTop);
    int32_t before = 0;
    int32_t count = m_fields->LineCount();
    for (int32_t row = 1; row <= count; ++row) {
        if (IntegerAt(*m_fields, row, ObjectColumnTop) >= line)
            break;
        if (IntegerAt(*m_fields, row, ObjectColumnType) != ObjectTypeSection)
            continue;
        int32_t kind = IntegerAt(*m_fields, row, ObjectColumnSectionKind);
        if (kind != SectionKindIgnored)
            before = kind;
    }
    // With no section above, before is still 0 and the result is the record kind. Negative kinds
    // count up towards 0, so -3 gives -2; a kind without a case of its own gives the next number,
    // so 5 gives 6.
    int32_t next = 0;
    if (before < 0)
        next = before + 1;
    else if (before <= 1)
        next = SectionKindRecord;
    else if (before == 2)
        next = 12;
    else if (before == 12)
        next = SectionKindEnd;
    else if (before == 13 || before == SectionKindEnd)
        next = SectionKindRecord;
    else
        next = before + 1;
    SetColumn(ObjectColumnSectionKind, next);
}

// Puts the marked fields in reading order, row by row or column by column, as one block that
// starts at place count if enough unmarked fields exist to fill the places before it. The unmarked
// fields keep their order among themselves. currentIndex is updated to follow its field.
void ClassObjectIterator::SortFieldsByPosition(int32_t count, bool byRows, int16_t& currentIndex) {
    if (m_report || m_fields == nullptr)
        return;
    ListObject& list = *m_fields;
    int32_t fields = list.LineCount();
    if (fields < 2)
        return;
    const int32_t reach = byRows ? RowBandReach : ColumnBandReach;
    std::vector<int32_t> keys(static_cast<size_t>(fields) + 1);
    std::vector<int32_t> bands(static_cast<size_t>(fields) + 1);
    std::vector<bool> marked(static_cast<size_t>(fields) + 1);
    std::vector<int32_t> original(static_cast<size_t>(fields) + 1);
    int32_t unmarked = 0;
    int16_t saved = m_index;
    for (int32_t row = 1; row <= fields; ++row) {
        original[row] = row;
        SeekIndex(row);
        marked[row] = IsMarked();
        if (!marked[row]) {
            ++unmarked;
            // With count 3 the first two unmarked fields get keys 1 and 2 and come before the
            // marked ones, whose keys start at 65536 for a position of 0; the third gets
            // LateFieldKey + 3 and comes after them.
            keys[row] = unmarked < count ? unmarked : LateFieldKey + unmarked;
            continue;
        }
        int32_t left = IntegerAt(list, row, ObjectColumnLeft);
        int32_t top = IntegerAt(list, row, ObjectColumnTop);
        int32_t band = byRows ? top + 1 : left + 1;
        int32_t secondary = byRows ? left / 4 : top / 4;
        // The comparison is with the earlier field's band, not its own position, so bands do not
        // creep. By rows, tops 40 and 46 share band 41, as 47 is within 8 of it; a top of 52 gives
        // 53, which is 12 away and starts a new band.
        for (int32_t earlier = row - 1; earlier >= 1; --earlier)
            if (marked[earlier] && std::abs(bands[earlier] - band) <= reach) {
                band = bands[earlier];
                break;
            }
        bands[row] = band;
        // The band fills the upper half and decides first; the other coordinate, in steps of 4,
        // orders fields within a band. Band 41 with a left of 100 gives 41 * 65536 + 25.
        keys[row] = band * 65536 + static_cast<uint16_t>(secondary);
    }
    SeekIndex(saved);
    bool swapped = false;
    QuicksortRows(keys, fields, [&](int32_t a, int32_t b) {
        list.SwapLines(a, b);
        std::swap(original[a], original[b]);
        // The methods of the two fields change places with them.
        int16_t methods = GetMethodCount();
        int32_t higher = std::max(a, b);
        // A method count not above the lower row means that neither field has a method row, and
        // nothing is moved. If only the higher row is lacking, it is inserted first so that the
        // move has a place to go.
        if (methods > std::min(a, b)) {
            if (methods < higher + 1)
                InsertMethodRow(static_cast<int16_t>(higher));
            MoveMethodRow(static_cast<int16_t>(a), static_cast<int16_t>(b));
        }
        swapped = true;
        if (currentIndex == a)
            currentIndex = static_cast<int16_t>(b);
        else if (currentIndex == b)
            currentIndex = static_cast<int16_t>(a);
    });
    // Without an exchange the order was already right, so the list is not marked as changed.
    if (!swapped) {
        SeekIndex(currentIndex);
        return;
    }
    MarkObjectsChanged(&list);
    // The objects of a repeating-row field name it by its new order number.
    std::map<int32_t, int32_t> renumbered;
    for (int32_t row = 1; row <= fields; ++row)
        if (original[row] != row && IntegerAt(list, row, ObjectColumnType) == ObjectTypeRepeatingRow)
            renumbered[original[row]] = row;
    if (!renumbered.empty()) {
        for (ListObject* objects : {m_fields, m_background}) {
            if (objects == nullptr)
                continue;
            for (int32_t row = 1, rows = objects->LineCount(); row <= rows; ++row) {
                // Each container number is looked up once, from old to new. If fields 3 and 5
                // changed places, an object of 3 gets 5 and is not then turned back into 3, as two
                // successive replacements would do.
                auto found = renumbered.find(IntegerAt(*objects, row, ObjectColumnContainer));
                if (found != renumbered.end())
                    SetIntegerAt(*objects, row, ObjectColumnContainer, found->second);
            }
            MarkObjectsChanged(objects);
        }
    }
    SeekIndex(currentIndex);
}

// Moves the marked objects towards the start or the end of the order: by one place each, or with
// gather packed together at that end. A report works on its fields, another class on its
// background objects, whose indexes are offset by BackgroundIndexBase. Returns whether anything
// moved.
bool ClassObjectIterator::MoveMarkedObjects(bool towardEnd, bool gather, int16_t& currentIndex) {
    ListObject* list = m_report ? m_fields : m_background;
    if (list == nullptr)
        return false;
    MarkObjectsChanged(list);
    const int32_t base = m_report ? 0 : BackgroundIndexBase;
    const int32_t count = list->LineCount();
    auto markedAt = [&](int32_t row) {
        SeekIndex(base + row);
        return IsMarked();
    };
    // Moves the row to the target place, the rows between shifting by one;
    // the current index follows its object, and report methods their fields.
    auto move = [&](int32_t from, int32_t to) {
        SeekIndex(base + from);
        InvalidateObjectArea();
        list->MoveLine(std::min(from, to), std::max(from, to), from < to);
        if (m_report && GetMethodCount() > 0) {
            int32_t step = from < to ? 1 : -1;
            // The method row travels in single steps, so the rows between shift by one just as the
            // list lines do. A move from 5 to 2 handles the pairs 5 and 4, 4 and 3, 3 and 2.
            for (int32_t at = from; at != to; at += step) {
                int32_t higher = std::max(at, at + step);
                if (GetMethodCount() > std::min(at, at + step)) {
                    if (GetMethodCount() < higher + 1)
                        InsertMethodRow(static_cast<int16_t>(higher));
                    MoveMethodRow(static_cast<int16_t>(at), static_cast<int16_t>(at + step));
                }
            }
        }
        int32_t current = currentIndex - base;
        if (current == from)
            current = to;
        else if (from < to && current > from && current <= to)
            --current;
        else if (from > to && current >= to && current < from)
            ++current;
        // An index at or below base belongs to no object of this list and is left alone. Otherwise
        // moving row 2 to 5 turns a current row of 4 into 3.
        if (currentIndex > base && current >= 1 && current <= count)
            currentIndex = static_cast<int16_t>(base + current);
        SeekIndex(base + to);
        InvalidateObjectArea();
    };
    bool moved = false;
    if (!towardEnd) {
        int32_t target = 1;
        // Rows are visited away from the target end, so a move never disturbs a row still to be
        // visited. With rows 2 and 4 of five marked, gather gives the order 2, 4, 1, 3, 5, because
        // target advances only past marked rows; without it target trails row by one and the order
        // is 2, 1, 4, 3, 5.
        for (int32_t row = gather ? 1 : 2; row <= count; ++row) {
            bool marked = markedAt(row);
            if (marked && row != target) {
                move(row, target);
                moved = true;
            }
            if (marked || !gather)
                ++target;
        }
    } else {
        int32_t target = count;
        for (int32_t row = gather ? count : count - 1; row >= 1; --row) {
            bool marked = markedAt(row);
            if (marked && row != target) {
                move(row, target);
                moved = true;
            }
            if (marked || !gather)
                --target;
        }
    }
    SeekIndex(currentIndex);
    if (moved && !m_report)
        NotifyAllWindows(NotifyObjectOrderChanged, 0, 0);
    return moved;
}

// Runs the map over each reference the class holds. The same walk serves maps that collect and
// maps that renumber; write alone decides whether a change is stored. A null map is accepted and
// answers 0.
int16_t ClassObjectIterator::RenumberReferences(void* mapPointer) {
    auto* map = static_cast<IntegerMap*>(mapPointer);
    if (map == nullptr)
        return 0;
    ReferenceRenumberingOperations& renumbering = ClassStoreServices().renumbering;
    // Collecting maps only read; the others write what they changed.
    const int32_t mode = map->GetMode();
    const bool write = mode == IntegerMapRenumberGroups || mode == IntegerMapRenumberFields ||
                       mode == IntegerMapNotationChains;
    auto renumberText = [&](uint8_t kind, const uint8_t* bytes, int32_t length, MemoryBlock& out) {
        if (bytes == nullptr || length <= 0)
            return false;
        // The renumbering takes a writable buffer, so it works on a copy and the stored text stays
        // untouched until the caller sets the rewritten one.
        std::vector<uint8_t> copy(bytes, bytes + length);
        bool changed = false;
        renumbering.renumberParameter(m_address, kind, copy.data(), length, *map, changed, out);
        return changed && write;
    };
    int16_t saved = m_index;
    if (m_report) {
        ReportClassSettings settings;
        ReadClassSettings(*this, settings);
        bool changed = false;
        auto one = [&](VariableReference& reference) {
            // A fresh flag for each reference, gathered into changed, so that a later unchanged
            // reference cannot hide an earlier change.
            bool each = false;
            renumbering.renumberReference(m_address, reference, *map, each);
            changed = changed || each;
        };
        one(settings.first);
        one(settings.second);
        for (ReportSettingEntry& entry : settings.entries)
            one(entry.reference);
        if (changed && write)
            WriteClassSettings(*this, settings);
    } else {
        String255 title;
        ClassDefinition::GetTitle(*this, title);
        MemoryBlock rewritten;
        if (renumberText(0, title.Text(), title.Length(), rewritten)) {
            String255 text;
            text.SetBytes(rewritten.Data(), rewritten.Length());
            ClassDefinition::SetTitle(*this, text);
        }
    }
    SeekIndex(0);
    while (Next()) {
        int32_t line = 0;
        ListObject* list = ListOf(m_index, &line);
        if (list == nullptr)
            continue;
        ValueCell* cell = list->CellAt(line, ObjectColumnVariable, false);
        // A cell of another type holds no reference and is left as it is. The token is read and
        // written relative to m_address, so both conversions must use the same address.
        if (cell != nullptr && cell->Type() == TypeReferenceToken) {
            VariableReference reference;
            reference.Init();
            cell->GetReferenceFromToken(m_address, reference);
            bool changed = false;
            renumbering.renumberReference(m_address, reference, *map, changed);
            if (changed && write) {
                FullValueCell token;
                token.SetReferenceToken(m_address, reference);
                list->SetCellValue(line, ObjectColumnVariable, token, false);
                MarkObjectsChanged(list);
            }
            reference.Clear();
        }
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        GetObjectText(kind, bytes, length);
        MemoryBlock rewritten;
        if (renumberText(kind, bytes, length, rewritten))
            SetObjectText(kind, rewritten.Data(), rewritten.Length());
    }
    SeekIndex(saved);
    return ClassMethodTable::RenumberReferences(map);
}

// ---- Pictures and clipboard content ----

namespace {

// The library setting that keeps pictures as bitmaps, the question asked
// before the first one is converted, and the pictures left as they are:
// none, and bitmaps already.
constexpr int LibrarySettingPicturesAsBitmaps = 3;
constexpr int32_t TextConvertPictures = 12505;
constexpr uint8_t PictureKindNone = 0;
constexpr uint8_t PictureKindBitmap = 5;
// A picture text shorter than this holds no picture to convert.
constexpr int32_t PictureHeaderLength = 16;

} // namespace

// Asks at most once, at the first picture that would be converted, so a class without such
// pictures raises no question. Declining ends the walk with no picture changed.
void ClassObjectIterator::ConvertPicturesToBitmaps() {
    Library* library = LibraryState().Current();
    if (library == nullptr || library->CachedSettingByte(LibrarySettingPicturesAsBitmaps) == 0)
        return;
    bool asked = false;
    int16_t current = m_index;
    SeekIndex(0);
    while (Next()) {
        if (ObjectType() != ObjectTypePicture || (!m_report && !IsBackgroundObject()))
            continue;
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        GetObjectText(kind, bytes, length);
        // The length is tested first, because a shorter text may have no byte 1 to read the
        // picture kind from.
        if (length <= PictureHeaderLength || bytes[1] == PictureKindNone || bytes[1] == PictureKindBitmap)
            continue;
        if (!asked) {
            asked = true;
            if (!AskYesNo(TextConvertPictures, nullptr))
                break;
        }
        // The conversion works in a copy, so a picture that fails to convert, or for which there
        // is no memory, remains as stored.
        MemoryBlock picture;
        if (!picture.Resize(length))
            continue;
        std::copy(bytes, bytes + length, picture.Data());
        picture.SetLength(length);
        if (PictureBlock::ConvertToBitmap(picture))
            SetObjectText(kind, picture.Data(), picture.Length());
    }
    SeekIndex(current);
}

// Copies the first suitable object's content into out and sets kind to what was found. A picture
// request takes the first picture that is not empty; any other request takes the first text object
// or the first other object with a description, whichever comes earlier. kind may have changed
// even when the result is false, so it counts only after true.
bool ClassObjectIterator::FindClipboardContent(int32_t& kind, MemoryBlock& out) {
    bool pictures = kind == ClipboardKindPicture || kind == ClipboardKindPicture + 1;
    int16_t current = m_index;
    bool found = false;
    SeekIndex(0);
    while (!found && Next()) {
        uint8_t textKind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        if (pictures) {
            if (ObjectType() != ObjectTypePicture)
                continue;
            GetObjectText(textKind, bytes, length);
            if (length == 0)
                continue;
            kind = ClipboardKindPicture;
        } else if (ObjectType() == ObjectTypeText) {
            GetObjectText(textKind, bytes, length);
            kind = ClipboardKindStyledText;
        } else {
            String255 name;
            DescribeObject(1, name);
            if (name.Length() == 0)
                continue;
            // Running out of memory ends the search instead of trying the next object; found is
            // still false then, and the index is restored below as on the other ways out.
            if (!out.Resize(name.Length()))
                break;
            std::copy(name.Text(), name.Text() + name.Length(), out.Data());
            out.SetLength(name.Length());
            kind = ClipboardKindText;
            found = true;
            break;
        }
        // A text object's text may be empty; the block is emptied then.
        if (length > 0 && !out.Resize(length))
            break;
        if (length > 0)
            std::copy(bytes, bytes + length, out.Data());
        out.SetLength(length);
        found = true;
    }
    SeekIndex(current);
    return found;
}
