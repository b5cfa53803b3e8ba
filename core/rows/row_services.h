// What rows need of the objects around them.
//
// A row works with record definitions, with the list it may be the window
// of, with the data file slot it may be bound to, with variable references
// and the data session that follows them, and with the calculation
// evaluator. Those objects belong to other parts of the program, which
// install their operations in these tables when they start; rows call
// through the tables and never need their headers. Each entry is a Service
// (core/memory/service.h): a call through one that nobody installed ends in
// a fatal error naming it. Where a row legitimately runs without the part
// that installs a service (a core without the data engine, no method
// running), the service's stand-in answers as for an absent object
// (core/rows/row_stand_ins.h); the program installs the stand-ins first.
//
// Who installs what: the definitions by InstallDefinitionOperations (the
// first record definition made installs them when nobody has), the lists by
// InstallListOperations, both through InstallRowOperations; the data files
// by the data engine (InstallRecordBufferOperations when its first slot is
// made, InstallLegacyRecordOperations, InstallDataFileOperations at the
// start of data management); the references by InstallReferenceOperations
// and InstallDataFileOperations; the evaluator and the system values by the
// method language when its evaluator starts (InitEvaluator). The search
// conditions and the method run have no installer yet: their stand-ins
// answer. Names resolve only while a method runs (MethodNameScope installs
// the resolver and puts back what it found); outside that the stand-in
// resolves no name, and a list just read then gives its columns no
// sources.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class DataFileSlot;
class DataSession;
class FileSession;
class ListObject;
class MemoryBlock;
class RecordDefinition;
class CountedString;
class ValueCell;
class VariableReference;
struct FieldType;

// The fields of a record definition that the row reads and changes.
struct DefinitionOperations {
    Service<int16_t(const RecordDefinition* definition)> fieldCount{"RowServices().definitions",
                                                                    "fieldCount"};
    // Beyond the count: type 28 with length 0.
    Service<void(const RecordDefinition* definition, int16_t field, FieldType& out)> fieldType{
        "RowServices().definitions", "fieldType"};
    Service<void(RecordDefinition* definition, int16_t field, const FieldType& type)> setFieldType{
        "RowServices().definitions", "setFieldType"};
    // The field's option word (its low 4 bits are the column's options).
    Service<int32_t(const RecordDefinition* definition, int16_t field)> fieldOptions{
        "RowServices().definitions", "fieldOptions"};
    // The field's calculation: tokenised method text, no bytes when none.
    Service<void(const RecordDefinition* definition, int16_t field, const uint8_t** bytes, int32_t* length)>
        calculation{"RowServices().definitions", "calculation"};
    Service<void(RecordDefinition* definition, int16_t field, const uint8_t* bytes, int32_t length,
                 uint8_t kind)>
        setCalculation{"RowServices().definitions", "setCalculation"};
    // A copy of its own, or null with an error (0: memory exhausted).
    Service<RecordDefinition*(const RecordDefinition* definition, int16_t* error)> copy{
        "RowServices().definitions", "copy"};
    Service<void(RecordDefinition* definition)> destroy{"RowServices().definitions", "destroy"};
    // The changed mark.
    Service<bool(const RecordDefinition* definition)> isChanged{"RowServices().definitions", "isChanged"};
    Service<void(RecordDefinition* definition)> clearChanged{"RowServices().definitions", "clearChanged"};
    // Removes every field and index.
    Service<void(RecordDefinition* definition)> clearAll{"RowServices().definitions", "clearAll"};
    Service<void(const RecordDefinition* definition, int16_t field, CountedString& out)> fieldName{
        "RowServices().definitions", "fieldName"};
    Service<void(RecordDefinition* definition, int16_t field, const CountedString& name)> setFieldName{
        "RowServices().definitions", "setFieldName"};
    // The variable or field the field refers to, resolved by name; false
    // (and the reference cleared) when it does not resolve.
    Service<bool(const RecordDefinition* definition, int16_t field, VariableReference* out)> fieldReference{
        "RowServices().definitions", "fieldReference"};
};

// The list half of a list held in a row's cell.
struct ListOperations {
    // Packs back and unloads the list's loaded line.
    Service<void(ListObject* list)> unloadLine{"RowServices().lists", "unloadLine"};
    Service<bool(const ListObject* list)> isChanged{"RowServices().lists", "isChanged"};
    Service<void(ListObject* list)> clearChanged{"RowServices().lists", "clearChanged"};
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
    Service<DataSession*()> currentSession{"RowServices().dataFiles", "currentSession"};
    // The same session as the files and records below the data context see
    // it, for the record binding's own operations.
    Service<FileSession*()> currentFileSession{"RowServices().dataFiles", "currentFileSession"};
    // Makes sure the bound row holds its current record.
    Service<void(FileSession* session, ListObject* row)> ensureRecordLoaded{"RowServices().dataFiles",
                                                                            "ensureRecordLoaded"};
    // The long-value store: operation 7 writes the block as a new record and
    // answers its packed address; 6 rewrites the record at the address; 8
    // deletes it; 9 reads the whole value into the block. Answers an error.
    Service<int16_t(int16_t operation, FileSession* session, ListObject* row, uint8_t address[4],
                    MemoryBlock* block)>
        longValue{"RowServices().dataFiles", "longValue"};
    // Reads length bytes from offset into the block; 1 when it ended early.
    Service<int16_t(FileSession* session, ListObject* row, const uint8_t address[4], MemoryBlock* block,
                    int32_t offset, int32_t length)>
        longValuePart{"RowServices().dataFiles", "longValuePart"};
    Service<int16_t(FileSession* session, ListObject* row, const uint8_t address[4], int32_t* length)>
        longValueLength{"RowServices().dataFiles", "longValueLength"};
    // The address layout flag of the slot's data file (for packed addresses).
    Service<bool(const DataFileSlot* slot)> addressLayout{"RowServices().dataFiles", "addressLayout"};
    // The present change stamp of the slot's data file.
    Service<int32_t(const DataFileSlot* slot)> fileStamp{"RowServices().dataFiles", "fileStamp"};
    Service<void(DataFileSlot* slot, ListObject* row)> linkBuffer{"RowServices().dataFiles", "linkBuffer"};
    Service<void(DataFileSlot* slot, ListObject* row)> unlinkBuffer{"RowServices().dataFiles",
                                                                    "unlinkBuffer"};
    Service<int16_t(DataFileSlot* slot, ListObject* row)> syncBufferKeys{"RowServices().dataFiles",
                                                                         "syncBufferKeys"};
    // The row's index nodes: keys rebuilt from the row, nodes freed.
    Service<void(ListObject* row)> rebuildIndexKeys{"RowServices().dataFiles", "rebuildIndexKeys"};
    Service<void(ListObject* row)> freeIndexNodes{"RowServices().dataFiles", "freeIndexNodes"};
    // The rest of the record binding (core/rows/row_binding.h) beyond its
    // head: what a copy of the source row takes of it (its file class, data
    // file and flags; no place in a chain and no lock), and what the row
    // gives up of it when its parts are released (its place in its slot's
    // chain).
    Service<void(ListObject* row, const ListObject* source)> copyBinding{"RowServices().dataFiles",
                                                                         "copyBinding"};
    Service<void(ListObject* row)> releaseBinding{"RowServices().dataFiles", "releaseBinding"};
    Service<void(ListObject* row, FileSession* session)> releaseRecordLock{"RowServices().dataFiles",
                                                                           "releaseRecordLock"};
    Service<void(FileSession* session, int16_t code)> setError{"RowServices().dataFiles", "setError"};
    // A list line in use in the current session: push gives its entry (out
    // of memory is fatal), pop takes it away, setListLine moves it to
    // another line.
    Service<void*(ListObject* list, int32_t line, uint8_t flag)> pushListLine{"RowServices().dataFiles",
                                                                              "pushListLine"};
    Service<void(void* entry)> popListLine{"RowServices().dataFiles", "popListLine"};
    Service<void(void* entry, int32_t line)> setListLine{"RowServices().dataFiles", "setListLine"};
    // Records in an older layout (the row's alternate mode).
    Service<void(ListObject* row)> computeLegacyOffsets{"RowServices().dataFiles", "computeLegacyOffsets"};
    Service<void(ListObject* row, int16_t column)> loadLegacyColumn{"RowServices().dataFiles",
                                                                    "loadLegacyColumn"};
    Service<bool(ListObject* row, int16_t column, const uint8_t** bytes, int32_t* length)> legacyColumnBytes{
        "RowServices().dataFiles", "legacyColumnBytes"};
    // The older layout's header length and field count.
    Service<int32_t(const void* layout)> legacyHeaderLength{"RowServices().dataFiles", "legacyHeaderLength"};
    Service<int32_t(const void* layout)> legacyFieldCount{"RowServices().dataFiles", "legacyFieldCount"};
};

// Variable references and the values they name.
struct VariableReferenceOperations {
    // A new reference that names nothing.
    Service<VariableReference*()> make{"RowServices().references", "make"};
    Service<void(VariableReference* reference)> destroy{"RowServices().references", "destroy"};
    Service<void(VariableReference* destination, const VariableReference* source)> assign{
        "RowServices().references", "assign"};
    Service<void(VariableReference* reference)> clear{"RowServices().references", "clear"};
    Service<bool(const VariableReference* reference)> isUnset{"RowServices().references", "isUnset"};
    // Whether the reference holds an owner object.
    Service<bool(const VariableReference* reference)> ownsObject{"RowServices().references", "ownsObject"};
    // The reference that an object cell stands for: its owner object
    // attached, or the current library's address with group 0; false (the
    // reference left as it was) when no reference can stand for the object.
    Service<bool(VariableReference* reference, void* object)> attachOwnerObject{"RowServices().references",
                                                                                "attachOwnerObject"};
    // Reads the referenced variable converted to the type and subtype (127
    // keeps the stored type); false when it names nothing readable.
    Service<bool(DataSession* session, const VariableReference* reference, int32_t type, uint8_t subtype,
                 ValueCell& out)>
        getValue{"RowServices().references", "getValue"};
    Service<void(DataSession* session, const VariableReference* reference, ValueCell& value)> setValue{
        "RowServices().references", "setValue"};
    Service<bool(DataSession* session, const VariableReference* reference, FieldType& out)> getFieldType{
        "RowServices().references", "getFieldType"};
    // A variable bound to a column of an SQL session answers its bound
    // value, untranslated and converted to the type and subtype (127 keeps
    // it as it is); false when no session binds it.
    Service<bool(const VariableReference* reference, int32_t type, uint8_t subtype, ValueCell& out)>
        boundColumnValue{"RowServices().references", "boundColumnValue"};
    // Whether two references name the same variable.
    Service<bool(const VariableReference* first, const VariableReference* second)> equals{
        "RowServices().references", "equals"};
    // The field number of a reference to the hash variable; 0 for any other.
    Service<int16_t(const VariableReference* reference)> hashVariableField{"RowServices().references",
                                                                           "hashVariableField"};
    // Resolves a name in the current data context for the current item;
    // false when the name does not resolve. The stand-in, in place while no
    // method runs, resolves none.
    Service<bool(const CountedString& name, VariableReference* out)> resolveName{"RowServices().references",
                                                                                 "resolveName"};
    // The display name of what the reference names, without qualification;
    // false when no reference can be named.
    Service<bool(const VariableReference* reference, CountedString& out)> displayName{
        "RowServices().references", "displayName"};
    // Asks the reference's live owner object to resolve it (a reference
    // without one resolves as it is); false when it cannot.
    Service<bool(VariableReference* reference)> resolve{"RowServices().references", "resolve"};
    // The session's stored value of the referenced variable, null when it
    // has none.
    Service<ValueCell*(DataSession* session, const VariableReference* reference)> valuePointer{
        "RowServices().references", "valuePointer"};
    // When the referenced field holds a reference to another variable, its
    // target (chains followed, up to 20 levels, when asked); else a copy.
    // False when there is nothing to give.
    Service<bool(DataSession* session, const VariableReference* reference, VariableReference* out,
                 bool followChains)>
        dereference{"RowServices().references", "dereference"};
    // The display name qualified by its file class, with the full path;
    // false when no reference can be named.
    Service<bool(const VariableReference* reference, CountedString& out)> qualifiedName{
        "RowServices().references", "qualifiedName"};
    // Whether the reference names a hash variable (groups 100 to 117, 124).
    Service<bool(const VariableReference* reference)> isHashVariable{"RowServices().references",
                                                                     "isHashVariable"};
    // Drops any owner object and sets the group code.
    Service<void(VariableReference* reference, int32_t group)> setGroup{"RowServices().references",
                                                                        "setGroup"};
    // The reference a token of tokenised method text stands for, relative
    // to the item address; false when the bytes are no reference token.
    Service<bool(const void* itemAddress, const uint8_t* bytes, int32_t length, VariableReference* out)>
        decodeToken{"RowServices().references", "decodeToken"};
    // Writes the reference's token form into room bytes; false (length 0)
    // when they are too few.
    Service<bool(const VariableReference* reference, int32_t room, uint8_t* out, int32_t* length)>
        encodeToken{"RowServices().references", "encodeToken"};
    // The group code and field number the reference names, a live owner
    // object resolved first; false when a live owner object does not
    // resolve (the reference is then only its token form).
    Service<bool(const VariableReference* reference, int32_t* group, int16_t* field)> resolvedGroupAndField{
        "RowServices().references", "resolvedGroupAndField"};
};

// The calculation evaluator.
struct EvaluatorOperations {
    // Evaluates tokenised method text into the cell in the session; false
    // when nothing can be evaluated (the cell is then left as it was).
    Service<bool(DataSession* session, const uint8_t* bytes, int32_t length, ValueCell& out)> evaluateToCell{
        "RowServices().evaluator", "evaluateToCell"};
    // The sub-parameters of a parameter in tokenised form: their number;
    // sub-parameter n (1-based) with its kind, false when there is none; and
    // one evaluated in the session for the item, without conversion.
    Service<int32_t(const uint8_t* bytes, int32_t length)> subParameterCount{"RowServices().evaluator",
                                                                             "subParameterCount"};
    Service<bool(const uint8_t* bytes, int32_t length, int32_t n, const uint8_t** at, int32_t* size,
                 uint8_t* kind)>
        locateSubParameter{"RowServices().evaluator", "locateSubParameter"};
    Service<void(DataSession* session, const void* itemAddress, const uint8_t* bytes, int32_t length,
                 ValueCell& out)>
        evaluateParameter{"RowServices().evaluator", "evaluateParameter"};
};

// The method language's run-time services behind the built-in values.
struct MethodLanguageOperations {
    // The system value of a number for the library; false when it has none.
    Service<bool(void* library, int16_t number, ValueCell& out)> systemFunctionState{"RowServices().methods",
                                                                                     "systemFunctionState"};
    // Assigns a system item by number.
    Service<void(int16_t number, ValueCell& value)> assignSystemItem{"RowServices().methods",
                                                                     "assignSystemItem"};
    // Whether the interpreter is running method lines, and the stop of its
    // run (its run counter set to 0).
    Service<bool()> methodRunning{"RowServices().methods", "methodRunning"};
    Service<void()> stopMethodRun{"RowServices().methods", "stopMethodRun"};
};

// Search conditions (a compiled condition in one block).
struct SearchOperations {
    // 0 when the current values meet the condition, 1 to 99 when they do
    // not, 100 or more an error.
    Service<int16_t(DataSession* session, const MemoryBlock& condition)> testCondition{"RowServices().search",
                                                                                       "testCondition"};
};

// Whose a row is, for a report that must name the owner: a library's class
// content row names its class.
struct RowOwnerOperations {
    // The number and text of the message that tells that a list or
    // definition stored in the row is damaged, naming the row's owner; 0
    // (and no text) when no owner knows the row.
    Service<int32_t(const ListObject* row, CountedString& message)> damageReport{"RowServices().owners",
                                                                                 "damageReport"};
};

struct RowServiceTable {
    DefinitionOperations definitions;
    ListOperations lists;
    DataFileOperations dataFiles;
    VariableReferenceOperations references;
    EvaluatorOperations evaluator;
    MethodLanguageOperations methods;
    SearchOperations search;
    RowOwnerOperations owners;
};

// The process-wide table; the owners fill it at start-up.
RowServiceTable& RowServices();

// Set when an assignment through an object column was refused because its
// reference names nothing; the assignment command reports it as 1282.
extern bool AssignmentRefused;

// At most this many references are followed one inside the other.
constexpr int32_t DereferenceLimit = 20;
