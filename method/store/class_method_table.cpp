/*
 * Gives access to one class's methods and class variables, kept in the columns of its class
 * content. Opening a table attaches the method list and drops the selection; SelectMethod or
 * FindMethodByName then picks the row that the name, number, flag and code calls work on, with
 * method n on list line n + 1. LoadMethod copies a row into a MethodCode and StoreMethod writes
 * one back, marking the class as changed. LoadMethodCodeOnly takes a method by number and
 * remembers repeated loads in the run state's kept loads, which are looked up under the library
 * classes stamp. For that reason changes to stored rows are announced through MarkMethodsChanged
 * or NoteLibraryClassesChanged.
 */
#include "method/store/class_method_table.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/library_errors.h"
#include "library/store/class_content.h"
#include "library/store/integer_map.h"
#include "library/store/item_cache.h"
#include "library/store/library.h"
#include "method/interpreter_state.h"
#include "method/method_code.h"
#include "method/method_errors.h"
#include "method/run/method_cache.h"
#include "method/run/run_state.h"
#include "method/store/kept_method_loads.h"
#include "method/store/parameter_access.h"
#include "method/store/reference_renumbering.h"
#include "method/stored_method_line.h"
#include "method/text/calculation_words.h"
#include "method/text/parameter_kinds.h"

namespace {

// The value types of the method row's columns.
constexpr int32_t MethodColumnTypes[MethodColumnCount] = {TypeReferenceToken, TypeInteger, TypeBinary,
                                                          TypeDefinition, TypeInteger};
// The block an emptied holder receives.
constexpr int32_t LoadedCodeSpare = 100;
// The kind of a stored method name.
constexpr uint8_t MethodNameKind = 0;

bool LibraryReady(Library* library) {
    return library != nullptr && IsLibraryObject(library);
}

// The method list's rows are over a definition of the five columns.
int16_t DefineMethodColumns(ListObject& list) {
    // Columns count from 1 and the type table from 0, so column 1 takes MethodColumnTypes[0]. The
    // call is given a copy of the number, which keeps the loop counter out of its reach.
    for (int16_t n = 1; n <= MethodColumnCount; ++n) {
        FieldType type;
        type.valueType = MethodColumnTypes[n - 1];
        int16_t column = n;
        if (int16_t error = list.DefineColumn(column, nullptr, type); error != 0)
            return error;
    }
    return 0;
}

// A cell that holds neither an integer nor a number reads as 0, so an unset number or flag cannot
// be told from a stored 0.
int32_t CellInteger(ListObject& list, int32_t line, int16_t column) {
    FullValueCell cell;
    list.GetCellValue(line, column, TypeAsStored, 0, cell, false);
    return cell.Type() == TypeInteger || cell.Type() == TypeNumber ? cell.GetInteger() : 0;
}

void SetCellInteger(ListObject& list, int32_t line, int16_t column, int32_t value) {
    FullValueCell cell;
    cell.SetInteger(value);
    list.SetCellValue(line, column, cell, false);
}

// The stored name bytes of a row (kind byte dropped).
void RowNameBytes(ListObject& list, int32_t line, std::vector<uint8_t>& out) {
    // Cleared before anything is read, so an unnamed row gives an empty result and a caller can
    // reuse one vector over many rows.
    out.clear();
    ValueCell* cell = list.CellAt(line, MethodColumnName, false);
    if (cell == nullptr || cell->Type() != TypeReferenceToken)
        return;
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell->GetTokenBytes(kind, bytes, length);
    if (bytes != nullptr && length > 0)
        out.assign(bytes, bytes + length);
}

// Nothing is copied here: the pointer is the one the cell hands out, so use it before the list
// changes. A cell without code gives null and length 0 together.
void RowCodeBytes(ListObject& list, int32_t line, const uint8_t*& bytes, int32_t& length) {
    bytes = nullptr;
    length = 0;
    ValueCell* cell = list.CellAt(line, MethodColumnCode, false);
    if (cell == nullptr || cell->Type() != TypeBinary)
        return;
    cell->GetBytes(bytes, length);
    if (bytes == nullptr)
        length = 0;
}

// The answer is the definition in the cell itself, not a copy. Callers that pass it on to a holder
// go through CopyOf first, so that the row and the holder do not share one object.
RecordDefinition* RowLocals(ListObject& list, int32_t line) {
    ValueCell* cell = list.CellAt(line, MethodColumnLocals, false);
    if (cell == nullptr || cell->Type() != TypeDefinition)
        return nullptr;
    return static_cast<RecordDefinition*>(cell->GetDefinition(false, true));
}

// The caller owns the copy. Null stands for no definition and gives null back; a failed copy ends
// in FatalOutOfMemory, so callers do not test for it.
RecordDefinition* CopyOf(const RecordDefinition* definition) {
    if (definition == nullptr)
        return nullptr;
    int16_t error = 0;
    RecordDefinition* copy = RecordDefinition::RecordDefinitionCopy(*definition, error);
    if (copy == nullptr || error != 0) {
        delete copy;
        FatalOutOfMemory();
    }
    return copy;
}

// The byte lengths are compared first, so the two strings are built only for names that can still
// match.
bool EqualIgnoringCase(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength) {
    if (aLength != bLength)
        return false;
    String255 first;
    String255 second;
    first.SetBytes(a, aLength);
    second.SetBytes(b, bLength);
    return NamesEqual(first, second, true);
}

// The kept loads of the run state that answers now.
KeptMethodLoads& Loads() {
    // The pointer is looked up once and then remembered in the interpreter state. Later calls do
    // not ask RunState() again, so the remembered pointer has to be reset when another run state
    // takes over.
    InterpreterState& interpreter = Interpreter();
    if (interpreter.keptMethodLoads == nullptr)
        interpreter.keptMethodLoads = &RunState().keptMethodLoads;
    return *interpreter.keptMethodLoads;
}

} // namespace

// The list is attached only after a successful open, so the caller must look at error before using
// the table.
ClassMethodTable::ClassMethodTable(Library* library, int32_t classItem, int16_t& error) {
    if (!LibraryReady(library)) {
        error = ErrorClassNotOpened;
        return;
    }
    Open(library, classItem, &error);
    if (error == 0)
        AttachList();
}

int16_t ClassMethodTable::OpenForClass(MemoryBlock*& block, Library* owner, int32_t classType) {
    int16_t error = 0;
    // The list is attached whatever the error is. MethodList answers null when there is no
    // content, and the row calls take a null list as a class without methods.
    OpenNew(block, owner, classType, &error);
    AttachList();
    return error;
}

int16_t ClassMethodTable::OpenForList(ListObject* content, bool owns, Library* owner) {
    int16_t error = 0;
    // The owner matters beyond the wrapping: MethodList gives no list for a content without an
    // owner.
    Wrap(content, owns, owner, &error);
    AttachList();
    return error;
}

int16_t ClassMethodTable::OpenForItem(const ItemHandle& other) {
    int16_t error = 0;
    Copy(other, &error);
    AttachList();
    return error;
}

int16_t ClassMethodTable::CopyFrom(const ClassMethodTable& other) {
    int16_t error = OpenForItem(other);
    // Copied after the open, because AttachList has just set the selection to -1.
    m_selected = other.m_selected;
    return error;
}

// Compares which class and row the two tables stand on, not what the methods contain.
bool ClassMethodTable::Equals(const ClassMethodTable& other) const {
    return m_selected == other.m_selected && GetLibrary() == other.GetLibrary() && Item() == other.Item();
}

// m_methods points into the current content, so this must run again whenever the table gets
// another content. The old selection goes because a row number means nothing in the new list.
void ClassMethodTable::AttachList() {
    m_selected = -1;
    m_methods = MethodList(true);
}

ListObject* ClassMethodTable::MethodList(bool make) const {
    ListObject* content = Content();
    if (content == nullptr || Owner() == nullptr)
        return nullptr;
    ValueCell* cell = content->ColumnCell(ContentMethods, make);
    if (cell == nullptr)
        return nullptr;
    // Without make, a cell of another type counts as no list and is left as it is.
    if (cell->Type() != TypeList && !make)
        return nullptr;
    auto* list = static_cast<ListObject*>(cell->GetList(false));
    // A list that has just been made has no columns yet. They must be defined before a row is read
    // or written; a list that already has columns is taken as it stands.
    if (list != nullptr && list->ColumnCount() == 0 && DefineMethodColumns(*list) != 0)
        FatalOutOfMemory();
    return list;
}

// Two parties are told: the content, that its methods column differs, and the readers of library
// classes, whose kept loads are looked up by stamp.
void ClassMethodTable::MarkMethodsChanged() {
    MarkChanged(ContentMethods);
    NoteLibraryClassesChanged();
}

ItemAddress ClassMethodTable::ClassScope() const {
    ItemAddress address;
    GetAddress(address);
    return address;
}

// ---- Rows ----

void ClassMethodTable::SelectMethod(int16_t n) {
    // A number out of range is not reported as an error; it leaves no row selected, which the
    // other calls answer with empty results or 0.
    if (n < 0 || n > LastMethodNumber || m_methods == nullptr) {
        m_selected = -1;
        return;
    }
    // Selecting can lengthen the list: with 3 lines, selecting method 7 sets 8 lines, and methods
    // 3 to 7 are new empty rows. TrimEmptyMethods takes such rows off the end again.
    if (m_methods->LineCount() < n + 1 && m_methods->SetLineCount(n + 1) != 0)
        FatalOutOfMemory();
    m_selected = n;
}

// Counts rows, the empty ones included, so it is the highest row number plus 1 and not the number
// of methods with code.
int16_t ClassMethodTable::GetMethodCount() const {
    return m_methods == nullptr ? 0 : static_cast<int16_t>(m_methods->LineCount());
}

bool ClassMethodTable::FindMethodByName(const CountedString& name, bool convert) {
    // Dropped before the search, so a failed search leaves no row selected rather than the earlier
    // one.
    m_selected = -1;
    if (m_methods == nullptr)
        return false;
    String255 wanted;
    wanted.Copy(name);
    String255 converted;
    // The result may refer to either of the two local strings, so both have to live through the
    // loop.
    const CountedString& given = ConvertedName(wanted, convert, converted);
    ItemAddress scope = ClassScope();
    std::vector<uint8_t> bytes;
    for (int32_t line = 1; line <= m_methods->LineCount(); ++line) {
        RowNameBytes(*m_methods, line, bytes);
        String255 text;
        if (bytes.empty()) {
            text.AssignCText(("P" + std::to_string(line - 1)).c_str());
        } else {
            // The stored bytes are turned into text before the comparison, since the given name is
            // text and not the stored form.
            MemoryBlock out;
            ParameterToText(scope, MethodNameKind, bytes.data(), static_cast<int32_t>(bytes.size()), out);
            text.SetBytes(out.Data(), out.Length());
        }
        // The first match wins, so of two methods with one name the lower number is selected.
        if (NamesEqual(text, given, true)) {
            m_selected = static_cast<int16_t>(line - 1);
            return true;
        }
    }
    return false;
}

// Compares the stored bytes themselves, without turning them into text and without the "P"
// substitute for unnamed rows. The selection stays as it was, and the result is a method number or
// -1.
int16_t ClassMethodTable::FindMethodRowByRawName(const CountedString& name) const {
    if (m_methods == nullptr)
        return -1;
    std::vector<uint8_t> bytes;
    for (int32_t line = 1; line <= m_methods->LineCount(); ++line) {
        RowNameBytes(*m_methods, line, bytes);
        if (EqualIgnoringCase(bytes.data(), static_cast<int32_t>(bytes.size()), name.Text(), name.Length()))
            return static_cast<int16_t>(line - 1);
    }
    return -1;
}

// Wants the same bytes, case included, and passes over rows without lines. If methods 2 and 5 are
// both named "Init" and method 2 has only one byte of code, the answer is 5.
int16_t ClassMethodTable::FindMethodWithLinesByName(const CountedString& name) const {
    if (m_methods == nullptr)
        return -1;
    for (int32_t line = 1; line <= m_methods->LineCount(); ++line) {
        ValueCell* cell = m_methods->CellAt(line, MethodColumnName, false);
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        if (cell != nullptr && cell->Type() == TypeReferenceToken)
            cell->GetTokenBytes(kind, bytes, length);
        if (bytes == nullptr || length < 0)
            length = 0;
        // The length test before memcmp keeps a null pointer out of the comparison when both names
        // are empty.
        if (length != name.Length() || (length > 0 && std::memcmp(bytes, name.Text(), length) != 0))
            continue;
        const uint8_t* code = nullptr;
        int32_t codeLength = 0;
        RowCodeBytes(*m_methods, line, code, codeLength);
        if (codeLength > 1)
            return static_cast<int16_t>(line - 1);
    }
    return -1;
}

// An unnamed method and a missing selection both give an empty text; a caller that needs something
// to show uses GetQualifiedMethodName.
void ClassMethodTable::GetMethodName(CountedString& out) const {
    out.SetLength(0);
    if (m_methods == nullptr || m_selected < 0)
        return;
    std::vector<uint8_t> bytes;
    RowNameBytes(*m_methods, m_selected + 1, bytes);
    if (bytes.empty())
        return;
    MemoryBlock text;
    ParameterToText(ClassScope(), MethodNameKind, bytes.data(), static_cast<int32_t>(bytes.size()), text);
    out.SetBytes(text.Data(), text.Length());
}

void ClassMethodTable::GetMethodNameBytes(std::vector<uint8_t>& out) const {
    out.clear();
    if (m_methods != nullptr && m_selected >= 0)
        RowNameBytes(*m_methods, m_selected + 1, out);
}

void ClassMethodTable::GetQualifiedMethodName(CountedString& out, bool) const {
    GetClassName(out);
    String255 name;
    GetMethodName(name);
    // With class "Orders" and unnamed method 4 the result is "Orders/P4"; without a selection it
    // ends in "P0".
    if (name.IsEmpty())
        name.AssignCText(("P" + std::to_string(m_selected < 0 ? 0 : m_selected)).c_str());
    out.AppendChar('/');
    out.Append(name);
}

// The text goes into the row unchanged, as a token of the method name kind; the row's code, number
// and locals are not touched.
void ClassMethodTable::SetMethodName(const CountedString& name) {
    if (m_methods == nullptr || m_selected < 0)
        return;
    MarkMethodsChanged();
    FullValueCell cell;
    cell.SetTokenBytes(MethodNameKind, name.Text(), name.Length());
    m_methods->SetCellValue(m_selected + 1, MethodColumnName, cell, false);
}

// This is the number stored in the row, which can carry flags in its high bits, so it need not
// equal the selected row. StoreMethod masks those bits off before it uses a number as a row.
int16_t ClassMethodTable::GetMethodNumber() const {
    if (m_methods == nullptr || m_selected < 0)
        return 0;
    return static_cast<int16_t>(CellInteger(*m_methods, m_selected + 1, MethodColumnNumber));
}

int16_t ClassMethodTable::GetMethodFlag() const {
    if (m_methods == nullptr || m_selected < 0)
        return 0;
    return static_cast<int16_t>(CellInteger(*m_methods, m_selected + 1, MethodColumnFlag));
}

void ClassMethodTable::SetMethodFlag(int16_t value) {
    if (m_methods == nullptr || m_selected < 0)
        return;
    MarkMethodsChanged();
    // A wrapped content can have no library, so the item is marked only where there is one.
    if (GetLibrary() != nullptr)
        GetLibrary()->MarkItemChanged(Item(), true);
    SetCellInteger(*m_methods, m_selected + 1, MethodColumnFlag, value);
}

void ClassMethodTable::GetMethodCodeBytes(const uint8_t*& bytes, int32_t& length) const {
    bytes = nullptr;
    length = 0;
    if (m_methods != nullptr && m_selected >= 0)
        RowCodeBytes(*m_methods, m_selected + 1, bytes, length);
}

void ClassMethodTable::InsertMethodRow(int16_t n) {
    if (m_methods == nullptr || n < 0 || n > LastMethodNumber)
        return;
    MarkMethodsChanged();
    // Past the end the list only grows and no method moves. Inside it, rows move down: with 5 rows
    // and n = 2, methods 2 to 4 become 3 to 5. The stored number travels with its row and is not
    // rewritten here.
    if (m_methods->LineCount() < n + 1) {
        if (m_methods->SetLineCount(n + 1) != 0)
            FatalOutOfMemory();
    } else {
        int32_t line = 0;
        if (m_methods->InsertLine(n + 1, nullptr, 0, line) != 0)
            FatalOutOfMemory();
    }
    m_selected = n;
}

void ClassMethodTable::RemoveMethodRows(int16_t n, int16_t last) {
    if (m_methods == nullptr || n < 0)
        return;
    MarkMethodsChanged();
    // Without a last row this is a plain deletion, and all methods after n move down by one
    // number.
    if (last < 0) {
        m_methods->DeleteLine(n + 1);
        return;
    }
    // A last row beyond the list is brought back to the final one: with 10 rows, 20 becomes 9.
    if (last + 1 > m_methods->LineCount())
        last = static_cast<int16_t>(m_methods->LineCount() - 1);
    // If n itself lies past the end, the corrected last is smaller than n and there is no row to
    // take out.
    if (last < n)
        return;
    // Row n + 1 goes; the rows after it move up and the last one is left
    // empty, so that rows past last keep their places.
    m_methods->DeleteLine(n + 1);
    int32_t line = 0;
    if (m_methods->InsertLine(last + 1, nullptr, 0, line) != 0)
        FatalOutOfMemory();
}

// The two rows change places and those between them stay. The numbers are not checked here, so the
// caller must pass existing rows.
void ClassMethodTable::MoveMethodRow(int16_t a, int16_t b) {
    if (m_methods == nullptr)
        return;
    MarkMethodsChanged();
    m_methods->SwapLines(a + 1, b + 1);
}

void ClassMethodTable::TrimEmptyMethods() {
    if (m_methods == nullptr)
        return;
    std::vector<uint8_t> name;
    for (int32_t line = m_methods->LineCount(); line >= 1; --line) {
        RowNameBytes(*m_methods, line, name);
        const uint8_t* code = nullptr;
        int32_t length = 0;
        RowCodeBytes(*m_methods, line, code, length);
        // Only the name and the code decide: a single byte of code keeps a row, while locals or a
        // flag alone do not.
        if (!name.empty() || length > 0)
            break;
        MarkMethodsChanged();
        m_methods->DeleteLine(line);
    }
    // The selected row may have been among those removed.
    if (m_selected >= m_methods->LineCount())
        m_selected = -1;
}

// ---- Loading and storing ----

void ClassMethodTable::LoadMethod(MethodCode& holder, bool withLocals) const {
    holder.Clear();
    // The selection is tested against the line count because RemoveMethodRows can shorten the list
    // without moving the selection. The holder then gets an empty block with spare room and, if
    // wanted, an empty definition, so the caller can start a new method in it.
    if (m_methods == nullptr || m_selected < 0 || m_selected >= m_methods->LineCount()) {
        if (!holder.Code().Resize(LoadedCodeSpare))
            FatalOutOfMemory();
        holder.Code().SetLength(0);
        if (withLocals) {
            int16_t error = 0;
            holder.SetLocalVariables(ItemAddress(), new RecordDefinition(error), true, true);
        }
        return;
    }
    int32_t line = m_selected + 1;
    std::vector<uint8_t> name;
    RowNameBytes(*m_methods, line, name);
    // The holder takes the name in its stored bytes, the same form StoreMethod writes back.
    holder.Name().SetBytes(name.data(), static_cast<int32_t>(name.size()));
    holder.SetMethodNumber(static_cast<uint16_t>(CellInteger(*m_methods, line, MethodColumnNumber)));
    const uint8_t* code = nullptr;
    int32_t length = 0;
    RowCodeBytes(*m_methods, line, code, length);
    if (length > 0 && !holder.SetCode(code, length))
        FatalOutOfMemory();
    if (withLocals) {
        // The holder gets its own copy, so changes to its locals reach the row only through
        // StoreMethod.
        RecordDefinition* locals = RowLocals(*m_methods, line);
        if (locals != nullptr && locals->FieldCount() > 0)
            holder.SetLocalVariables(ItemAddress(), CopyOf(locals), true, true);
    }
}

void ClassMethodTable::LoadMethodWithOffsets(MethodCode& holder, bool withLocals) const {
    LoadMethod(holder, withLocals);
    // The change mark is cleared last, so that afterwards it speaks of the caller's edits and not
    // of loading or building the offsets.
    holder.BuildLineOffsets();
    holder.ClearChanged();
}

// Code of one byte holds no lines, hence the test for more than 1. The method is named by number,
// so the selection plays no part.
bool ClassMethodTable::CodeOfMethodWithLines(int16_t n, const uint8_t*& code, int32_t& length) const {
    code = nullptr;
    length = 0;
    if (m_methods == nullptr || n < 0 || n >= m_methods->LineCount())
        return false;
    RowCodeBytes(*m_methods, n + 1, code, length);
    return length > 1;
}

// Besides the code this fills in the number, the name and the locals. Repeated loads go in three
// steps: the first is noted, the second with the same data is kept, and from the third on the kept
// data is used. loadSerial is set only in the third case and is 0 otherwise. False means that the
// method has no lines or that its code could not be copied.
bool ClassMethodTable::LoadMethodCodeOnly(int16_t n, MethodCode& holder, uint64_t* loadSerial) const {
    if (loadSerial != nullptr)
        *loadSerial = 0;
    holder.Clear();
    const uint8_t* code = nullptr;
    int32_t length = 0;
    if (!CodeOfMethodWithLines(n, code, length))
        return false;
    int32_t line = n + 1;
    if (!holder.SetCode(code, length))
        return false;
    RecordDefinition* locals = RowLocals(*m_methods, line);
    // Only the cached content of a library's class is kept: a content of
    // the caller's own may go without the stamp telling.
    bool keepable = GetLibrary() != nullptr && Item() != 0 && !OwnsContent();
    // The stamp is part of the lookup, and Holds then gets the row's present locals and code to
    // test the entry with. An entry that fails is still used below, as the place for the fresh
    // note.
    KeptMethodLoads::Entry* entry =
        keepable ? Loads().Find(GetLibrary(), Item(), m_methods, n, LibraryClassesStamp()) : nullptr;
    // An entry of the method that no longer holds is noted afresh.
    bool holds = entry != nullptr && KeptMethodLoads::Holds(*entry, locals, code, length);
    if (holds && entry->kept) {
        holder.SetMethodNumber(entry->number);
        holder.Name().SetBytes(entry->name.data(), static_cast<int32_t>(entry->name.size()));
        // Each load gets a copy of its own, so what a running method does to its locals'
        // definition cannot reach the kept one. The kept copy is already reconciled, so it is
        // handed over by the call meant for that.
        if (entry->locals != nullptr)
            holder.TakeReconciledLocalVariables(CopyOf(entry->locals.get()));
        if (loadSerial != nullptr)
            *loadSerial = entry->serial;
        return true;
    }
    // The stored number keeps the flags of its high bits.
    holder.SetMethodNumber(static_cast<uint16_t>(CellInteger(*m_methods, line, MethodColumnNumber)));
    std::vector<uint8_t> name;
    RowNameBytes(*m_methods, line, name);
    holder.Name().SetBytes(name.data(), static_cast<int32_t>(name.size()));
    if (locals != nullptr && locals->FieldCount() > 0)
        holder.SetLocalVariables(ItemAddress(), CopyOf(locals), true, true);
    if (!keepable)
        return true;
    if (!holds) {
        // A first load is noted only.
        KeptMethodLoads::Entry& noted = entry != nullptr ? *entry : Loads().Next();
        noted.library = GetLibrary();
        noted.item = Item();
        noted.methods = m_methods;
        noted.method = n;
        noted.stamp = LibraryClassesStamp();
        // This is the row's own definition, remembered for comparison, whereas locals in the same
        // entry is a copy that belongs to the entry.
        noted.storedLocals = locals;
        noted.code.assign(code, code + length);
        // The entry may have served another load before, so its serial, name, locals and ready
        // holder are all dropped; otherwise they could be taken for this method's.
        noted.kept = false;
        noted.serial = 0;
        noted.name.clear();
        noted.locals.reset();
        noted.ready.reset();
        return true;
    }
    entry->ready.reset();
    entry->kept = true;
    // A new serial separates this keeping from earlier ones, so a holder or call setup from before
    // is not matched to the new data.
    entry->serial = Loads().NextSerial();
    entry->number = holder.MethodNumber();
    // The vector can be moved from because the holder's name was set from it above and nothing
    // below reads it.
    entry->name = std::move(name);
    // Copied from the holder and not from the row, since the holder's definition has been through
    // SetLocalVariables. This is what later loads take over as reconciled.
    RecordDefinition* reconciled = holder.GetLocalVariables(false);
    entry->locals.reset(reconciled != nullptr ? CopyOf(reconciled) : nullptr);
    return true;
}

// Hands out the entry's ready holder and leaves the entry without one until GiveBackKeptLoad
// returns it. A second call in the meantime, as in a recursive method, gets null and serial 0 and
// must load in the ordinary way.
std::unique_ptr<MethodCode> ClassMethodTable::TakeKeptLoad(Library* library, int32_t classItem, int16_t n,
                                                          uint64_t& loadSerial) {
    loadSerial = 0;
    if (library == nullptr || classItem == 0)
        return nullptr;
    KeptMethodLoads::Entry* entry = Loads().FindKept(library, classItem, n, LibraryClassesStamp());
    if (entry == nullptr || entry->ready == nullptr)
        return nullptr;
    loadSerial = entry->serial;
    return std::move(entry->ready);
}

// The holder is taken by value, so on each early return it is simply destroyed. Only one that is
// still just as the load gave it becomes the entry's ready holder again.
void ClassMethodTable::GiveBackKeptLoad(std::unique_ptr<MethodCode> holder, uint64_t loadSerial) {
    if (holder == nullptr || loadSerial == 0 || holder->IsChanged())
        return;
    // The owner is found by the serial and not through Loads(), because another run state may be
    // answering by the time the holder comes back.
    KeptMethodLoads* loads = KeptMethodLoads::OwnerOfSerial(loadSerial);
    KeptMethodLoads::Entry* entry = loads != nullptr ? loads->Kept(loadSerial) : nullptr;
    if (entry == nullptr)
        return;
    // The holder as the load gave it: the same bytes, the locals' definition
    // unchanged (and there only where the load has one), no debugger marks.
    const RecordDefinition* locals = holder->GetLocalVariables(false);
    if (holder->CodeLength() != static_cast<int32_t>(entry->code.size()) ||
        (holder->CodeLength() > 0 &&
         std::memcmp(holder->Code().Data(), entry->code.data(), entry->code.size()) != 0) ||
        (locals == nullptr) != (entry->locals == nullptr) || (locals != nullptr && locals->IsChanged()))
        return;
    // Marks are cleared for all possible lines, not just the lines this method has, so the next
    // taker starts without any.
    for (int16_t line = 1; line <= MaximumMethodLines; ++line)
        holder->DebuggerMark(line) = 0;
    // Replaces a holder that was returned earlier: after a recursive run, the one given back last
    // stays.
    entry->ready = std::move(holder);
}

KeptCallSetup* ClassMethodTable::CallSetupOfLoad(uint64_t loadSerial) {
    if (loadSerial == 0)
        return nullptr;
    KeptMethodLoads* loads = KeptMethodLoads::OwnerOfSerial(loadSerial);
    KeptMethodLoads::Entry* entry = loads != nullptr ? loads->Kept(loadSerial) : nullptr;
    if (entry == nullptr)
        return nullptr;
    // An entry can be kept anew under another serial while its call setup still belongs to the old
    // one. Such a setup is replaced by a blank one before it is handed out.
    if (entry->call.serial != loadSerial) {
        entry->call = KeptCallSetup{};
        entry->call.serial = loadSerial;
    }
    // The pointer leads into the entry, so it must not be used after the entry has been taken for
    // another load.
    return &entry->call;
}

// Gives the stored name bytes, not the text form, and answers false for a method without lines
// even if it has a name.
bool ClassMethodTable::GetNameOfMethodWithCode(int16_t n, CountedString& out) const {
    out.SetLength(0);
    const uint8_t* code = nullptr;
    int32_t length = 0;
    if (!CodeOfMethodWithLines(n, code, length))
        return false;
    std::vector<uint8_t> name;
    RowNameBytes(*m_methods, n + 1, name);
    out.SetBytes(name.data(), static_cast<int32_t>(name.size()));
    return true;
}

int16_t ClassMethodTable::StoreMethod(const MethodCode& holder, bool withLocals) {
    if (m_methods == nullptr)
        return ErrorClassNotOpened;
    // Checked before anything is written, so code that is too long leaves the row as it was.
    if (holder.CodeLength() > MaximumMethodCode)
        return ErrorMethodCodeTooLong;
    // Without a selection the holder's own number names the row; the
    // selection stays as it was.
    int16_t row = m_selected;
    if (row < 0) {
        int16_t saved = m_selected;
        // The flags in the high bits are masked off to get the row. SelectMethod is used for its
        // range check and because it adds the missing rows; the selection is put back right after.
        SelectMethod(static_cast<int16_t>(holder.MethodNumber() & MethodNumberMask));
        row = m_selected;
        m_selected = saved;
    }
    if (row < 0)
        return ErrorClassNotOpened;
    int32_t line = row + 1;
    MarkMethodsChanged();
    if (GetLibrary() != nullptr)
        GetLibrary()->MarkItemChanged(Item(), true);
    FullValueCell cell;
    cell.SetTokenBytes(MethodNameKind, holder.Name().Text(), holder.Name().Length());
    m_methods->SetCellValue(line, MethodColumnName, cell, false);
    // The full number is stored, flags included; only the choice of the row uses the masked one.
    SetCellInteger(*m_methods, line, MethodColumnNumber, holder.MethodNumber());
    FullValueCell code;
    const uint8_t* bytes = holder.Code().Data();
    int32_t length = bytes != nullptr && holder.CodeLength() > 0 ? holder.CodeLength() : 0;
    code.SetData(TypeBinary, bytes, length, 0);
    m_methods->SetCellValue(line, MethodColumnCode, code, false);
    // Without withLocals the locals already in the row stay as they are.
    if (withLocals) {
        FullValueCell locals;
        RecordDefinition* held = holder.GetLocalVariables(false);
        // The holder keeps its definition, so the row gets a copy. An empty definition is stored
        // as an empty cell of the same type, which clears earlier locals.
        if (held != nullptr && held->FieldCount() > 0)
            locals.SetDefinition(CopyOf(held), true);
        else
            locals.SetEmptyOfType(TypeDefinition, 0);
        m_methods->SetCellValue(line, MethodColumnLocals, locals, false);
    }
    m_methods->SetListChanged(true);
    // Done once the row holds the new code, so a cached method made from the old code is dropped.
    InvalidateCachedMethod(GetLibrary(), Item(), row);
    return 0;
}

// Looks for a CommandCommentA line at the head of the selected method, passing over
// CommandCommentB and CommandMatchLine lines. B, match line, A gives the text of A; B, then a line
// of another command, then A gives false.
bool ClassMethodTable::GetLeadingCommand79Text(CountedString& out) const {
    out.SetLength(0);
    const uint8_t* code = nullptr;
    int32_t length = 0;
    GetMethodCodeBytes(code, length);
    if (length <= 1)
        return false;
    MethodCode holder;
    if (!holder.SetCode(code, length))
        return false;
    BlockPosition start = holder.CodeStart();
    int32_t offset = 0;
    // The offset goes in as 0 to ask for the first line, and coming back as 0 it ends the walk.
    // The remaining length passed to DecodeHeader keeps the decoding inside the code.
    while (NextLineOffset(start, length, offset) && offset != 0) {
        CommandLine line;
        int32_t size = 0;
        if (!line.DecodeHeader(BlockPosition::Advance(start, offset), length - offset, size))
            return false;
        if (line.Command() == CommandCommentA) {
            GetParameterRawText(line, false, out);
            return true;
        }
        if (line.Command() != CommandCommentB && line.Command() != CommandMatchLine)
            return false;
    }
    return false;
}

// A definition without fields is answered as null, so callers have one case for no variables. With
// copy the caller owns the result; without it the result belongs to the cell and changes to it are
// changes to the stored one.
RecordDefinition* ClassMethodTable::GetClassVariables(bool copy) const {
    ListObject* content = Content();
    if (content == nullptr)
        return nullptr;
    ValueCell* cell = content->ColumnCell(ContentClassVariables, false);
    if (cell == nullptr || cell->Type() != TypeDefinition)
        return nullptr;
    auto* definition = static_cast<RecordDefinition*>(cell->GetDefinition(false, true));
    if (definition == nullptr || definition->FieldCount() == 0)
        return nullptr;
    return copy ? CopyOf(definition) : definition;
}

// Returns 0 when stored, 1 when there was nothing to do or no place to store, and otherwise an
// error. With adopt the definition is taken over only on 0; after that the caller must not touch
// it, since an empty one is deleted at once.
int16_t ClassMethodTable::StoreClassVariables(RecordDefinition* definition, bool adopt, bool force) {
    if (definition == nullptr || Content() == nullptr)
        return 1;
    if (!force && !definition->IsChanged())
        return 1;
    ValueCell* cell = Content()->ColumnCell(ContentClassVariables, true);
    if (cell == nullptr)
        return 1;
    // Cleared at storing, so a later call without force stores only what has changed since.
    definition->ClearChanged();
    if (definition->FieldCount() == 0) {
        cell->SetEmptyOfType(TypeDefinition, 0);
        if (adopt)
            delete definition;
    } else if (adopt) {
        cell->SetDefinition(definition, true);
    } else {
        int16_t error = 0;
        // Copied directly and not through CopyOf, so a lack of memory comes back as an error
        // instead of ending the program.
        RecordDefinition* copy = RecordDefinition::RecordDefinitionCopy(*definition, error);
        if (copy == nullptr || error != 0) {
            delete copy;
            return ErrorOutOfMemory;
        }
        cell->SetDefinition(copy, true);
    }
    MarkChanged(ContentClassVariables);
    if (GetLibrary() != nullptr)
        GetLibrary()->MarkItemChanged(Item(), true);
    return 0;
}

// ---- Whole-class operations ----

int16_t ClassMethodTable::RenumberAllMethods(const ItemAddress& classAddress, IntegerMap& map) {
    // Only these two modes put the methods back. In the others the same walk goes over loaded
    // copies and the stored rows stay as they are.
    bool writeBack = map.GetMode() == IntegerMapRenumberGroups || map.GetMode() == IntegerMapRenumberFields;
    int16_t count = GetMethodCount();
    for (int16_t n = 0; n < count; ++n) {
        SelectMethod(n);
        MethodCode holder;
        // The locals are loaded too, because the store below writes them back with the code.
        LoadMethodWithOffsets(holder, true);
        if (holder.IsEmpty())
            continue;
        bool changed = false;
        holder.RenumberReferences(classAddress, map, changed);
        // Methods before this one are already stored with their new numbers when an error ends the
        // walk.
        if (writeBack && changed)
            if (int16_t error = StoreMethod(holder, true); error != 0)
                return error;
    }
    m_selected = -1;
    // This is the stored definition itself, so the renumbering works in place and only the column
    // has to be marked.
    if (RecordDefinition* variables = GetClassVariables(false)) {
        bool changed = false;
        RenumberReferencesInDefinitions(classAddress, variables, map, changed);
        if (changed && writeBack)
            MarkChanged(ContentClassVariables);
    }
    return 0;
}

int16_t ClassMethodTable::RenumberReferences(void* map) {
    if (map == nullptr)
        return 0;
    // The untyped pointer must lead to an IntegerMap; nothing here can check that.
    return RenumberAllMethods(ClassScope(), *static_cast<IntegerMap*>(map));
}

void ClassMethodTable::RebuildNameIndex(bool save) {
    bool found = false;
    if (RecordDefinition* variables = GetClassVariables(false)) {
        MarkChanged(ContentClassVariables);
        variables->BuildNameIndex();
        found = true;
    }
    for (int32_t line = 1; m_methods != nullptr && line <= m_methods->LineCount(); ++line) {
        ValueCell* cell = m_methods->CellAt(line, MethodColumnLocals, true);
        if (cell == nullptr || cell->Type() != TypeDefinition)
            continue;
        auto* locals = static_cast<RecordDefinition*>(cell->GetDefinition(false, true));
        if (locals == nullptr)
            continue;
        m_methods->MarkColumnChanged(MethodColumnLocals);
        // The stored locals change in place: what was read of them before
        // no longer holds.
        NoteLibraryClassesChanged();
        locals->BuildNameIndex();
        found = true;
    }
    // One save at the end covers the class variables and all locals, and is left out when no
    // definition was found.
    if (found && save)
        Save(true);
}

int16_t ClassMethodTable::MergeClassVariables(ClassMethodTable& other, bool rename, bool ignoreCase) {
    // Matching works on copies of both definitions. If the other class has no variables, there is
    // nothing to merge and neither class changes.
    RecordDefinition* theirs = other.GetClassVariables(true);
    if (theirs == nullptr)
        return 0;
    RecordDefinition* ours = GetClassVariables(true);
    if (ours == nullptr) {
        int16_t error = 0;
        ours = new RecordDefinition(error);
    }
    int16_t fields = theirs->FieldCount();
    // One element more than there are fields, so that field numbers from 1 can index it directly.
    std::vector<int16_t> mapping(static_cast<size_t>(fields) + 1, 0);
    bool caseBlind =
        ignoreCase || LibraryVariableNamesIgnoreCase(GetLibrary() != nullptr ? GetLibrary() : Owner());
    // Leaves in mapping, for each of the other class's fields, its number among ours. With ours A,
    // B and theirs B, C, field 1 maps to 2, and field 2 maps to 3 if C is added after B.
    ours->MatchFieldsByName(*theirs, mapping.data(), rename, caseBlind, true);
    // Every field is entered, those that keep their number too: the
    // renumbering makes a field the map lacks 0.
    IntegerMap map(IntegerMapRenumberFields, GroupClassVariables);
    // A field left without a match is entered as RemovedReferenceField, which keeps it apart from
    // a field missing in the map.
    for (int16_t j = 1; j <= fields; ++j)
        map.Set(j, mapping[static_cast<size_t>(j)] != 0 ? mapping[static_cast<size_t>(j)]
                                                        : RemovedReferenceField);
    // The address is that of this class although the other class's methods are renumbered. A
    // content without an item can supply only its library.
    ItemAddress address;
    if (Item() != 0)
        address = ClassScope();
    else
        address.m_library = Owner();
    // Comes before either definition is stored: if the renumbering fails, this class still has its
    // old variables.
    int16_t error = other.RenumberAllMethods(address, map);
    delete theirs;
    if (error != 0) {
        delete ours;
        return error;
    }
    ours->MarkChanged();
    // The copy for the other class must be made before the next call, which takes over ours and
    // may delete it.
    RecordDefinition* copy = CopyOf(ours);
    // Results up to 1 are not errors. The second store is tried even if this one fails, and the
    // first error is the one returned.
    if (int16_t stored = StoreClassVariables(ours, true, true); stored > 1)
        error = stored;
    copy->MarkChanged();
    if (int16_t stored = other.StoreClassVariables(copy, true, true); stored > 1 && error == 0)
        error = stored;
    return error;
}

int16_t ClassMethodTable::CopyMethodToClipboard(MemoryBlock*& out) {
    out = nullptr;
    return 1;
}

int16_t ClassMethodTable::PasteMethodFromClipboard(MemoryBlock* data) {
    return data == nullptr ? 1 : 1;
}

void ClassMethodTable::GetClassName(CountedString& out) const {
    ClassNameOf(GetLibrary(), Item(), out);
}

// The name stays empty for a missing library, item 0 or an item that does not exist, so callers
// can use the result without a test of their own.
void ClassMethodTable::ClassNameOf(Library* library, int32_t classItem, CountedString& out) {
    out.SetLength(0);
    if (LibraryReady(library) && classItem != 0 && library->ItemExists(classItem))
        library->GetItemName(classItem, out);
}

bool ClassMethodTable::IsTemporaryItem(Library* library, int32_t classItem) {
    return LibraryReady(library) && library->IsTemporaryItem(classItem);
}
