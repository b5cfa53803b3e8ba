/*
 * Keeps a search class as a list of lines (field conditions, calculations, comments and And/Or
 * connectives with bracket levels) and turns it into a search condition. Opening attaches the line
 * list from the content row; most editing then goes through the current line m_line, where 0 means
 * none, and an edit marks its content column as changed so that saving picks it up. Lines are read
 * and written as LineItem values, whose comparisons are packed into small byte blocks in the data
 * column. To build a condition, the levels are normalised first, then runs of lines between
 * connectives become tokens for a sink, with brackets derived from the levels. Group codes inside
 * lines, lists and variable values can be renumbered through a map.
 */
#include "library/content/line_item_reader.h"
#include "library/store/class_store_services.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/character_table.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/search/search_block.h"
#include "library/content/reference_lists.h"
#include "library/store/class_content.h"
#include "library/store/integer_map.h"
#include "library/store/library.h"

namespace {

// With a pointer the code is stored even when it is 0, so the caller's variable is set on success
// too. Without one a nonzero code ends in FatalError.
void Report(int16_t code, int16_t* error) {
    if (error != nullptr)
        *error = code;
    else if (code != 0)
        FatalError(code, nullptr);
}

// The comparison kinds and their condition codes.
struct ComparisonKind {
    int16_t itemKind;
    uint8_t code;
};
// The table is read in both directions, so an item kind and a condition code may each appear in
// one row only; with a duplicate the first row would win and the way back would give another kind.
constexpr ComparisonKind ComparisonKinds[] = {
    {ItemAtLeast, SearchGreaterOrEqual},
    {ItemAtMost, SearchLessOrEqual},
    {ItemNotEqual, SearchNotEqual},
    {ItemEqual, SearchEqual},
    {ItemContains, SearchContains},
    {ItemBeginsWith, SearchBeginsWith},
    {ItemEmpty, SearchNull},
    {ItemNotEmpty, SearchNotNull},
};

// 0 means the code has no item kind; DecodeItem then leaves the line in its stored form instead of
// showing a comparison.
int16_t ItemKindOfCode(uint8_t code) {
    for (const ComparisonKind& kind : ComparisonKinds)
        if (kind.code == code)
            return kind.itemKind;
    return 0;
}

// 0 means the kind is not a comparison, which is how StoreItem chooses between packing a block and
// storing the line directly.
uint8_t CodeOfItemKind(int16_t itemKind) {
    for (const ComparisonKind& kind : ComparisonKinds)
        if (kind.itemKind == itemKind)
            return kind.code;
    return 0;
}

bool IsConnective(int32_t kind) {
    return kind == LineAnd || kind == LineOr;
}

// A group code of 0 marks a reference to nothing; Save and IsEmptyLine use this to treat a field
// condition without a field as empty.
bool IsSet(const VariableReference& reference) {
    return reference.m_group != 0;
}

// One comparison of a run, in the order the condition needs it.
struct ComparisonRecord {
    uint8_t code;
    uint8_t valueKind;
    std::vector<uint8_t> text;
    VariableReference reference;
    // Number of the variable within the run, counted from 1 in order of first appearance;
    // comparisons on the same variable share it.
    int32_t group;
    bool orGroup;
    int32_t sequence;
    // Orders plain comparisons before Or groups, then by variable, then by position in the run. A
    // plain comparison with group 2 and sequence 5 gets 2 * 65536 + 5 = 131077, while an Or
    // comparison with group 1 and sequence 3 gets 16001 * 65536 + 3 = 1048641539. The order holds
    // while a run has fewer than 16000 variables and 65536 comparisons.
    int64_t SortKey() const {
        return (static_cast<int64_t>(group) + (orGroup ? 16000 : 0)) * 65536 + sequence;
    }
};

} // namespace

// The block is a count byte followed by entries of kind byte, size byte and data; a comparison's
// data is code, value kind and text. For the bytes 1, BlockEntryComparison, 4, code, 0, 'A', 'B'
// the callback gets a text of 2 bytes. The text pointer leads into the given bytes, so it is valid
// only as long as they are. The result is the number of comparisons handed over.
int32_t ReadBlockComparisons(const uint8_t* bytes, int32_t length,
                             const std::function<void(const BlockComparison&)>& each, bool firstOnly) {
    if (bytes == nullptr || length < 1)
        return 0;
    // The count byte is only an upper bound; the length checks in the loop end the walk earlier
    // when the bytes run out.
    int32_t count = bytes[0];
    int32_t at = 1;
    int32_t read = 0;
    for (int32_t entry = 0; entry < count; ++entry) {
        // A short entry ends the walk.
        if (at + 2 > length)
            break;
        uint8_t kind = bytes[at];
        int32_t size = bytes[at + 1];
        if (at + 2 + size > length)
            break;
        const uint8_t* data = bytes + at + 2;
        // An entry of another kind, or one too small to hold a code and a value kind, is stepped
        // over without ending the walk.
        if (kind == BlockEntryComparison && size >= 2) {
            BlockComparison comparison;
            comparison.code = data[0];
            comparison.valueKind = data[1];
            comparison.text = data + 2;
            // Only the text handed over is clipped; the step to the next entry below still uses
            // the full stored size.
            comparison.length = std::min(size - 2, ComparisonTextLimit);
            each(comparison);
            ++read;
        }
        // firstOnly stops after the first entry whatever its kind, so a block that starts with
        // another entry yields no comparison.
        if (firstOnly)
            break;
        at += 2 + size;
    }
    return read;
}

// ---- Opening ----

void LineItemReader::LineItemReaderForItem(Library* library, int32_t item, int16_t* error) {
    // The error is collected locally so that the line list is attached only after a successful
    // open, whether or not the caller passed a pointer.
    int16_t code = 0;
    ItemHandle::Open(library, item, &code);
    if (code == 0) {
        // m_address is the base against which this reader converts reference tokens, so it has to
        // be set before a line is read.
        GetAddress(m_address);
        AttachLineList();
    }
    Report(code, error);
}

void LineItemReader::LineItemReaderFromBlock(MemoryBlock*& block, Library* owner, int16_t* error) {
    int16_t code = 0;
    ItemHandle::OpenNew(block, owner, ClassTypeSearch, &code);
    if (code == 0) {
        // A new class gets a blank address that carries just the owning library.
        m_address = ItemAddress();
        m_address.m_library = owner;
        AttachLineList();
    }
    Report(code, error);
}

// Finds the line list, defines its columns if it has none yet, and gives a class met for the first
// time its default settings. Both openers call it after the base handle is open.
void LineItemReader::AttachLineList() {
    // Cleared first, so that a missing row or cell leaves the reader with no lines and no current
    // line rather than those of an earlier open.
    m_lines = nullptr;
    m_line = 0;
    if (m_row == nullptr)
        return;
    // Read only: a class opened to be read stays unchanged (a changed class
    // stays in the item cache); every edit of the lines marks the column.
    ValueCell* cell = m_row->ColumnCell(ContentItemLines, false);
    if (cell != nullptr)
        m_lines = static_cast<ListObject*>(cell->GetList(false));
    // A list without columns has never been used, and its cells cannot be addressed until the nine
    // columns exist. An existing list is left as it is.
    if (m_lines != nullptr && m_lines->ColumnCount() == 0) {
        MarkChanged(ContentItemLines);
        static constexpr int32_t Types[LineColumnCount] = {
            TypeInteger, TypeReferenceToken, TypeReferenceToken, TypeCharacter, TypeCharacter,
            TypeInteger, TypeInteger,        TypeCharacter,      TypeInteger};
        for (int16_t n = 0; n < LineColumnCount; ++n) {
            FieldType type;
            type.valueType = Types[n];
            if (Types[n] == TypeCharacter)
                type.length = 10000;
            // Types is indexed from 0 but list columns are numbered from 1.
            int16_t column = static_cast<int16_t>(n + 1);
            if (m_lines->DefineColumn(column, nullptr, type) != 0)
                FatalOutOfMemory();
        }
    }
    ListObject* properties = Properties();
    // The marker makes this run once per class; without it each open would reset options the user
    // changed later.
    if (properties != nullptr && properties->GetColumnInteger(SearchPropertyInitialised) == 0) {
        properties->SetColumnInteger(SearchPropertyInitialised, 1);
        properties->SetColumnInteger(SearchPropertyOption2, 1);
        properties->SetColumnInteger(SearchPropertyOption3, DefaultSearchOption3);
        MarkChanged(ContentProperties);
        // An item number of 0 means there is no stored item to write to yet. The base Save is
        // called directly, so trailing lines are not trimmed during opening.
        if (m_item != 0)
            ItemHandle::Save(true);
    }
}

ListObject* LineItemReader::Properties() {
    if (m_row == nullptr)
        return nullptr;
    ValueCell* cell = m_row->ColumnCell(ContentProperties, false);
    return cell == nullptr ? nullptr : static_cast<ListObject*>(cell->GetRow(false));
}

// ---- Virtual operations ----

int16_t LineItemReader::Save(bool flag) {
    int32_t count = LineCount();
    int32_t last = count;
    while (last >= 1) {
        int32_t kind = IntegerAt(last, LineColumnKind);
        // Initialised for each line, because Clear below runs even when no reference was read.
        VariableReference reference;
        reference.Init();
        if (kind == LineFieldCondition)
            GetReferenceAt(last, reference);
        bool empty = kind == LineEmpty || (kind == LineFieldCondition && !IsSet(reference));
        reference.Clear();
        if (!empty)
            break;
        --last;
    }
    // The column is marked only if lines were cut, so saving an already trimmed list adds no
    // change of its own. A current line that was cut becomes 0, as its number no longer exists.
    if (last < count) {
        MarkChanged(ContentItemLines);
        m_lines->SetLineCount(last);
        if (m_line > last)
            m_line = 0;
    }
    return ItemHandle::Save(flag);
}

// Visits the four places that hold group codes: the reference of each line, the tokens in its
// data, the sub-reference list, and the initial values of the class's own variables. A value is
// written back only if the service reports a change. The result is always 0, also for a null map.
int16_t LineItemReader::RenumberReferences(void* mapPointer) {
    auto* map = static_cast<IntegerMap*>(mapPointer);
    if (map == nullptr)
        return 0;
    for (int32_t line = 1; line <= LineCount(); ++line) {
        VariableReference reference;
        GetReferenceAt(line, reference);
        if (IsSet(reference)) {
            bool changed = false;
            ClassStoreServices().renumbering.renumberReference(m_address, reference, *map, changed);
            if (changed) {
                FullValueCell cell;
                cell.SetReferenceToken(m_address, reference);
                m_lines->SetCellValue(line, LineColumnReference, cell, false);
                MarkChanged(ContentItemLines);
            }
        }
        reference.Clear();
        ValueCell* data = m_lines->CellAt(line, LineColumnData, false);
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        if (data != nullptr && !data->IsEmpty())
            data->GetTokenBytes(kind, bytes, length);
        // The data of a comment is plain text, not tokens, so it must not be searched for codes.
        if (bytes != nullptr && length > 0 && kind != LineDataComment) {
            bool changed = false;
            MemoryBlock rewritten;
            // The service works on a writable copy; the cell keeps its old bytes until the
            // rewritten ones are stored.
            std::vector<uint8_t> copy(bytes, bytes + length);
            ClassStoreServices().renumbering.renumberParameter(m_address, kind, copy.data(), length, *map,
                                                               changed, rewritten);
            if (changed) {
                FullValueCell cell;
                cell.SetTokenBytes(kind, rewritten.Data(), rewritten.Length());
                m_lines->SetCellValue(line, LineColumnData, cell, false);
                MarkChanged(ContentItemLines);
            }
        }
    }
    // Asking with false keeps renumbering from creating an empty list in a class that has none.
    if (ListObject* list = SubReferences(false)) {
        for (int32_t line = 1; line <= list->LineCount(); ++line) {
            int32_t code = SubReferenceCode(*list, line);
            if (code == 0)
                continue;
            bool changed = false;
            ClassStoreServices().renumbering.renumberCode(code, *map, changed);
            if (changed) {
                // The list holds reference tokens, not bare numbers, so the new code is wrapped in
                // a reference with this class's address before it is stored.
                VariableReference reference;
                reference.Init();
                reference.SetAddress(m_address);
                reference.m_group = code;
                FullValueCell cell;
                cell.SetReferenceToken(m_address, reference);
                list->SetCellValue(line, 1, cell, false);
                MarkChanged(ContentProperties);
                reference.Clear();
            }
        }
    }
    // The initial values of the class's own variables.
    RecordDefinition* variables = nullptr;
    ItemAddress own;
    own.SetFromLibraryItem(m_library, m_item);
    // The variable definitions come from the data context and are looked up by the item's address,
    // so this part is skipped for a class without an item number or when no context is current.
    if (m_item != 0 && CurrentDataContext() != nullptr &&
        CurrentDataContext()->GetFieldDefinitions(own, GroupClassVariables, variables) &&
        variables != nullptr) {
        for (int16_t field = 1; field <= variables->FieldCount(); ++field) {
            uint8_t kind = 0;
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            variables->FieldColumn7Bytes(field, kind, bytes, length, false);
            if (bytes == nullptr || length <= 0)
                continue;
            std::vector<uint8_t> copy(bytes, bytes + length);
            bool changed = false;
            MemoryBlock rewritten;
            ClassStoreServices().renumbering.renumberParameter(own, kind, copy.data(), length, *map, changed,
                                                               rewritten);
            if (changed)
                variables->SetFieldColumn7Bytes(field, rewritten.Data(), rewritten.Length(), kind);
        }
    }
    return 0;
}

// Repairs initial values of variables that were stored in the wrong character set. A value is
// changed only if it shows the unknown marker when turned into text and no longer shows it after
// translation, so readable values stay untouched, and so do values the translation does not help.
void LineItemReader::RepairVariableTexts() {
    CharacterTable& output = StoredToWindowsTable();
    if (!output.IsActive() || m_item == 0 || CurrentDataContext() == nullptr)
        return;
    RecordDefinition* variables = nullptr;
    ItemAddress own;
    own.SetFromLibraryItem(m_library, m_item);
    if (!CurrentDataContext()->GetFieldDefinitions(own, GroupClassVariables, variables) ||
        variables == nullptr)
        return;
    static const uint8_t Unknown[] = {'#', '?', '?', '?'};
    auto holdsUnknown = [&](uint8_t kind, const uint8_t* bytes, int32_t length) {
        MemoryBlock text;
        DetokeniseMethodText(own, kind, bytes, length, text, false);
        const uint8_t* begin = text.Data();
        const uint8_t* end = begin + text.Length();
        return text.Length() > 0 && std::search(begin, end, Unknown, Unknown + 4) != end;
    };
    for (int16_t field = 1; field <= variables->FieldCount(); ++field) {
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        variables->FieldColumn7Bytes(field, kind, bytes, length, false);
        if (bytes == nullptr || length <= 0 || !holdsUnknown(kind, bytes, length))
            continue;
        // Translation replaces bytes in place and keeps the length, so the stored value is altered
        // only if the second check succeeds.
        std::vector<uint8_t> translated(bytes, bytes + length);
        output.TranslateBytes(translated.data(), length);
        if (!holdsUnknown(kind, translated.data(), length))
            variables->SetFieldColumn7Bytes(field, translated.data(), length, kind);
    }
}

// Collects the lines that have a position from 1 to 9 in the low byte of column 6; others are
// passed over. count becomes the highest position found, not the number of lines: positions 2 and
// 5 give 5, with slots 1, 3 and 4 left blank.
void LineItemReader::GetPositionedLines(PositionedLines& out) {
    out = PositionedLines();
    for (int32_t line = 1; line <= LineCount(); ++line) {
        int32_t value = IntegerAt(line, LineColumnBits6);
        int32_t position = value & 0xFF;
        if (position < 1 || position > 9)
            continue;
        PositionedLines::Slot& slot = out.slots[position - 1];
        // Two lines may carry the same position. The later one wins, and the reference the earlier
        // one left is released before it is overwritten.
        slot.reference.Clear();
        GetReferenceAt(line, slot.reference);
        for (int n = 0; n < 4; ++n)
            slot.flags[n] = (value & (256 << n)) != 0;
        out.count = std::max<int32_t>(out.count, position);
    }
}

// ---- Cells ----

int32_t LineItemReader::LineCount() const {
    return m_lines == nullptr ? 0 : m_lines->LineCount();
}

// Returns 0 alike for a missing list, a line out of range and an empty cell, so callers can probe
// any line number but cannot tell these cases from a stored 0.
int32_t LineItemReader::IntegerAt(int32_t line, int16_t column) {
    if (m_lines == nullptr || line < 1 || line > LineCount())
        return 0;
    FullValueCell cell;
    m_lines->GetCellValue(line, column, TypeAsStored, 0, cell, false);
    return cell.IsEmpty() ? 0 : cell.GetInteger();
}

int32_t LineItemReader::Integer(int16_t column) {
    return IntegerAt(m_line, column);
}

// A line out of range is ignored rather than created; only SetCurrentLine and the insert methods
// make lines.
void LineItemReader::SetIntegerAt(int32_t line, int16_t column, int32_t value) {
    if (m_lines == nullptr || line < 1 || line > LineCount())
        return;
    MarkChanged(ContentItemLines);
    FullValueCell cell;
    cell.SetInteger(value);
    m_lines->SetCellValue(line, column, cell, false);
}

void LineItemReader::SetInteger(int16_t column, int32_t value) {
    SetIntegerAt(m_line, column, value);
}

// out is initialised, not cleared, so a caller that reuses a filled reference clears it first. It
// stays unset if the line or its token is missing.
void LineItemReader::GetReferenceAt(int32_t line, VariableReference& out) {
    out.Init();
    if (m_lines == nullptr || line < 1 || line > LineCount())
        return;
    FullValueCell cell;
    m_lines->GetCellValue(line, LineColumnReference, TypeAsStored, 0, cell, false);
    if (!cell.IsEmpty())
        cell.GetReferenceFromToken(m_address, out);
}

// Reads from the current line and cuts the text to the capacity of out. Translation runs on the
// copy in out, so the stored text keeps its character set.
void LineItemReader::GetText(int16_t column, CountedString& out, bool translate) {
    out.SetLength(0);
    if (m_lines == nullptr || m_line < 1 || m_line > LineCount())
        return;
    FullValueCell cell;
    m_lines->GetCellValue(m_line, column, TypeAsStored, 0, cell, false);
    if (cell.IsEmpty())
        return;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetText(bytes, length, false);
    out.SetBytes(bytes, std::min<int32_t>(length, out.Capacity()));
    if (translate && StoredToWindowsTable().IsActive())
        StoredToWindowsTable().TranslateBytes(out.Text(), out.Length());
}

void LineItemReader::SetText(int16_t column, const CountedString& text, bool translate) {
    if (m_lines == nullptr || m_line < 1 || m_line > LineCount())
        return;
    // Translation works in place and the caller's text is const, so a copy is translated and
    // stored.
    String255 copy;
    copy.Copy(text);
    if (translate && WindowsToStoredTable().IsActive())
        WindowsToStoredTable().TranslateBytes(copy.Text(), copy.Length());
    MarkChanged(ContentItemLines);
    FullValueCell cell;
    cell.SetData(TypeCharacter, copy.Text(), copy.Length(), 0);
    m_lines->SetCellValue(m_line, column, cell, false);
}

void LineItemReader::SetColumn8Text(const uint8_t* bytes, int32_t length, bool translate) {
    if (m_lines == nullptr || m_line < 1 || m_line > LineCount())
        return;
    // A vector instead of a String255 lets a comment be longer than a counted string. A null
    // pointer stores an empty text whatever the length says.
    std::vector<uint8_t> copy(bytes, bytes + (bytes != nullptr ? length : 0));
    if (translate && WindowsToStoredTable().IsActive() && !copy.empty())
        WindowsToStoredTable().TranslateBytes(copy.data(), static_cast<int32_t>(copy.size()));
    MarkChanged(ContentItemLines);
    FullValueCell cell;
    cell.SetData(TypeCharacter, copy.data(), static_cast<int32_t>(copy.size()), 0);
    m_lines->SetCellValue(m_line, LineColumnComment, cell, false);
}

// Reads the whole value and writes it back with one bit changed, so the other bits of column 7 are
// kept.
void LineItemReader::SetBit7(int32_t bit, bool on) {
    int32_t value = Integer(LineColumnBits7);
    SetInteger(LineColumnBits7, on ? (value | bit) : (value & ~bit));
}

// The low byte is the position and the next four bits are the flags. The value 1283 is 1024 + 256
// + 3, which gives position 3 with flags 0 and 2 set.
void LineItemReader::GetColumn6Bits(uint8_t& position, bool flags[4]) {
    int32_t value = Integer(LineColumnBits6);
    position = static_cast<uint8_t>(value & 0xFF);
    for (int n = 0; n < 4; ++n)
        flags[n] = (value & (256 << n)) != 0;
}

// The inverse of GetColumn6Bits. It builds the value from nothing, so bits beyond the position and
// the four flags are dropped.
void LineItemReader::SetColumn6Bits(uint8_t position, const bool flags[4]) {
    int32_t value = position;
    for (int n = 0; n < 4; ++n)
        if (flags[n])
            value += 256 << n;
    SetInteger(LineColumnBits6, value);
}

// ---- Lines ----

void LineItemReader::SetCurrentLine(int32_t n) {
    if (n < 1 || n > LineLimit || m_lines == nullptr) {
        m_line = 0;
        return;
    }
    if (n > LineCount() && m_lines->SetLineCount(n) != 0)
        FatalOutOfMemory();
    m_line = static_cast<int16_t>(n);
}

bool LineItemReader::NextLine() {
    if (m_line >= LineCount()) {
        m_line = 0;
        return false;
    }
    ++m_line;
    return true;
}

bool LineItemReader::PreviousLine() {
    if (m_line == 0) {
        m_line = static_cast<int16_t>(LineCount());
        return m_line != 0;
    }
    --m_line;
    return m_line != 0;
}

// With scan, trailing lines of kind LineEmpty are not counted. Unlike in Save, a field condition
// without a reference still counts as used.
int32_t LineItemReader::UsedLineCount(bool scan) {
    int32_t count = LineCount();
    if (!scan)
        return count;
    while (count >= 1 && IntegerAt(count, LineColumnKind) == LineEmpty)
        --count;
    return count;
}

// The list is returned even when there is no current line to load, so the result says nothing
// about the line.
ListObject* LineItemReader::LoadCurrentLine(bool forChange) {
    if (m_lines != nullptr && m_line >= 1 && m_line <= LineCount())
        m_lines->LoadLine(m_line, forChange);
    return m_lines;
}

int16_t LineItemReader::CurrentKind() {
    return static_cast<int16_t>(Integer(LineColumnKind));
}

// Uses the same test as Save: a field condition that names no field counts as empty.
bool LineItemReader::IsEmptyLine() {
    int16_t kind = CurrentKind();
    if (kind == LineEmpty)
        return true;
    if (kind != LineFieldCondition)
        return false;
    VariableReference reference;
    GetReference(reference);
    bool set = IsSet(reference);
    reference.Clear();
    return !set;
}

bool LineItemReader::InsertItemLine(int16_t kind, int32_t limit) {
    if (m_lines == nullptr)
        return false;
    // A limit below 1 is raised to 1, so an empty list can always take its first line.
    if (limit < 1)
        limit = 1;
    // A full list takes no line: none is dropped to make room, and no line
    // stays current for the caller to write over.
    if (LineCount() >= limit) {
        m_line = 0;
        return false;
    }
    MarkChanged(ContentItemLines);
    int32_t line = 0;
    int16_t error = 0;
    // Without a valid current line the new one is appended; otherwise it is inserted relative to
    // the current line. Either way the number the list reports becomes the current line.
    if (m_line == 0 || m_line > LineCount())
        error = m_lines->AddLine(line);
    else
        error = m_lines->InsertLine(m_line, nullptr, 0, line);
    if (error != 0)
        FatalOutOfMemory();
    m_line = static_cast<int16_t>(line);
    SetInteger(LineColumnKind, kind);
    // Called after the kind is stored, so a listener that reads the line already finds it.
    if (m_notify)
        m_notify(m_line, true);
    return true;
}

void LineItemReader::CopyLineFrom(LineItemReader& other) {
    // The insert also copies the kind, which is why the loop below starts at the reference column.
    // If the list is full, nothing is copied.
    if (!InsertItemLine(other.CurrentKind(), LineLimit))
        return;
    if (other.m_lines == nullptr || other.m_line < 1)
        return;
    for (int16_t column = LineColumnReference; column <= LineColumnComment; ++column) {
        FullValueCell cell;
        other.m_lines->GetCellValue(other.m_line, column, TypeAsStored, 0, cell, false);
        // Empty and null cells are not written, so those columns of the new line stay as the
        // insert left them.
        if (cell.IsEmpty() || cell.IsNull())
            continue;
        m_lines->SetCellValue(m_line, column, cell, false);
    }
}

void LineItemReader::DeleteCurrentLine() {
    if (m_lines == nullptr || m_line < 1 || m_line > LineCount())
        return;
    MarkChanged(ContentItemLines);
    // The number is kept because m_line is reset before the listener is told which line went. The
    // listener is called when the line is already gone and no line is current.
    int16_t line = m_line;
    m_lines->DeleteLine(line);
    m_line = 0;
    if (m_notify)
        m_notify(line, false);
}

void LineItemReader::DeleteAllLines() {
    if (m_lines == nullptr)
        return;
    MarkChanged(ContentItemLines);
    m_lines->SetLineCount(0);
    m_line = 0;
}

void LineItemReader::GetReference(VariableReference& out) {
    GetReferenceAt(m_line, out);
}

void LineItemReader::SetReference(const VariableReference& reference) {
    if (m_lines == nullptr || m_line < 1 || m_line > LineCount())
        return;
    MarkChanged(ContentItemLines);
    FullValueCell cell;
    cell.SetReferenceToken(m_address, reference);
    m_lines->SetCellValue(m_line, LineColumnReference, cell, false);
}

// No copy is made, so the caller should be done with the bytes before changing the line. Null and
// 0 mean there is no data.
void LineItemReader::GetDataBytes(const uint8_t*& bytes, int32_t& length) {
    bytes = nullptr;
    length = 0;
    if (m_lines == nullptr || m_line < 1 || m_line > LineCount())
        return;
    ValueCell* cell = m_lines->CellAt(m_line, LineColumnData, false);
    if (cell == nullptr || cell->IsEmpty())
        return;
    uint8_t kind = 0;
    cell->GetTokenBytes(kind, bytes, length);
}

// Stores the bytes as a comparison block, the form ReadBlockComparisons expects, and also sets the
// class's line list flag.
void LineItemReader::SetDataBytes(const uint8_t* bytes, int32_t length) {
    if (m_lines == nullptr || m_line < 1 || m_line > LineCount())
        return;
    MarkChanged(ContentItemLines);
    FullValueCell cell;
    cell.SetTokenBytes(LineDataBlock, bytes, length);
    m_lines->SetCellValue(m_line, LineColumnData, cell, false);
    SetLineListFlag();
}

// Gives the current line in the form StoreItem takes back. A field condition whose block starts
// with a known comparison appears as that comparison, so a stored LineFieldCondition with
// SearchEqual becomes ItemEqual with its text. Otherwise the stored kind and data are passed on,
// cut to the text's capacity.
void LineItemReader::DecodeItem(LineItem& out) {
    out.kind = CurrentKind();
    out.dataKind = 0;
    out.text.SetLength(0);
    GetReference(out.reference);
    if (out.kind == LineComment) {
        GetText(LineColumnComment, out.text, false);
        out.dataKind = LineDataComment;
        return;
    }
    FullValueCell cell;
    if (m_lines != nullptr && m_line >= 1 && m_line <= LineCount())
        m_lines->GetCellValue(m_line, LineColumnData, TypeAsStored, 0, cell, false);
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (!cell.IsEmpty())
        cell.GetTokenBytes(kind, bytes, length);
    if (bytes == nullptr || length == 0) {
        // A calculation without data still gets data kind 1, because StoreItem expects that of
        // calculations.
        out.dataKind = out.kind == LineCalculation ? 1 : 0;
        return;
    }
    if (out.kind == LineFieldCondition && kind == LineDataBlock) {
        bool decoded = false;
        ReadBlockComparisons(
            bytes, length,
            [&](const BlockComparison& comparison) {
                // A code outside the table leaves decoded false, and the raw block is then
                // returned under the line's own kind.
                if (int16_t itemKind = ItemKindOfCode(comparison.code)) {
                    out.kind = itemKind;
                    out.dataKind = comparison.valueKind;
                    out.text.SetBytes(comparison.text, comparison.length);
                    decoded = true;
                }
            },
            true);
        if (decoded)
            return;
    }
    out.dataKind = kind;
    out.text.SetBytes(bytes, std::min<int32_t>(length, out.text.Capacity()));
}

void LineItemReader::StoreItem(LineItem& item) {
    if (m_lines == nullptr || m_line < 1 || m_line > LineCount())
        return;
    MarkChanged(ContentItemLines);
    // The data kind that fits the item: 1 for a calculation, 0 for the rest. Text read as one
    // cannot be used as the other, so on a mismatch it is emptied. An item read as a calculation
    // and changed to ItemEqual arrives with 1 where 0 is expected and loses its text.
    int16_t calculation = item.kind == LineCalculation ? 1 : 0;
    // A comment keeps its text whatever data kind it was read with.
    if (item.kind != LineComment && item.dataKind != calculation) {
        item.text.SetLength(0);
        item.dataKind = calculation;
    }
    FullValueCell data;
    if (uint8_t code = CodeOfItemKind(item.kind)) {
        SetInteger(LineColumnKind, LineFieldCondition);
        SetReference(item.reference);
        int32_t textLength = std::min<int32_t>(item.text.Length(), ComparisonTextLimit);
        // A block with a single entry, whose size byte counts the code, the value kind and the
        // text. The text "AB" gives 1, BlockEntryComparison, 4, code, 0, 'A', 'B'. Other entries
        // the line held before are replaced.
        std::vector<uint8_t> block = {1, BlockEntryComparison, static_cast<uint8_t>(2 + textLength), code, 0};
        block.insert(block.end(), item.text.Text(), item.text.Text() + textLength);
        data.SetTokenBytes(LineDataBlock, block.data(), static_cast<int32_t>(block.size()));
        m_lines->SetCellValue(m_line, LineColumnData, data, false);
        return;
    }
    // Only the kind and the comment column are written; the reference and data cells keep what
    // they had.
    if (item.kind == LineComment) {
        SetInteger(LineColumnKind, LineComment);
        SetColumn8Text(item.text.Text(), item.text.Length(), false);
        return;
    }
    SetInteger(LineColumnKind, item.kind);
    SetReference(item.reference);
    data.SetTokenBytes(calculation ? LineDataText : LineDataRaw, item.text.Text(), item.text.Length());
    m_lines->SetCellValue(m_line, LineColumnData, data, false);
}

bool LineItemReader::IsKind1WithReference(const VariableReference& reference) {
    if (!IsKind1())
        return false;
    VariableReference own;
    GetReference(own);
    bool same = own.Equals(reference, false);
    own.Clear();
    return same;
}

// Looks only at lines before the current one, so false means this line is the first for its
// variable. other is moved during the search and ends on the match or on 0. It must be a separate
// reader on the same lines: moving this one would change the loop's bound, and SetCurrentLine
// would lengthen a shorter list.
bool LineItemReader::FindFirstWithSameReference(LineItemReader& other) {
    VariableReference reference;
    GetReference(reference);
    bool found = false;
    for (int32_t line = 1; line < m_line && !found; ++line) {
        other.SetCurrentLine(line);
        found = other.IsKind1WithReference(reference);
    }
    if (!found)
        other.SetCurrentLine(0);
    reference.Clear();
    return found;
}

// Runs change once for each kind 1 line with the current line's reference, the current line
// included. m_line is moved to each in turn so that the ordinary setters hit the right line, and
// is restored afterwards; change must therefore not insert or delete lines.
void LineItemReader::ForEachLineOfVariable(const std::function<void()>& change) {
    if (!IsKind1())
        return;
    VariableReference reference;
    GetReference(reference);
    int16_t saved = m_line;
    for (int32_t line = 1; line <= LineCount(); ++line) {
        m_line = static_cast<int16_t>(line);
        if (IsKind1WithReference(reference))
            change();
    }
    m_line = saved;
    reference.Clear();
}

void LineItemReader::SetColumn4TextForReference(const CountedString& text, bool translate) {
    ForEachLineOfVariable([&] { SetColumn4Text(text, translate); });
}
void LineItemReader::SetColumn5TextForReference(const CountedString& text, bool translate) {
    ForEachLineOfVariable([&] { SetColumn5Text(text, translate); });
}
void LineItemReader::SetColumn6BitsForReference(uint8_t position, const bool flags[4]) {
    ForEachLineOfVariable([&] { SetColumn6Bits(position, flags); });
}
void LineItemReader::SetColumn7Bit0ForReference(bool on) {
    ForEachLineOfVariable([&] { SetColumn7Bit0(on); });
}
void LineItemReader::SetColumn7Bit1ForReference(bool on) {
    ForEachLineOfVariable([&] { SetColumn7Bit1(on); });
}

void LineItemReader::SyncWithSameReference() {
    if (!IsKind1())
        return;
    // The current line is the one just inserted or edited: its values go to
    // the other lines of its variable.
    String255 text4, text5;
    // Values are read before the loop, which moves the current line. Texts are read and written
    // untranslated, so passing through the character tables cannot alter them.
    GetColumn4Text(text4, false);
    GetColumn5Text(text5, false);
    int32_t bits6 = Integer(LineColumnBits6);
    int32_t bits7 = Integer(LineColumnBits7);
    ForEachLineOfVariable([&] {
        SetColumn4Text(text4, false);
        SetColumn5Text(text5, false);
        SetInteger(LineColumnBits6, bits6);
        SetInteger(LineColumnBits7, bits7);
    });
}

// ---- Notation properties ----

Service<bool(ValueCell&, LineItemReader*&)>& LineItemReader::SearchLineOfObject() {
    // Created on first use and shared by all readers. The copy property checks that something is
    // installed before calling it.
    static Service<bool(ValueCell&, LineItemReader*&)> service{"LineItemReader", "searchLineOfObject"};
    return service;
}

// True means the request was handled, even if it changed nothing; false hands it back to the
// caller. A yes or a success is answered with SetBoolean(2, 0), a failed copy with SetBoolean(1,
// 0).
bool LineItemReader::InvokeLineProperty(int16_t property, int16_t request, int32_t argumentCount,
                                        ValueCell* argument, ValueCell& out) {
    auto setText = [&](const uint8_t* bytes, int32_t length) {
        out.SetData(TypeCharacter, bytes, length, 0);
    };
    switch (property) {
    case LinePropertyNumberText:
    case LinePropertyNumber:
        if (request == LineRequestExists) {
            out.SetBoolean(2, 0);
            return true;
        }
        if (request != LineRequestGet)
            return false;
        if (property == LinePropertyNumber) {
            out.SetInteger(m_line);
        } else {
            std::string text = std::to_string(m_line);
            setText(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
        }
        return true;
    case LinePropertyAssignable:
        out.SetBoolean(2, 0);
        return true;
    case LinePropertyCopy: {
        if (argumentCount != 1 || argument == nullptr)
            return false;
        LineItemReader* other = nullptr;
        // The copy needs both a source line and an existing current line here. Missing either is
        // answered as a failed copy, not as an unhandled request.
        bool found = SearchLineOfObject().Installed() && SearchLineOfObject()(*argument, other) &&
                     other != nullptr && m_line >= 1 && m_line <= LineCount();
        if (!found) {
            out.SetBoolean(1, 0);
            return true;
        }
        LineItem item;
        other->DecodeItem(item);
        // The field by its name, and the value by its text, both read again
        // in this class.
        String255 name;
        GetVariableName(item.reference, true, name, false);
        VariableReference here;
        here.Init();
        // If the name is empty or unknown in this class, the item keeps the reference it brought
        // from the other line.
        if (!name.IsEmpty() && ResolveVariableName(m_address, name, here, 0, false) != 0) {
            item.reference.Assign(here);
            here.Clear();
        }
        // Only plain values are recompiled; calculations and comments are stored with the text as
        // decoded.
        if (item.dataKind == 0 && !item.text.IsEmpty() && item.kind != LineComment) {
            MemoryBlock text;
            // The text is produced with the other class's address and compiled with this one's, so
            // names in it are resolved here. If it does not compile, the value is emptied but the
            // line is still stored with its field and kind.
            DetokeniseMethodText(other->m_address, 1, item.text.Text(), item.text.Length(), text, false);
            MemoryBlock compiled;
            int32_t start = 0, end = 0;
            if (TokeniseMethodText(m_address, 1, text.Data(), text.Length(), compiled, start, end, false) ==
                0)
                item.text.SetBytes(compiled.Data(),
                                   std::min<int32_t>(compiled.Length(), ComparisonTextLimit));
            else
                item.text.SetLength(0);
        }
        StoreItem(item);
        out.SetBoolean(2, 0);
        return true;
    }
    case LinePropertyName:
    case LinePropertyValueText: {
        if (request == LineRequestAssignable) {
            out.SetBoolean(2, 0);
            return true;
        }
        LineItem item;
        DecodeItem(item);
        if (request == LineRequestGet) {
            if (property == LinePropertyName) {
                String255 name;
                GetVariableName(item.reference, false, name, true);
                setText(name.Text(), name.Length());
            } else {
                MemoryBlock text;
                DetokeniseMethodText(m_address, 1, item.text.Text(), item.text.Length(), text, true);
                setText(text.Data(), text.Length());
            }
            return true;
        }
        if (request == LineRequestSet && argument != nullptr) {
            String255 given;
            argument->FormatText(given, false);
            if (property == LinePropertyName) {
                VariableReference resolved;
                resolved.Init();
                // The resolver answers 1 when the name names a variable.
                if (ResolveVariableName(m_address, given, resolved, 0, true) != 0) {
                    item.reference.Assign(resolved);
                    resolved.Clear();
                    StoreItem(item);
                }
            } else {
                MemoryBlock compiled;
                int32_t start = 0, end = 0;
                // 0 means the text compiled. Otherwise the old value stays in the line.
                if (TokeniseMethodText(m_address, 1, given.Text(), given.Length(), compiled, start, end,
                                       true) == 0) {
                    item.text.SetBytes(compiled.Data(),
                                       std::min<int32_t>(compiled.Length(), ComparisonTextLimit));
                    StoreItem(item);
                }
            }
            return true;
        }
        return false;
    }
    case LinePropertyItemKind: {
        if (request == LineRequestAssignable) {
            out.SetBoolean(2, 0);
            return true;
        }
        LineItem item;
        DecodeItem(item);
        if (request == LineRequestGet) {
            out.SetConstantOrInteger(FirstItemKindConstant, LastItemKindConstant, item.kind);
            return true;
        }
        if (request == LineRequestSet && argument != nullptr) {
            bool ok = false;
            // The kind may be given as a named constant or as a plain number; the number is used
            // when no constant matches.
            int32_t kind = argument->ConstantValueOf(FirstItemKindConstant, LastItemKindConstant, ok);
            if (!ok)
                kind = argument->GetInteger();
            item.kind = static_cast<int16_t>(kind);
            // Switching between a calculation and another kind empties the value here, by
            // StoreItem's data kind rule.
            StoreItem(item);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// ---- Levels ----

int16_t LineItemReader::GetLevel() {
    if (!IsConnective(CurrentKind()))
        return NoLevel;
    return static_cast<int16_t>(Integer(LineColumnLevel));
}

// Checks, and with repair corrects, the levels of the connectives from first to last as a bracket
// tree. The connective with the lowest level splits the range, may lie at most one level below its
// parent, and becomes the parent of both halves. The top call uses parent -1, so the outermost
// level is 0. Levels 0 and 3 repair to 0 and 1: the 0 splits, and the 3 is cut to 0 + 1 in its
// half.
bool LineItemReader::NormaliseLevels(bool repair, int32_t protectedLine, bool promote, int32_t first,
                                     int32_t last, int32_t parent) {
    if (last < first)
        return true;
    int32_t split = 0;
    int32_t splitLevel = 0;
    bool anyConnective = false;
    for (int32_t line = first; line <= last; ++line) {
        if (!IsConnective(IntegerAt(line, LineColumnKind)))
            continue;
        anyConnective = true;
        int32_t level = IntegerAt(line, LineColumnLevel);
        // A connective may not lie outside the one that encloses it. With repair it is raised to
        // the parent's level, or to 0 at the top; the protected line is never moved, so there the
        // whole arrangement is refused.
        if (level < 0 || level < parent) {
            if (!repair || line == protectedLine)
                return false;
            level = parent < 1 ? 0 : parent;
            SetIntegerAt(line, LineColumnLevel, level);
        }
        // A level that is too deep can be the split only if it may be lowered. If just the
        // protected line or an unrepaired line is left, split stays 0 and the call fails.
        bool considered = (repair && line != protectedLine) || level <= parent + 1;
        // The <= takes the last of several equal levels, so a chain of equals is grouped from the
        // left: the earlier ones fall into the first half.
        if (considered && (split == 0 || level <= splitLevel)) {
            split = line;
            splitLevel = level;
        }
    }
    if (!anyConnective)
        return true;
    if (split == 0)
        return false;
    if (splitLevel > parent + 1) {
        splitLevel = parent + 1;
        // Promotion gives equal connectives in a chain levels of their own. Levels 0, 0, 0 split
        // at the third; the first two rise to 1, and then the first alone rises to 2, which gives
        // 2, 1, 0.
        SetIntegerAt(split, LineColumnLevel, splitLevel);
    } else if (promote && splitLevel == parent) {
        for (int32_t line = first; line <= last; ++line)
            if (IsConnective(IntegerAt(line, LineColumnKind)))
                SetIntegerAt(line, LineColumnLevel, IntegerAt(line, LineColumnLevel) + 1);
        splitLevel += 1;
    }
    if (splitLevel > parent + 1)
        return false;
    // Both halves are processed before the results are joined, so a refusal in the first does not
    // leave the second unrepaired.
    bool before = NormaliseLevels(repair, protectedLine, promote, first, split - 1, splitLevel);
    bool after = NormaliseLevels(repair, protectedLine, promote, split + 1, last, splitLevel);
    return before && after;
}

// Sets the wanted level on the current connective and lets the others adapt around it. If that
// fails, the nearest connective before it, and then the one after it, is shifted by the same
// amount. With testOnly it just tells whether the level is possible.
bool LineItemReader::SetLevel(int16_t level, bool testOnly) {
    if (!IsConnective(CurrentKind()))
        return false;
    int32_t count = LineCount();
    // Everything the trial changes is put back when it is refused.
    std::vector<int32_t> saved(static_cast<size_t>(count) + 1);
    for (int32_t line = 1; line <= count; ++line)
        saved[line] = IntegerAt(line, LineColumnLevel);
    auto restore = [&] {
        for (int32_t line = 1; line <= count; ++line)
            if (IsConnective(IntegerAt(line, LineColumnKind)) &&
                IntegerAt(line, LineColumnLevel) != saved[line])
                SetIntegerAt(line, LineColumnLevel, saved[line]);
    };
    int32_t line = m_line;
    int32_t old = saved[line];
    SetInteger(LineColumnLevel, level);
    // The edited line is protected, so repair cannot quietly undo the level asked for.
    bool accepted = NormaliseLevels(true, line, false, 1, count, -1);
    for (int direction : {-1, 1}) {
        if (accepted)
            break;
        int32_t neighbour = line + direction;
        while (neighbour >= 1 && neighbour <= count && !IsConnective(IntegerAt(neighbour, LineColumnKind)))
            neighbour += direction;
        if (neighbour < 1 || neighbour > count)
            continue;
        int32_t before = IntegerAt(neighbour, LineColumnLevel);
        // Going from level 1 to 2 moves the neighbour up by 1 as well, which lets a pair of
        // connectives be nested together.
        SetIntegerAt(neighbour, LineColumnLevel, before + level - old);
        accepted = NormaliseLevels(true, line, false, 1, count, -1);
        if (!accepted)
            SetIntegerAt(neighbour, LineColumnLevel, before);
    }
    if (!accepted || testOnly)
        restore();
    m_line = static_cast<int16_t>(line);
    return accepted;
}

// For a line that is not a connective, finds the nearest connective on each side and suggests one
// level deeper than the deeper of them: 0 above and 2 below give 3. Without connectives it is 0.
int16_t LineItemReader::SuggestedLevel() {
    if (IsConnective(CurrentKind()))
        return GetLevel();
    int32_t best = -1;
    for (int direction : {-1, 1})
        for (int32_t line = m_line + direction; line >= 1 && line <= LineCount(); line += direction)
            if (IsConnective(IntegerAt(line, LineColumnKind))) {
                best = std::max(best, IntegerAt(line, LineColumnLevel));
                break;
            }
    return static_cast<int16_t>(best < 0 ? 0 : best + 1);
}

// ---- Class settings ----

bool LineItemReader::LineListFlag() {
    ListObject* properties = Properties();
    return properties != nullptr && properties->GetColumnInteger(SearchPropertyLineList) != 0;
}

void LineItemReader::SetLineListFlag() {
    if (ListObject* properties = Properties()) {
        properties->SetColumnInteger(SearchPropertyLineList, 1);
        MarkChanged(ContentProperties);
    }
}

// Without a properties row the options read as false, false and 0.
void LineItemReader::GetLineOptions(bool& first, bool& second, int32_t& value) {
    ListObject* properties = Properties();
    first = properties != nullptr && properties->GetColumnInteger(SearchPropertyOption1) != 0;
    second = properties != nullptr && properties->GetColumnInteger(SearchPropertyOption2) != 0;
    value = properties != nullptr ? properties->GetColumnInteger(SearchPropertyOption3) : 0;
}

void LineItemReader::SetLineOptions(bool first, bool second, int32_t value) {
    ListObject* properties = Properties();
    if (properties == nullptr)
        return;
    properties->SetColumnInteger(SearchPropertyOption1, first ? 1 : 0);
    properties->SetColumnInteger(SearchPropertyOption2, second ? 1 : 0);
    properties->SetColumnInteger(SearchPropertyOption3, value);
    MarkChanged(ContentProperties);
}

ListObject* LineItemReader::SubReferences(bool make) {
    return ReferenceListOfColumn(Properties(), SearchPropertySubReferences, make);
}

int32_t LineItemReader::SubReferenceCode(ListObject& list, int32_t line) {
    return ReferenceGroupOfLine(list, line, m_address);
}

bool LineItemReader::IsSubReference(int32_t groupCode) {
    ListObject* list = SubReferences(false);
    if (list == nullptr)
        return false;
    for (int32_t line = 1; line <= list->LineCount(); ++line)
        if (SubReferenceCode(*list, line) == groupCode)
            return true;
    return false;
}

// Start with position 0 and pass it back unchanged; it advances by one line per call. At the end
// groupCode is 0 and the result false.
bool LineItemReader::NextSubReference(int32_t& position, int32_t& groupCode) {
    ListObject* list = SubReferences(false);
    if (list == nullptr || position < 0 || position >= list->LineCount()) {
        groupCode = 0;
        return false;
    }
    ++position;
    groupCode = SubReferenceCode(*list, position);
    return true;
}

// A code already listed is not added again, so the list and its change mark stay as they are.
void LineItemReader::AddSubReference(int32_t groupCode) {
    if (IsSubReference(groupCode))
        return;
    ListObject* list = SubReferences(true);
    if (list == nullptr)
        return;
    int32_t line = 0;
    if (list->AddLine(line) != 0)
        FatalOutOfMemory();
    VariableReference reference;
    reference.Init();
    reference.SetAddress(m_address);
    reference.m_group = groupCode;
    reference.m_field = 0;
    FullValueCell cell;
    cell.SetReferenceToken(m_address, reference);
    list->SetCellValue(line, 1, cell, false);
    reference.Clear();
    MarkChanged(ContentProperties);
    SetLineListFlag();
}

void LineItemReader::RemoveSubReference(int32_t groupCode) {
    ListObject* list = SubReferences(false);
    if (list == nullptr)
        return;
    // Runs from the end because deleting a line moves up those after it; this also removes every
    // line with the code, should there be several.
    for (int32_t line = list->LineCount(); line >= 1; --line)
        if (SubReferenceCode(*list, line) == groupCode) {
            list->DeleteLine(line);
            MarkChanged(ContentProperties);
        }
}

void LineItemReader::ClearSubReferences() {
    if (ListObject* list = SubReferences(false)) {
        list->SetLineCount(0);
        MarkChanged(ContentProperties);
    }
}

// ---- The search condition ----

int16_t LineItemReader::SendRun(int32_t first, int32_t last, const ItemAddress& context,
                                const SearchTokenSink& sink) {
    // Sends one bracketed run joined by And. Comparisons that belong to Or groups are gathered per
    // variable after the plain ones, then come the calculations. Plain x and Or comparisons y and
    // w on variable 1, with plain z on variable 2, give ( x And z And ( y Or w ) ). The first
    // nonzero result of the sink ends the run and is returned.
    std::vector<ComparisonRecord> records;
    std::vector<VariableReference> groups;
    bool calculations = false;
    int32_t sequence = 0;
    for (int32_t line = first; line <= last; ++line) {
        int32_t kind = IntegerAt(line, LineColumnKind);
        if (kind == LineCalculation) {
            calculations = true;
            continue;
        }
        if (kind != LineFieldCondition)
            continue;
        VariableReference reference;
        GetReferenceAt(line, reference);
        int32_t group = 0;
        for (size_t n = 0; n < groups.size() && group == 0; ++n)
            if (groups[n].Equals(reference, false))
                group = static_cast<int32_t>(n + 1);
        if (group == 0) {
            groups.push_back(reference);
            group = static_cast<int32_t>(groups.size());
        }
        ValueCell* cell = m_lines->CellAt(line, LineColumnData, false);
        uint8_t dataKind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        if (cell != nullptr && !cell->IsEmpty())
            cell->GetTokenBytes(dataKind, bytes, length);
        // A field condition whose data is not a block adds no comparison.
        if (dataKind != LineDataBlock)
            continue;
        ReadBlockComparisons(bytes, length, [&](const BlockComparison& comparison) {
            // Only leaf conditions compare; a stored code of a connective or
            // a bracket would change the shape of the condition.
            if (comparison.code >= SearchAnd)
                return;
            if (records.size() % 50 == 0)
                records.reserve(records.size() + 50);
            records.push_back(
                ComparisonRecord{comparison.code, comparison.valueKind,
                                 std::vector<uint8_t>(comparison.text, comparison.text + comparison.length),
                                 reference, group, IsGroupKind20To29(comparison.code), ++sequence});
        });
    }
    std::stable_sort(
        records.begin(), records.end(),
        [](const ComparisonRecord& a, const ComparisonRecord& b) { return a.SortKey() < b.SortKey(); });

    auto send = [&](int32_t code) { return sink(code, nullptr, nullptr, false, 0); };
    if (int16_t error = send(SearchOpenGroup))
        return error;
    // A run that produced nothing to compare gets the token that is always true, so its brackets
    // are never empty.
    if (records.empty() && !calculations)
        if (int16_t error = send(SearchAlsoAlways))
            return error;
    bool inOrGroup = false;
    for (size_t n = 0; n < records.size(); ++n) {
        ComparisonRecord& record = records[n];
        if (n > 0) {
            // An Or group ends when the variable changes, and its bracket has to close before the
            // And that leads to the next comparison.
            if (record.group != records[n - 1].group && inOrGroup) {
                if (int16_t error = send(SearchCloseGroup))
                    return error;
                inOrGroup = false;
            }
            if (int16_t error = send(inOrGroup ? SearchOr : SearchAnd))
                return error;
        }
        // The bracket opens after the joining And, so the group as a whole is one operand of it.
        if (record.orGroup && !inOrGroup) {
            if (int16_t error = send(SearchOpenGroup))
                return error;
            inOrGroup = true;
        }
        FullValueCell value;
        value.SetData(TypeCharacter, record.text.data(), static_cast<int32_t>(record.text.size()), 0);
        if (int16_t error = sink(record.code, &record.reference, &value, false, record.valueKind))
            return error;
    }
    if (inOrGroup)
        if (int16_t error = send(SearchCloseGroup))
            return error;
    if (calculations) {
        // The first calculation needs no And if no comparison came before it.
        bool firstToken = records.empty();
        for (int32_t line = first; line <= last; ++line) {
            if (IntegerAt(line, LineColumnKind) != LineCalculation)
                continue;
            if (!firstToken)
                if (int16_t error = send(SearchAnd))
                    return error;
            firstToken = false;
            VariableReference scope;
            scope.Init();
            // Calculations are sent with the caller's context as their address, not this class's
            // own.
            scope.SetAddress(context);
            ValueCell* cell = m_lines->CellAt(line, LineColumnData, false);
            uint8_t dataKind = 0;
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            if (cell != nullptr && !cell->IsEmpty())
                cell->GetTokenBytes(dataKind, bytes, length);
            FullValueCell value;
            value.SetData(TypeCharacter, bytes, bytes != nullptr ? length : 0, 0);
            if (int16_t error = sink(SearchCalculationTrue, &scope, &value, true, LineDataComment))
                return error;
        }
    }
    for (VariableReference& reference : groups)
        reference.Clear();
    return send(SearchCloseGroup);
}

int16_t LineItemReader::BuildConditionTokens(const ItemAddress& context, const SearchTokenSink& sink) {
    // The brackets sent below are counted from the levels, so the levels must form a proper tree
    // first.
    NormaliseAll();
    auto send = [&](int32_t code) { return sink(code, nullptr, nullptr, false, 0); };
    if (int16_t error = send(SearchReset))
        return error;
    // Number of brackets open at this point; it follows the level of the last connective. The
    // lines a, And at level 1, b, Or at level 0, c give ( a And b ) Or c: the And opens one
    // bracket before a, and the Or closes it after b.
    int32_t current = 0;
    int32_t runFirst = 0, runLast = 0;
    auto sendPending = [&]() -> int16_t {
        // A connective with no condition beside it still needs an operand, so an always true token
        // stands in for the missing run.
        if (runFirst == 0)
            return send(SearchAlsoAlways);
        return SendRun(runFirst, runLast, context, sink);
    };
    for (int32_t line = 1; line <= LineCount(); ++line) {
        int32_t kind = IntegerAt(line, LineColumnKind);
        // Empty lines and comments neither start nor end a run, so conditions on both sides of a
        // comment stay together.
        if (kind == LineEmpty || kind == LineComment)
            continue;
        if (!IsConnective(kind)) {
            if (runFirst == 0)
                runFirst = line;
            runLast = line;
            continue;
        }
        int32_t level = IntegerAt(line, LineColumnLevel);
        // Deeper levels open their brackets before the pending run, because that run is the first
        // operand inside them.
        for (; current < level; ++current)
            if (int16_t error = send(SearchOpenGroup))
                return error;
        if (int16_t error = sendPending())
            return error;
        // Brackets close after the run, which is still an operand of the deeper connective, and
        // before the new connective is sent.
        for (; current > level; --current)
            if (int16_t error = send(SearchCloseGroup))
                return error;
        if (int16_t error = send(kind == LineOr ? SearchOr : SearchAnd))
            return error;
        runFirst = runLast = 0;
    }
    // The conditions after the last connective, or all of them if there is none, are still pending
    // here.
    if (int16_t error = sendPending())
        return error;
    for (; current > 0; --current)
        if (int16_t error = send(SearchCloseGroup))
            return error;
    return send(SearchFinish);
}

int16_t LineItemReader::BuildCondition(const ItemAddress& context, MemoryBlock& holder, bool keepLive) {
    // The holder may carry an earlier condition, which is released before new tokens go in.
    FreeSearchCondition(CurrentSession(), holder);
    return BuildConditionTokens(context,
                                [&](int32_t code, const VariableReference* reference, ValueCell* value,
                                    bool split, int16_t valueKind) -> int16_t {
                                    int16_t error = AppendSearchToken(holder, code, reference, value, split,
                                                                      valueKind, false);
                                    // The setting is applied right after the reset token, so it is
                                    // in place before any calculation token arrives.
                                    if (error == 0 && code == SearchReset) {
                                        SearchBlock block;
                                        if (SearchBlock::Open(holder, block) == 0)
                                            block.SetKeepCalculationsLive(keepLive);
                                    }
                                    return error;
                                });
}
