// Row property lists as list values: a copy of the field's overrides with a
// six-byte trailer at the end of line 1, column 1:
//
//   byte   value   meaning
//   0      0x2A    marker; bit 6 (0x40) set when the records were written in
//                  the other byte order than the reader's
//   1-4    "ELST"  tag
//   5      0x00    terminator
//
// This machine writes 0x2A: its records are in its own byte order. The
// trailer is recognised by its last five bytes; byte 0 is read only for bit
// 6. Texts of the data properties 500, 724 and 725 go out through the table
// that list cells are stored through, and come back through the one they are
// read through.
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/lists/list_handle.h"
#include "core/memory/memory_block.h"
#include "core/text/character_table.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/field_binding.h"
#include "fields/field_properties.h"
#include "fields/list_selection_property.h"
#include "fields/repeating_row_field.h"
#include "fields/row_properties.h"
#include "shell/native_windows/scroll_view.h"

namespace {

constexpr int32_t TrailerSize = 6;
constexpr uint8_t TrailerMarker = 0x2A;
constexpr uint8_t TrailerOtherOrder = 0x40;
// The terminator belongs to the array, so sizeof gives 5 and both the comparison and the insertion
// cover it. Together with the marker byte that makes TrailerSize.
constexpr uint8_t TrailerTag[5] = {'E', 'L', 'S', 'T', 0};

// Reverses the bytes in place. Working on bytes rather than integers matters because a record puts
// its value at offset 10, where a 32-bit access need not be aligned.
void Swap32(uint8_t* bytes) {
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
}
void Swap16(uint8_t* bytes) {
    std::swap(bytes[0], bytes[1]);
}

// One line of a row property list.
bool ConvertLine(RowPropertyCells& cells, const CharacterTable& table, bool swap) {
    // RecordCount() rounds down, so a partial record at the end would otherwise go through
    // unconverted.
    if (cells.records.size() % RowPropertyRecordSize != 0)
        return false;
    // Start of the current record's data within column 2. It is 64-bit so that adding a 32-bit
    // length cannot overflow before the bounds test.
    int64_t offset = 0;
    for (int32_t n = 0; n < cells.RecordCount(); ++n) {
        uint8_t* bytes = cells.records.data() + n * RowPropertyRecordSize;
        // The swap must come before Read, which takes the machine's byte order. A length stored as
        // 00 00 00 06 becomes 06 00 00 00 and only then reads as 6.
        if (swap) {
            Swap32(bytes);
            Swap32(bytes + 4);
            Swap16(bytes + 8);
            Swap32(bytes + 10);
        }
        RowPropertyRecord record = RowPropertyRecord::Read(bytes);
        // The value sits in the record itself, so there is no data to convert and the offset stays
        // put.
        if (record.property >= 0)
            continue;
        // With 8 bytes of data and lengths 4 and 6, the first record passes (0 + 4) and the second
        // is refused (4 + 6 = 10). Earlier records have been converted in place by then, so after
        // false the cells are a mixture and must not be stored.
        if (record.value < 0 || offset + record.value > static_cast<int64_t>(cells.data.size()))
            return false;
        uint8_t* data = cells.data.data() + offset;
        const int32_t property = record.Number();
        // The translation works in place on the same number of bytes, so the record's length and
        // the offsets of later data stay valid.
        if (property == RowPropertyText || property == RowPropertyDisplayFormat ||
            property == RowPropertyInputMask)
            table.TranslateBytes(data, record.value);
        else if (property == RowPropertyDataName && swap && record.value == RowDataNameSize) {
            // The group code and the field number are swapped separately. Data of any length other
            // than 6 does not have this layout and is left as it is.
            Swap32(data);
            Swap16(data + 4);
        }
        // Data that needs no conversion is stepped over too, or every later record would be
        // matched with the wrong bytes.
        offset += record.value;
    }
    return true;
}

bool IsBinaryColumn(ListHandle& list, int16_t column) {
    FieldType type{};
    list.ColumnType(column, type);
    return type.valueType == TypeBinary;
}

} // namespace

// Converts the lines in place. The call stands left of the &&, so the remaining lines are still
// converted after one has failed.
bool RepeatingRowField::ConvertRowPropertyList(std::vector<RowPropertyCells>& lines,
                                               const CharacterTable& table, bool swap) {
    bool converted = true;
    for (RowPropertyCells& cells : lines)
        converted = ConvertLine(cells, table, swap) && converted;
    return converted;
}

void RepeatingRowField::GetRowPropertyList(ValueCell& out) {
    // Set first, so that each early return below leaves an empty list value as the answer.
    out.SetEmptyOfType(TypeList, 0);
    if (!HasRowProperties() || m_rowProperties->List()->LineCount() < 1)
        return;
    ListHandle copy;
    if (copy.ResetList(1) != 0)
        return;
    if (RowPropertyList::DefineColumns(*copy.List()) != 0) {
        copy.DestroyList();
        return;
    }
    const int32_t count = m_rowProperties->List()->LineCount();
    if (copy.SetLineCount(count) != 0) {
        copy.DestroyList();
        return;
    }
    std::vector<RowPropertyCells> lines(static_cast<size_t>(count));
    for (int32_t line = 1; line <= count; ++line)
        m_rowProperties->Read(line, lines[static_cast<size_t>(line - 1)]);
    // Only the copies read above are translated; the field's own list keeps its characters. No
    // swap is needed because the records are already in this machine's order.
    ConvertRowPropertyList(lines, WindowsToStoredTable(), false);
    for (int32_t line = 1; line <= count; ++line) {
        RowPropertyCells& cells = lines[static_cast<size_t>(line - 1)];
        // The trailer goes on after the conversion, because ConvertLine refuses a size that is not
        // a multiple of 14: two records give 28 bytes, with the trailer 34. A first line without
        // overrides still gets it and becomes a 6-byte cell.
        if (line == 1) {
            cells.records.push_back(TrailerMarker);
            cells.records.insert(cells.records.end(), TrailerTag, TrailerTag + 5);
        }
        for (int16_t column = 1; column <= 2; ++column) {
            const std::vector<uint8_t>& bytes = column == 1 ? cells.records : cells.data;
            FullValueCell value;
            value.SetData(TypeBinary, bytes.empty() ? nullptr : bytes.data(),
                          static_cast<int32_t>(bytes.size()), 0);
            copy.SetCellValue(line, column, value, false);
        }
    }
    out.SetList(copy.List(), true);
}

// Replaces the field's overrides with those of a list value. A refusal during the checks returns
// false with the present overrides untouched.
bool RepeatingRowField::SetRowPropertyList(ValueCell& value) {
    if (m_pane || value.Type() != TypeList)
        return false;
    auto* given = static_cast<ListObject*>(value.GetList(false));
    if (given == nullptr)
        return false;
    ListHandle list(given);
    // The column count is tested before the types of columns 1 and 2 are asked for. Further
    // columns are accepted and ignored.
    if (list.LineCount() < 1 || list.ColumnCount() < 2 || !IsBinaryColumn(list, 1) ||
        !IsBinaryColumn(list, 2))
        return false;
    // Every line is read and checked before anything is taken.
    std::vector<RowPropertyCells> lines(static_cast<size_t>(list.LineCount()));
    // ReadLine leaves a part alone when its cell is missing or empty; as the cells start out
    // empty, such a part simply stays empty.
    for (int32_t line = 1; line <= list.LineCount(); ++line)
        lines[static_cast<size_t>(line - 1)].ReadLine(list, line);
    std::vector<uint8_t>& first = lines.front().records;
    // The size test comes first so that the tag's position cannot fall before the start of the
    // bytes.
    if (first.size() < TrailerSize ||
        std::memcmp(first.data() + first.size() - 5, TrailerTag, sizeof TrailerTag) != 0)
        return false;
    // Must be read before the trailer is cut off. 0x2A has bit 6 clear, so no swap; 0x6A has it
    // set.
    const bool swap = (first[first.size() - TrailerSize] & TrailerOtherOrder) != 0;
    first.resize(first.size() - TrailerSize);
    // Conversion precedes the consistency check, since the lengths of swapped records mean nothing
    // until they are in this machine's order.
    if (!ConvertRowPropertyList(lines, StoredToWindowsTable(), swap))
        return false;
    // Also catches data left over after the last record, which ConvertLine lets through.
    for (const RowPropertyCells& cells : lines)
        if (!cells.IsConsistent())
            return false;

    // The field's own list is made only once the whole value has passed, so a refused value does
    // not create one.
    if (m_lines.List() == nullptr || EnsureRowProperties() != 0)
        return false;
    // The field's line count holds: lines beyond it are dropped, missing
    // ones stay empty.
    const int32_t count = ListFieldBase::LineCount();
    for (int32_t line = 1; line <= count; ++line)
        m_rowProperties->Write(line, line <= static_cast<int32_t>(lines.size())
                                         ? lines[static_cast<size_t>(line - 1)]
                                         : RowPropertyCells());
    InvalidateLine(0);
    return true;
}

// ---- The field's own numbered properties ----

namespace {

constexpr uint8_t AssignOnly = TakesAssign;
constexpr uint8_t ReadOnly = TakesRead;
constexpr uint8_t ReadAssignable = TakesRead | TakesAssign | TakesCanAssign;
constexpr int32_t PropertyRowKey = 444;
constexpr int32_t PropertyMultipleSelection = 463;
// For the field itself 501 and 502 are selected lines; as row overrides the same numbers stand for
// the text selection of an object.
constexpr int32_t PropertyFirstSelected = 501;
constexpr int32_t PropertyLastSelected = 502;
constexpr int32_t PropertyFirstShown = 503;
constexpr int32_t PropertyLastShown = 504;

bool Answer(FieldPropertyCall& call, int32_t value) {
    call.AnswerInteger(value);
    return true;
}

bool RowsDataName(RepeatingRowField& field, FieldPropertyCall& call) {
    HeldReference reference;
    if (!call.ReferenceArgument(reference.reference))
        return false;
    // Assigning the data name already in use changes nothing and skips OnDataChanged, but is still
    // answered with 1.
    if (!reference.reference.Equals(field.Binding().DataName(), false)) {
        field.Binding().SetDataName(reference.reference);
        field.OnDataChanged(true);
    }
    return Answer(call, 1);
}

bool RowsKey(RepeatingRowField& field, FieldPropertyCall& call) {
    MemoryBlock compiled;
    if (!call.CompiledArgument(PropertyCalculationKind, compiled))
        return false;
    field.SetRowKeyCalculation(compiled.Data(), compiled.Length());
    return Answer(call, 1);
}

bool RowsList(RepeatingRowField& field, FieldPropertyCall& call) {
    switch (call.Operation()) {
    case FieldPropertyRead: {
        ListHandle variable;
        if (field.Binding().IsBound())
            variable.FromReference(&field.Binding().DataName());
        ListHandle copy;
        if (variable.List() != nullptr)
            copy.AssignFrom(variable);
        // Reached for an unbound field as well as for a data name that yields no list; both read
        // as an empty list.
        if (copy.List() == nullptr) {
            call.Result().SetEmptyOfType(TypeList, 0);
            return true;
        }
        call.Result().SetList(copy.List(), true);
        return true;
    }
    case FieldPropertyCanAssign:
        return Answer(call, 0);
    default:
        call.AnswerDataType(TypeList, 0, 0);
        return true;
    }
}

bool RowsSelection(RepeatingRowField& field, FieldPropertyCall& call) {
    // One handler serves both ends of the selection: the flag is true for 501 and false for 502.
    return SelectedLineProperty(field, call, call.Property() == PropertyFirstSelected);
}

bool RowsShown(RepeatingRowField& field, FieldPropertyCall& call) {
    return Answer(call,
                  call.Property() == PropertyFirstShown ? field.FirstShownLine() : field.LastShownLine());
}

// Handlers that do not look at the operation, such as RowsShown, rely on the mask of their entry.
// RowsList likewise treats whatever is neither read nor can-assign as a type question, so widening
// its mask needs a new case there.
constexpr FieldPropertyEntry<RepeatingRowField> RowsTable[] = {
    {PropertyDataName, AssignOnly, RowsDataName},
    {PropertyRowKey, AssignOnly, RowsKey},
    {PropertyMultipleSelection, AssignOnly, MultipleSelectionEntry<RepeatingRowField>},
    {PropertyValue, TakesRead | TakesCanAssign | TakesTypeQuestions, RowsList},
    {PropertyFirstSelected, ReadAssignable, RowsSelection},
    {PropertyLastSelected, ReadAssignable, RowsSelection},
    {PropertyFirstShown, ReadOnly, RowsShown},
    {PropertyLastShown, ReadOnly, RowsShown},
};

} // namespace

bool RepeatingRowField::AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                                       NotationCallRecord* call, ValueCell* result) {
    if (m_pane || !m_fromClass)
        return false;
    return AccessFieldProperty(RowsTable, *this, item, property, operation, flag, call, result);
}

void RepeatingRowField::SetRowKeyCalculation(const uint8_t* bytes, int32_t length) {
    // The length is held to 0 to 255: a negative one becomes 0, and of 300 bytes the first 255 are
    // kept.
    m_rowKey.SetBytes(bytes, std::min<int32_t>(std::max(length, 0), 255));
    m_keyGiven = 1;
    m_keyRebuild = 0;
}

// Gives -1 while the field is not realised or has no scroll view; otherwise at least 1, even at
// offset 0.
int32_t RepeatingRowField::FirstShownLine() const {
    ScrollView* rows = FirstScrollView();
    if (!m_realised || rows == nullptr)
        return -1;
    return std::max(1, rows->Offset(true));
}

int32_t RepeatingRowField::LastShownLine() {
    const int32_t first = FirstShownLine();
    if (first < 0)
        return -1;
    return std::min(ListFieldBase::LineCount(), first + m_rowsRect.Height() / RowHeight());
}

// Redraws the shown lines from firstLine on: just the member's cell when the member belongs to the
// row band, otherwise whole lines. A memberIndex of 0 or less therefore means whole lines.
void RepeatingRowField::RedisplayLines(int16_t memberIndex, int32_t firstLine) {
    if (m_pane || !m_fromClass)
        return;
    const int32_t fieldIdent = memberIndex > 0 ? FieldIdentOfObject(memberIndex) : 0;
    VisualObject* memberChild = nullptr;
    bool member = false;
    for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child))
        if (fieldIdent != 0 && child->m_fieldId == fieldIdent && (child->m_rowFlags & RowBandRows) != 0) {
            memberChild = child;
            member = true;
        }
    // Background objects are matched by object index in their own table, not among the children,
    // and so have no child whose data would need loading.
    for (const BackgroundEntry& entry : m_background)
        if (memberIndex > 0 && entry.objectIndex == memberIndex && (entry.bandMask & RowBandRows) != 0)
            member = true;
    // The child in use as the current cell holds data of its own, so it is reloaded before the
    // redraw.
    if (memberChild != nullptr && memberChild == m_cellChild)
        LoadCellData(memberChild, CurrentLine());
    const int32_t last = LastShownLine();
    // When nothing is shown both limits are -1, and the loop ends at once whatever firstLine is.
    // The test for line >= 1 covers a firstLine below 1 in that case.
    for (int32_t line = std::max(firstLine, FirstShownLine()); line >= 1 && line <= last; ++line) {
        if (member)
            RedrawCell(memberIndex, fieldIdent, line);
        else
            InvalidateLine(line);
    }
}
