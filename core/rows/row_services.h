// What rows need of the objects around them.
//
// A row works with record definitions, with the list it may be the window
// of, with the data file slot it may be bound to, with variable references
// and the data session that follows them, and with the calculation
// evaluator. Those objects belong to other parts of the program, which
// install their operations in these tables when they start; rows call
// through the tables and never need their headers. A missing operation
// answers as for an absent object: no fields, no record, no value, nothing
// done.
#pragma once

#include <cstdint>

class DataFileSlot;
class DataSession;
class ListObject;
class MemoryBlock;
class RecordDefinition;
class CountedString;
class ValueCell;
class VariableReference;
struct FieldType;

// The fields of a record definition that the row reads and changes.
struct DefinitionOperations {
    int16_t (*fieldCount)(const RecordDefinition* definition) = nullptr;
    // Beyond the count: type 28 with length 0.
    void (*fieldType)(const RecordDefinition* definition, int16_t field, FieldType& out) = nullptr;
    void (*setFieldType)(RecordDefinition* definition, int16_t field, const FieldType& type) = nullptr;
    // The field's option word (its low 4 bits are the column's options).
    int32_t (*fieldOptions)(const RecordDefinition* definition, int16_t field) = nullptr;
    // The field's calculation: tokenised method text, no bytes when none.
    void (*calculation)(const RecordDefinition* definition, int16_t field, const uint8_t** bytes,
                        int32_t* length) = nullptr;
    void (*setCalculation)(RecordDefinition* definition, int16_t field, const uint8_t* bytes, int32_t length,
                           uint8_t kind) = nullptr;
    // A copy of its own, or null with an error (0: memory exhausted).
    RecordDefinition* (*copy)(const RecordDefinition* definition, int16_t* error) = nullptr;
    void (*destroy)(RecordDefinition* definition) = nullptr;
    // The changed mark.
    bool (*isChanged)(const RecordDefinition* definition) = nullptr;
    void (*clearChanged)(RecordDefinition* definition) = nullptr;
    // Removes every field and index.
    void (*clearAll)(RecordDefinition* definition) = nullptr;
    void (*fieldName)(const RecordDefinition* definition, int16_t field, CountedString& out) = nullptr;
    void (*setFieldName)(RecordDefinition* definition, int16_t field, const CountedString& name) = nullptr;
    // The variable or field the field refers to, resolved by name; false
    // (and the reference cleared) when it does not resolve.
    bool (*fieldReference)(const RecordDefinition* definition, int16_t field,
                           VariableReference* out) = nullptr;
};

// The list half of a list held in a row's cell.
struct ListOperations {
    // Packs back and unloads the list's loaded line.
    void (*unloadLine)(ListObject* list) = nullptr;
    bool (*isChanged)(const ListObject* list) = nullptr;
    void (*clearChanged)(ListObject* list) = nullptr;
};

// Long-value operations of the data file's long-value store.
constexpr int16_t LongValueRewrite = 6;
constexpr int16_t LongValueWriteNew = 7;
constexpr int16_t LongValueDelete = 8;
constexpr int16_t LongValueRead = 9;
constexpr int16_t LongValueMeasure = 10;

// The data file slot a record buffer is bound to, and the data session.
struct DataFileOperations {
    // The current data session of the program.
    DataSession* (*currentSession)() = nullptr;
    // Makes sure the bound row holds its current record.
    void (*ensureRecordLoaded)(DataSession* session, ListObject* row) = nullptr;
    // The long-value store: operation 7 writes the block as a new record and
    // answers its packed address; 6 rewrites the record at the address; 8
    // deletes it; 9 reads the whole value into the block. Answers an error.
    int16_t (*longValue)(int16_t operation, DataSession* session, ListObject* row, uint8_t address[4],
                         MemoryBlock* block) = nullptr;
    // Reads length bytes from offset into the block; 1 when it ended early.
    int16_t (*longValuePart)(DataSession* session, ListObject* row, const uint8_t address[4],
                             MemoryBlock* block, int32_t offset, int32_t length) = nullptr;
    int16_t (*longValueLength)(DataSession* session, ListObject* row, const uint8_t address[4],
                               int32_t* length) = nullptr;
    // The address layout flag of the slot's data file (for packed addresses).
    bool (*addressLayout)(const DataFileSlot* slot) = nullptr;
    // The present change stamp of the slot's data file.
    int32_t (*fileStamp)(const DataFileSlot* slot) = nullptr;
    void (*linkBuffer)(DataFileSlot* slot, ListObject* row) = nullptr;
    void (*unlinkBuffer)(DataFileSlot* slot, ListObject* row) = nullptr;
    int16_t (*syncBufferKeys)(DataFileSlot* slot, ListObject* row) = nullptr;
    // The row's index nodes: keys rebuilt from the row, nodes freed.
    void (*rebuildIndexKeys)(ListObject* row) = nullptr;
    void (*freeIndexNodes)(ListObject* row) = nullptr;
    void (*releaseRecordLock)(ListObject* row, DataSession* session) = nullptr;
    void (*setError)(DataSession* session, int16_t code) = nullptr;
    // A list line in use in the current session: push gives its entry (out
    // of memory is fatal), pop takes it away, setListLine moves it to
    // another line.
    void* (*pushListLine)(ListObject* list, int32_t line, uint8_t flag) = nullptr;
    void (*popListLine)(void* entry) = nullptr;
    void (*setListLine)(void* entry, int32_t line) = nullptr;
    // Records in an older layout (the row's alternate mode).
    void (*computeLegacyOffsets)(ListObject* row) = nullptr;
    void (*loadLegacyColumn)(ListObject* row, int16_t column) = nullptr;
    bool (*legacyColumnBytes)(ListObject* row, int16_t column, const uint8_t** bytes,
                              int32_t* length) = nullptr;
    // The older layout's header length and field count.
    int32_t (*legacyHeaderLength)(const void* layout) = nullptr;
    int32_t (*legacyFieldCount)(const void* layout) = nullptr;
};

// Variable references and the values they name.
struct VariableReferenceOperations {
    // A new reference that names nothing.
    VariableReference* (*make)() = nullptr;
    void (*destroy)(VariableReference* reference) = nullptr;
    void (*assign)(VariableReference* destination, const VariableReference* source) = nullptr;
    void (*clear)(VariableReference* reference) = nullptr;
    bool (*isUnset)(const VariableReference* reference) = nullptr;
    // Whether the reference holds an owner object.
    bool (*ownsObject)(const VariableReference* reference) = nullptr;
    // The reference that an object cell stands for: its owner object
    // attached, or the current library's address with group 0.
    void (*attachOwnerObject)(VariableReference* reference, void* object) = nullptr;
    // Reads the referenced variable converted to the type and subtype (127
    // keeps the stored type); false when it names nothing readable.
    bool (*getValue)(DataSession* session, const VariableReference* reference, int32_t type, uint8_t subtype,
                     ValueCell& out) = nullptr;
    void (*setValue)(DataSession* session, const VariableReference* reference, ValueCell& value) = nullptr;
    bool (*getFieldType)(DataSession* session, const VariableReference* reference, FieldType& out) = nullptr;
    // A reference column bound to an SQL session answers its bound value;
    // false when there is none.
    bool (*boundColumnValue)(const VariableReference* reference, ValueCell& out) = nullptr;
    // Whether two references name the same variable.
    bool (*equals)(const VariableReference* first, const VariableReference* second) = nullptr;
    // The field number of a reference to the hash variable; 0 for any other.
    int16_t (*hashVariableField)(const VariableReference* reference) = nullptr;
    // Resolves a name in the current data context for the current item;
    // installed while methods can run, false when the name does not resolve.
    bool (*resolveName)(const CountedString& name, VariableReference* out) = nullptr;
    // The display name of what the reference names, without qualification.
    void (*displayName)(const VariableReference* reference, CountedString& out) = nullptr;
    // Asks the reference's live owner object to resolve it (a reference
    // without one resolves as it is); false when it cannot.
    bool (*resolve)(VariableReference* reference) = nullptr;
    // The session's stored value of the referenced variable, null when it
    // has none.
    ValueCell* (*valuePointer)(DataSession* session, const VariableReference* reference) = nullptr;
    // When the referenced field holds a reference to another variable, its
    // target (chains followed, up to 20 levels, when asked); else a copy.
    // False when there is nothing to give.
    bool (*dereference)(DataSession* session, const VariableReference* reference, VariableReference* out,
                        bool followChains) = nullptr;
    // The display name qualified by its file class, with the full path.
    void (*qualifiedName)(const VariableReference* reference, CountedString& out) = nullptr;
    // Whether the reference names a hash variable (groups 100 to 117, 124).
    bool (*isHashVariable)(const VariableReference* reference) = nullptr;
    // Drops any owner object and sets the group code.
    void (*setGroup)(VariableReference* reference, int32_t group) = nullptr;
    // The reference a token of tokenised method text stands for, relative
    // to the item address; false when the bytes are no reference token.
    bool (*decodeToken)(const void* itemAddress, const uint8_t* bytes, int32_t length,
                        VariableReference* out) = nullptr;
};

// The calculation evaluator.
struct EvaluatorOperations {
    // Evaluates tokenised method text into the cell in the session.
    void (*evaluateToCell)(DataSession* session, const uint8_t* bytes, int32_t length,
                           ValueCell& out) = nullptr;
    // The sub-parameters of a parameter in tokenised form: their number;
    // sub-parameter n (1-based) with its kind, false when there is none; and
    // one evaluated in the session for the item, without conversion.
    int32_t (*subParameterCount)(const uint8_t* bytes, int32_t length) = nullptr;
    bool (*locateSubParameter)(const uint8_t* bytes, int32_t length, int32_t n, const uint8_t** at,
                               int32_t* size, uint8_t* kind) = nullptr;
    void (*evaluateParameter)(DataSession* session, const void* itemAddress, const uint8_t* bytes,
                              int32_t length, ValueCell& out) = nullptr;
};

// The method language's run-time services behind the built-in values.
struct MethodLanguageOperations {
    // The system value of a number for the library; false when it has none.
    bool (*systemFunctionState)(void* library, int16_t number, ValueCell& out) = nullptr;
    // Assigns a system item by number.
    void (*assignSystemItem)(int16_t number, ValueCell& value) = nullptr;
    // The interpreter's run counter, raised and lowered around running
    // lines; none while the interpreter does not exist.
    int32_t* runCounter = nullptr;
};

// Search conditions (a compiled condition in one block).
struct SearchOperations {
    // 0 when the current values meet the condition, 1 to 99 when they do
    // not, 100 or more an error.
    int16_t (*testCondition)(DataSession* session, const MemoryBlock& condition) = nullptr;
};

struct RowServiceTable {
    DefinitionOperations definitions;
    ListOperations lists;
    DataFileOperations dataFiles;
    VariableReferenceOperations references;
    EvaluatorOperations evaluator;
    MethodLanguageOperations methods;
    SearchOperations search;
};

// The process-wide table; the owners fill it at start-up.
RowServiceTable& RowServices();

// Set when an assignment through an object column was refused because its
// reference names nothing; the assignment command reports it as 1282.
extern bool AssignmentRefused;

// At most this many references are followed one inside the other.
constexpr int32_t DereferenceLimit = 20;
