/*
 * Carries out parsed SQL statements on the program's own file classes. TextService picks the
 * operation by statement kind: structure statements build or change a record definition and store
 * it at the end, while row statements go through InsertRows or an SqlQueryBuilder. Classes are
 * looked up in the file list of the active connection while it has one, else in the library of the
 * callback's name scope. A select leaves its builder registered under a number in the statement's
 * record, and a later update of the current row finds it by that number.
 */
#include "sql/statement_services.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "core/core_errors.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/rows/field_types.h"
#include "core/rows/key_descriptor.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "data/context/data_session.h"
#include "data/context/definition_change.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "data/records/data_file_slot.h"
#include "data/records/slot_definition_change.h"
#include "library/content/definition_reader.h"
#include "library/manage/class_management.h"
#include "library/store/class_content.h"
#include "library/store/class_store.h"
#include "library/store/library.h"
#include "library/store/library_file.h"
#include "sql/module_callback.h"
#include "sql/query_builder.h"
#include "sql/sql_class_definition.h"
#include "sql/sql_column_value.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_text.h"

namespace {

// The flag a type code or-s into its column's subtype.
constexpr int16_t SqlSubtypeFlag = 32;

// The items of a list the module keeps last item first, in statement order.
template <typename Item> std::vector<const Item*> InStatementOrder(const Item* head) {
    // Each item goes in at the front, which turns the list round: a chain c, b, a comes out as a,
    // b, c. The pointers still refer to the parsed statement, which must outlive the vector.
    std::vector<const Item*> items;
    for (const Item* item = head; item != nullptr; item = item->next)
        items.insert(items.begin(), item);
    return items;
}

Library* ScopeLibrary() {
    return SqlCallbackNameScope().m_library;
}

// A file class of the library by name: its item, or false.
bool FindFileClass(Library* library, const CountedString& name, int32_t& item) {
    // The result must be tested before the item is used, since a class of another type with this
    // name also gives false.
    int32_t type = 0;
    item = 0;
    return library != nullptr && library->FindItem(name, item, type, true, true) && type == ClassTypeFile;
}

// A null name becomes an empty one, so the lookups that follow need no null check of their own.
String255 NameOf(const char* text) {
    return String255(text != nullptr ? text : "");
}

// A definition reader over a file class of the library; null when it does
// not open.
std::unique_ptr<DefinitionReader> OpenReader(Library* library, int32_t item, int16_t& error) {
    auto reader = std::make_unique<DefinitionReader>();
    error = 0;
    reader->Open(library, item, &error);
    // A reader that opens without a definition counts as failed with -1, so callers may use
    // Definition() of a returned reader unchecked.
    if (error == 0 && reader->Definition() == nullptr)
        error = static_cast<int16_t>(-1);
    if (error != 0)
        return nullptr;
    return reader;
}

// Saves a changed definition through its reader and has the data context
// read the class again; 0 or the save's error.
int16_t SaveDefinition(std::unique_ptr<DefinitionReader> reader, Library* library, int32_t item) {
    reader->MarkChanged(ContentFieldDefinitions);
    int16_t error = reader->Save(true);
    reader->Close();
    // The context's field definitions are dropped even when the save failed, and the save's error
    // is still the one returned.
    if (DataContext* context = CurrentDataContext()) {
        ItemAddress address;
        address.SetFromLibraryItem(library, item);
        int32_t group = 0;
        library->GetFileClassNumber(item, group);
        context->DropFieldDefinitions(CurrentDataSession(), address, group);
    }
    return error;
}

// Deletes a class this statement made, when the statement fails after it.
void DeleteMadeClass(Library* library, int32_t item) {
    ClassLocator address{library, item};
    if (ManageClass(address, ClassDeleteForced, nullptr, 0, false) == 0) {
        int32_t found = 0;
        String255 name;
        library->GetItemName(item, name);
        // The forced deletion may leave the library item behind. It is removed only while its name
        // still leads to the same item number, so another class that carries the name is not
        // touched.
        if (FindFileClass(library, name, found) && found == item)
            library->DeleteItem(item);
    }
}

// Describes the columns to fields first, first + 1, ...; 0 or the first
// error.
int16_t DescribeColumns(const SqlColumnItem* columns, RecordDefinition& definition,
                        const SqlClassNaming& naming, int32_t first) {
    // Field numbers follow statement order. For a class with 4 fields AddColumns passes 5, so two
    // new columns become fields 5 and 6. On an error the columns before it stay described in the
    // definition, and the caller has to discard it.
    int32_t field = first;
    for (const SqlColumnItem* column : InStatementOrder(columns))
        if (int16_t error = SqlCallback::ColumnToDescription(*column, definition, naming, field++))
            return error;
    return 0;
}

// The index of the definition whose name equals the folded name; 0 for
// none.
int16_t FindIndexNamed(const RecordDefinition& definition, const std::string& folded) {
    // The names of the definition are folded here, but the searched name must already be folded by
    // Folded, or equal names would not match. The first match wins.
    for (int16_t n = 1; n <= definition.IndexCount(); ++n) {
        String255 name;
        definition.IndexName(n, name);
        FoldTextCase(name.Text(), name.Length());
        if (std::string(reinterpret_cast<const char*>(name.Text()), name.Length()) == folded)
            return n;
    }
    return 0;
}

// Takes the same way through String255 and FoldTextCase as FindIndexNamed, which is what makes the
// two results comparable.
std::string Folded(const char* text) {
    String255 name = NameOf(text);
    FoldTextCase(name.Text(), name.Length());
    return std::string(reinterpret_cast<const char*>(name.Text()), name.Length());
}

// Whether the name resolves to a variable or field in the library's scope.
bool NamesSomething(Library* library, const CountedString& name) {
    // Serves to choose between two error codes: a name that means something else in scope, and a
    // name that is unknown. Without a data context the name counts as unknown.
    DataContext* context = CurrentDataContext();
    if (context == nullptr)
        return false;
    ItemAddress scope;
    scope.m_library = library;
    VariableReference reference;
    reference.Reset();
    bool found = context->ResolveName(scope, name, reference, 0) != 0;
    reference.Clear();
    return found;
}

// Whether index n of the definition has the fields in that order.
bool HasSegments(const RecordDefinition& definition, int16_t n, const std::vector<int16_t>& fields) {
    // The order of the fields matters: an index on fields 2, 5 is not the same as one on 5, 2, nor
    // as one on 2 alone. Segments are counted from 1, the vector from 0.
    if (definition.IndexSegmentCount(n) != fields.size())
        return false;
    for (size_t k = 0; k < fields.size(); ++k)
        if (definition.IndexSegmentInfo(n, static_cast<int32_t>(k + 1)).field != fields[k])
            return false;
    return true;
}

// The secondary data session current for an insert, the main one again
// however the insert ends.
class SecondarySessionScope {
public:
    // The switch may fail without stopping construction, so Error must be checked before the
    // session is used. The destructor switches back in either case.
    SecondarySessionScope() : m_error(SwitchToSecondarySession()) {}
    ~SecondarySessionScope() { SwitchToMainSession(); }
    // A copy would switch back to the main session when it ends, while the original still relies
    // on the secondary one.
    SecondarySessionScope(const SecondarySessionScope&) = delete;
    SecondarySessionScope& operator=(const SecondarySessionScope&) = delete;
    int16_t Error() const { return m_error; }

private:
    int16_t m_error;
};

} // namespace

// A literal whose kind was left unset is judged by its text: with a text it is a string, without
// one a number.
int16_t SqlLiteralKind(const SqlLiteral& literal) {
    if (literal.kind == SqlLiteralUnset)
        return literal.text != nullptr ? SqlLiteralString : SqlLiteralNumber;
    return literal.kind;
}

// Strips one pair of equal outer quotes and halves doubled quotes inside: 'it''s' becomes it's. A
// text shorter than two characters, or one whose ends differ or are no quotes, comes back
// unchanged.
std::string SqlUnquoted(const char* text) {
    std::string given = text != nullptr ? text : "";
    if (given.size() < 2 || (given.front() != '\'' && given.front() != '"') || given.back() != given.front())
        return given;
    char quote = given.front();
    std::string out;
    for (size_t i = 1; i + 1 < given.size(); ++i) {
        out.push_back(given[i]);
        // The last test keeps the closing quote out of a pair: where i + 2 equals the size, the
        // next character is the outer quote and not a doubled one.
        if (given[i] == quote && given[i + 1] == quote && i + 2 < given.size())
            ++i;
    }
    return out;
}

// Reads the bound value of a parameter marker through the session, the active one before the
// current one. False means that there is no such parameter or that its value could not be
// converted.
bool SqlParameterValue(const SqlLiteral* literal, const SqlColumnSet* parameters, ValueCell& out,
                       bool& isNull) {
    SqlSession* session = SqlSessions().active != nullptr ? SqlSessions().active : SqlSessions().current;
    if (literal == nullptr || parameters == nullptr || parameters->columns == nullptr || session == nullptr)
        return false;
    double number = literal->number;
    // The marker's number counts from 1, so with 3 columns 1 to 3 pass and 0 or 4 fail. The
    // negated form also turns away a number that is not comparable, before the cast below.
    if (!(number >= 1 && number <= parameters->columnCount))
        return false;
    auto n = static_cast<int16_t>(number);
    SqlColumn& column = parameters->columns[n - 1];
    // An indicator of -1 marks a null. The flag is set before the conversion, so it is valid even
    // when the conversion fails.
    isNull = column.indicators != nullptr && column.indicators[0] == -1;
    return SqlColumnToValueCell(column, out, nullptr, *session, 0, false, n, parameters->supplier) == 0;
}

namespace {

// The plain value of an expression: a number (with its sign), a text, a
// parameter's value or NULL; false for anything else.
bool PlainValue(const SqlSum* sum, const SqlColumnSet* parameters, FullValueCell& out, bool& isNull) {
    // Follows the chain sum, product, factor, primary down to one literal or marker. An operator
    // at either upper level ends the search, so 5 and -5 are plain values but 2 + 3 is not, and
    // InsertRows refuses it.
    isNull = false;
    if (sum == nullptr)
        return false;
    if (sum->isNull != 0 || sum->product == nullptr) {
        // An expression without a product is acceptable only as NULL; otherwise it is an empty
        // node and gives false.
        isNull = sum->isNull != 0;
        return isNull;
    }
    const SqlProduct* product = sum->product;
    if (sum->op != 0 || product->op != 0 || product->factor == nullptr || product->factor->primary == nullptr)
        return false;
    const SqlPrimary* primary = product->factor->primary;
    // A marker may not carry a sign: the value comes from the parameter as it is, and nothing here
    // would negate it.
    if (primary->kind == SqlPrimaryMarker)
        return product->factor->sign == 0 && SqlParameterValue(primary->literal, parameters, out, isNull);
    if (primary->kind == SqlPrimaryFunction || primary->kind == SqlPrimaryParenthesised ||
        primary->literal == nullptr)
        return false;
    const SqlLiteral& literal = *primary->literal;
    int16_t kind = SqlLiteralKind(literal);
    uint8_t sign = product->factor->sign;
    switch (kind) {
    case SqlLiteralNumber:
        // Sign 2 negates, any other sign leaves the number: a literal 5 with sign 2 gives -5.
        out.SetNumber(sign == 2 ? -literal.number : literal.number, 0);
        return true;
    case SqlLiteralString: {
        // A sign before a text has no meaning, so the value is refused instead of the sign being
        // dropped.
        if (sign != 0)
            return false;
        std::string text = SqlUnquoted(literal.text);
        out.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        return true;
    }
    case SqlLiteralNull:
        isNull = true;
        return true;
    default:
        return false;
    }
}

// Whether field n of the definition allows null.
bool AllowsNull(const RecordDefinition& definition, int16_t n) {
    // Options 0 and 2 accept null and every other option forbids it. InsertRows applies this both
    // to values given as NULL and to fields the statement does not name.
    int32_t option = definition.FieldColumn4(n);
    return option == 0 || option == 2;
}

// A reference to field n of the class (0: the class's record).
VariableReference FieldOf(const ItemAddress& address, int32_t group, int16_t n) {
    VariableReference reference;
    reference.Init();
    reference.SetAddress(address);
    reference.m_group = group;
    reference.m_field = n;
    return reference;
}

// The definition a structure statement changes: the one of a library
// class's definition reader, or a copy of a file list slot's; kept only by
// Keep, so a statement that stops before leaves the class as it was.
class ClassChange {
public:
    // A successful open leaves m_reader set, and this is what later tells Definition and Keep that
    // a library class is being changed.
    int16_t Open(Library* library, int32_t item) {
        m_library = library;
        m_item = item;
        int16_t error = 0;
        m_reader = OpenReader(library, item, error);
        return m_reader != nullptr ? 0 : error;
    }
    int16_t Open(SqlFileList& list, int32_t group) {
        m_list = &list;
        m_group = group;
        RecordDefinition* current = nullptr;
        DataContext* context = CurrentDataContext();
        // The definition found here belongs to the running data context. The change is made on a
        // copy, because editing it directly would alter the class before the slot's records are
        // converted.
        if (context == nullptr || !context->ReloadFieldDefinitions(Owner(), group, current, false) ||
            current == nullptr)
            return ErrorSqlTableNotFound;
        int16_t error = 0;
        m_copy.reset(RecordDefinition::RecordDefinitionCopy(*current, error));
        if (m_copy == nullptr)
            return error != 0 ? error : static_cast<int16_t>(ErrorOutOfMemory);
        return 0;
    }
    // Valid only after an Open that returned 0 and before Keep; at other times both pointers may
    // be null.
    RecordDefinition& Definition() { return m_reader != nullptr ? *m_reader->Definition() : *m_copy; }
    // The library whose names the fields may not hide; none in a file list.
    Library* NameLibrary() const { return m_list != nullptr ? nullptr : m_library; }
    // File list classes use default naming, since they have no library naming rules to follow.
    SqlClassNaming Naming() const {
        return m_list != nullptr ? SqlClassNaming() : SqlClassNamingOf(m_library);
    }
    // Saves the library class, or applies the copy to the slot (its records
    // converted as the change needs) and registers the slot's definition
    // again; 0 or the error.
    int16_t Keep() {
        // Keep ends the change. The reader is moved into the save, so Definition may not be called
        // afterwards.
        if (m_reader != nullptr)
            return SaveDefinition(std::move(m_reader), m_library, m_item);
        // Groups of these classes are numbered from GroupFirstLibraryFileClass, so the distance
        // from it is the slot number.
        int32_t slot = m_group - GroupFirstLibraryFileClass;
        // A change of the text alone is stored as text; the others as the
        // comparison finds they need.
        SlotDefinitionCheck check;
        if (int16_t error = CheckSlotDefinitionChange(m_list->dataFile, Owner(), slot, *m_copy, check))
            return error;
        int32_t mode = check.level == ChangeLevelText ? ChangeModeTextOnly : ChangeModeRequired;
        if (int16_t error = ChangeSlotDefinition(m_list->dataFile, Owner(), slot, *m_copy, mode, false))
            return error;
        // The registered entry is pointed at the definition the slot has now; without this the
        // context would go on with the one from before the change.
        if (DataContext* context = CurrentDataContext())
            if (FileClassEntry* entry = context->FindFileClassEntry(Owner(), m_group))
                entry->SetDefinitions(GetSlotRecordDefinition(m_list->dataFile, slot));
        return 0;
    }

private:
    ItemAddress Owner() const {
        ItemAddress owner;
        owner.m_library = m_list->library.get();
        return owner;
    }
    Library* m_library = nullptr;
    int32_t m_item = 0;
    std::unique_ptr<DefinitionReader> m_reader;
    SqlFileList* m_list = nullptr;
    int32_t m_group = 0;
    std::unique_ptr<RecordDefinition> m_copy;
};

// Opens the change of the file class of the name: among the file list's
// slots while one is open, else in the name scope's library (looked up
// without the character table's translation when asked). 0, notFound, or
// the error of opening it.
int16_t OpenClassChange(ClassChange& change, const char* className, int16_t notFound, bool untranslated) {
    String255 name = NameOf(className);
    // While a file list is open the name scope's library is not searched at all, and the
    // untranslated flag has no effect.
    if (SqlFileList* list = SqlCallbacks().FileListOf(SqlSessions().activeConnection)) {
        ItemAddress owner;
        owner.m_library = list->library.get();
        int32_t group = 0;
        if (!FindUserFileClassGroup(owner, name, group, false))
            return notFound;
        return change.Open(*list, group);
    }
    Library* library = ScopeLibrary();
    int32_t item = 0;
    bool found = false;
    if (untranslated) {
        // The scope object ends with these braces, so the translation is off for the lookup alone
        // and not while the class is opened.
        SkipNameConversionScope noTranslation;
        found = FindFileClass(library, name, item);
    } else {
        found = FindFileClass(library, name, item);
    }
    if (!found)
        return notFound;
    return change.Open(library, item);
}

// Kind 1 with a file list open: the class becomes a new slot of the file
// list's data file, registered as its other slots are.
int16_t CreateFileListClass(const SqlCreateClassNode& node, SqlFileList& list) {
    // The whole definition is built in memory before the slot is created, so a bad column or an
    // unknown connected class returns without anything to undo in the data file.
    String255 name = NameOf(node.className);
    ItemAddress owner;
    owner.m_library = list.library.get();
    int32_t group = 0;
    if (FindUserFileClassGroup(owner, name, group, false))
        return ErrorSqlFileClassExists;
    int16_t error = 0;
    RecordDefinition definition(error);
    if (error != 0)
        return error;
    SqlClassNaming naming;
    if ((error = DescribeColumns(node.columns, definition, naming, 1)) != 0)
        return error;
    for (const SqlNameItem* connection : InStatementOrder(node.connections)) {
        String255 connected = NameOf(connection->name);
        // A connected class has to exist in the same file list already; its group is looked up
        // merely to prove that, as the definition stores the name.
        if (!FindUserFileClassGroup(owner, connected, group, false))
            return ErrorSqlConnectedClassUnknown;
        definition.AddNameToBlock(connected, true, false);
    }
    MakeSqlFieldNamesUnique(definition);
    DataFileSlot* slot = CreateDataFileSlot(list.dataFile, name, &definition, false);
    if (slot == nullptr) {
        // The slot's creation reports failure by null alone. The reason is taken from the
        // session's pending error, and without one the failure counts as lack of memory.
        DataSession* session = CurrentDataSession();
        int16_t pending = session != nullptr ? session->PendingError() : 0;
        return pending != 0 ? pending : static_cast<int16_t>(ErrorOutOfMemory);
    }
    SqlCallbacks().RegisterFileListSlot(list, slot->SlotNumber());
    return 0;
}

} // namespace

// Gives the resource text that names a type code and may rewrite the subtype on the way. Codes 3,
// 7 and 11 share text 8764 and differ by the subtypes 0, 1 and 2, so a caller needs both results.
// Codes without a case, 0 among them, get text 8760 and keep their subtype.
int32_t SqlTypeNameText(uint8_t code, int16_t& subtype) {
    switch (code) {
    case 1:
        return 8776;
    case 2:
        return 8763;
    case 3:
        subtype = 0;
        return 8764;
    case 5:
        return 8761;
    case 6:
        subtype = 6;
        return 8765;
    case 7:
        subtype = 1;
        return 8764;
    case 9:
        return 8777;
    case 10:
        // The flag is added and the other bits stay: subtype 4 becomes 36, and a subtype that has
        // the flag already does not change.
        subtype = static_cast<int16_t>(subtype | SqlSubtypeFlag);
        return 8775;
    case 11:
        subtype = 2;
        return 8764;
    case 12:
        subtype = static_cast<int16_t>(subtype | SqlSubtypeFlag);
        return 8774;
    case 14:
        return 8767;
    case 15:
        return 8768;
    case 16:
        return 8779;
    case 17:
        subtype = 4;
        return 8769;
    case 24:
        return 8766;
    default:
        return 8760;
    }
}

namespace SqlCallback {

// Turns a parsed column into the seven description items of a field: name, type text, length,
// subtype and null option, with the last two left empty. All are passed as text, and the first
// item refused ends the work with its error.
int16_t ColumnToDescription(const SqlColumnItem& column, RecordDefinition& definition,
                            const SqlClassNaming& naming, int32_t field) {
    const SqlColumnRecord* record = column.column;
    std::string items[7];
    if (record != nullptr) {
        items[0] = record->name != nullptr ? record->name : "";
        if (SqlTypeRecord* type = record->type) {
            // The call writes the final subtype into the parsed type record itself, so it has to
            // come before the subtype is turned into text below.
            int32_t text = SqlTypeNameText(type->code, type->subtype);
            items[1] = ResourceTextString(text);
            items[2] = std::to_string(type->length);
            items[3] = std::to_string(type->subtype);
        } else {
            // A column without a type is described as code 0, which gives the default type text
            // and leaves length and subtype empty.
            int16_t subtype = 0;
            items[1] = ResourceTextString(SqlTypeNameText(0, subtype));
        }
    }
    // Options 1 and 3 both mean null, 2 and 4 both not null. Any other value leaves the item
    // empty, so the statement states no choice.
    if (column.nullOption == 1 || column.nullOption == 3)
        items[4] = ResourceTextString(TextSqlNull);
    else if (column.nullOption == 2 || column.nullOption == 4)
        items[4] = ResourceTextString(TextSqlNotNull);
    // Items count from 1 and the array from 0, so item 5, the null option, is items[4].
    for (int16_t item = 1; item <= 7; ++item)
        if (int16_t error = SetSqlColumnDescription(definition, naming, field, item, items[item - 1]))
            return error;
    return 0;
}

// Makes a new library class, or a new file list slot while a file list is open. The library class
// exists from OpenSqlClassTarget on, so later errors are collected in one variable and lead to the
// common removal at the end.
int16_t CreateClass(const SqlCreateClassNode& node) {
    if (SqlFileList* list = SqlCallbacks().FileListOf(SqlSessions().activeConnection))
        return CreateFileListClass(node, *list);
    Library* library = ScopeLibrary();
    if (library == nullptr)
        return ErrorSqlTableNotFound;
    String255 name = NameOf(node.className);
    int32_t item = 0;
    int32_t type = 0;
    // The name may not belong to a class of any type; the two errors tell a file class from
    // another kind of class.
    if (library->FindItem(name, item, type, true, true))
        return type == ClassTypeFile ? ErrorSqlFileClassExists : ErrorSqlOtherClassExists;
    SqlClassTarget target;
    if (int16_t error = OpenSqlClassTarget(target, library, node.className != nullptr ? node.className : ""))
        return error;
    int16_t error = DescribeColumns(node.columns, *target.Definition(), target.naming, 1);
    for (const SqlNameItem* connection : InStatementOrder(node.connections)) {
        // Tested at the head of the loop, so an error from the columns also skips the connections.
        if (error != 0)
            break;
        int32_t connected = 0;
        if (!FindFileClass(library, NameOf(connection->name), connected)) {
            error = ErrorSqlConnectedClassUnknown;
            break;
        }
        int32_t group = 0;
        // The reader stores a connection by the class's number and not by its name or library
        // item.
        library->GetFileClassNumber(connected, group);
        target.reader->SetConnection(group, true);
    }
    if (error == 0)
        error = FinishSqlClassTarget(target);
    if (error != 0) {
        // Nothing of the failed statement stays in the library.
        target.reader.reset();
        DeleteMadeClass(library, target.item);
    }
    return error;
}

// Appends the columns behind the existing fields. The work is done on an open ClassChange, so an
// error before Keep leaves the stored class as it was.
int16_t AddColumns(const SqlAddColumnsNode& node) {
    ClassChange change;
    if (int16_t error = OpenClassChange(change, node.className, ErrorSqlTableNotFound, true))
        return error;
    RecordDefinition& definition = change.Definition();
    if (int16_t error =
            DescribeColumns(node.columns, definition, change.Naming(), definition.FieldCount() + 1))
        return error;
    // Runs once all new columns are described, because a new name may clash with an old field as
    // well as with another new one.
    MakeSqlFieldNamesUnique(definition);
    return change.Keep();
}

// Checks everything first: the number of columns, each column's field, a free index name and no
// index on the same fields. The definition is touched only after that, and Keep stores it.
int16_t CreateIndex(const SqlCreateIndexNode& node) {
    ClassChange change;
    if (int16_t error = OpenClassChange(change, node.className, ErrorSqlIndexClassNotFound, false))
        return error;
    std::vector<const SqlNameItem*> columns = InStatementOrder(node.columns);
    if (columns.size() > static_cast<size_t>(SqlIndexColumnLimit))
        return ErrorSqlIndexTooManyColumns;
    RecordDefinition& definition = change.Definition();
    std::vector<int16_t> fields;
    for (const SqlNameItem* column : columns) {
        int16_t field = 0;
        // A name that is no field gets one of two errors, depending on whether it stands for
        // something else in scope. For a file list no library is given to that lookup.
        if (!definition.FindField(NameOf(column->name), field, true))
            return NamesSomething(change.NameLibrary(), NameOf(column->name)) ? ErrorSqlIndexColumnNotField
                                                                              : ErrorSqlIndexColumnUnknown;
        fields.push_back(field);
    }
    if (fields.empty())
        return ErrorSqlIndexColumnUnknown;
    if (FindIndexNamed(definition, Folded(node.indexName)) != 0)
        return ErrorSqlIndexNameTaken;
    // An existing index on the same fields in the same order is refused whatever its name, options
    // or flags.
    for (int16_t n = 1; n <= definition.IndexCount(); ++n)
        if (HasSegments(definition, n, fields))
            return ErrorSqlIndexExists;
    // Index kind 0 sets the flag of the descriptor and of every segment.
    uint8_t flag = node.indexKind == 0 ? 1 : 0;
    // The new index goes behind the others: with 2 indexes it becomes number 3.
    int16_t n = static_cast<int16_t>(definition.IndexCount() + 1);
    for (size_t k = 0; k < fields.size(); ++k) {
        IndexSegment segment;
        segment.field = fields[k];
        segment.flag1 = flag;
        // The first segment sets up the index through SetIndexInfo, so it must come before the
        // others are added at positions 2, 3 and on. It alone carries the statement's option.
        if (k == 0) {
            ::FieldType type;
            definition.FieldType(fields[k], type);
            // A character field gets a key length, its own or SqlIndexKeyLimit if that is shorter,
            // which also has to fit the segment's uint8_t. Other types keep the segment's default.
            if (type.valueType == TypeCharacter)
                segment.length =
                    static_cast<uint8_t>(type.length < SqlIndexKeyLimit ? type.length : SqlIndexKeyLimit);
            segment.flag2 = node.option;
            definition.SetIndexInfo(n, segment, flag);
        } else {
            definition.SetIndexSegmentAt(n, static_cast<int32_t>(k + 1), segment);
        }
    }
    definition.SetIndexName(n, NameOf(node.indexName));
    return change.Keep();
}

// The statement names no class, so the classes in scope are searched for the index. The search
// goes on after a hit, because a second class with the same index name makes the statement
// ambiguous and nothing is dropped.
int16_t DropIndex(const char* indexName) {
    std::string folded = Folded(indexName);
    ClassChange change;
    int32_t found = 0;
    if (SqlFileList* list = SqlCallbacks().FileListOf(SqlSessions().activeConnection)) {
        DataContext* context = CurrentDataContext();
        ItemAddress owner;
        owner.m_library = list->library.get();
        for (int32_t group : list->groups) {
            RecordDefinition* definition = nullptr;
            // A class whose definition cannot be read is passed over like one without the index;
            // it does not fail the statement.
            if (context == nullptr || !context->ReloadFieldDefinitions(owner, group, definition, false) ||
                definition == nullptr || FindIndexNamed(*definition, folded) == 0)
                continue;
            if (found != 0)
                return ErrorSqlIndexAmbiguous;
            found = group;
        }
        if (found == 0)
            return ErrorSqlIndexNotFound;
        if (int16_t error = change.Open(*list, found))
            return error;
    } else {
        Library* library = ScopeLibrary();
        if (library == nullptr)
            return ErrorSqlIndexNotFound;
        int32_t item = 0;
        String255 name;
        {
            SkipNameConversionScope untranslated;
            // The item number is both result and starting point of the next step, so it must not
            // be changed inside the loop.
            while (library->FindItemOfType(item, ClassTypeFile, &name, true, true)) {
                int16_t error = 0;
                std::unique_ptr<DefinitionReader> reader = OpenReader(library, item, error);
                if (reader == nullptr || FindIndexNamed(*reader->Definition(), folded) == 0)
                    continue;
                if (found != 0)
                    return ErrorSqlIndexAmbiguous;
                found = item;
            }
        }
        if (found == 0)
            return ErrorSqlIndexNotFound;
        if (int16_t error = change.Open(library, found))
            return error;
    }
    // The index number is looked up again in the definition now open for change, since the search
    // kept just the class and not the number.
    change.Definition().DeleteIndex(FindIndexNamed(change.Definition(), folded));
    return change.Keep();
}

// Works in stages: resolve the class, choose the target fields, collect all rows, check nulls,
// then write. A statement that fails in the earlier stages has written nothing. The count holds
// the rows completed, also when an error is returned.
int16_t InsertRows(const SqlInsertNode& node, const SqlColumnSet* parameters, int32_t& count) {
    count = 0;
    ItemAddress address;
    int32_t group = 0;
    RecordDefinition* definition = nullptr;
    DataContext* context = CurrentDataContext();
    String255 className = NameOf(node.className);
    if (context == nullptr || !SqlCallbackResolveClass(className, address, group) ||
        !context->ReloadFieldDefinitions(address, group, definition, false) || definition == nullptr)
        return ErrorSqlTableNotFound;
    // The fields the values go to, in statement order.
    std::vector<int16_t> targets;
    if (node.columns != nullptr) {
        for (const SqlNameItem* column : InStatementOrder(node.columns)) {
            int16_t field = 0;
            String255 name = NameOf(column->name);
            if (!definition->FindField(name, field, true))
                return NamesSomething(address.m_library, name) ? ErrorSqlInsertColumnNotOfClass
                                                               : ErrorSqlInsertColumnUnknown;
            targets.push_back(field);
        }
    } else {
        // Without a column list the values go to the used fields in field order. With fields 1 to
        // 4 and field 3 free, three values are expected, for fields 1, 2 and 4.
        for (int16_t n = 1; n <= definition->FieldCount() && n <= SqlClassFieldLimit; ++n)
            if (!definition->IsFieldFree(n))
                targets.push_back(n);
    }
    // Every value of every row is known before a record is touched.
    using Row = std::vector<std::unique_ptr<FullValueCell>>;
    std::vector<Row> rows;
    if (node.query != nullptr) {
        SqlQueryBuilder builder(parameters);
        if (int16_t error = builder.Select(*node.query))
            return error;
        // Checked before the first step, so a select with the wrong number of columns fails even
        // when it would give no rows.
        if (static_cast<size_t>(builder.OutputCount()) != targets.size())
            return ErrorSqlValueCountDiffers;
        bool end = false;
        // Step 0 asks for the first row and step 2 for each following one. The loop stops at any
        // code but 0, and the end flag then tells a finished result from an error. As all rows are
        // read first, a select on the target class does not meet the rows being inserted.
        int16_t code = builder.Step(0, nullptr, end);
        for (; code == 0; code = builder.Step(2, nullptr, end)) {
            Row& row = rows.emplace_back();
            for (int32_t k = 0; k < builder.OutputCount(); ++k) {
                row.push_back(std::make_unique<FullValueCell>());
                // The value is copied because the builder's output cells serve the next row again.
                SqlCopyValue(*builder.OutputCell(k), *row.back());
            }
        }
        if (!end)
            return code;
    } else {
        std::vector<const SqlSetItem*> values = InStatementOrder(node.values);
        if (targets.size() != values.size())
            return ErrorSqlValueCountDiffers;
        Row& row = rows.emplace_back();
        for (const SqlSetItem* value : values) {
            bool isNull = false;
            row.push_back(std::make_unique<FullValueCell>());
            if (!PlainValue(value->expression, parameters, *row.back(), isNull))
                return ErrorSqlInsertNotTaken;
            // The type is a placeholder that marks the cell as null; when the row is written,
            // setNull takes the type of the field instead.
            if (isNull)
                row.back()->SetNullOfType(TypeCharacter, 0);
        }
    }
    // All rows are checked before the first is written, so a null in the last row stops the
    // statement without leaving earlier rows behind.
    for (const Row& row : rows)
        for (size_t k = 0; k < row.size(); ++k)
            if (row[k]->IsNull() && !AllowsNull(*definition, targets[k]))
                return ErrorSqlNullNotAllowed;
    // Fields left out of a column list are set to null, so one that forbids null fails the
    // statement. Without a column list there is nothing to collect.
    std::vector<int16_t> unnamed;
    if (node.columns != nullptr)
        for (int16_t n = 1; n <= definition->FieldCount() && n <= SqlClassFieldLimit; ++n) {
            if (definition->IsFieldFree(n) || std::find(targets.begin(), targets.end(), n) != targets.end())
                continue;
            if (!AllowsNull(*definition, n))
                return ErrorSqlNullNotAllowed;
            unnamed.push_back(n);
        }

    // The switch comes before CurrentDataSession is asked, so the writes below use the secondary
    // session's records and not the main one's. Every return from here on switches back.
    SecondarySessionScope secondary;
    DataSession* session = CurrentDataSession();
    if (secondary.Error() != 0 || session == nullptr)
        return ErrorSqlInsertNotTaken;
    // Gives the null the field's own type and subtype, whatever placeholder the value had.
    auto setNull = [&](int16_t n) {
        ::FieldType type;
        definition->FieldType(n, type);
        FullValueCell cell;
        cell.SetNullOfType(type.valueType, type.subtype);
        VariableReference field = FieldOf(address, group, n);
        SetVariableValue(field, cell, false);
    };
    // Each row is an update of its own, ended before the next begins. If the third row fails, the
    // first two have been completed and the count is 2.
    for (Row& row : rows) {
        VariableReference record = FieldOf(address, group, 0);
        // The record is cleared before it is filled, so no value of the row before carries over.
        session->ClearRecord(record);
        if (session->LockCurrentRecord(record, true) != 0) {
            EndCurrentUpdate(false, false);
            return ErrorSqlInsertNotTaken;
        }
        for (size_t k = 0; k < row.size(); ++k) {
            if (row[k]->IsNull()) {
                setNull(targets[k]);
                continue;
            }
            VariableReference field = FieldOf(address, group, targets[k]);
            SetVariableValue(field, *row[k], ConvertNames());
        }
        for (int16_t n : unnamed)
            setNull(n);
        if (int16_t error = session->WriteRecords(true, &record, true)) {
            // The open update is ended without success before the error goes back; otherwise it
            // would still be pending when the main session returns.
            EndCurrentUpdate(false, false);
            return error;
        }
        if (int16_t error = EndCurrentUpdate(true, false))
            return error;
        // Counted only when the update has ended without an error, so a row that fails there is
        // not included.
        ++count;
    }
    return 0;
}

// Needs a builder kept by an earlier select, and the session named in the statement must be the
// active one. The names are compared without regard to case.
int16_t UpdateCurrentRow(const SqlUpdateCurrentNode& node, SqlTextServiceRecord& record) {
    SqlQueryBuilder* builder = SqlCallbacks().BuilderOf(record.builder);
    if (builder == nullptr)
        return ErrorSqlUnknownBuilder;
    // The kept builder still has the parameters of its earlier statement, so it is given those of
    // this one first.
    builder->SetParameters(record.parameters);
    const SqlSession* active = SqlSessions().active;
    if (active == nullptr || node.sessionName == nullptr ||
        strcasecmp(active->name.c_str(), node.sessionName) != 0) {
        // A write the builder still holds back is carried out even though this statement is
        // refused.
        builder->FlushPendingWrite();
        return ErrorSqlCurrentSession;
    }
    return builder->UpdateCurrent(node, record.count);
}

// Removes the class from its data file first and from its library second. The data file must be
// among the open ones, or the class counts as not found.
int16_t DropClass(const char* className) {
    ItemAddress address;
    int32_t group = 0;
    DataContext* context = CurrentDataContext();
    if (context == nullptr || !SqlCallbackResolveClass(NameOf(className), address, group))
        return ErrorSqlCallbackClassNotFound;
    OpenDataFile* link = nullptr;
    uint8_t flag = 0;
    GetFileClassDataFile(address, group, link, flag);
    bool open = false;
    // The link is compared with the list of open files and not used before it is found there; a
    // null link never matches.
    for (OpenDataFile* next = NextOpenDataFile(nullptr, false); next != nullptr && !open;
         next = NextOpenDataFile(next, false))
        open = next == link;
    if (!open)
        return ErrorSqlCallbackClassNotFound;
    int32_t slot = GetFileClassSlotNumber(address, group, link);
    // Record buffers and the context's entry go before the slot, so that neither refers to a slot
    // that has been deleted.
    DropRecordBuffersForDataFile(slot, link);
    context->RemoveFileClassEntry(address, group);
    // Slot 0 means that the class has no slot in the data file; just the library class is left to
    // delete.
    if (slot != 0) {
        const int32_t slots[] = {1, slot};
        int32_t refused = 0;
        int32_t referencing = 0;
        int16_t error = CheckSlotsDeletable(link, slots, refused, referencing);
        // A slot that others are connected to has its own SQL error; the remaining errors are
        // passed through ReportDataError.
        if (error == SlotIsConnected)
            return ErrorSqlClassReferenced;
        if (error == 0)
            error = DeleteSlots(link, slots);
        if (error != 0)
            return ReportDataError(error);
    }
    // The class goes from its library too, unless the user asks to stop.
    if (PollUserForCancel(true))
        return 0;
    Library* library = address.m_library;
    int32_t item = 0;
    String255 name;
    int32_t number = 0;
    // The library is walked because the class is known by its number, not its item. Numbers are
    // compared one by one, and the walk ends at the match.
    while (library != nullptr && library->FindItemOfType(item, ClassTypeFile, &name, true, true)) {
        library->GetFileClassNumber(item, number);
        if (number == group) {
            ClassLocator locator{library, item};
            if (int16_t error = ManageClass(locator, ClassDeleteForced, nullptr, 0, false))
                return error;
            int32_t found = 0;
            if (FindFileClass(library, name, found) && found == item)
                library->DeleteItem(item);
            break;
        }
    }
    return 0;
}

int16_t AccessProperty(const SqlPropertyRecord& record) {
    std::string name = record.name != nullptr ? record.name : "";
    // The names are compared exactly, so another spelling of upper and lower case is an unknown
    // property.
    if (name != "odbc.setaccess" && name != "odbc.getaccess")
        return ErrorSqlUnknownProperty;
    // The access values live in the slots of a data file opened as the
    // connection's file list, and no connection has one open.
    return ErrorSqlNoFileList;
}

// Entry point for a parsed statement. A missing statement or a kind without a case answers 0,
// while a known kind whose node is missing answers an error, so the operations below never receive
// a null node. Row counts and the builder number go back in the record.
int16_t TextService(SqlTextServiceRecord& record) {
    const SqlStatementRecord* statement = record.statement;
    if (statement == nullptr)
        return 0;
    switch (statement->kind) {
    case SqlStatementCreateClass:
        return statement->createClass != nullptr ? CreateClass(*statement->createClass)
                                                 : ErrorSqlTableNotFound;
    case SqlStatementCreateIndex:
        return statement->createIndex != nullptr ? CreateIndex(*statement->createIndex)
                                                 : ErrorSqlIndexClassNotFound;
    case SqlStatementDropIndex:
        return DropIndex(statement->dropIndex);
    case SqlStatementAddColumns:
        return statement->addColumns != nullptr ? AddColumns(*statement->addColumns) : ErrorSqlTableNotFound;
    case SqlStatementProperty:
        return statement->property != nullptr ? AccessProperty(*statement->property)
                                              : ErrorSqlUnknownProperty;
    case SqlStatementInsert:
        return statement->insertRows != nullptr
                   ? InsertRows(*statement->insertRows, record.parameters, record.count)
                   : ErrorSqlTableNotFound;
    case SqlStatementDropClass:
        return DropClass(statement->dropClass);
    case SqlStatementDelete: {
        if (statement->deleteRows == nullptr)
            return ErrorSqlTableNotFound;
        // The builder lives for this call alone, as a delete is finished when it returns; the same
        // holds for the update below.
        SqlQueryBuilder builder(record.parameters);
        return builder.Delete(*statement->deleteRows, record.count);
    }
    case SqlStatementUpdate: {
        if (statement->updateRows == nullptr)
            return ErrorSqlTableNotFound;
        SqlQueryBuilder builder(record.parameters);
        return builder.Update(*statement->updateRows, record.count);
    }
    case SqlStatementSelect: {
        // Cleared first, so a select that fails leaves no number of an earlier builder in the
        // record.
        record.builder = 0;
        if (statement->select == nullptr)
            return ErrorSqlTableNotFound;
        // Made on the heap, because its rows are fetched after this call. KeepBuilder takes
        // ownership and gives the number under which BuilderOf finds it; on an error the builder
        // is destroyed here.
        auto builder = std::make_unique<SqlQueryBuilder>(record.parameters);
        if (int16_t error = builder->Select(*statement->select))
            return error;
        record.builder = SqlCallbacks().KeepBuilder(std::move(builder));
        return 0;
    }
    case SqlStatementUpdateCurrent:
        return statement->updateCurrent != nullptr ? UpdateCurrentRow(*statement->updateCurrent, record)
                                                   : ErrorSqlCurrentClass;
    default:
        return 0;
    }
}

} // namespace SqlCallback
