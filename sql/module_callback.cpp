/*
 * Serves the numbered requests that an SQL module sends back into the program: SqlModuleCallback
 * reads the number, picks a handler and lets it fill the record the module passed by address.
 * Listings are built as linked nodes in pools of one shared state, which keeps owning them after
 * the head is handed over, until the pool is freed or listed again. The same state holds the query
 * builders by handle, the pending message and one file list per connection. While the active
 * connection has a file list, class names are looked up there instead of in the open libraries.
 * Handlers return message numbers, which the dispatcher mostly turns into 0 or -1, keeping the
 * number for a later error text request.
 */
#include "sql/module_callback.h"

#include <cstring>

#include "core/core_errors.h"
#include "core/memory/allocation.h"
#include "core/memory/counted_string.h"
#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "data/context/variable_reference.h"
#include "data/search/selection.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_store.h"
#include "library/store/library.h"
#include "library/store/library_file.h"
#include "sql/query_builder.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"
#include "sql/sql_values.h"
#include "sql/statement_services.h"

namespace {

// Frees a list linked through the nodes' first word.
template <typename Node> void FreeList(Node*& head) {
    // The next link is read before the node is released. The head is a reference and ends up null,
    // so freeing an empty or already freed pool does nothing.
    while (head != nullptr) {
        Node* next = head->next;
        Release(head);
        head = next;
    }
}

// Appends nodes at the tail of a list, so that the module reads them in the
// order they were listed.
template <typename Node> class ListBuilder {
public:
    // The builder holds the address of the link to fill next, not of a node, so an empty list
    // needs no special case. A list that already has nodes is continued behind its last one.
    explicit ListBuilder(Node*& head) : m_tail(&head) {
        while (*m_tail != nullptr)
            m_tail = &(*m_tail)->next;
    }
    // A zero-filled node linked at the tail; null when memory is exhausted.
    Node* Add() {
        auto* node = static_cast<Node*>(Allocate(static_cast<int32_t>(sizeof(Node))));
        if (node == nullptr)
            return nullptr;
        *m_tail = node;
        // The tail now lies inside the new node, so the list must not be freed while this builder
        // is still adding to it. The zero-filled next link ends the list at every stage.
        m_tail = &node->next;
        return node;
    }

private:
    Node** m_tail;
};

// A name of a request record: its bytes up to the terminator, read within
// the record's size.
String255 RecordName(const char* bytes, size_t size) {
    // A field filled to its last byte has no terminator, so the search stops at size. Names are
    // then cut to 255 bytes: 300 bytes without a terminator give the first 255.
    size_t length = strnlen(bytes, size);
    String255 name;
    name.AssignBytes(255, static_cast<int32_t>(length > 255 ? 255 : length), bytes);
    return name;
}

// Copies a counted text into a length byte and its characters.
void CopyCounted(const CountedString& text, uint8_t& length, char* characters) {
    // No terminator is written, so readers must go by the length byte, and characters needs room
    // for the whole text.
    length = text.Length();
    std::memcpy(characters, text.Text(), text.Length());
}

// Copies a counted text zero-terminated within size bytes.
void CopyTerminated(const CountedString& text, char* characters, size_t size) {
    // One byte is kept for the terminator: with size 32 a text of 31 characters fits whole, and
    // one of 32 is cut to 31. The size must be at least 1, since size - 1 would wrap at 0.
    size_t length = text.Length() < size ? text.Length() : size - 1;
    std::memcpy(characters, text.Text(), length);
    characters[length] = 0;
}

// The definition of the file class of the name: 0, or 8838 when the name
// resolves to no file class with a definition.
int16_t ResolveClassDefinition(const CountedString& name, RecordDefinition*& definition) {
    definition = nullptr;
    ItemAddress address;
    int32_t group = 0;
    DataContext* context = CurrentDataContext();
    // The order of the tests matters: the class must be resolved first, because the reload works
    // on the address and group that step fills in. Each way to fail gives the same number.
    if (context == nullptr || !SqlCallbackResolveClass(name, address, group) ||
        !context->ReloadFieldDefinitions(address, group, definition, false) || definition == nullptr)
        return ErrorSqlCallbackClassNotFound;
    return 0;
}

// Lists the file classes of one library the filter lets through, each name
// behind the prefix; 0 or 1109.
int16_t ListLibraryClasses(ListBuilder<SqlClassNameNode>& list, Library* library, const CountedString& prefix,
                           bool listUnprotected, bool listAll) {
    int32_t item = 0;
    String255 name;
    while (library->FindItemOfType(item, ClassTypeFile, &name, listUnprotected, listAll)) {
        SqlClassNameNode* node = list.Add();
        // Nodes added before memory ran out stay linked in the pool, and the caller still hands
        // them over together with the error.
        if (node == nullptr)
            return static_cast<int16_t>(ErrorOutOfMemory);
        String255 full;
        full.Copy(prefix);
        full.Append(name);
        CopyCounted(full, node->length, node->name);
    }
    return 0;
}

// Whether a definition's field is the first segment of an index.
bool IsIndexed(const RecordDefinition& definition, int16_t field) {
    return definition.FindIndexByNumber(field) != 0;
}

// Whether the index filter of request 11 takes an index of the kind.
bool FilterTakes(uint8_t filter, uint8_t kind) {
    // Filter 0 takes the kinds other than 0, filter 1 takes kind 0 alone, and other values take
    // both. An index of kind 2 is thus listed under filters 0 and 2 but not under 1.
    if (filter == 0)
        return kind != 0;
    if (filter == 1)
        return kind == 0;
    return true;
}

// The requests whose handler's result becomes the pending message.
bool KeepsPendingMessage(int16_t request) {
    // This matters only for requests that reach the end of SqlModuleCallback. Those that return
    // inside its switch deal with the pending message there, and a request not listed here has its
    // result passed back unchanged.
    switch (request) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 11:
    case 13:
    case 14:
    case 15:
    case 16:
        return true;
    default:
        return false;
    }
}

// The active connection's file-list library is the data context's for the
// time of a callback, the one before it again afterwards.
class FileListLibraryScope {
public:
    FileListLibraryScope() : m_saved(CurrentFileListLibrary()) {
        SqlFileList* list = SqlCallbacks().FileListOf(SqlSessions().activeConnection);
        // Without a file list on the active connection the library is set to null, so that a
        // callback doesn't work with one left over from another connection.
        SetCurrentFileListLibrary(list != nullptr ? list->library.get() : nullptr);
    }
    // A library that OpenFileList makes current therefore lasts only to the end of its callback.
    // The next callback finds it again through the active connection.
    ~FileListLibraryScope() { SetCurrentFileListLibrary(m_saved); }
    FileListLibraryScope(const FileListLibraryScope&) = delete;
    FileListLibraryScope& operator=(const FileListLibraryScope&) = delete;

private:
    Library* m_saved;
};

// The word is taken as an address without a check. The caller must have ruled out 0, and the
// request number alone decides which record type it is.
template <typename Record> Record* RecordOf(SqlWord word) {
    return reinterpret_cast<Record*>(word);
}

} // namespace

bool SqlCallbackResolveClass(const CountedString& name, ItemAddress& address, int32_t& group) {
    address = ItemAddress();
    group = 0;
    // With a file list this search is final: a name it doesn't hold is not looked for again from
    // the name scope.
    if (SqlFileList* list = SqlCallbacks().FileListOf(SqlSessions().activeConnection)) {
        address.m_library = list->library.get();
        return FindUserFileClassGroup(address, name, group, false);
    }
    return FindFileClassByNameOrPath(SqlCallbackNameScope(), name, address, group, ConvertNames());
}

// These members are defined here, where the library types are complete, because destroying the
// object a unique_ptr owns needs its full type.
SqlFileList::SqlFileList() = default;
SqlFileList::~SqlFileList() = default;
SqlFileList::SqlFileList(SqlFileList&&) noexcept = default;
SqlFileList& SqlFileList::operator=(SqlFileList&&) noexcept = default;

// Each slot gets its own group by its distance from the base: slot 3 becomes
// GroupFirstLibraryFileClass + 3. Registration stores these groups in the list so that closing can
// remove them.
int32_t SqlFileListGroup(int32_t slotNumber) {
    return GroupFirstLibraryFileClass + slotNumber;
}

SqlCallbackState::~SqlCallbackState() {
    FreeAll();
    // At the program's end the data context the builders' sessions belong
    // to is gone: they are let go of, not freed.
    for (auto& entry : builders)
        static_cast<void>(entry.second.release());
}

SqlQueryBuilder* SqlCallbackState::BuilderOf(SqlWord handle) {
    // The handle is only compared as a key and not followed as an address, so an unknown number
    // from the module gives null.
    auto found = builders.find(handle);
    return found != builders.end() ? found->second.get() : nullptr;
}

SqlWord SqlCallbackState::KeepBuilder(std::unique_ptr<SqlQueryBuilder> builder) {
    // The handle is the builder's address and must be taken before the move, which leaves the
    // parameter empty.
    auto handle = reinterpret_cast<SqlWord>(builder.get());
    builders[handle] = std::move(builder);
    return handle;
}

bool SqlCallbackState::FreeBuilder(SqlWord handle) {
    // Erasing the entry destroys the builder too. A second call with the same handle finds nothing
    // and returns false.
    return builders.erase(handle) != 0;
}

SqlFileList* SqlCallbackState::FileListOf(const SqlConnection* connection) {
    auto found = fileLists.find(connection);
    // An entry without a data file counts as no file list, so callers can use dataFile without
    // testing it.
    return found != fileLists.end() && found->second.dataFile != nullptr ? &found->second : nullptr;
}

int16_t SqlCallbackState::OpenFileList(SqlConnection* connection, const CountedString& name) {
    // The old list goes first, whatever happens next: an empty name just closes it, and a failed
    // open leaves the connection without a file list.
    CloseFileList(connection);
    if (name.IsEmpty())
        return 0;
    OpenDataFile* link = nullptr;
    // The file is opened before the map gets its entry, so an error leaves no half-filled file
    // list behind.
    if (int16_t error = OpenDataFileByName(link, name, nullptr, false, false, false, nullptr))
        return error;
    SqlFileList& list = fileLists[connection];
    if (list.library == nullptr)
        list.library = std::make_unique<LibraryFile>();
    list.dataFile = link;
    // The slots' classes are the file list's from their registration on.
    SetCurrentFileListLibrary(list.library.get());
    // Slot 0 is the start value for NextSlotNumber, which moves the number on with each call.
    // System slots are passed over here as they are in ListClasses, so the names listed match the
    // classes registered.
    int32_t slot = 0;
    while (NextSlotNumber(link, slot))
        if (!IsSystemSlot(link, slot))
            RegisterFileListSlot(list, slot);
    return 0;
}

void SqlCallbackState::RegisterFileListSlot(SqlFileList& list, int32_t slotNumber) {
    // Without a data context the slot is skipped silently: the file list still opens, but no class
    // is registered for it.
    DataContext* context = CurrentDataContext();
    if (context == nullptr)
        return;
    ItemAddress owner;
    owner.m_library = list.library.get();
    String255 slotName;
    GetSlotName(list.dataFile, slotNumber, slotName, false);
    int32_t group = SqlFileListGroup(slotNumber);
    context->SetFileClassName(owner, group, slotName);
    SetFileClassDataFile(owner, group, list.dataFile, 0);
    // The entry is looked up after the name and data file are set for its group. If none is found,
    // only the definitions are left out and the group is still recorded below.
    if (FileClassEntry* entry = context->FindFileClassEntry(owner, group))
        entry->SetDefinitions(GetSlotRecordDefinition(list.dataFile, slotNumber));
    list.groups.push_back(group);
}

void SqlCallbackState::CloseFileList(const SqlConnection* connection) {
    // A connection without a file list is no error, so closing twice or before opening does
    // nothing.
    auto found = fileLists.find(connection);
    if (found == fileLists.end())
        return;
    SqlFileList& list = found->second;
    if (list.dataFile != nullptr) {
        // The entries are removed while the library still exists, because their owner address
        // points to it, and before the data file they refer to is closed.
        if (DataContext* context = CurrentDataContext()) {
            ItemAddress owner;
            owner.m_library = list.library.get();
            for (int32_t group : list.groups)
                context->RemoveFileClassEntry(owner, group);
        }
        CloseDataFileLink(list.dataFile);
    }
    // The current library is compared and cleared before the erase below, which destroys the
    // library and would leave the pointer dangling.
    if (CurrentFileListLibrary() == list.library.get())
        SetCurrentFileListLibrary(nullptr);
    fileLists.erase(found);
}

void SqlCallbackState::FreePool(int16_t pool) {
    // Freeing a pool ends the life of the nodes handed out from it, so a head the module kept is
    // no longer valid. An unknown pool number frees nothing.
    switch (pool) {
    case SqlPoolClassNames:
        FreeList(classNames);
        break;
    case SqlPoolFields:
        FreeList(fields);
        break;
    case SqlPoolIndexes:
        FreeList(indexes);
        break;
    default:
        break;
    }
}

void SqlCallbackState::FreeAll() {
    FreeList(classNames);
    FreeList(fields);
    FreeList(indexes);
}

// One state serves all connections and is created on the first call. A listing for one connection
// therefore replaces the same kind of listing made for another.
SqlCallbackState& SqlCallbacks() {
    static SqlCallbackState state;
    return state;
}

ItemAddress SqlCallbackNameScope() {
    ItemAddress scope;
    // A scope set by the session is copied whole. Otherwise just the library is filled in, from
    // the current one.
    if (const ItemAddress* set = SqlSessions().nameScope)
        scope.Copy(*set);
    else
        scope.m_library = LibraryState().Current();
    return scope;
}

namespace SqlCallback {

int16_t FreeMemory(const SqlFreeMemoryRecord& record) {
    SqlCallbacks().FreePool(record.pool);
    return 0;
}

int16_t ListClasses(SqlClassListRecord& record) {
    SqlCallbackState& state = SqlCallbacks();
    // A list the module did not give back is freed before the new one is
    // built, so that it is not lost.
    state.FreePool(SqlPoolClassNames);
    record.head = nullptr;
    // A file list replaces the libraries as the source of names: its slots are listed without a
    // prefix and no open library is added.
    if (SqlFileList* fileList = state.FileListOf(SqlSessions().activeConnection)) {
        ListBuilder<SqlClassNameNode> list(state.classNames);
        int32_t slot = 0;
        while (NextSlotNumber(fileList->dataFile, slot)) {
            if (IsSystemSlot(fileList->dataFile, slot))
                continue;
            SqlClassNameNode* node = list.Add();
            if (node == nullptr) {
                // The nodes made so far are handed over along with the error, and remain in the
                // pool until it is next freed.
                record.head = state.classNames;
                return static_cast<int16_t>(ErrorOutOfMemory);
            }
            String255 name;
            GetSlotName(fileList->dataFile, slot, name, false);
            CopyCounted(name, node->length, node->name);
        }
        record.head = state.classNames;
        return 0;
    }
    Library* scope = SqlCallbackNameScope().m_library;
    int16_t error = 0;
    {
        // The names are listed as the libraries hold them.
        SkipNameConversionScope untranslated;
        ListBuilder<SqlClassNameNode> list(state.classNames);
        if (scope != nullptr && OpenLibraries::Contains(scope))
            error = ListLibraryClasses(list, scope, String255(""), true, true);
        bool seeOthers = scope != nullptr && scope->m_seeOtherLibraries != 0;
        Library* library = nullptr;
        while (error == 0 && OpenLibraries::Next(library)) {
            // The scope library was listed above without a prefix and would otherwise appear a
            // second time with one.
            if (library == scope)
                continue;
            // Classes of other libraries carry the library's name: fOrders in a library SALES is
            // listed as SALES.fOrders, while the scope library's own fOrders stays plain.
            String255 prefix;
            prefix.Copy(library->Name());
            prefix.AppendChar('.');
            error = ListLibraryClasses(list, library, prefix, seeOthers, false);
        }
    }
    record.head = state.classNames;
    return error;
}

// Frees the listing's pool, empties the record's list and finds the
// definition of the record's class.
template <class Record>
int16_t BeginClassListing(Record& record, int16_t pool, RecordDefinition*& definition) {
    SqlCallbacks().FreePool(pool);
    // The pool and the head are emptied before the name is resolved, so an unknown class leaves
    // the module with an empty list and not with freed nodes.
    record.head = nullptr;
    // The size is taken from the record's own field, so className must be an array in each record
    // type used here. With a pointer, sizeof would give the pointer's size.
    return ResolveClassDefinition(RecordName(record.className, sizeof record.className), definition);
}

int16_t ListFields(SqlFieldListRecord& record) {
    SqlCallbackState& state = SqlCallbacks();
    RecordDefinition* definition = nullptr;
    if (int16_t error = BeginClassListing(record, SqlPoolFields, definition))
        return error;
    ListBuilder<SqlFieldNode> list(state.fields);
    for (int16_t n = 1; n <= definition->FieldCount(); ++n) {
        String255 name;
        definition->FieldName(n, name);
        // A field whose name holds a question mark is left out, so the list can be shorter than
        // FieldCount and a node's place in it is not the field's number.
        if (std::memchr(name.Text(), '?', name.Length()) != nullptr)
            continue;
        SqlFieldNode* node = list.Add();
        if (node == nullptr) {
            record.head = state.fields;
            return static_cast<int16_t>(ErrorOutOfMemory);
        }
        CopyCounted(name, node->nameLength, node->name);
        FieldType type;
        definition->FieldType(n, type);
        node->valueType = static_cast<int16_t>(type.valueType);
        node->length = type.length;
        node->subtype = type.subtype;
        // Options 0 and 2 are reported as nullable, and other values as not nullable.
        int32_t nullOption = definition->FieldColumn4(n);
        node->nullable = nullOption == 0 || nullOption == 2 ? 1 : 0;
        node->indexed = IsIndexed(*definition, n) ? 1 : 0;
        String255 description;
        definition->FieldText(n, description);
        CopyCounted(description, node->descriptionLength, node->description);
    }
    record.head = state.fields;
    return 0;
}

int16_t GetErrorText(SqlErrorTextRecord& record) {
    SqlCallbackState& state = SqlCallbacks();
    // A message may have been stored negative and is turned positive in the state itself: -8838
    // becomes 8838. It isn't cleared by being read, so asking twice gives the same number.
    if (state.pendingMessage < 0)
        state.pendingMessage = static_cast<int16_t>(-state.pendingMessage);
    int16_t number = state.pendingMessage;
    // With nothing pending the text is that of TextSqlNoPendingMessage, but the number reported
    // stays 0.
    state.errorText = ResourceTextString(number != 0 ? number : TextSqlNoPendingMessage);
    // The module gets a pointer into the state's own string, which is why the text is kept there.
    // It holds until the next error text request replaces the string.
    record.text = state.errorText.c_str();
    record.number = number;
    return 0;
}

int16_t OpenFileList(const char* name) {
    SqlConnection* connection = SqlSessions().activeConnection;
    // File lists are kept by connection, so one must be active. The number of the message text
    // serves as the error here.
    if (connection == nullptr)
        return static_cast<int16_t>(TextSqlNoConnection);
    String255 fileName;
    // At most 255 bytes of the name are read, so a longer one is cut. An empty name passes through
    // and closes the present file list.
    fileName.AssignBytes(255, static_cast<int32_t>(strnlen(name, 255)), name);
    return SqlCallbacks().OpenFileList(connection, fileName);
}

int16_t CloseFileList() {
    SqlCallbacks().CloseFileList(SqlSessions().activeConnection);
    return 0;
}

int16_t ListIndexes(SqlIndexListRecord& record) {
    SqlCallbackState& state = SqlCallbacks();
    RecordDefinition* definition = nullptr;
    if (int16_t error = BeginClassListing(record, SqlPoolIndexes, definition))
        return error;
    ListBuilder<SqlIndexSegmentNode> list(state.indexes);
    for (int16_t n = 1; n <= definition->IndexCount(); ++n) {
        if (!FilterTakes(record.filter, definition->IndexKind(n)))
            continue;
        String255 indexName;
        definition->IndexName(n, indexName);
        int32_t segments = definition->IndexSegmentCount(n);
        // There is one node per segment, not per index: an index of three segments gives three
        // nodes with the same index name and segment numbers 1, 2 and 3.
        for (int32_t k = 1; k <= segments; ++k) {
            SqlIndexSegmentNode* node = list.Add();
            if (node == nullptr) {
                record.head = state.indexes;
                return static_cast<int16_t>(ErrorOutOfMemory);
            }
            String255 fieldName;
            int16_t field = definition->IndexSegmentInfo(n, k).field;
            // A segment whose field number is outside the definition is still listed, with an
            // empty field name, so the segment numbers stay without gaps.
            if (field >= 1 && field <= definition->FieldCount())
                definition->FieldName(field, fieldName);
            CopyTerminated(fieldName, node->fieldName, sizeof node->fieldName);
            CopyTerminated(indexName, node->indexName, sizeof node->indexName);
            node->segment = static_cast<int16_t>(k);
        }
    }
    record.head = state.indexes;
    return 0;
}

int16_t StepBuilder(SqlStepRecord& record, bool first) {
    // The end flag is cleared before the handle is checked, so an unknown builder doesn't leave an
    // old value in the record.
    record.atEnd = 0;
    SqlQueryBuilder* builder = SqlCallbacks().BuilderOf(record.builder);
    if (builder == nullptr)
        return ErrorSqlUnknownBuilder;
    bool end = false;
    // The step's code is returned as it is, and reaching the end is reported apart from it through
    // atEnd.
    int16_t code = builder->Step(first ? StepFirst : StepNext, record.result, end);
    record.atEnd = end ? 1 : 0;
    return code;
}

int16_t CountColumns(SqlColumnCountRecord& record) {
    SqlQueryBuilder* builder = SqlCallbacks().BuilderOf(record.builder);
    if (builder == nullptr)
        return ErrorSqlUnknownBuilder;
    record.count = static_cast<int16_t>(builder->OutputCount());
    return 0;
}

} // namespace SqlCallback

int16_t SqlModuleCallback(SqlWord requestWord, SqlWord record) {
    // Only the low 16 bits carry the request: 0x0001000B is request 11. Low words from 0x8000 up
    // turn negative and, like numbers past the last request, are answered with 0 and change
    // nothing.
    auto request = static_cast<int16_t>(requestWord & 0xFFFF);
    if (request < 0 || request > SqlCallbackLastRequest)
        return 0;
    SqlCallbackState& state = SqlCallbacks();
    // This must stand before the switch, so that the handlers run with the active connection's
    // library and each return below restores the former one.
    FileListLibraryScope fileListLibrary;
    int16_t result = 0;
    switch (request) {
    case SqlCallbackFreeMemory:
        // Returning here leaves the pending message alone, so the module can free its lists after
        // a failure and still ask for the error text.
        return record != 0 ? SqlCallback::FreeMemory(*RecordOf<SqlFreeMemoryRecord>(record)) : 0;
    case SqlCallbackListClasses:
        result = record != 0 ? SqlCallback::ListClasses(*RecordOf<SqlClassListRecord>(record)) : 0;
        break;
    case SqlCallbackListFields:
        result = record != 0 ? SqlCallback::ListFields(*RecordOf<SqlFieldListRecord>(record))
                             : ErrorSqlCallbackClassNotFound;
        break;
    case SqlCallbackErrorText:
        // This result doesn't go through the common end, where a 0 could overwrite the very
        // message being asked for.
        return record != 0 ? SqlCallback::GetErrorText(*RecordOf<SqlErrorTextRecord>(record)) : 0;
    case SqlCallbackSetMessage:
        if (record != 0)
            state.pendingMessage = RecordOf<const SqlMessageRecord>(record)->number;
        return 0;
    case SqlCallbackTextService:
        result = record != 0 ? SqlCallback::TextService(*RecordOf<SqlTextServiceRecord>(record)) : 0;
        break;
    case SqlCallbackListIndexes:
        result = record != 0 ? SqlCallback::ListIndexes(*RecordOf<SqlIndexListRecord>(record))
                             : ErrorSqlCallbackClassNotFound;
        break;
    case SqlCallbackOpenFileList:
        // A missing record is treated as an empty name, which closes the connection's file list.
        result = SqlCallback::OpenFileList(record != 0 ? RecordOf<const char>(record) : "");
        break;
    case SqlCallbackCloseFileList:
        result = SqlCallback::CloseFileList();
        break;
    case SqlCallbackFirstStep:
    case SqlCallbackNextStep:
        result = record != 0 ? SqlCallback::StepBuilder(*RecordOf<SqlStepRecord>(record),
                                                        request == SqlCallbackFirstStep)
                             : ErrorSqlUnknownBuilder;
        break;
    case SqlCallbackFreeBuilder:
        // Here the word is the builder's handle itself and not the address of a record.
        if (!state.FreeBuilder(record)) {
            state.pendingMessage = ErrorSqlUnknownBuilder;
            return -1;
        }
        return 0;
    case SqlCallbackColumnCount:
        // The one error CountColumns gives is the unknown builder, so a missing record and a
        // failed call can share this number.
        if (record == 0 || SqlCallback::CountColumns(*RecordOf<SqlColumnCountRecord>(record)) != 0) {
            state.pendingMessage = ErrorSqlUnknownBuilder;
            return -1;
        }
        return 0;
    case SqlCallbackDescribeColumn: {
        auto* describe = record != 0 ? RecordOf<SqlDescribeColumnRecord>(record) : nullptr;
        SqlQueryBuilder* builder = describe != nullptr ? state.BuilderOf(describe->builder) : nullptr;
        // The null test comes first, since a missing record and an unknown handle both leave no
        // builder to ask.
        int16_t error = builder == nullptr ? ErrorSqlUnknownBuilder : builder->DescribeColumn(*describe);
        if (error != 0) {
            state.pendingMessage = error;
            return -1;
        }
        return 0;
    }
    // These two requests are accepted without any work, and the pending message stays as it was.
    case 12:
    case 17:
        return 0;
    default:
        // Requests 15 and 16 are never given.
        state.pendingMessage = ErrorSqlCallbackNotServed;
        return -1;
    }
    if (KeepsPendingMessage(request)) {
        // Success is stored as well, so a 0 clears the message of an earlier request. An unknown
        // class in ListFields stores 8838 and returns -1, and the error text request then gives
        // the text for 8838.
        state.pendingMessage = result;
        return result != 0 ? static_cast<int16_t>(-1) : static_cast<int16_t>(0);
    }
    return result;
}
