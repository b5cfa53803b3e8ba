/*
 * Walks, reads and edits the objects of a window or report class, which are lines of up to two
 * lists in the class content. One index addresses both: field lines count from 1, background lines
 * from BackgroundIndexBase + 1, and 0 means no object; a report keeps everything in the first
 * list. Opening caches the lists and gives a new class its defaults; then navigation sets the
 * current index and the column methods act on it. A window's field n is also method n, and
 * containers are named by field number, so inserting or deleting fields must move both along.
 */
#include "shell/native_windows/class_objects.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/text/character_table.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/manage/format_tables.h"
#include "library/manage/style_value.h"
#include "library/store/class_content.h"
#include "library/store/library.h"

namespace {

// Value types of the object row's columns: tokens for the variable, the
// text and the two format texts, integers for the rest.
int32_t ObjectColumnValueType(int16_t column) {
    switch (column) {
    case ObjectColumnVariable:
    case ObjectColumnText:
    case ObjectColumnDisplayFormat:
    case ObjectColumnInputMask:
        return TypeReferenceToken;
    default:
        return TypeInteger;
    }
}

// The window style word's sub-row column, and the bit a new window class
// sets in it.
constexpr int16_t StyleColumnWord = 2;
constexpr int32_t StyleBitNewClass = 1;
// Report settings a new report class is given.
constexpr int16_t ReportSettingFifth = 5;
constexpr int16_t ReportSetting7 = 7;
constexpr int16_t ReportSetting8 = 8;
constexpr int32_t ReportSetting8Default = 3500;
// A section marker's defaults.
constexpr int32_t SectionKindDefault = 2;
constexpr int32_t SectionWidth = 30000;
// Column 35 reads as this when it holds 0 or less.
constexpr int16_t Column35Default = 5;
// The appearance code of the whole font word, and the justification a new
// push button takes (centred).
constexpr int16_t AppearanceAllFont = 11;
constexpr int16_t AppearanceByte10 = 10;

// The object column of each appearance code (index: code).
constexpr int16_t AppearanceColumns[15] = {0, 14, 15, 20, 19, 16, 16, 16, 17, 18, 21, 16, 31, 32, 34};
constexpr int32_t PushButtonJustification = 2;
// A size given as 0 becomes this.
constexpr int32_t DefaultObjectSize = 16;

// The sub-row in a column of a row; made (empty) when asked and absent.
ListObject* SubRow(ListObject& row, int16_t column, bool make) {
    ValueCell* cell = row.ColumnCell(column, make);
    if (cell == nullptr)
        return nullptr;
    // A cell of another type, or a row cell without a row, reads as null; with make it is replaced
    // by an empty row.
    if (cell->Type() == TypeRow) {
        auto* sub = static_cast<ListObject*>(cell->GetRow(false));
        if (sub != nullptr || !make)
            return sub;
    } else if (!make) {
        return nullptr;
    }
    int16_t error = 0;
    auto* sub = new ListObject;
    sub->InitRow(error);
    if (error != 0) {
        delete sub;
        FatalOutOfMemory();
    }
    FullValueCell value;
    value.SetRow(sub, true);
    row.SetColumnValue(column, value, false, false);
    cell = row.ColumnCell(column, false);
    return cell == nullptr ? nullptr : static_cast<ListObject*>(cell->GetRow(false));
}

bool InBackgroundRange(int32_t index) {
    return index > BackgroundIndexBase;
}

// Where the error of opening a class goes when the caller asks for none
// (the failure is fatal then).
int16_t& OpenError() {
    static int16_t error = 0;
    return error;
}

// Whether the class item being opened was changed already.
bool& OpenedChanged() {
    static bool changed = false;
    return changed;
}

// Runs as an argument of the base class's constructor, so before the class is opened: that is the
// last moment to see whether the item was changed already. No member exists yet, hence the static
// flag, which the constructor's body reads and clears; a second opening must not come between the
// two.
int16_t& NoteOpening(Library* library, int32_t item, int16_t* error) {
    OpenedChanged() = library != nullptr && IsLibraryObject(library) && library->IsItemChanged(item);
    return error != nullptr ? *error : OpenError();
}

} // namespace

// ---- Construction ----

ClassObjectIterator::ClassObjectIterator(const ItemAddress& address, bool report, int16_t* error)
    : ClassObjectIterator(address.m_library,
                          address.m_word1 == 0 && address.m_word2 >= 0x40000000
                              ? static_cast<int32_t>(address.m_word2 - 0x40000000)
                              : 0,
                          report, error) {}

ClassObjectIterator::ClassObjectIterator(Library* library, int32_t classItem, bool report, int16_t* error)
    : ClassMethodTable(library, classItem, NoteOpening(library, classItem, error)) {
    m_report = report;
    // The kept error is cleared as it is read, so that a later opening does not fail on it.
    if (error == nullptr && OpenError() != 0)
        FatalError(std::exchange(OpenError(), 0), nullptr);
    // The method table takes its list for change as it opens; a class that
    // was unchanged is so still, so that opening it saves nothing.
    if (!std::exchange(OpenedChanged(), false) && Content() != nullptr) {
        Content()->ClearColumnChanged(ContentMethods);
        Content()->ClearColumnChanged(0);
    }
    Init();
}

// With an error pointer a failed opening is the caller's to notice; Init still runs, and where
// there is no content it leaves both lists null and the index at 0.
ClassObjectIterator::ClassObjectIterator(MemoryBlock*& block, Library* owner, bool report, int16_t* error) {
    m_report = report;
    int16_t code = OpenForClass(block, owner, report ? ClassTypeReport : ClassTypeWindow);
    if (error != nullptr)
        *error = code;
    else if (code != 0)
        FatalError(code, nullptr);
    Init();
}

ClassObjectIterator::ClassObjectIterator(ListObject* content, bool owns, Library* owner, bool report,
                                         int16_t* error) {
    m_report = report;
    int16_t code = OpenForList(content, owns, owner);
    if (error != nullptr)
        *error = code;
    else if (code != 0)
        FatalError(code, nullptr);
    Init();
}

int16_t ClassObjectIterator::CopyFrom(const ClassObjectIterator& other) {
    int16_t error = ClassMethodTable::CopyFrom(other);
    m_report = other.m_report;
    m_ownerObject = other.m_ownerObject;
    m_display = other.m_display;
    // The other gave the content its defaults when it took it: the copy
    // takes the lists only. It names the class the other names (a working
    // copy names the class it was copied from, not its own content).
    m_address = other.m_address;
    m_index = other.m_index;
    // The list pointers are looked up in this object's own content; taking over the other's would
    // bind the copy to the other's lists.
    m_fields = nullptr;
    m_background = nullptr;
    if (Content() != nullptr) {
        m_fields = ObjectList(ContentItemLines);
        if (!m_report)
            m_background = ObjectList(ContentSecondObjects);
    }
    return error;
}

// Called at the end of each opening constructor. The lists and the index are reset before the
// content is looked at, so that an opening without content leaves an iterator whose counts are 0
// and whose walks find nothing.
void ClassObjectIterator::Init() {
    m_fields = nullptr;
    m_background = nullptr;
    m_index = 0;
    GetAddress(m_address);
    ListObject* content = Content();
    if (content == nullptr)
        return;
    m_fields = ObjectList(ContentItemLines);
    if (!m_report)
        m_background = ObjectList(ContentSecondObjects);
    // Read only: a class given its defaults before opens unchanged.
    ValueCell* cell = content->ColumnCell(ContentProperties, false);
    auto* properties =
        cell != nullptr && cell->Type() == TypeRow ? static_cast<ListObject*>(cell->GetRow(false)) : nullptr;
    // A missing properties row counts as not initialised. The flag that GiveDefaults sets at its
    // end keeps an edited class from being reset at its next opening.
    if (properties == nullptr || properties->GetColumnInteger(ClassPropertyInitialised) == 0)
        GiveDefaults();
}

void ClassObjectIterator::GiveDefaults() {
    // Content that holds no properties row (bytes that are no class) takes
    // no defaults.
    ListObject* properties = GetPropertiesRow();
    if (properties == nullptr)
        return;
    if (m_report) {
        ListObject* settings = SubRow(*properties, ClassPropertyReportSettings, true);
        settings->SetColumnInteger(ReportSettingFifth, 1);
        settings->SetColumnInteger(ReportSetting7, 1);
        settings->SetColumnInteger(ReportSetting8, ReportSetting8Default);
        properties->MarkColumnChanged(ClassPropertyReportSettings);
    } else {
        String255 name;
        if (m_library != nullptr && m_item != 0)
            m_library->GetItemName(m_item, name);
        FullValueCell title;
        title.SetTokenBytes(0, name.Text(), name.Length());
        properties->SetColumnValue(ClassPropertyTitle, title, false, false);
        ListObject* style = SubRow(*properties, ClassPropertyStyle, true);
        style->SetColumnInteger(StyleColumnWord, style->GetColumnInteger(StyleColumnWord) | StyleBitNewClass);
        properties->MarkColumnChanged(ClassPropertyStyle);
        properties->SetColumnInteger(ClassPropertyColour, 0);
        properties->SetColumnInteger(ClassPropertyAlternateColour, 0);
        properties->SetColumnInteger(ClassPropertyAlternateSet,
                                     properties->GetColumnInteger(ClassPropertyAlternateSet) | 1);
        properties->SetColumnInteger(ClassProperty13, 0);
    }
    properties->SetColumnInteger(ClassPropertyInitialised, 1);
    MarkChanged(ContentProperties);
    if (m_item != 0)
        ItemHandle::Save(true);
}

ListObject* ClassObjectIterator::PropertiesRow(bool forChange) {
    ListObject* content = Content();
    if (content == nullptr)
        return nullptr;
    // A row asked for change is marked before it is handed out, so the caller need not mark the
    // content itself. Reading takes the cell as it is and answers null when no row is there.
    if (forChange) {
        MarkChanged(ContentProperties);
        return GetPropertiesRow();
    }
    ValueCell* cell = content->ColumnCell(ContentProperties, false);
    return cell != nullptr && cell->Type() == TypeRow ? static_cast<ListObject*>(cell->GetRow(false))
                                                      : nullptr;
}

ListObject* ClassObjectIterator::PropertySubRow(int16_t column, bool forChange) {
    ListObject* properties = PropertiesRow(forChange);
    if (properties == nullptr)
        return nullptr;
    // Just a request for change makes a missing sub-row. Both levels are marked then: the column
    // here, the content's properties by PropertiesRow.
    ListObject* sub = SubRow(*properties, column, forChange);
    if (forChange)
        properties->MarkColumnChanged(column);
    return sub;
}

// ---- Lists and cells ----

ListObject* ClassObjectIterator::ObjectList(int16_t column) {
    ListObject* content = Content();
    if (content == nullptr)
        return nullptr;
    // Read only: opening a class to read it leaves it unchanged.
    ValueCell* cell = content->ColumnCell(column, false);
    // Null also stands for a list not made yet: the counts read it as 0 and InsertObject makes it.
    if (cell == nullptr || cell->Type() != TypeList)
        return nullptr;
    return static_cast<ListObject*>(cell->GetList(false));
}

void ClassObjectIterator::DefineObjectColumns(ListObject& list) {
    if (list.ColumnCount() != 0)
        return;
    for (int16_t n = 1; n <= ObjectColumnCount; ++n) {
        FieldType type;
        type.valueType = ObjectColumnValueType(n);
        int16_t column = n;
        if (list.DefineColumn(column, nullptr, type) != 0)
            FatalOutOfMemory();
    }
}

void ClassObjectIterator::MarkObjectsChanged(const ListObject* list) {
    // The test for null keeps a null list from matching an absent background list; whatever is not
    // the background counts as the fields.
    MarkChanged(list != nullptr && list == m_background ? ContentSecondObjects : ContentItemLines);
}

int32_t ClassObjectIterator::IntegerAt(ListObject& list, int32_t line, int16_t column) {
    // Most columns of an object row hold plain integers, read without a
    // cell of their own.
    int32_t value = 0;
    if (list.PlainCellInteger(line, column, value))
        return value;
    // An inline cell, unpacked once, is read where it is; any other cell
    // through a copy.
    ValueCell* held = list.CellAt(line, column, false);
    bool numeric = held != nullptr &&
                   (held->Type() == TypeInteger || held->Type() == TypeNumber || held->Type() == TypeBoolean);
    if (numeric && held->Kind() == KindInline)
        return held->GetInteger();
    if (held != nullptr && held->Kind() == KindEmpty)
        return 0;
    FullValueCell cell;
    list.GetCellValue(line, column, TypeAsStored, 0, cell, false);
    // A cell of any other type, such as a token, reads as 0 and is not converted.
    if (cell.Type() == TypeInteger || cell.Type() == TypeNumber || cell.Type() == TypeBoolean)
        return cell.GetInteger();
    return 0;
}

// Leaves marking the content column to its callers, which do it before they write.
void ClassObjectIterator::SetIntegerAt(ListObject& list, int32_t line, int16_t column, int32_t value) {
    FullValueCell cell;
    cell.SetInteger(value);
    list.SetCellValue(line, column, cell, false);
}

ListObject* ClassObjectIterator::ListOf(int32_t index, int32_t* line) const {
    ListObject* list = nullptr;
    int32_t n = 0;
    if (index >= 1 && index < BackgroundIndexBase) {
        list = m_fields;
        n = index;
    } else if (InBackgroundRange(index)) {
        list = m_background;
        n = index - BackgroundIndexBase;
    }
    if (list == nullptr || n > list->LineCount())
        return nullptr;
    if (line != nullptr)
        *line = n;
    return list;
}

int32_t ClassObjectIterator::FieldCount() const {
    return m_fields == nullptr ? 0 : m_fields->LineCount();
}

int32_t ClassObjectIterator::BackgroundCount() const {
    return m_background == nullptr ? 0 : m_background->LineCount();
}

// ---- Navigation ----

int32_t ClassObjectIterator::FindBackground(int32_t from, int32_t step, bool text) const {
    int32_t count = BackgroundCount();
    for (int32_t line = from; line >= 1 && line <= count; line += step) {
        // Both sides are truth values, so text picks either the text objects or all others. The
        // step may be 1 or -1, and a start outside the list finds nothing.
        if ((IntegerAt(*m_background, line, ObjectColumnType) == ObjectTypeText) == text)
            return line;
    }
    return 0;
}

int16_t ClassObjectIterator::DrawingSuccessor(int16_t index) const {
    int32_t fields = FieldCount();
    if (m_report)
        return index >= 0 && index < fields ? static_cast<int16_t>(index + 1) : 0;
    int32_t line = 0;
    // Where the walk stands: 0 before everything, 1 among the other
    // background objects, 2 among the texts, 3 among the fields.
    int phase = 0;
    if (index >= 1 && index <= fields) {
        phase = 3;
        line = index;
    } else if (ListOf(index, &line) == m_background && m_background != nullptr && InBackgroundRange(index)) {
        phase = IntegerAt(*m_background, line, ObjectColumnType) == ObjectTypeText ? 2 : 1;
    } else if (index != 0) {
        // An index that names no object ends the walk; treating it as 0 would start the walk anew.
        return 0;
    }
    if (phase <= 1) {
        int32_t next = FindBackground(phase == 0 ? 1 : line + 1, 1, false);
        if (next != 0)
            return static_cast<int16_t>(BackgroundIndexBase + next);
        phase = 2;
        line = 0;
    }
    if (phase == 2) {
        int32_t next = FindBackground(line + 1, 1, true);
        if (next != 0)
            return static_cast<int16_t>(BackgroundIndexBase + next);
        line = 0;
    }
    return line + 1 <= fields ? static_cast<int16_t>(line + 1) : 0;
}

int16_t ClassObjectIterator::DrawingPredecessor(int16_t index) const {
    int32_t fields = FieldCount();
    if (m_report) {
        if (index == 0)
            return static_cast<int16_t>(fields);
        return index >= 1 && index <= fields ? static_cast<int16_t>(index - 1) : 0;
    }
    int32_t count = BackgroundCount();
    int32_t line = 0;
    // 3 among the fields (or before the end), 2 among the texts, 1 among
    // the other background objects.
    int phase = 3;
    if (index == 0) {
        line = fields + 1;
    } else if (index >= 1 && index <= fields) {
        line = index;
    } else if (ListOf(index, &line) == m_background && m_background != nullptr && InBackgroundRange(index)) {
        phase = IntegerAt(*m_background, line, ObjectColumnType) == ObjectTypeText ? 2 : 1;
    } else {
        return 0;
    }
    if (phase == 3) {
        if (line - 1 >= 1)
            return static_cast<int16_t>(line - 1);
        phase = 2;
        line = count + 1;
    }
    if (phase == 2) {
        int32_t previous = FindBackground(line - 1, -1, true);
        if (previous != 0)
            return static_cast<int16_t>(BackgroundIndexBase + previous);
        line = count + 1;
    }
    int32_t previous = FindBackground(line - 1, -1, false);
    return previous != 0 ? static_cast<int16_t>(BackgroundIndexBase + previous) : 0;
}

// Index 0 is both the start and the end, so a call after the last object begins again at the
// first. With markedOnly, objects without the mark are stepped over; the 0 at the end stops the
// loop, so a class with no marked object answers false.
bool ClassObjectIterator::Next(bool markedOnly) {
    do {
        m_index = DrawingSuccessor(m_index);
    } while (m_index != 0 && markedOnly && !IsMarked());
    return m_index != 0;
}

bool ClassObjectIterator::Previous(bool markedOnly) {
    do {
        m_index = DrawingPredecessor(m_index);
    } while (m_index != 0 && markedOnly && !IsMarked());
    return m_index != 0;
}

bool ClassObjectIterator::SeekIndex(int32_t index) {
    m_index = ListOf(index) != nullptr ? static_cast<int16_t>(index) : 0;
    return m_index != 0;
}

// Steps in list order, unlike Next, which follows the drawing order. Index 0 answers the current
// index and takes no step. With three fields and two background objects a step forward from 3
// gives base + 1, one back from there gives 3 again, and one forward from base + 2 gives 0.
int16_t ClassObjectIterator::StepIndex(int32_t index, int direction) const {
    if (index == 0)
        return m_index;
    int32_t fields = FieldCount();
    int32_t background = BackgroundCount();
    // The position in list order: fields 1..n, then the background objects.
    int32_t position = 0;
    if (index >= 1 && index <= fields)
        position = index;
    else if (InBackgroundRange(index) && index - BackgroundIndexBase <= background)
        position = fields + index - BackgroundIndexBase;
    else
        return 0;
    position += direction >= 0 ? 1 : -1;
    if (position >= 1 && position <= fields)
        return static_cast<int16_t>(position);
    if (position > fields && position <= fields + background)
        return static_cast<int16_t>(BackgroundIndexBase + position - fields);
    return 0;
}

int16_t ClassObjectIterator::LastIndex() const {
    int32_t background = BackgroundCount();
    if (background > 0)
        return static_cast<int16_t>(BackgroundIndexBase + background);
    return static_cast<int16_t>(FieldCount());
}

// Takes two kinds of number: from FieldIdentBase up it is an ident, the object's serial plus the
// base, which stays with the object when lines move; below the base it is a window field's number,
// which a report refuses. The position is cleared first, so a failed search leaves no object.
bool ClassObjectIterator::SeekFieldIdent(int32_t number) {
    m_index = 0;
    if (number > FieldIdentBase - 1) {
        for (int32_t line = 1; line <= FieldCount(); ++line) {
            if (IntegerAt(*m_fields, line, ObjectColumnSerial) + int64_t{FieldIdentBase} == number) {
                m_index = static_cast<int16_t>(line);
                return true;
            }
        }
        for (int32_t line = 1; !m_report && line <= BackgroundCount(); ++line) {
            if (IntegerAt(*m_background, line, ObjectColumnSerial) + int64_t{FieldIdentBase} == number) {
                m_index = static_cast<int16_t>(BackgroundIndexBase + line);
                return true;
            }
        }
        return false;
    }
    if (!m_report && number >= 1 && number <= FieldCount())
        m_index = static_cast<int16_t>(number);
    return m_index != 0;
}

// Finds the field through the method table, as field n's name is that of method n. Methods
// numbered past the last field belong to no field and answer false. Unlike SeekIndex and
// SeekFieldIdent, a failure here keeps the current position.
bool ClassObjectIterator::SeekFieldByName(const CountedString& name) {
    if (!FindMethodByName(name, false))
        return false;
    int16_t n = SelectedMethod();
    SelectMethod(-1);
    if (n < 1 || n > FieldCount())
        return false;
    m_index = n;
    return true;
}

ListObject* ClassObjectIterator::CurrentRow() const {
    int32_t line = 0;
    ListObject* list = ListOf(m_index, &line);
    if (list == nullptr)
        return nullptr;
    list->LoadLine(line, false);
    return list;
}

ListObject* ClassObjectIterator::CurrentRowForEdit() {
    int32_t line = 0;
    ListObject* list = ListOf(m_index, &line);
    if (list == nullptr)
        return nullptr;
    // Marked before the caller writes, as the iterator does not see what is written through the
    // row.
    MarkObjectsChanged(list);
    list->LoadLine(line, true);
    return list;
}

void ClassObjectIterator::SetMarked(bool on) {
    int32_t line = 0;
    ListObject* list = ListOf(m_index, &line);
    if (list != nullptr)
        list->SetLineFlag(line, on, 0);
}

bool ClassObjectIterator::IsMarked() const {
    int32_t line = 0;
    ListObject* list = ListOf(m_index, &line);
    return list != nullptr && list->LineFlag(line, 0);
}

// ---- Type tests ----

int16_t ClassObjectIterator::ObjectType() const {
    return static_cast<int16_t>(GetColumn(ObjectColumnType));
}

bool ClassObjectIterator::IsField() const {
    // The check for an object is needed because without one the type reads as 0, which is itself a
    // field's type.
    return HasObject() && ObjectType() < ObjectTypeFirstBackground;
}

bool ClassObjectIterator::IsBackgroundObject() const {
    int16_t type = ObjectType();
    return HasObject() && type >= ObjectTypeFirstBackground && type <= ObjectTypeLastBackground;
}

bool ClassObjectIterator::TestFlag26() const {
    // Entries and texts alone are asked for the stored flag. Sections and report values answer
    // false whatever their flags hold, and types not listed here answer true.
    switch (ObjectType()) {
    case ObjectTypeEntry:
    case ObjectTypeText:
        return (GetColumn(ObjectColumnFlags) & ObjectFlag26) != 0;
    case ObjectTypeSection:
    case ObjectTypeReportValue:
        return false;
    default:
        return true;
    }
}

// The kind an object's text token takes while it has no text, also used to judge whether a new
// text fits. The flags matter for type 0 alone.
uint8_t ClassObjectIterator::ValueKindOf(int16_t type, int32_t flags) {
    switch (type) {
    case 0:
        return (flags & ObjectFlagCalculated) != 0 ? 1 : 0;
    case 1:
    case 2:
    case 3:
    case 7:
        return 0;
    case 5:
    case 6:
    case 12:
        return 1;
    case 8:
    case 9:
    case 11:
        return 28;
    case 10:
    case 16:
        return 14;
    default:
        return 16;
    }
}

uint8_t ClassObjectIterator::ValueKind() const {
    return ValueKindOf(ObjectType(), GetColumn(ObjectColumnFlags));
}

// ---- Columns ----

int32_t ClassObjectIterator::GetColumn(int16_t column) const {
    int32_t line = 0;
    ListObject* list = ListOf(m_index, &line);
    // Without an object the answer is 0, which a stored 0 also gives; ask HasObject where the
    // difference counts.
    return list == nullptr ? 0 : IntegerAt(*list, line, column);
}

void ClassObjectIterator::SetColumn(int16_t column, int32_t value) {
    int32_t line = 0;
    ListObject* list = ListOf(m_index, &line);
    if (list == nullptr)
        return;
    MarkObjectsChanged(list);
    SetIntegerAt(*list, line, column, value);
}

int32_t ClassObjectIterator::CurrentFieldIdent() const {
    // A damaged serial near the top of the range wraps as the stored word.
    return HasObject()
               ? static_cast<int32_t>(static_cast<uint32_t>(GetColumn(ObjectColumnSerial)) + FieldIdentBase)
               : 0;
}

// Idents at or below the base are ignored, so a serial written here is at least 1; base + 7 stores
// 7.
void ClassObjectIterator::SetFieldIdent(int32_t ident) {
    if (ident > FieldIdentBase)
        SetColumn(ObjectColumnSerial, ident - FieldIdentBase);
}

void ClassObjectIterator::GetColumns12And13(int32_t& flags, int32_t& options) const {
    flags = GetColumn(ObjectColumnFlags);
    options = GetColumn(ObjectColumnOptions);
}

void ClassObjectIterator::SetColumns12And13(int32_t flags, int32_t options) {
    SetColumn(ObjectColumnFlags, flags);
    SetColumn(ObjectColumnOptions, options);
}

// With relative set, the distance from the nearest section marker at or before the line is
// answered: a top of 260 after a marker at 200 gives 60, and a marker itself gives 0. Without such
// a marker the absolute top is answered. The subtraction is unsigned so that damaged values wrap.
int32_t ClassObjectIterator::ReportLineOffset(bool relative) const {
    int32_t line = 0;
    ListObject* list = ListOf(m_index, &line);
    if (list == nullptr)
        return 0;
    int32_t top = IntegerAt(*list, line, ObjectColumnTop);
    if (!relative)
        return top;
    for (int32_t n = line; n >= 1; --n) {
        if (IntegerAt(*list, n, ObjectColumnType) == ObjectTypeSection)
            return static_cast<int32_t>(static_cast<uint32_t>(top) -
                                        static_cast<uint32_t>(IntegerAt(*list, n, ObjectColumnTop)));
    }
    return top;
}

int16_t ClassObjectIterator::GetColumn35() const {
    int32_t value = GetColumn(ObjectColumn35);
    return value <= 0 ? Column35Default : static_cast<int16_t>(value);
}

void ClassObjectIterator::GetIcon(uint8_t& frameStyle, int32_t& icon) const {
    frameStyle = static_cast<uint8_t>(GetColumn(ObjectColumnFrameStyle));
    icon = GetColumn(ObjectColumnIcon);
}

void ClassObjectIterator::SetIcon(uint8_t frameStyle, int32_t icon) {
    SetColumn(ObjectColumnFrameStyle, frameStyle);
    SetColumn(ObjectColumnIcon, icon);
}

// The outputs are cleared first, so an absent object or a cell that is no token reads as an empty
// one. The bytes are not copied here; copy them before writing to the cell, as ReplaceTextPart
// does.
void ClassObjectIterator::GetTokenAt(int16_t column, uint8_t& kind, const uint8_t*& bytes,
                                     int32_t& length) const {
    kind = 0;
    bytes = nullptr;
    length = 0;
    int32_t line = 0;
    ListObject* list = ListOf(m_index, &line);
    if (list == nullptr)
        return;
    ValueCell* cell = list->CellAt(line, column, false);
    if (cell == nullptr || cell->Type() != TypeReferenceToken)
        return;
    cell->GetTokenBytes(kind, bytes, length);
    if (bytes == nullptr || length < 0)
        length = 0;
}

void ClassObjectIterator::SetTokenAt(int16_t column, uint8_t kind, const uint8_t* bytes, int32_t length) {
    int32_t line = 0;
    ListObject* list = ListOf(m_index, &line);
    if (list == nullptr)
        return;
    MarkObjectsChanged(list);
    FullValueCell cell;
    cell.SetTokenBytes(kind, length > 0 ? bytes : nullptr, std::max(length, 0));
    list->SetCellValue(line, column, cell, false);
}

// With expand the first character decides: 1 means the rest is the text itself, so 1abc gives abc;
// 0 means the rest is the decimal number of a library format entry, so 012 gives entry 12; another
// first character gives an empty text. Without expand the text is answered with its leading digit.
void ClassObjectIterator::GetTokenText(int16_t column, CountedString& out, bool expand, bool mask) const {
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    GetTokenAt(column, kind, bytes, length);
    out.SetBytes(bytes, length);
    StoredToWindowsTable().TranslateBytes(out.Text(), out.Length());
    if (!expand || out.IsEmpty())
        return;
    char first = static_cast<char>(out.Text()[0]);
    if (first == '1') {
        out.Delete(1, 1);
        return;
    }
    if (first != '0') {
        out.SetLength(0);
        return;
    }
    int n = 0;
    // Reading stops at the first character that is no digit. The value is capped at 100000, so a
    // long row of digits cannot overflow; a lone 0 asks for entry 0.
    for (int i = 1; i < out.Length() && out.Text()[i] >= '0' && out.Text()[i] <= '9'; ++i)
        n = std::min(n * 10 + (out.Text()[i] - '0'), 100000);
    String255 entry;
    // Masks have a table of their own. For other texts the object's format table column chooses,
    // and a value outside 0 to 3 leaves the entry empty.
    if (mask) {
        GetFormatTableEntry(m_library, FormatTableMasks, n, entry);
    } else {
        switch (GetColumn(ObjectColumnFormatTable)) {
        case 0:
            GetFormatTableEntry(m_library, FormatTableNumbers, n, entry);
            break;
        case 1:
            GetDateFormatEntry(m_library, n, entry, true);
            break;
        case 2:
            GetFormatTableEntry(m_library, FormatTableBooleans, n, entry);
            break;
        case 3:
            GetFormatTableEntry(m_library, FormatTableTexts, n, entry);
            break;
        default:
            break;
        }
    }
    out.SetBytes(entry.Text(), entry.Length());
}

// The inverse of GetTokenText without expand: the text is stored with whatever leading digit it
// has, so a caller must supply the 0 or 1 that expanding needs. The translation works on a copy
// because the text is the caller's.
void ClassObjectIterator::SetTokenText(int16_t column, const CountedString& text) {
    std::vector<uint8_t> bytes(text.Text(), text.Text() + text.Length());
    WindowsToStoredTable().TranslateBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    SetTokenAt(column, 16, bytes.data(), static_cast<int32_t>(bytes.size()));
}

void ClassObjectIterator::GetLimitedText(CountedString& out, bool expand) const {
    GetTokenText(ObjectColumnDisplayFormat, out, expand, false);
}

void ClassObjectIterator::GetColumn37Text(CountedString& out, bool expand) const {
    GetTokenText(ObjectColumnInputMask, out, expand, true);
}

void ClassObjectIterator::SetColumn36Text(const CountedString& text) {
    SetTokenText(ObjectColumnDisplayFormat, text);
}

void ClassObjectIterator::SetColumn37Text(const CountedString& text) {
    SetTokenText(ObjectColumnInputMask, text);
}

// ---- Object text ----

void ClassObjectIterator::GetObjectText(uint8_t& kind, const uint8_t*& bytes, int32_t& length) const {
    GetTokenAt(ObjectColumnText, kind, bytes, length);
    // An object without text takes its kind from its type.
    if (length == 0)
        kind = ValueKind();
}

void ClassObjectIterator::SetObjectText(uint8_t kind, const uint8_t* bytes, int32_t length) {
    SetTokenAt(ObjectColumnText, kind, bytes, length);
}

// A repeating row field's text starts with a title: four bytes of big-endian length, then that
// many characters. The answer counts the four bytes too, so a length of 5 gives 9 when at least 9
// bytes are there; 0 means no complete title. The sum is made in 64 bits, so a huge stored length
// cannot wrap and pass.
int32_t ClassObjectIterator::TitlePartLength(const uint8_t* bytes, int32_t length) {
    if (bytes == nullptr || length < 4)
        return 0;
    uint64_t n = ReadBigEndian32(bytes);
    return n + 4 <= static_cast<uint64_t>(length) ? static_cast<int32_t>(n + 4) : 0;
}

// A repeating row field keeps its title as the first part of the text, which may be empty and
// still answers true. For other objects the whole text is the title, and an empty one or one over
// 255 bytes is refused. The kind is filled in even when the answer is false.
bool ClassObjectIterator::GetTextObjectTitle(uint8_t& kind, CountedString& out) const {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    GetObjectText(kind, bytes, length);
    out.SetLength(0);
    if (!HasObject())
        return false;
    if (IsRepeatingRowField()) {
        int32_t end = TitlePartLength(bytes, length);
        if (end == 0)
            return false;
        out.SetBytes(bytes + 4, end - 4);
        return true;
    }
    if (length < 1 || length > 255)
        return false;
    out.SetBytes(bytes, length);
    return true;
}

void ClassObjectIterator::ReplaceTextPart(uint8_t kind, const uint8_t* bytes, int32_t length, bool& redraw,
                                          bool& changed) {
    redraw = false;
    changed = false;
    if (!HasObject())
        return;
    length = bytes == nullptr ? 0 : std::max(length, 0);
    uint8_t oldKind = 0;
    const uint8_t* oldBytes = nullptr;
    int32_t oldLength = 0;
    GetTokenAt(ObjectColumnText, oldKind, oldBytes, oldLength);
    // A copy, since writing the token replaces the cell these bytes come from.
    std::vector<uint8_t> old(oldBytes, oldBytes + oldLength);
    std::vector<uint8_t> text;
    uint8_t newKind = kind;
    if (IsRepeatingRowField()) {
        // The new title part, then whatever followed the old one (all of an
        // old text that had none).
        text.resize(4);
        WriteBigEndian32(length, text.data());
        text.insert(text.end(), bytes, bytes + length);
        int32_t end = TitlePartLength(old.data(), oldLength);
        text.insert(text.end(), old.begin() + end, old.end());
        // The field's other parts stay, so its kind does too, and the given kind is not used.
        newKind = oldLength > 0 ? oldKind : ValueKind();
    } else if (kind == ValueKind()) {
        // Bytes are taken just when their kind fits the object; with another kind the token is
        // stored with that kind and no bytes.
        text.assign(bytes, bytes + length);
    }
    // An equal text and kind write nothing, so the class is not marked as changed.
    changed = newKind != oldKind || text != old;
    if (changed)
        SetTokenAt(ObjectColumnText, newKind, text.data(), static_cast<int32_t>(text.size()));
}

// ---- Field names ----

bool ClassObjectIterator::WithFieldMethodSelected(const std::function<void()>& read) const {
    // Answers false, without calling read, for a background object and for a field whose number is
    // not below the method count, as no method row stands for it.
    if (m_index < 1 || m_index > FieldCount() || m_index >= GetMethodCount())
        return false;
    // Reading a name needs the method selected, which changes the table. The old selection is put
    // back afterwards, so to the caller the object is unchanged.
    auto& table = const_cast<ClassObjectIterator&>(*this);
    int16_t selected = SelectedMethod();
    table.SelectMethod(m_index);
    read();
    table.SelectMethod(selected);
    return true;
}

void ClassObjectIterator::GetFieldName(CountedString& out) const {
    out.SetLength(0);
    WithFieldMethodSelected([&] {
        String255 name;
        GetMethodName(name);
        if (!name.IsEmpty())
            GetQualifiedMethodName(out, false);
    });
}

void ClassObjectIterator::GetFieldNameText(CountedString& out) const {
    out.SetLength(0);
    WithFieldMethodSelected([&] { GetMethodName(out); });
}

// ---- Structure ----

void ClassObjectIterator::ShiftContainers(int32_t first, int32_t delta) {
    for (ListObject* list : {m_fields, m_background}) {
        for (int32_t line = 1; list != nullptr && line <= list->LineCount(); ++line) {
            int32_t number = IntegerAt(*list, line, ObjectColumnContainer);
            if (number >= first) {
                MarkObjectsChanged(list);
                SetIntegerAt(
                    *list, line, ObjectColumnContainer,
                    static_cast<int32_t>(static_cast<uint32_t>(number) + static_cast<uint32_t>(delta)));
            }
        }
    }
}

int16_t ClassObjectIterator::InsertObject(int16_t type, bool append, int32_t top, int32_t left,
                                          int32_t height, int32_t width, bool quiet) {
    static_cast<void>(quiet);
    if (Content() == nullptr)
        return ErrorObjectTypeRefused;
    bool toFields = true;
    // A report takes types up to ObjectTypeEntry, type 6 and those from ObjectTypeFirstBackground
    // to ObjectTypeReportValue; a window takes all up to that same end but sections. The checks
    // and limits come first, so that a refused object leaves the class as it was.
    if (m_report) {
        if (type < 0 || (type > ObjectTypeEntry && type < ObjectTypeFirstBackground && type != 6) ||
            type > ObjectTypeReportValue)
            return ErrorObjectTypeRefused;
        if (FieldCount() >= MaximumReportObjects)
            return ErrorTooManyReportObjects;
    } else {
        if (type < 0 || type == ObjectTypeSection || type > ObjectTypeReportValue)
            return ErrorObjectTypeRefused;
        toFields = type < ObjectTypeFirstBackground;
        if (toFields && FieldCount() >= MaximumWindowFields)
            return ErrorTooManyFields;
        if (!toFields && BackgroundCount() >= MaximumBackgroundObjects)
            return ErrorTooManyBackgroundObjects;
    }
    int16_t column = toFields ? ContentItemLines : ContentSecondObjects;
    MarkChanged(column);
    // A reference, so that a list made here is kept in the member too.
    ListObject*& list = toFields ? m_fields : m_background;
    if (list == nullptr) {
        ValueCell* cell = Content()->ColumnCell(column, true);
        if (cell == nullptr)
            FatalOutOfMemory();
        if (cell->Type() != TypeList)
            cell->SetEmptyOfType(TypeList, 0);
        list = static_cast<ListObject*>(cell->GetList(false));
        if (list == nullptr)
            FatalOutOfMemory();
    }
    DefineObjectColumns(*list);

    int32_t currentLine = 0;
    // An object can be put in front of the current one just when both belong in the same list;
    // otherwise it goes to the end.
    bool inFront = !append && ListOf(m_index, &currentLine) == list;
    int32_t line = 0;
    if (inFront) {
        if (list->InsertLine(currentLine, nullptr, 0, line) != 0)
            FatalOutOfMemory();
        line = currentLine;
    } else if (list->AddLine(line) != 0) {
        FatalOutOfMemory();
    }

    ListObject* properties = GetPropertiesRow();
    // The serial comes from a counter in the class that deletions do not lower, so a deleted
    // object's ident is not given to the next one.
    auto serial =
        static_cast<int32_t>(static_cast<uint32_t>(properties->GetColumnInteger(ClassPropertySerial)) + 1);
    properties->SetColumnInteger(ClassPropertySerial, serial);
    MarkChanged(ContentProperties);

    int32_t flags = m_report ? 0 : ObjectFlagWindowDefaults;
    // Type 0 follows the default flags here, while types 5 and 12 take the flag outright; type 6
    // has the same value kind but is left out.
    if (ValueKindOf(type, flags) == 1 && type != 6)
        flags |= ObjectFlagCalculated;
    if (m_report && type != ObjectTypeEntry && type != ObjectTypeText && type != ObjectTypeSection &&
        type != ObjectTypeReportValue)
        flags |= ObjectFlag26;
    SetIntegerAt(*list, line, ObjectColumnSerial, serial);
    SetIntegerAt(*list, line, ObjectColumnType, type);
    SetIntegerAt(*list, line, ObjectColumnTop, top);
    SetIntegerAt(*list, line, ObjectColumnLeft, left);
    SetIntegerAt(*list, line, ObjectColumnHeight, height == 0 ? DefaultObjectSize : height);
    SetIntegerAt(*list, line, ObjectColumnWidth, width == 0 ? DefaultObjectSize : width);
    SetIntegerAt(*list, line, ObjectColumnOptions, ObjectOptionNew);
    SetIntegerAt(*list, line, ObjectColumnFlags, flags);
    if (type == ObjectTypeSection) {
        SetIntegerAt(*list, line, ObjectColumnSectionKind, SectionKindDefault);
        SetIntegerAt(*list, line, ObjectColumnHeight, -1);
        SetIntegerAt(*list, line, ObjectColumnWidth, SectionWidth);
    }
    list->LoadLine(-1, false);
    // Set before the appearances, since SetAppearance writes to the current object.
    m_index = static_cast<int16_t>(toFields ? line : BackgroundIndexBase + line);
    // The library's defaults of every appearance the object has (code 11
    // is 5 to 7 at once); push buttons are centred.
    for (int16_t code = 1; code <= 14; ++code) {
        if (code == AppearanceAllFont || !SupportsAppearance(type, m_report, code))
            continue;
        StyleValue value;
        value.SetDefault(code, m_library, m_report);
        SetAppearance(value);
    }
    if (type == ObjectTypePushButton) {
        StyleValue value;
        value.kind = StyleInteger;
        value.a = PushButtonJustification;
        SetAppearance(value);
    }

    if (toFields && !m_report && inFront) {
        // The methods list keeps field n's name as method n: the later
        // fields keep theirs.
        if (line < GetMethodCount()) {
            int16_t selected = SelectedMethod();
            InsertMethodRow(static_cast<int16_t>(line));
            SelectMethod(selected);
        }
        if (m_ownerObject == nullptr) {
            // The new row has no container yet and reads 0, so the shift does not touch it.
            ShiftContainers(line, 1);
        }
    }
    return 0;
}

// The method rows and container numbers follow, but the current index does not:
// DeleteCurrentObject clears it afterwards. The objects a field holds are not deleted here.
void ClassObjectIterator::DeleteObjectAt(int16_t index) {
    int32_t line = 0;
    ListObject* list = ListOf(index, &line);
    if (list == nullptr)
        return;
    MarkObjectsChanged(list);
    list->LoadLine(-1, false);
    list->DeleteLine(line);
    if (list == m_fields && !m_report) {
        if (line < GetMethodCount()) {
            int16_t selected = SelectedMethod();
            RemoveMethodRows(static_cast<int16_t>(line), -1);
            // A selection of the removed method would otherwise name the one after it, so it is
            // dropped.
            SelectMethod(selected == line ? -1 : selected);
        }
        ShiftContainers(line + 1, -1);
    } else if (list == m_fields) {
        ShiftContainers(line + 1, -1);
    }
}

void ClassObjectIterator::DeleteCurrentObject() {
    if (!HasObject())
        return;
    int16_t target = m_index;
    if (IsRepeatingRowField()) {
        // The objects the field holds go first, last first; a field deleted
        // in front of it moves the field (and its container number) down.
        for (;;) {
            // The search starts from the end again after each deletion, as indexes have moved. If
            // field 4 holds field 2, deleting 2 turns the holder into field 3, and ShiftContainers
            // turns the container number 4 of its remaining objects into 3 as well.
            int16_t child = 0;
            for (int16_t index = LastIndex(); index != 0 && child == 0; index = StepIndex(index, -1)) {
                int32_t childLine = 0;
                ListObject* childList = ListOf(index, &childLine);
                // The first test keeps a field that names itself as its container from being taken
                // for its own child.
                if (index != target && IntegerAt(*childList, childLine, ObjectColumnContainer) == target)
                    child = index;
            }
            if (child == 0)
                break;
            DeleteObjectAt(child);
            if (child < target)
                --target;
        }
    }
    DeleteObjectAt(target);
    m_index = 0;
}

void ClassObjectIterator::DeleteMarkedObjects() {
    for (;;) {
        // Each turn starts from 0, since a deletion renumbers objects and may take contained ones
        // with it; the last marked object in drawing order goes first.
        m_index = 0;
        if (!Previous(true))
            return;
        DeleteCurrentObject();
    }
}

void ClassObjectIterator::DeleteAllObjects() {
    while (ObjectCount() > 0) {
        m_index = 0;
        // Ends the loop if the walk finds nothing although the lists are not empty.
        if (!Previous(false))
            return;
        DeleteCurrentObject();
    }
}

void ClassObjectIterator::SwapContainerNumbers(int32_t a, int32_t b) {
    for (ListObject* list : {m_fields, m_background}) {
        for (int32_t line = 1; list != nullptr && line <= list->LineCount(); ++line) {
            int32_t number = IntegerAt(*list, line, ObjectColumnContainer);
            // Both numbers are handled in one pass; two passes would turn the numbers changed
            // first back again. With 2 and 5, each 2 becomes 5 and each 5 becomes 2. The field
            // lines themselves are not moved here.
            if (number != a && number != b)
                continue;
            MarkObjectsChanged(list);
            SetIntegerAt(*list, line, ObjectColumnContainer, number == a ? b : a);
        }
    }
}

// ---- The appearance codes of an object ----

bool ClassObjectIterator::SupportsAppearance(int16_t type, bool report, int16_t code) {
    if (code < 1 || code > 14)
        return false;
    // Code 10 belongs to windows whatever the type, so it is answered before the types that refuse
    // all other codes.
    if (code == AppearanceByte10)
        return !report;
    // Refused for windows here, so the type lists below decide on the font style for reports
    // alone.
    if (code == AppearanceFontStyle && !report)
        return false;
    auto allBut = [code](std::initializer_list<int16_t> excluded) {
        for (int16_t n : excluded) {
            if (n == code)
                return false;
        }
        return true;
    };
    switch (type) {
    case 0:
        return !report || code > 4;
    case 1:
    case 2:
    case 3:
        return allBut({4});
    case 4:
    case 32:
    case 33:
        return false;
    case 5:
    case 6:
    case 12:
        return true;
    case 7:
    case 8:
    case 9:
    case 11:
        return allBut({4, 9});
    case 10:
        return allBut({3, 4, 9});
    case 16:
        return report ? code > 4 : code != 4;
    case 22:
        return code == 1 || code == 4 || code == 9 || code == 12;
    default:
        if ((type >= 13 && type <= 15) || (type >= 17 && type <= 31))
            return code == 1 || code == 2 || code == 3 || code == 4 || code == 9 || code == 12 || code == 13;
        return false;
    }
}

bool ClassObjectIterator::HasCapability(int16_t code) const {
    return HasObject() && SupportsAppearance(ObjectType(), m_report, code);
}

void ClassObjectIterator::GetAppearance(int16_t code, StyleValue& out) const {
    // Reset first, so that a code outside 1 to 14 gives a default value and the column table is
    // not read out of range.
    out = StyleValue();
    if (code < 1 || code > 14) {
        return;
    }
    out.UnpackFontWord(code, static_cast<uint32_t>(GetColumn(AppearanceColumns[code])));
}

void ClassObjectIterator::SetAppearance(const StyleValue& value) {
    if (!HasObject() || IsPositionLocked() || value.kind < 1 || value.kind > 14)
        return;
    int16_t column = AppearanceColumns[value.kind];
    // Codes 5, 6, 7 and 11 share column 16. The stored word is read first and the value packed
    // into it, so that setting code 6 keeps what 5 and 7 hold there.
    auto word = static_cast<uint32_t>(GetColumn(column));
    value.PackFontWord(value.kind, word);
    SetColumn(column, static_cast<int32_t>(word));
}
