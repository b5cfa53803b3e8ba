/*
 * Compares two class contents, A and B, into a four-column list, and builds a content from such a
 * list and B. Compare walks the 14 columns in order: matching data gets a line without bytes,
 * other data a line with A's bytes. Apply reads the lines in the same order, taking the carried
 * bytes or fetching the unchanged ones from B into a new row. The two must therefore agree on line
 * order and on how a method line is paired with its object, which both track through m_counter.
 */
#include "library/store/class_difference.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/core_errors.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/library_errors.h"
#include "library/store/class_content.h"

namespace {

// Columns of the difference list.
constexpr int16_t DifferenceColumn = 1;
// The value itself for columns 1, 2 and 11, the identifier for object lines, the line number for
// other list lines; lines of whole data columns leave it unset.
constexpr int16_t DifferenceValue = 2;
// 1 when A's data differs from B's; left unset on matching lines.
constexpr int16_t DifferenceChanged = 3;
// A's stored bytes, present just on changed lines, since Apply can fetch the others from B.
constexpr int16_t DifferenceBytes = 4;

bool IsValueColumn(int16_t column) {
    return column == ContentType || column == ContentVersion || column == ContentItemFlags;
}
bool IsListColumn(int16_t column) {
    return column == ContentItemLines || column == ContentMethods || column == ContentSecondObjects ||
           column == ContentToolbar;
}
bool IsDefinitionColumn(int16_t column) {
    return column == ContentClassVariables || column == ContentFieldDefinitions;
}
// Object lines are matched by identifier, so a moved object is still found; other list lines are
// matched by position.
bool IsObjectColumn(int16_t column) {
    return column == ContentItemLines || column == ContentSecondObjects;
}

// The value type each column's data takes in a rebuilt content.
int32_t ColumnValueType(int16_t column) {
    return column == ContentProperties ? TypeRow : IsDefinitionColumn(column) ? TypeDefinition : TypeBinary;
}

// A content argument: the row the cell holds, over the class content
// definition; null when the cell holds no row.
ListObject* ContentRowOf(ValueCell& cell, int16_t& error) {
    error = 0;
    if (cell.Type() != TypeRow)
        return nullptr;
    auto* row = static_cast<ListObject*>(cell.GetRow(false));
    if (row == nullptr)
        return nullptr;
    RecordDefinition* content = ClassContentDefinition();
    if (content == nullptr) {
        error = ErrorOutOfMemory;
        return row;
    }
    error = row->SetDefinition(content, false, false);
    if (error == 0)
        row->PackRow(true, false);
    return row;
}

// The stored bytes of a column of a packed content row.
void StoredColumn(ListObject* row, int16_t column, const uint8_t*& bytes, int32_t& length) {
    bytes = nullptr;
    length = 0;
    if (row == nullptr)
        return;
    int16_t fieldType = 0;
    row->LocateColumnData(column, fieldType, bytes, length);
    if (bytes == nullptr)
        length = 0;
}

// An empty side may be null, so memcmp is called just for equal, nonzero lengths.
bool SameBytes(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength) {
    return aLength == bLength && (aLength == 0 || std::memcmp(a, b, static_cast<size_t>(aLength)) == 0);
}

int32_t ValueOfColumn(ListObject& row, int16_t column) {
    return column == ContentItemFlags ? static_cast<int32_t>(ContentFlags(row))
                                      : row.GetColumnInteger(column);
}

// The packed bytes of a line; none past the end.
void PackedLine(ListObject* list, int32_t line, const uint8_t*& bytes, int32_t& length) {
    // A line outside the list, such as 0 from a failed search, gives null and length 0, which
    // CompareLine takes as different.
    bytes = nullptr;
    length = 0;
    if (list == nullptr || line < 1 || line > list->LineCount())
        return;
    list->LoadLine(-1, false);
    BlockPosition at;
    list->LineBytes(line, at, length);
    bytes = at.block != nullptr ? at.Address() : nullptr;
    if (bytes == nullptr)
        length = 0;
}

// Column 1 of an object line.
int32_t LineIdentifier(ListObject& list, int32_t line) {
    ValueCell* cell = list.CellAt(line, 1, false);
    const int32_t identifier = cell != nullptr ? cell->GetInteger() : 0;
    list.LoadLine(-1, false);
    return identifier;
}

} // namespace

int32_t FindLineById(int32_t identifier, ListObject& list) {
    for (int32_t line = 1; line <= list.LineCount(); ++line)
        if (LineIdentifier(list, line) == identifier)
            return line;
    return 0;
}

ClassDifference::ClassDifference(ValueCell& result, ValueCell& a, ValueCell& b)
    : m_result(&result), m_a(&a), m_b(&b) {}

ClassDifference::~ClassDifference() {
    m_result = m_a = m_b = nullptr;
    m_rowA = m_rowB = nullptr;
    // Compare builds its own list and still owns it if it failed midway; in Apply the list belongs
    // to the argument's cell and must not be deleted here.
    if (m_mode == ModeCompare && m_list != nullptr) {
        m_list->ClearLines();
        delete m_list;
    }
    m_list = nullptr;
    // Still set when Apply failed or found no difference; after success it is null, as the result
    // cell owns the row.
    delete m_newRow;
}

// ---- The difference list ----

int16_t ClassDifference::NewList() {
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    if (error != 0) {
        delete definition;
        return ErrorOutOfMemory;
    }
    static constexpr int32_t Types[4] = {TypeInteger, TypeInteger, TypeInteger, TypeBinary};
    for (int16_t n = 1; n <= 4; ++n) {
        FieldType type;
        type.valueType = Types[n - 1];
        definition->SetFieldType(n, type);
    }
    ListObject* list = ListObject::NewList(error, [definition](ListObject& made) {
        return made.ReplaceDefinition(definition, true, false, false);
    });
    if (list == nullptr) {
        delete definition;
        return error != 0 ? error : static_cast<int16_t>(ErrorOutOfMemory);
    }
    m_list = list;
    return 0;
}

int16_t ClassDifference::AddValueLine(int16_t column, int32_t value, bool changed) {
    return AddRowLine(column, value, nullptr, 0, changed);
}

int16_t ClassDifference::AddDataLine(int16_t column, const uint8_t* bytes, int32_t length, bool changed) {
    int32_t line = 0;
    if (int16_t error = m_list->AddLine(line))
        return error;
    FullValueCell cell;
    cell.SetInteger(column);
    m_list->SetCellValue(line, DifferenceColumn, cell, false);
    if (changed) {
        cell.SetInteger(1);
        m_list->SetCellValue(line, DifferenceChanged, cell, false);
    }
    if (bytes != nullptr && length > 0) {
        cell.SetData(TypeBinary, bytes, length, 0);
        m_list->SetCellValue(line, DifferenceBytes, cell, false);
    }
    m_list->LoadLine(-1, false);
    return 0;
}

int16_t ClassDifference::AddRowLine(int16_t column, int32_t value, const uint8_t* bytes, int32_t length,
                                    bool changed) {
    if (int16_t error = AddDataLine(column, bytes, length, changed))
        return error;
    FullValueCell cell;
    cell.SetInteger(value);
    m_list->SetCellValue(m_list->LineCount(), DifferenceValue, cell, false);
    m_list->LoadLine(-1, false);
    return 0;
}

// Splits a line into its four cells. The bytes point into the list, so callers copy what they want
// to keep.
void ClassDifference::LineOfList(int32_t line, int16_t& column, int32_t& value, bool& changed,
                                 const uint8_t*& bytes, int32_t& length) {
    column = static_cast<int16_t>(m_list->CellAt(line, DifferenceColumn, false)->GetInteger());
    value = m_list->CellAt(line, DifferenceValue, false)->GetInteger();
    changed = m_list->CellAt(line, DifferenceChanged, false)->GetInteger() != 0;
    bytes = nullptr;
    length = 0;
    m_list->CellAt(line, DifferenceBytes, false)->GetBytes(bytes, length);
    if (bytes == nullptr)
        length = 0;
}

// ---- Compare ----

ListObject* ClassDifference::ListOf(ListObject* row, int16_t column) {
    if (row == nullptr)
        return nullptr;
    ValueCell* cell = row->ColumnCell(column, false);
    return cell == nullptr ? nullptr : static_cast<ListObject*>(cell->GetList(false));
}

int16_t ClassDifference::CompareTypes() {
    return m_rowA->GetColumnInteger(ContentType) != m_rowB->GetColumnInteger(ContentType)
               ? ErrorClassDifferenceType
               : 0;
}

int16_t ClassDifference::CompareBinaryColumn(int16_t column) {
    const uint8_t *a = nullptr, *b = nullptr;
    int32_t aLength = 0, bLength = 0;
    StoredColumn(m_rowA, column, a, aLength);
    StoredColumn(m_rowB, column, b, bLength);
    // An unchanged column still gets its line, without bytes, which tells Apply to take B's data.
    if (SameBytes(a, aLength, b, bLength))
        return AddDataLine(column, nullptr, 0, false);
    // The transfer columns travel with a class but do not make it another.
    if (column != ContentFileClassTable && column != ContentTransferVariables)
        m_differs = 1;
    // The bytes are copied before the list grows.
    std::vector<uint8_t> copy(a, a + aLength);
    // When A is empty and B is not, the line is marked changed with no bytes, and Apply then
    // leaves the column empty.
    return AddDataLine(column, copy.data(), aLength, true);
}

int16_t ClassDifference::CompareDefinitionColumn(int16_t column) {
    const uint8_t *a = nullptr, *b = nullptr;
    int32_t aLength = 0, bLength = 0;
    StoredColumn(m_rowA, column, a, aLength);
    StoredColumn(m_rowB, column, b, bLength);
    // Unlike a binary column, an empty definition in A gets no line at all; one that B holds still
    // counts as a difference.
    if (aLength == 0) {
        if (bLength != 0)
            m_differs = 1;
        return 0;
    }
    if (SameBytes(a, aLength, b, bLength))
        return AddDataLine(column, nullptr, 0, false);
    m_differs = 1;
    std::vector<uint8_t> copy(a, a + aLength);
    return AddDataLine(column, copy.data(), aLength, true);
}

int16_t ClassDifference::CompareListColumn(int16_t column) {
    ListObject* a = ListOf(m_rowA, column);
    ListObject* b = ListOf(m_rowB, column);
    const int32_t aCount = a != nullptr ? a->LineCount() : 0;
    const int32_t bCount = b != nullptr ? b->LineCount() : 0;
    if (aCount != bCount)
        m_differs = 1;
    if (aCount == 0 && bCount == 0)
        return 0;
    if (column == ContentItemLines)
        if (int16_t error = CompareLine(ContentMethods, 1, 1))
            return error;
    const int32_t first = column == ContentMethods ? m_counter + 1 : 1;
    for (int32_t line = first; line <= aCount; ++line)
        if (int16_t error = CompareLine(column, line, line))
            return error;
    return 0;
}

// Writes A's line as changed or unchanged against one line of B. An item line also pulls in the
// method line after it through one further call, which goes no deeper because the column is then
// the methods.
int16_t ClassDifference::CompareLine(int16_t column, int32_t lineA, int32_t lineB) {
    ListObject* a = ListOf(m_rowA, column);
    ListObject* b = ListOf(m_rowB, column);
    if (a == nullptr || lineA > a->LineCount())
        return 0;
    int32_t value = lineA;
    if (IsObjectColumn(column)) {
        value = LineIdentifier(*a, lineA);
        const bool samePlace = b != nullptr && lineB <= b->LineCount() && LineIdentifier(*b, lineB) == value;
        // An object found at another line of B counts as a difference, yet its line carries no
        // bytes when its content matches: the identifier is enough for Apply to find it.
        if (!samePlace) {
            m_differs = 1;
            lineB = b != nullptr ? FindLineById(value, *b) : 0;
        }
    }
    const uint8_t *aBytes = nullptr, *bBytes = nullptr;
    int32_t aLength = 0, bLength = 0;
    PackedLine(a, lineA, aBytes, aLength);
    PackedLine(b, lineB, bBytes, bLength);
    int16_t error = 0;
    if (bBytes != nullptr && SameBytes(aBytes, aLength, bBytes, bLength)) {
        error = AddRowLine(column, value, nullptr, 0, false);
    } else {
        m_differs = 1;
        std::vector<uint8_t> copy(aBytes, aBytes + aLength);
        error = AddRowLine(column, value, copy.data(), aLength, true);
    }
    if (error != 0 || column != ContentItemLines)
        return error;
    // The methods of the object follow it.
    m_counter = lineA + 1;
    return CompareLine(ContentMethods, lineA + 1, lineB + 1);
}

// Leaves a list in the result in both outcomes: 0 means the contents differ,
// ErrorClassDifferenceNone that they do not. Other errors return before the result is set.
int16_t ClassDifference::Compare() {
    m_mode = ModeCompare;
    int16_t errorA = 0, errorB = 0;
    m_rowA = ContentRowOf(*m_a, errorA);
    m_rowB = ContentRowOf(*m_b, errorB);
    if (m_rowA == nullptr || m_rowB == nullptr)
        return ErrorClassDifferenceRow;
    if (errorA != 0 || errorB != 0)
        return errorA != 0 ? errorA : errorB;
    if (int16_t error = CompareTypes())
        return error;
    if (int16_t error = NewList())
        return error;
    for (int16_t column = 1; column <= ContentColumnCount; ++column) {
        int16_t error = 0;
        if (IsValueColumn(column)) {
            const int32_t value = ValueOfColumn(*m_rowA, column);
            const bool changed = value != ValueOfColumn(*m_rowB, column);
            if (changed)
                m_differs = 1;
            // The value is A's whether or not it changed, so Apply can write columns 1 and 2
            // without looking at B.
            error = AddValueLine(column, value, changed);
        } else if (IsListColumn(column)) {
            error = CompareListColumn(column);
        } else if (IsDefinitionColumn(column)) {
            error = CompareDefinitionColumn(column);
        } else {
            error = CompareBinaryColumn(column);
        }
        if (error != 0)
            return error;
    }
    // The result may be A's own cell: A is not used after this.
    ListObject* list = m_list;
    // Cleared before the hand-over, so the destructor does not delete the list the result now
    // owns.
    m_list = nullptr;
    m_rowA = m_rowB = nullptr;
    m_result->SetList(list, true);
    return m_differs ? 0 : ErrorClassDifferenceNone;
}

// ---- Apply ----

int16_t ClassDifference::CheckHeader() {
    if (m_list->LineCount() < 1)
        return ErrorClassDifferenceList;
    int16_t column = 0;
    int32_t value = 0;
    bool changed = false;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    // A list of another kind or for another class type must be refused before it is applied: its
    // first line has to name column 1 and hold B's type.
    LineOfList(1, column, value, changed, bytes, length);
    if (column != ContentType)
        return ErrorClassDifferenceList;
    return value != m_rowB->GetColumnInteger(ContentType) ? ErrorClassDifferenceType : 0;
}

// The rebuilt content's list of the column, made on first use from B's
// list of the column without its lines.
ListObject* ClassDifference::NewListFor(int16_t column) {
    if (m_newLists[column] != nullptr)
        return m_newLists[column];
    ListObject* base = ListOf(m_rowB, column);
    if (base == nullptr || base->ColumnCount() == 0)
        return nullptr;
    int16_t error = 0;
    ListObject* list = ListObject::ListObjectCopy(*base, error);
    if (list == nullptr)
        return nullptr;
    list->SetLineCount(0);
    ValueCell* cell = m_newRow->ColumnCell(column, true);
    // The new row's cell owns the list from here; m_newLists holds a borrowed pointer for the
    // later lines.
    cell->SetList(list, true);
    m_newRow->MarkColumnChanged(column);
    m_newLists[column] = list;
    return list;
}

int16_t ClassDifference::ApplyListLine(int16_t column, int32_t line) {
    int16_t listColumn = 0;
    int32_t value = 0;
    bool changed = false;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    LineOfList(line, listColumn, value, changed, bytes, length);
    std::vector<uint8_t> carried(bytes, bytes + length);
    ListObject* base = ListOf(m_rowB, column);
    const int32_t baseCount = base != nullptr ? base->LineCount() : 0;
    ListObject* list = NewListFor(column);
    if (list == nullptr)
        return ErrorClassDifferenceLine;
    // Each difference line adds one line, so the next free position is also the line expected in B
    // when nothing moved.
    const int32_t position = list->LineCount() + 1;
    int32_t baseLine = 0;
    if (IsObjectColumn(column)) {
        if (position <= baseCount && LineIdentifier(*base, position) == value) {
            baseLine = position;
        } else {
            m_differs = 1;
            baseLine = base != nullptr ? FindLineById(value, *base) : 0;
        }
        m_counter = baseLine + 1;
    } else {
        // m_counter serves one method line, then position counts again; with objects 2 and 4 of B
        // kept, their method lines come from 3 and 5.
        baseLine = column == ContentMethods && m_counter != 0 ? m_counter : position;
        m_counter = 0;
    }
    std::vector<uint8_t> source;
    if (changed && !carried.empty()) {
        source = std::move(carried);
        m_differs = 1;
    } else if (!changed && baseLine >= 1 && baseLine <= baseCount) {
        const uint8_t* baseBytes = nullptr;
        int32_t baseLength = 0;
        PackedLine(base, baseLine, baseBytes, baseLength);
        source.assign(baseBytes, baseBytes + baseLength);
    } else {
        // Reached by a changed line without bytes, or an unchanged one whose original is not in B:
        // neither leaves data to build from.
        return ErrorClassDifferenceLine;
    }
    int32_t added = 0;
    if (int16_t error = list->AddLine(added))
        return error;
    if (added != position || list->LineCount() != position)
        return ErrorClassDifferenceLine;
    list->LoadLine(-1, false);
    BlockPosition at;
    // For kinds 1 and 2 the line is resized to the data; otherwise it has LineWidth bytes, so the
    // copy is cut there: 40 bytes for a width of 32 copy 32.
    if (list->StorageKind() == 1 || list->StorageKind() == 2) {
        list->ResizeLine(added, static_cast<int32_t>(source.size()), at, source.data());
    } else {
        list->LinePosition(added, at);
        if (at.block == nullptr)
            return ErrorClassDifferenceLine;
        std::memcpy(at.Address(), source.data(),
                    std::min<size_t>(source.size(), static_cast<size_t>(list->LineWidth())));
    }
    m_newRow->MarkColumnChanged(column);
    return 0;
}

int16_t ClassDifference::ApplyBinaryColumn(int16_t column, int32_t line) {
    int16_t listColumn = 0;
    int32_t value = 0;
    bool changed = false;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    LineOfList(line, listColumn, value, changed, bytes, length);
    std::vector<uint8_t> data;
    if (changed) {
        data.assign(bytes, bytes + length);
        m_differs = 1;
    } else {
        StoredColumn(m_rowB, column, bytes, length);
        data.assign(bytes, bytes + length);
    }
    // No bytes leave the column at its default, which reads as empty too.
    if (data.empty())
        return 0;
    ValueCell* cell = m_newRow->ColumnCell(column, true);
    cell->SetData(ColumnValueType(column), data.data(), static_cast<int32_t>(data.size()), 0);
    m_newRow->MarkColumnChanged(column);
    return 0;
}

int16_t ClassDifference::ApplyDefinitionColumn(int16_t column, int32_t line) {
    int16_t listColumn = 0;
    int32_t value = 0;
    bool changed = false;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    LineOfList(line, listColumn, value, changed, bytes, length);
    std::vector<uint8_t> data;
    if (changed && length > 0) {
        // The stored form must read as a definition before it is taken.
        int16_t error = 0;
        // The parsed definition is thrown away; the check alone matters, and the bytes themselves
        // are stored.
        std::unique_ptr<RecordDefinition> read(RecordDefinition::FromStored(bytes, length, error));
        if (read == nullptr || error != 0)
            return error != 0 ? error : static_cast<int16_t>(ErrorOutOfMemory);
        data.assign(bytes, bytes + length);
        m_differs = 1;
    } else if (!changed) {
        StoredColumn(m_rowB, column, bytes, length);
        data.assign(bytes, bytes + length);
    }
    if (data.empty())
        return 0;
    ValueCell* cell = m_newRow->ColumnCell(column, true);
    if (cell == nullptr)
        return ErrorOutOfMemory;
    cell->SetData(TypeDefinition, data.data(), static_cast<int32_t>(data.size()), 0);
    m_newRow->MarkColumnChanged(column);
    return 0;
}

// The new row starts with B's class type, and CheckHeader then makes sure the list was made for
// that type. A failure partway returns before the result is set, and the destructor frees the
// half-built row.
int16_t ClassDifference::Apply() {
    m_mode = ModeApply;
    int16_t error = 0;
    m_rowB = ContentRowOf(*m_b, error);
    if (m_rowB == nullptr)
        return ErrorClassDifferenceRow;
    if (error != 0)
        return error;
    if (m_a->Type() != TypeList || (m_list = static_cast<ListObject*>(m_a->GetList(false))) == nullptr)
        return ErrorClassDifferenceList;
    if ((error = NewClassContent(m_rowB->GetColumnInteger(ContentType), m_newRow)) != 0)
        return error;
    if ((error = CheckHeader()) != 0)
        return error;
    for (int32_t line = 1; line <= m_list->LineCount(); ++line) {
        int16_t column = 0;
        int32_t value = 0;
        bool changed = false;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        LineOfList(line, column, value, changed, bytes, length);
        // The list comes from a caller's cell, so the column number is checked before it selects a
        // branch or indexes m_newLists.
        if (column < 1 || column > ContentColumnCount)
            return ErrorClassDifferenceColumn;
        if (IsValueColumn(column)) {
            if (changed)
                m_differs = 1;
            if (column == ContentItemFlags) {
                if (changed) {
                    SetContentFlags(*m_newRow, static_cast<uint32_t>(value));
                } else {
                    // B's flag bytes are copied as they are: a column without any stays empty,
                    // where writing the value 0 would store four zero bytes.
                    StoredColumn(m_rowB, column, bytes, length);
                    std::vector<uint8_t> flags(bytes, bytes + length);
                    if (!flags.empty())
                        m_newRow->ColumnCell(column, true)
                            ->SetData(TypeBinary, flags.data(), static_cast<int32_t>(flags.size()), 0);
                }
            } else {
                m_newRow->SetColumnInteger(column, value);
            }
            m_newRow->MarkColumnChanged(column);
            // A line outside the lists ends the pairing, so a method line after it goes by its
            // position in the new list.
            m_counter = 0;
        } else if (IsListColumn(column)) {
            error = ApplyListLine(column, line);
        } else if (IsDefinitionColumn(column)) {
            error = ApplyDefinitionColumn(column, line);
            m_counter = 0;
        } else {
            error = ApplyBinaryColumn(column, line);
            m_counter = 0;
        }
        if (error != 0)
            return error;
    }
    // The result may be the difference list's own cell: the list is not
    // used after this.
    m_list = nullptr;
    // Nothing changed, so the result is assigned from B and the new row is left to the destructor.
    if (!m_differs) {
        m_rowB = nullptr;
        m_result->Assign(*m_b);
        return ErrorClassDifferenceNone;
    }
    m_newRow->PackRow(true, false);
    ListObject* row = m_newRow;
    // The result cell takes ownership; without this the destructor would delete the row it holds.
    m_newRow = nullptr;
    m_rowB = nullptr;
    m_result->SetRow(row, true);
    return 0;
}

// ---- The calculation functions ----

int16_t ComputeClassDifference(ValueCell& result, ValueCell& changed, ValueCell& base) {
    // Order matters: the changed content is A, whose bytes the list carries, and the base is B.
    ClassDifference difference(result, changed, base);
    return difference.Compare();
}

int16_t ApplyClassDifference(ValueCell& result, ValueCell& difference, ValueCell& base) {
    // The same base must be given as in the comparison, since unchanged lines name data without
    // holding it.
    ClassDifference apply(result, difference, base);
    return apply.Apply();
}
